// The delete pass, collection and the copy closure: what goes
// with a deleted selection, what stays, what an undo brings back, and what a
// copy takes along.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "DB/CONSTRNT/constr_types.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/settings.h"
#include "DB/OELEM/oelem.h"
#include "DB/attribute.h"
#include "DB/dbcheck.h"
#include "DB/delete.h"
#include "DB/sweep.h"
#include "celem_fixture.h"

namespace {

// Each case starts with the included-points selection setting turned off.
struct Delete_test : DBcelem_test {
  void SetUp() override {
    DBcelem_test::SetUp();
    DBset_selection_included_points(false);
  }
  Oline* line(Char_pt* a, Char_pt* b) {
    Oline* l = DBnew_oline(a, b);
    // The new line is inserted into the fixture's drawing, so sweeps and deletes see it.
    DBinsert(d, l);
    return l;
  }
  Oline* line(double x1, double y1, double x2, double y2) { return line(pt(x1, y1), pt(x2, y2)); }

  // Sweeps the whole drawing on each call, so it reports whether r is reachable at all, not just
  // whether it is in one chain.
  bool in_drawing(const Genobj* r) {
    bool found = false;
    DBsweep(d, [&](Genobj* g) { found |= g == r; });
    return found;
  }
  // Deletes `element` as one command, as the Delete command does.
  void delete_one(Genobj* element) {
    // Opens a command so the delete is one undoable step, and deselects all first so only
    // `element` is deleted. A return of 1 means the delete was done.
    command();
    DBdeselect_all(d);
    DBselect(element, 1);
    ASSERT_EQ(DBdelete_selected(d), 1);
  }
  void expect_consistent() {
    // Earlier messages are cleared so only this check's reports are counted.
    FWheadless().clear();
    EXPECT_EQ(DBcheck_database(d), 0);
    EXPECT_EQ(FWheadless().count(4011), 0);
    EXPECT_EQ(FWheadless().count(4032), 0);
  }

  // What the drawing holds, independent of chain order: every reachable
  // record with its type, its references by allocation sequence and a
  // parameter's value. Substitutions (which parameter a constraint defines)
  // are worked out again when constraints are linked, so they are left out.
  std::string snapshot() {
    // Keyed by allocation sequence, so the text comes out in the same order however the chains are
    // linked.
    std::map<uint64_t, std::string> lines;
    DBsweep(d, [&](Genobj* r) {
      std::string s = std::to_string(r->type) + ":";
      DBfor_each_ref_field(r, [&](char letter, Genobj** f) {
        // Fields tagged L, l and Z are skipped for every record. X is skipped only on parameters
        // and constraints.
        if (letter == 'L' || letter == 'l' || letter == 'Z') return;
        if (letter == 'X' && (r->type == DBparam || r->type == DBconstraint)) return;
        Genobj* t;
        std::memcpy(&t, f, sizeof t);
        // A null reference prints as "-". A type-3 record with sequence 7 and one field P to
        // sequence 5 gives the line "7 3: P5".
        s += " " + std::string(1, letter) + (t ? std::to_string(DBsequence_of(t)) : "-");
      });
      if (r->type == DBparam) s += " v" + std::to_string(static_cast<Param*>(r)->value);
      lines[DBsequence_of(r)] = s;
    });
    std::string out;
    for (auto& [seq, s] : lines) out += std::to_string(seq) + " " + s + "\n";
    return out;
  }
};

// --- what goes with a deleted element -------------------------------------------

TEST_F(Delete_test, KeepClassTablesAreComplete) {
  // Every type must map to a keep class from 1 to 6. Streaming t names the failing type.
  for (int t = 0; t < DBtype_count; ++t) {
    int c = DBkeep_class_of_type(t);
    EXPECT_TRUE(c >= 1 && c <= 6) << t;
  }
  EXPECT_EQ(DBkeep_class_of_type(DBchar_pt), DBkeep_ref);
  EXPECT_EQ(DBkeep_class_of_type(DBparam), DBkeep_strong);
  EXPECT_EQ(DBkeep_class_of_constraint_type(DBptp_dim_constr), DBkeep_strong);
  EXPECT_EQ(DBkeep_class_of_constraint_type(DBequation_constr), DBkeep_ref);
  EXPECT_EQ(DBkeep_class_of_constraint_type(DBpt_on_hcline_constr), DBkeep_strong_or_chain);
  EXPECT_EQ(DBkeep_class_of_constraint_type(DBgeneric_tan_constr), DBkeep_never);
}

// An end point of a deleted line goes unless something keeps it.
TEST_F(Delete_test, EndPointsOfADeletedLine) {
  // Each case gets a fresh line from (0,0) to (4,0). Only pt1 gets the keep action, so pt2 must
  // always go.
  struct Case {
    const char* what;
    void (*keep)(Delete_test*, Char_pt*);
    bool stays;
  };
  const Case cases[] = {
      {"unused", [](Delete_test*, Char_pt*) {}, false},
      {"point graphics", [](Delete_test*, Char_pt* p) { p->point_graphics = 1; }, true},
      {"fixed", [](Delete_test*, Char_pt* p) { p->fixed_point = 1; }, true},
      {"end of another line", [](Delete_test* t, Char_pt* p) { t->line(p, t->pt(9, 9)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Oline* l = line(0, 0, 4, 0);
    Char_pt* a = l->pt1;
    Char_pt* b = l->pt2;
    c.keep(this, a);
    delete_one(l);
    EXPECT_FALSE(in_drawing(l));
    EXPECT_FALSE(in_drawing(b));
    EXPECT_EQ(in_drawing(a), c.stays);
    // The drawing keeps what earlier cases left, so each case is checked on top of them.
    expect_consistent();
  }
}

TEST_F(Delete_test, DeletingAPointDeletesWhatIsBuiltOnIt) {
  Char_pt* centre = pt(0, 0);
  Oline* l = line(centre, pt(5, 0));
  Ccircle* c = circle(centre, 2);
  Oline* other = line(1, 1, 2, 2);
  // Ties centre to an unrelated line's end, to show the constraint goes while that end point
  // stays.
  Constraint* k = relate(DBptp_dim_constr, centre, other->pt1);
  command();
  DBdeselect_all(d);
  DBselect(centre, 1);
  ASSERT_EQ(DBdelete_selected(d), 1);
  for (Genobj* gone : {static_cast<Genobj*>(centre), static_cast<Genobj*>(l), static_cast<Genobj*>(c),
                       static_cast<Genobj*>(k)})
    EXPECT_FALSE(in_drawing(gone)) << DBdebug_name(gone->type);
  EXPECT_TRUE(in_drawing(other));
  EXPECT_TRUE(in_drawing(other->pt1));
  expect_consistent();
}

// A point kept by two point-on constraints needs both of its lines.
TEST_F(Delete_test, IntersectionPointNeedsBothLines) {
  Hcline* h = hline(1);
  Vcline* v = vline(2);
  // The point where the two lines cross, at x=2 and y=1.
  Char_pt* p = DBcpt_at_intersection(d, h, v, 2, 1);
  ASSERT_NE(p, nullptr);
  Ccircle* unrelated = circle(10, 10, 1);
  // An unrelated delete must leave p alone. Only losing h, one of its two lines, takes it away.
  delete_one(unrelated);
  EXPECT_TRUE(in_drawing(p));
  delete_one(h);
  EXPECT_FALSE(in_drawing(p));
  EXPECT_TRUE(in_drawing(v));
  expect_consistent();
}

TEST_F(Delete_test, ChangGoesWithItsLastLine) {
  Chang* ch = chang(1, 1);
  Ang_cline* a1 = aline(ch, 0, 0);
  Ang_cline* a2 = aline(ch, 3, 0);
  delete_one(a1);
  EXPECT_TRUE(in_drawing(ch));
  delete_one(a2);
  EXPECT_FALSE(in_drawing(ch));
  expect_consistent();
}

TEST_F(Delete_test, FilletGoesWithEitherLine) {
  Oline* l1 = line(0, 0, 4, 0);
  Oline* l2 = line(l1->pt1, pt(0, 4));
  Fillet* f = DBfillet_corner(d, l1, l2, 0, 1);
  ASSERT_NE(f, nullptr);
  delete_one(l1);
  EXPECT_FALSE(in_drawing(f));
  // Both fillet fields of the surviving line are cleared, so it points at no freed fillet.
  EXPECT_EQ(l2->fillet1, nullptr);
  EXPECT_EQ(l2->fillet2, nullptr);
  EXPECT_TRUE(in_drawing(l2->pt1));  // the corner is still l2's end
  expect_consistent();
}

// Chain membership keeps a structural constraint, not one of class 2 that
// only its text would hold.
TEST_F(Delete_test, CollectKeepsStructuralConstraintsOnly) {
  Hcline* h = hline(1);
  Char_pt* p = pt(3, 1);
  // Point graphics keep p itself, so only the constraints are at stake in the collect.
  p->point_graphics = 1;
  Constraint* on = relate(DBpt_on_hcline_constr, p, h);
  Constraint* eq = relate(DBequation_constr, p, nullptr);
  command();
  // The point-on constraint is kept through its chain, while the equation constraint, held only by
  // a reference, is collected.
  ASSERT_EQ(DBcollect(d), 1);
  EXPECT_TRUE(in_drawing(on));
  EXPECT_FALSE(in_drawing(eq));
  expect_consistent();
}

TEST_F(Delete_test, UndoRestoresEverything) {
  Hcline* h = hline(1);
  Vcline* v = vline(2);
  Char_pt* p = DBcpt_at_intersection(d, h, v, 2, 1);
  ASSERT_NE(p, nullptr);
  Chang* ch = chang(1, 2);
  Ang_cline* a = aline(ch, 1, 1);
  Oline* l1 = line(p, pt(5, 5));
  Oline* l2 = line(p, pt(-5, 5));
  ASSERT_NE(DBfillet_corner(d, l1, l2, 0, 0.5), nullptr);
  DBset_attribute(l1, "part", "A-1");
  // The snapshot covers the fillet, the attribute and both construction lines, so undo must
  // restore all of them to compare equal.
  std::string before = snapshot();
  command();
  DBdeselect_all(d);
  DBselect(h, 1);
  DBselect(a, 1);
  DBselect(l1, 1);
  ASSERT_EQ(DBdelete_selected(d), 1);
  EXPECT_NE(snapshot(), before);
  DBundo(d);
  EXPECT_EQ(snapshot(), before);
  expect_consistent();
  DBundo(d);  // and the redo takes it all away again
  EXPECT_FALSE(in_drawing(ch));
  expect_consistent();
}

TEST_F(Delete_test, CallbackSeesEveryRecordBeforeRemoval) {
  Oline* l = line(0, 0, 1, 0);
  long calls = 0;
  bool all_present = true;
  command();
  DBselect(l, 1);
  DBdelete_selected(d, [&](Genobj* r) {
    ++calls;
    // Every record passed to the callback must still be live, so the callback runs before any
    // record is freed.
    all_present &= DBis_live(r);
  });
  // At least five: the line, its two points and their parameters.
  EXPECT_GE(calls, 5);  // the line, its two points and their parameters
  EXPECT_TRUE(all_present);
}

// Many elements go in one pass: every chain is relinked once.
TEST_F(Delete_test, DeletingManyElementsAtOnce) {
  std::vector<Oline*> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back(line(i, 0, i, 1));
  Oline* kept = line(-1, 0, -1, 1);
  command();
  for (Oline* l : lines) DBselect(l, 1);
  ASSERT_EQ(DBdelete_selected(d), 1);
  // All 6000 end points go, and only kept's two remain.
  EXPECT_EQ(cpt_count(), 2);
  EXPECT_TRUE(in_drawing(kept));
  expect_consistent();
}

// --- copy closure -------------------------------------------------------------------

TEST_F(Delete_test, CopyTakesFilletAndConstraintsButNotDimensionConstraints) {
  Oline* l1 = line(0, 0, 4, 0);
  Oline* l2 = line(l1->pt1, pt(0, 4));
  Fillet* f = DBfillet_corner(d, l1, l2, 0, 1);
  Constraint* dim = relate(DBptp_dim_constr, l1->pt2, l2->pt2);
  Constraint* on = relate(DBpt_on_oline_constr, l2->pt2, l1);
  DBselect(l1, 1);
  DBselect(l2, 1);
  // With share 0 the closure takes the fillet, the far end point and the point-on constraint, but
  // not the distance constraint.
  DBmark_copy_closure(d, 0);
  EXPECT_TRUE(f->mflg & DBmark_a);
  EXPECT_TRUE(l1->pt2->mflg & DBmark_a);
  EXPECT_TRUE(on->mflg & DBmark_a);
  EXPECT_FALSE(dim->mflg & DBmark_a);
  // Clears both marks on everything reachable so they do not carry over.
  DBsweep(d, [](Genobj* r) { r->mflg &= ~(DBmark_a | DBmark_b); });
  DBdeselect_all(d);
}

TEST_F(Delete_test, CopiedInstanceSharesItsBlockOnRequest) {
  Drawing* block = DBnew_block_drawing("B", d);
  ASSERT_NE(block, nullptr);
  auto* inst = DBnew<Inst_block>(DBinst_block);
  inst->block = block;
  ASSERT_EQ(DBadd(d, inst), 1);
  // Selected by setting sel directly, and reset at the end.
  inst->sel = 1;
  for (int share : {0, 1}) {
    SCOPED_TRACE(share);
    DBmark_copy_closure(d, share);
    EXPECT_TRUE(inst->mflg & DBmark_a);
    // Without sharing, the block itself joins the copy through mark a. With sharing, only its
    // grelem set gets mark b.
    EXPECT_EQ((block->mflg & DBmark_a) != 0, share == 0);
    EXPECT_EQ((block->grelem_set->mflg & DBmark_b) != 0, share == 1);
    // Both drawings are swept so no mark survives into the next pass.
    DBsweep(block, [](Genobj* r) { r->mflg &= ~(DBmark_a | DBmark_b); });
    DBsweep(d, [](Genobj* r) { r->mflg &= ~(DBmark_a | DBmark_b); });
  }
  inst->sel = 0;
}

}  // namespace
