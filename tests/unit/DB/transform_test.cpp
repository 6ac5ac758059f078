// Transforms: the arithmetic, the transform set, the per-element rules, and
// the apply-and-solve procedure with rigid ties, break mode and undo.
#include <cmath>

#include "DB/CONSTRNT/constraints.h"
#include "DB/OELEM/oelem.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/solver.h"
#include "DB/transform.h"
#include "EI/memory.h"
#include "celem_fixture.h"

namespace {

struct Transform_test : DBcelem_test {
  Oline* line(Char_pt* a, Char_pt* b) {
    Oline* l = DBnew_oline(a, b);
    DBinsert(d, l);
    return l;
  }
  void on(Genobj* element, Char_pt* p) {
    Constraint* k = DBmake_thru_constraint(d, element, p);
    ASSERT_NE(k, nullptr);
    DBadd(d, k);
  }
  // The command's run: the set from the selection, then the procedure.
  int apply(int flags, int kind, DBelement_function fn, const DBtransform& t) {
    command();
    DBmark_transform_set(d);
    return DBapply_transform(flags, kind, fn, &t, d);
  }
  static DBpoint at(const Char_pt* p) { return DBcpt_position(p); }
};

void expect_at(DBpoint p, double x, double y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-7) << what;
  EXPECT_NEAR(p.y, y, 1e-7) << what;
}

// --- arithmetic -----------------------------------------------------------------------------

TEST(Transform_arithmetic, ComposeInverseAndLengthFactor) {
  const DBtransform r = DBrotation_about(DBpoint{1, 2}, M_PI / 2);
  const DBtransform s = DBscaling_about(DBpoint{0, 0}, 3);
  const DBtransform rs = DBcompose_transforms(r, s);  // scale first
  const DBpoint p{1, 1};
  const DBpoint q = DBapply_to_point(rs, p);
  const DBpoint expected = DBapply_to_point(r, DBapply_to_point(s, p));
  EXPECT_NEAR(q.x, expected.x, 1e-12);
  EXPECT_NEAR(q.y, expected.y, 1e-12);
  EXPECT_NEAR(rs.m[6], 3, 1e-12);
  EXPECT_NEAR(rs.m[7], 1.0 / 3, 1e-12);
  const DBpoint back = DBinverse_map_point(rs, q);
  EXPECT_NEAR(back.x, 1, 1e-12);
  EXPECT_NEAR(back.y, 1, 1e-12);
  // A reflection keeps the points of its axis.
  const DBtransform m = DBreflection_across(DBpoint{0, 1}, DBpoint{2, 3});
  const DBpoint fixed = DBapply_to_point(m, DBpoint{5, 6});
  EXPECT_NEAR(fixed.x, 5, 1e-12);
  EXPECT_NEAR(fixed.y, 6, 1e-12);
  const DBpoint mirrored = DBapply_to_point(m, DBpoint{0, 3});
  EXPECT_NEAR(mirrored.x, 2, 1e-12);
  EXPECT_NEAR(mirrored.y, 1, 1e-12);
}

// --- the set --------------------------------------------------------------------------------

TEST_F(Transform_test, TheSetTakesWhatCarriesTheSelectedGeometry) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(1, 0);
  Oline* l = line(a, b);
  Ccircle* c = circle(5, 5, 1);
  Char_pt* s = pt(6, 5);
  Char_pt* e = pt(5, 6);
  Oarc* arc = DBnew_oarc(d, c, s, e, 0);
  DBinsert(d, arc);
  Char_pt* stray = pt(9, 9);
  stray->mflg |= DBxf_in_set;  // left over from an earlier operation
  DBselect(l, 1);
  DBselect(c, 1);
  EXPECT_EQ(DBmark_transform_set(d), 8);
  for (Genobj* in : std::initializer_list<Genobj*>{l, a, b, c, c->center, arc, s, e})
    EXPECT_TRUE(in->mflg & DBxf_in_set) << in->type;
  EXPECT_FALSE(stray->mflg & DBxf_in_set);
  EXPECT_EQ(stray->mflg & DBmark_hidden, 0u);
}

// --- per-element rules --------------------------------------------------------------------

TEST_F(Transform_test, ScalingDoublesRadiiAndLinePositionsAboutItsCentre) {
  Hcline* h = hline(3);
  Vcline* v = vline(-1);
  Ccircle* c = circle(2, 1, 1.5);
  DBselect(h, 1);
  DBselect(v, 1);
  DBselect(c, 1);
  ASSERT_EQ(apply(0, DBxf_scale, DBtransform_element, DBscaling_about(DBpoint{1, 1}, 2)), 1);
  EXPECT_NEAR(h->coord->value, 5, 1e-9);   // 2 above the centre becomes 4
  EXPECT_NEAR(v->coord->value, -3, 1e-9);  // 2 left of it becomes 4
  EXPECT_NEAR(DBccircle_radius(c), 3, 1e-9);
  expect_at(at(c->center), 3, 1, "centre");
}

TEST_F(Transform_test, RotatingParallelLinesTurnsTheirChangOnce) {
  Chang* ch = chang(0, 1);
  Ang_cline* a1 = aline(ch, 0, 1);
  Ang_cline* a2 = aline(ch, 0, 3);
  DBselect(a1, 1);
  DBselect(a2, 1);
  ASSERT_EQ(apply(0, DBxf_rotate, DBtransform_element, DBrotation_about(DBpoint{0, 0}, M_PI / 2)), 1);
  // The normal (0, 1) turned a quarter once, not twice.
  EXPECT_NEAR(ch->a->value, -1, 1e-9);
  EXPECT_NEAR(ch->b->value, 0, 1e-9);
  // y = 1 and y = 3 became x = -1 and x = -3.
  EXPECT_NEAR(a1->coord->value, -1, 1e-9);
  EXPECT_NEAR(a2->coord->value, -3, 1e-9);
}

TEST_F(Transform_test, MirroringReversesTheNormalsOrientation) {
  const double k = std::sqrt(0.5);
  Chang* ch = chang(k, k);  // x + y = 2, through (1, 1)
  Ang_cline* l = aline(ch, 1, 1);
  DBselect(l, 1);
  // Across the x axis the line becomes x - y = 2, with the normal mirrored
  // (k, -k), not the turned (-k, k).
  ASSERT_EQ(apply(0, DBxf_mirror, DBtransform_element, DBreflection_across(DBpoint{0, 0}, DBpoint{1, 0})), 1);
  const double a = ch->a->value, b = ch->b->value, c = l->coord->value;
  EXPECT_NEAR(a, k, 1e-9);
  EXPECT_NEAR(b, -k, 1e-9);
  EXPECT_NEAR(a * 1 + b * -1 + c, 0, 1e-9);  // the mirror image of (1, 1) is on it
  EXPECT_NEAR(a * 3 + b * 1 + c, 0, 1e-9);
}

TEST_F(Transform_test, APointReachedTwiceMovesOnce) {
  // The corner is the end of both selected lines: the second visit reads
  // the same start and writes nothing more.
  Char_pt* corner = pt(1, 1);
  Oline* l1 = line(corner, pt(3, 1));
  Oline* l2 = line(corner, pt(1, 3));
  DBselect(l1, 1);
  DBselect(l2, 1);
  ASSERT_EQ(apply(0, DBxf_move, DBtranslate_element, DBtranslation(2, -1)), 1);
  expect_at(at(corner), 3, 0, "corner");
  expect_at(at(l1->pt2), 5, 0, "end of the first line");
  expect_at(at(l2->pt2), 3, 2, "end of the second line");
}

TEST_F(Transform_test, FilletsFollowTheTransform) {
  Char_pt* corner = pt(0, 0);
  Oline* l1 = line(corner, pt(4, 0));
  Oline* l2 = line(corner, pt(0, 4));
  Fillet* f = DBfillet_corner(d, l1, l2, 1, 1);
  DBselect(l1, 1);
  DBselect(l2, 1);
  ASSERT_EQ(apply(0, DBxf_move, DBtransform_element, DBtranslation(1, 1)), 1);
  EXPECT_NEAR(f->end1_x, 2, 1e-9);
  EXPECT_NEAR(f->end1_y, 1, 1e-9);
}

// --- apply and solve ----------------------------------------------------------------------

TEST_F(Transform_test, ATiedConstructionLineFollowsUnlessTheTieIsBroken) {
  struct Case {
    const char* what;
    int flags;
    double line_y;
    bool tie_kept;
  } cases[] = {
      {"keep constraints: the line is dragged along", 0, 1, true},
      {"break constraints: the line stays", DBxf_break | DBxf_no_solve, 0, false},
  };
  for (const auto& c : cases) {
    Hcline* h = hline(0);
    Char_pt* p1 = pt(0, 0);
    Char_pt* p2 = pt(5, 3);
    on(h, p1);
    Oline* l = line(p1, p2);
    const long constraints = length(d->constraints);
    DBselect(l, 1);
    ASSERT_EQ(apply(c.flags, DBxf_move, DBtranslate_element, DBtranslation(1, 1)), 1) << c.what;
    EXPECT_NEAR(h->coord->value, c.line_y, 1e-9) << c.what;
    expect_at(at(p1), 1, 1, c.what);
    expect_at(at(p2), 6, 4, c.what);
    EXPECT_EQ(length(d->constraints), c.tie_kept ? constraints : constraints - 1) << c.what;
    // Undo puts back the start.
    DBundo(d);
    EXPECT_NEAR(h->coord->value, 0, 1e-9) << c.what;
    expect_at(at(p1), 0, 0, c.what);
    EXPECT_EQ(length(d->constraints), constraints) << c.what;
    DBdeselect_grelem(l, d);
    DBend_undo();
  }
  EXPECT_EQ(FWheadless().count(4011), 0);
}

TEST_F(Transform_test, BreakingGivesTurnedLinesADirectionOfTheirOwn) {
  // A and B share a direction; only A turns, with Q, whose direction is
  // perpendicular to theirs.
  Chang* shared = chang(0, 1);
  Chang* across = chang(1, 0);
  Constraint* perp = DBmake_perp_changs_constraint(shared, across, d);
  ASSERT_NE(perp, nullptr);
  DBadd(d, perp);
  Ang_cline* a = aline(shared, 0, 1);
  Ang_cline* b = aline(shared, 0, 3);
  Ang_cline* q = aline(across, 2, 0);
  DBselect(a, 1);
  DBselect(q, 1);
  const DBtransform quarter = DBrotation_about(DBpoint{0, 0}, M_PI / 2);
  ASSERT_EQ(apply(DBxf_break | DBxf_no_solve, DBxf_rotate, DBtransform_element, quarter), 1);
  EXPECT_EQ(b->chang, shared);
  ASSERT_NE(a->chang, shared);
  EXPECT_NEAR(shared->a->value, 0, 1e-12);  // B did not turn
  EXPECT_NEAR(shared->b->value, 1, 1e-12);
  EXPECT_NEAR(b->coord->value, -3, 1e-12);
  EXPECT_NEAR(a->chang->a->value, -1, 1e-9);  // y = 1 became x = -1
  EXPECT_NEAR(a->coord->value, -1, 1e-9);
  EXPECT_NEAR(across->a->value, 0, 1e-9);
  EXPECT_NEAR(across->b->value, 1, 1e-9);
  // The perpendicularity went with the turning lines.
  int between_old = 0, between_new = 0;
  for (Genobj* g = d->constraints; g; g = g->next) {
    auto* c = static_cast<Constraint*>(g);
    if (c->constr_type != DBperp_changs_constr) continue;
    auto names = [&](Genobj* x) { return c->element1 == x || c->element2 == x; };
    between_old += names(shared);
    between_new += names(a->chang) && names(across);
  }
  EXPECT_EQ(between_old, 0);
  EXPECT_EQ(between_new, 1);
  // Undo takes all of it back.
  DBundo(d);
  EXPECT_EQ(a->chang, shared);
  EXPECT_NEAR(across->a->value, 1, 1e-12);
}

TEST_F(Transform_test, ABreakThatLeavesATieUnsatisfiedIsUndoneThenSolved) {
  // An equality of coordinates is no tie that breaking releases: moved
  // rigidly it fails the check and the attempt is undone; solving then
  // carries the other point along, as the transform command does. (The
  // check once ran after substitution was offered again, which made the
  // broken equality hold by moving a point unrecorded.)
  Char_pt* p = pt(0, 0);
  Char_pt* q = pt(0, 5);
  Hcline* h = hline(0);
  on(h, p);
  ASSERT_NE(DBmake_equality(p->xparam, q->xparam, d), nullptr);
  const long constraints = length(d->constraints);
  DBselect(p, 1);
  const DBtransform t = DBtranslation(2, 0);
  EXPECT_EQ(apply(DBxf_break | DBxf_no_solve, DBxf_move, DBtranslate_element, t), 0);
  EXPECT_EQ(length(d->constraints), constraints);  // the released tie is back
  expect_at(at(p), 0, 0, "undone");
  EXPECT_EQ(d->undo_chain, nullptr);  // and a fresh chain begun
  ASSERT_EQ(DBapply_transform(DBxf_break, DBxf_move, DBtranslate_element, &t, d), 1);
  expect_at(at(p), 2, 0, "moved");
  expect_at(at(q), 2, 5, "carried along");
  EXPECT_NEAR(h->coord->value, 0, 1e-9);  // released
  EXPECT_EQ(length(d->constraints), constraints - 1);
}

TEST_F(Transform_test, RigidTiesPropagateAlongChains) {
  // Two points of the set on one horizontal line over-determine it: it is
  // moved along with them, and so is the point tied to it.
  Hcline* h = hline(0);
  Char_pt* p1 = pt(0, 0);
  Char_pt* p2 = pt(2, 0);
  Char_pt* q = pt(7, 0);
  on(h, p1);
  on(h, p2);
  on(h, q);
  DBselect(p1, 1);
  DBselect(p2, 1);
  ASSERT_EQ(apply(0, DBxf_move, DBtranslate_element, DBtranslation(0, 2)), 1);
  EXPECT_NEAR(h->coord->value, 2, 1e-9);
  expect_at(at(q), 7, 2, "the point on the line");
  // The operation's marks and levels are gone.
  for (Genobj* g = d->params; g; g = g->next) {
    EXPECT_EQ(g->mflg & (DBxf_written | DBxf_in_set | DBxf_was_frozen), 0u);
    EXPECT_FALSE(DBis_frozen(g));
  }
  for (Genobj* g = d->constraints; g; g = g->next) EXPECT_FALSE(DBis_frozen(g));
}

TEST_F(Transform_test, ASelectionTiedToAFixedPointDoesNotMove) {
  Char_pt* fixed = pt(0, 0);
  Char_pt* other = pt(3, 0);
  Oline* l = line(fixed, other);
  ASSERT_EQ(DBset_fixed_point(d, fixed, true), 1);
  DBselect(l, 1);
  EXPECT_EQ(apply(0, DBxf_move, DBtranslate_element, DBtranslation(1, 0)), 0);
  expect_at(at(fixed), 0, 0, "fixed");
  expect_at(at(other), 3, 0, "other end");
  EXPECT_TRUE(DBis_frozen(fixed->xparam));  // its level is as it was
  EXPECT_EQ(d->undo_chain, nullptr);  // the failed attempt recorded nothing
  // The drag move cannot move the whole drawing either: a point is fixed.
  EXPECT_EQ(DBmove_selection(d, 1, 0), 0);
  expect_at(at(other), 3, 0, "other end after the drag");
}

TEST_F(Transform_test, ADragThatCannotMoveTheSetMovesTheWholeDrawing) {
  Char_pt* p = pt(1, 1);
  Char_pt* q = pt(4, 1);
  Hcline* h = hline(2);
  DBset_param_state(p->xparam, DBparam_constant);  // held, though not frozen
  DBselect(p, 1);
  command();
  ASSERT_EQ(DBmove_selection(d, 1, -1), 1);
  expect_at(at(p), 2, 0, "the selected point");
  expect_at(at(q), 5, 0, "an unselected point");
  EXPECT_NEAR(h->coord->value, 1, 1e-9);
  DBundo(d);
  expect_at(at(q), 4, 1, "undone");
}

// The whole drawing used to be moved even when a constraint fixes an
// absolute position (an equality with a constant), which the move breaks.
TEST_F(Transform_test, TheWholeDrawingStaysWhenAConstraintHoldsAPosition) {
  Char_pt* p = pt(1, 1);
  Char_pt* q = pt(4, 1);
  Param* one = DBnew_param(DBcoefficient, DBparam_permanent_constant, 4, d);
  ASSERT_NE(DBmake_equality(q->xparam, one, d), nullptr);
  DBset_param_state(p->xparam, DBparam_constant);
  DBselect(p, 1);
  command();
  EXPECT_EQ(DBmove_selection(d, 1, -1), 0);
  expect_at(at(p), 1, 1, "the selected point");
  expect_at(at(q), 4, 1, "the point held at x = 4");
}

TEST_F(Transform_test, NoRoomForTheSnapshotChangesNothing) {
  Char_pt* p = pt(1, 1);
  DBselect(p, 1);
  command();
  DBmark_transform_set(d);
  const DBtransform t = DBtranslation(1, 0);
  EIset_fail_at(1);
  EXPECT_EQ(DBapply_transform(0, DBxf_move, DBtranslate_element, &t, d), 0);
  EIreset_memory_faults();
  expect_at(at(p), 1, 1, "unmoved");
}

}  // namespace
