// The constraint commands: Tangent, Go through, Parallel, Perpendicular and
// Merge points, each with its selection messages, what it adds when the
// drawing can be solved with it, and the failure report when it cannot.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CL/commands.h"
#include "CL/constraint_commands.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/solver.h"
#include "../DB/celem_fixture.h"

namespace {

// Element fixture with helpers to select elements, list the drawing's constraints and fix
// parameters. TearDown clears the solver feedback before the base fixture tears down.
struct Commands : DBcelem_test {
  void TearDown() override {
    DBfeedback_clear();
    DBcelem_test::TearDown();
  }
  void select(std::initializer_list<Genobj*> elements) {
    for (Genobj* e : elements) DBselect(e, 1);
  }
  // Sets only the sel flag, whereas DBselect can bring other records along, such as a circle's
  // centre. The cases that must control exactly what is selected use this form.
  void select_plain(std::initializer_list<Genobj*> elements) {
    for (Genobj* e : elements) e->sel = 1;
  }
  // Clears the flag on every graphic element and also walks the construction-point list directly.
  void deselect_all() {
    for (Genobj* e = DBfirst_grelem(d); e; e = DBnext_grelem(d)) e->sel = 0;
    for (Genobj* e = d->grelem_set->cpts; e; e = e->next) e->sel = 0;
  }
  std::vector<Constraint*> constraints() const {
    std::vector<Constraint*> out;
    for (Genobj* g = d->constraints; g; g = g->next) out.push_back(static_cast<Constraint*>(g));
    return out;
  }
  // Walks the constraint list in order and returns the first constraint whose three element slots
  // name both a and b, or nullptr if there is none.
  Constraint* naming(const Genobj* a, const Genobj* b) const {
    for (Constraint* c : constraints()) {
      auto names = [&](const Genobj* e) { return c->element1 == e || c->element2 == e || c->element3 == e; };
      if (names(a) && names(b)) return c;
    }
    return nullptr;
  }
  // Builds an object line between two existing points and adds it to the drawing without selecting
  // it.
  Oline* oline(Char_pt* a, Char_pt* b) {
    auto* l = DBnew<Oline>(DBoline);
    l->pt1 = a;
    l->pt2 = b;
    DBadd(d, l);
    return l;
  }
  // Each parameter is made constant, so the solver may not move it.
  static void fix(std::initializer_list<Param*> params) {
    for (Param* p : params) p->state = DBparam_constant;
  }
  // The id of the last message the headless host recorded.
  int last() const { return FWheadless().last_id(); }
};

// --- Tangent -------------------------------------------------------------------------------

TEST_F(Commands, TangentChecksItsSelection) {
  struct Case {
    const char* what;
    std::function<void(Commands&)> make;
    int message;
  };
  // The command must fail with the given message in each case. 120 covers selections that come to
  // fewer than two elements, 121 covers three, 122 covers no circle, 123 covers a pair that is
  // already tangent, and 124 covers a line through the centre.
  std::vector<Case> cases = {
      {"nothing", [](Commands&) {}, 120},
      {"one circle", [](Commands& f) { f.select({f.circle(0, 0, 1)}); }, 120},
      {"a circle and its own arc count once",
       [](Commands& f) {
         Ccircle* c = f.circle(0, 0, 1);
         auto* arc = DBnew<Oarc>(DBoarc);
         arc->ccircle = c;
         DBadd(f.d, arc);
         // The arc hangs on c, so selecting both still counts as one circle.
         f.select_plain({c, arc});
       },
       120},
      {"three", [](Commands& f) { f.select({f.circle(0, 0, 1), f.hline(1), f.vline(1)}); }, 121},
      {"no circle", [](Commands& f) { f.select({f.hline(1), f.vline(1)}); }, 122},
      {"already tangent",
       [](Commands& f) {
         Ccircle* c = f.circle(0, 0, 1);
         Hcline* h = f.hline(1);
         f.relate(DBtan_ccircle_hcline_constr, c, h);
         f.select({c, h});
       },
       123},
      {"a line through the centre",
       [](Commands& f) {
         Ccircle* c = f.circle(0, 0, 1);
         Hcline* h = f.hline(0);
         // Putting the centre on the line makes the line run through the centre.
         f.relate(DBpt_on_hcline_constr, c->center, h);
         f.select({c, h});
       },
       124},
  };
  // Each case starts from a fresh drawing and an empty message log. The live count taken after
  // flushing the node pool must be the same once the failed command is over and its undo step is
  // ended, so the selection checks leave no records behind.
  for (const Case& k : cases) {
    DBend_undo();
    DBfree_drawing(d);
    d = DBnew_drawing();
    DBset_active_drawing(d);
    FWheadless().clear();
    k.make(*this);
    UTflush_node_pool();
    long live = DBlive_count();
    EXPECT_EQ(CLtangent_command(d), 0) << k.what;
    EXPECT_EQ(last(), k.message) << k.what;
    EXPECT_EQ(FWheadless().count(k.message), 1) << k.what;
    DBend_undo();
    UTflush_node_pool();  // the lists the checks made went there
    EXPECT_EQ(DBlive_count(), live) << k.what;
  }
  EXPECT_EQ(std::string(EIstring(124)), "Cannot make a line that goes through the circle's center tangent.");
}

TEST_F(Commands, TangentAddsTheTangencyAsOneUndoableStep) {
  Ccircle* c = circle(0, 0, 1);
  Hcline* h = hline(1.2);
  select({c, h});
  // The line starts at 1.2 and the radius is 1; after solving, the line's height minus the
  // centre's y equals the radius. Undo then restores 1.2 and 1 exactly, so the constraint and its
  // solve form a single step.
  ASSERT_EQ(CLtangent_command(d), 1);
  Constraint* t = naming(c, h);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->constr_type, DBtan_ccircle_hcline_constr);
  EXPECT_EQ(t->element1, c);
  EXPECT_NEAR(DBeval(h->coord) - DBeval(c->center->yparam), DBccircle_radius(c), 1e-4);
  EXPECT_TRUE(FWheadless().events().empty());
  DBundo(d);
  EXPECT_EQ(naming(c, h), nullptr);
  EXPECT_EQ(h->coord->value, 1.2);
  EXPECT_EQ(DBccircle_radius(c), 1.0);
}

TEST_F(Commands, AnObjectLineIsMadeTangentThroughItsConstructionLine) {
  Ccircle* c = circle(0, 0, 1);
  Char_pt* a = pt(-3, 2);
  Char_pt* b = pt(3, 2.5);
  Oline* l = oline(a, b);
  select({c, l});
  // The celem count goes up by one, and the new construction line is read from the head of the
  // celem list.
  const long lines = celem_count();
  ASSERT_EQ(CLtangent_command(d), 1);
  // A line through both ends was made, and it is the one made tangent.
  EXPECT_EQ(celem_count(), lines + 1);
  auto* made = static_cast<Cline*>(d->grelem_set->celems);
  EXPECT_EQ(made->type, DBacline);
  ASSERT_TRUE(naming(c, made));
  EXPECT_NEAR(DBcelem_distance(made, DBccircle_center(c)), DBccircle_radius(c), 1e-4);
  for (Char_pt* end : {a, b}) EXPECT_NEAR(DBcelem_distance(made, DBcpt_position(end)), 0, 1e-4);
  // A second circle: the same line serves, none is made.
  Ccircle* c2 = circle(0, 8, 1);
  deselect_all();
  select({c2, l});
  ASSERT_EQ(CLtangent_command(d), 1);
  EXPECT_EQ(celem_count(), lines + 2);  // the circle
  EXPECT_TRUE(naming(c2, made));
}

TEST_F(Commands, AFailedTangencyIsReportedAndChangesNothing) {
  // A fixed circle and a fixed line that cannot touch.
  Ccircle* c = circle(0, 0, 1);
  Hcline* h = hline(5);
  // The radius, the centre and the line height are all constant, so the gap of 5 - 1 = 4 cannot
  // close.
  fix({c->radius, c->center->xparam, c->center->yparam, h->coord});
  select({c, h});
  UTflush_node_pool();
  const long live = DBlive_count();
  EXPECT_EQ(CLtangent_command(d), 0);
  // No solution, or over-constrained with the question about the
  // constraints involved.
  const std::string shown = FWheadless().last_text();
  // rfind(text, 0) == 0 tests whether the shown text starts with message 430 or 431. After that,
  // no constraint may remain, the live count must be unchanged and no undo step may be left.
  EXPECT_TRUE(shown.rfind(EIstring(430), 0) == 0 || shown.rfind(EIstring(431), 0) == 0) << shown;
  EXPECT_EQ(naming(c, h), nullptr);
  UTflush_node_pool();
  EXPECT_EQ(DBlive_count(), live);
  EXPECT_FALSE(DBundo_available(d));
}

TEST_F(Commands, ATangencyToASplineIsNotAvailableYet) {
  Ccircle* c = circle(0, 0, 1);
  // The spline pair returns DBconstraint_not_available silently, with no message and no
  // constraint.
  auto* s = static_cast<Spline*>(DBnew_genobj(DBspline, DBvariable_length(DBspline, 0)));
  DBadd(d, s);
  select_plain({c, s});
  EXPECT_EQ(CLtangent_command(d), DBconstraint_not_available);
  EXPECT_TRUE(FWheadless().events().empty());
  EXPECT_EQ(d->constraints, nullptr);
}

// --- Go through --------------------------------------------------------------------------

TEST_F(Commands, GoThroughChecksItsSelection) {
  Ccircle* c = circle(0, 0, 2);
  Hcline* h = hline(1);
  Char_pt* p = pt(0, 2.2);
  // Every case needs exactly one element plus one point that is not part of it; anything else
  // gives 129.
  struct {
    const char* what;
    std::vector<Genobj*> selected;
    int message;
  } cases[] = {
      {"nothing", {}, 129},
      {"a point alone", {p}, 129},
      {"an element alone", {h}, 129},
      {"a circle and its own centre", {c, c->center}, 129},
      {"two elements and a point", {c, h, p}, 129},
  };
  for (const auto& k : cases) {
    deselect_all();
    FWheadless().clear();
    for (Genobj* e : k.selected) e->sel = 1;
    EXPECT_EQ(CLgo_through_command(d), 0) << k.what;
    EXPECT_EQ(last(), k.message) << k.what;
  }
  // Already on it.
  relate(DBpt_on_hcline_constr, p, h);
  deselect_all();
  select({h, p});
  EXPECT_EQ(CLgo_through_command(d), 0);
  EXPECT_EQ(last(), 130);
}

TEST_F(Commands, GoThroughPutsThePointOnTheElement) {
  Ccircle* c = circle(0, 0, 2);
  Char_pt* p = pt(0.5, 2.2);
  // The point at (0.5, 2.2) is solved onto the circle of radius 2, and a second run on the same
  // pair is refused with 130.
  select({c, p});  // the circle brings its centre along: that one does not count
  ASSERT_EQ(CLgo_through_command(d), 1);
  Constraint* k = naming(p, c);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->constr_type, DBpt_on_ccircle_constr);
  EXPECT_NEAR(DBcelem_distance(c, DBcpt_position(p)), 0, 1e-4);
  deselect_all();
  select({c, p});
  EXPECT_EQ(CLgo_through_command(d), 0);
  EXPECT_EQ(last(), 130);
}

TEST_F(Commands, AnInterruptedSolveIsReportedAsSuch) {
  Ccircle* c = circle(0, 0, 2);
  Char_pt* p = pt(0.5, 2.7);
  select({c, p});
  // The host reports Pause at the first poll, so the command shows message 90 instead of a solver
  // failure. The point stays at y 2.7 and no constraint is added.
  FWheadless().pause_after = 0;  // Pause pressed at the first poll
  EXPECT_EQ(CLgo_through_command(d), 0);
  EXPECT_EQ(FWheadless().count(90), 1);
  EXPECT_EQ(FWheadless().count(430) + FWheadless().count(431), 0);
  EXPECT_EQ(naming(p, c), nullptr);
  EXPECT_EQ(DBcpt_position(p).y, 2.7);
}

// --- Parallel and Perpendicular --------------------------------------------------------------

TEST_F(Commands, ParallelAndPerpendicularCheckTheirSelection) {
  Hcline* h = hline(0);
  Hcline* h2 = hline(2);
  Vcline* v = vline(0);
  Chang* ch = chang(0.6, 0.8);
  Ang_cline* a1 = aline(ch, 0, 0);
  Ang_cline* a2 = aline(ch, 5, 5);
  Chang* other = chang(0.8, -0.6);
  Ang_cline* b = aline(other, 1, 1);
  // ch and other are tied perpendicular, so a1 and b already count as perpendicular, while a1 and
  // a2 share ch.
  relate(DBperp_changs_constr, ch, other);
  // 3541 means the selection is not exactly two lines, 3542 means a horizontal or vertical pair,
  // 3543 means both lines share one chang, and 3544 means the directions are already joined
  // perpendicular. Both commands must give the same message for each case.
  struct {
    const char* what;
    std::vector<Genobj*> selected;
    int message;
  } cases[] = {
      {"one line", {h}, 3541},
      {"three lines", {h, v, a1}, 3541},
      {"two horizontal lines", {h, h2}, 3542},
      {"horizontal and vertical", {h, v}, 3542},
      {"one chang", {a1, a2}, 3543},
      {"joined as perpendicular", {a1, b}, 3544},
  };
  for (int command : {CLcmd_parallel, CLcmd_perpendicular}) {
    for (const auto& k : cases) {
      deselect_all();
      FWheadless().clear();
      for (Genobj* e : k.selected) e->sel = 1;
      EXPECT_EQ(CLconstraint_command(d, command), 0) << k.what;
      EXPECT_EQ(last(), k.message) << k.what;
    }
  }
}

TEST_F(Commands, PerpendicularJoinsTheTwoDirections) {
  // Two free directions, built from (1, 0.2) and (1, 0.5). Perpendicular must join them:
  // DBfind_perp_chang finds c2 for c1, their (a, b) pairs have a dot product of 0, and c1 stays of
  // unit length. Parallel on the same lines is then refused with 3544.
  Chang* c1 = DBchang_from_direction(d, 1, 0.2);
  Chang* c2 = DBchang_from_direction(d, 1, 0.5);
  DBadd(d, c1);
  DBadd(d, c2);
  Ang_cline* a = aline(c1, 0, 0);
  Ang_cline* b = aline(c2, 1, 0);
  select({a, b});
  ASSERT_EQ(CLperpendicular_command(d), 1);
  EXPECT_EQ(DBfind_perp_chang(d, c1), c2);
  EXPECT_NEAR(DBeval(c1->a) * DBeval(c2->a) + DBeval(c1->b) * DBeval(c2->b), 0, 1e-4);
  EXPECT_NEAR(std::hypot(DBeval(c1->a), DBeval(c1->b)), 1, 1e-4);
  deselect_all();
  select({a, b});
  EXPECT_EQ(CLparallel_command(d), 0);
  EXPECT_EQ(last(), 3544);
}

TEST_F(Commands, ParallelLinesEndUpSharingOneChang) {
  // turn and along share the chang `turning`, and p is put on turn first, so a constraint already
  // names the old chang.
  Chang* fixed = DBhor_chang(d);  // (0, -1): it cannot turn
  Chang* turning = DBchang_from_direction(d, 1, 0.3);  // its normal points up: the other way
  DBadd(d, turning);
  Ang_cline* keep = aline(fixed, 0, 0);
  Ang_cline* turn = aline(turning, 0, 3);
  Ang_cline* along = aline(turning, 0, 6);  // parallel to `turn` already
  Char_pt* p = pt(2, 3.6);
  select({turn, p});
  ASSERT_EQ(CLgo_through_command(d), 1);
  deselect_all();
  select({turn, keep});
  // Parallel replaces `turning` with `fixed` on every line that used it and removes it from the
  // chang list and from every constraint. It also rebuilds p's on-line constraint for the new
  // chang with a residual of 0.
  ASSERT_EQ(CLparallel_command(d), 1);
  EXPECT_EQ(turn->chang, fixed);
  EXPECT_EQ(along->chang, fixed);
  for (Genobj* g = d->changs; g; g = g->next) EXPECT_NE(g, turning);
  for (Constraint* c : constraints()) EXPECT_FALSE(c->element1 == turning || c->element2 == turning);
  // The point stays on its line, by a constraint built for the new chang.
  Constraint* on = naming(p, turn);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->constr_type, DBpt_on_angcline_constr);
  EXPECT_NEAR(DBeval(on->residual), 0, 1e-4);
  EXPECT_NEAR(DBcelem_distance(turn, DBcpt_position(p)), 0, 1e-4);
  // The turned normal pointed up, the kept one points down: the offsets
  // turned with it, so the line stays above the x axis.
  EXPECT_GT(DBeval(along->coord), 5.0);
  // All of it is one undoable step.
  DBundo(d);
  // Undo gives turn its old chang back and brings `turning` back to life.
  EXPECT_EQ(turn->chang, turning);
  EXPECT_TRUE(DBis_live(turning));
}

TEST_F(Commands, ParallelNeedsALineThatCanTurn) {
  // Both components of this chang are constant, so it cannot turn to vertical, and Parallel is
  // refused with 126.
  Chang* held = chang(0.6, 0.8);
  fix({held->a, held->b});
  Ang_cline* a = aline(held, 0, 0);
  Vcline* v = vline(1);
  select({a, v});
  EXPECT_EQ(CLparallel_command(d), 0);
  EXPECT_EQ(last(), 126);
  EXPECT_EQ(std::string(EIstring(126)), "System would be overconstrained. Constraint was not added.");
}

// --- Merge points -------------------------------------------------------------------------

TEST_F(Commands, MergeChecksItsSelection) {
  // a and b are the ends of one object line, and c is free.
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(1, 0);
  Char_pt* c = pt(2, 0);
  oline(a, b);
  struct {
    const char* what;
    std::vector<Genobj*> selected;
    int message;
  } cases[] = {
      {"one point", {a}, 3547},
      {"three points", {a, b, c}, 3549},
      {"the ends of one line", {a, b}, 3545},
  };
  for (const auto& k : cases) {
    deselect_all();
    FWheadless().clear();
    for (Genobj* e : k.selected) e->sel = 1;
    EXPECT_EQ(CLmerge_points_command(d), 0) << k.what;
    EXPECT_EQ(last(), k.message) << k.what;
  }
}

TEST_F(Commands, AMergedPointIsReplacedEverywhereByTheSurvivor) {
  // The selection walk gives the newest point first: p goes into q.
  Hcline* h = hline(1);
  Char_pt* q = pt(0.2, 1.1);
  Char_pt* p = pt(0, 1);
  Char_pt* far = pt(5, 5);
  Oline* l = oline(p, far);
  // p and q are both put on h, so after the merge only one constraint naming h may remain. p is
  // fixed and its freeze is propagated, so q must take p's fixed flag, the user freeze on its x
  // parameter and p's place (0, 1).
  DBadd(d, DBmake_thru_constraint(d, h, p));
  DBadd(d, DBmake_thru_constraint(d, h, q));  // said twice once the two are one
  p->fixed_point = 1;
  DBpropagate_freeze(d);
  select_plain({p, q});
  const long points = cpt_count();
  // p leaves the point list, l's first end becomes q, and no constraint still names p.
  ASSERT_EQ(CLmerge_points_command(d), 1);
  for (Genobj* g = d->grelem_set->cpts; g; g = g->next) EXPECT_NE(g, p);
  EXPECT_EQ(cpt_count(), points - 1);
  EXPECT_EQ(l->pt1, q);
  EXPECT_EQ(q->fixed_point, 1u);
  EXPECT_EQ(DBfreeze_level(q->xparam), DBchg_frozen_user);
  EXPECT_EQ(DBcpt_position(q).x, 0.0);  // the fixed point's place
  EXPECT_NEAR(DBeval(q->yparam), 1, 1e-9);
  int on_h = 0;
  for (Constraint* c : constraints()) {
    EXPECT_FALSE(c->element1 == p || c->element2 == p);
    on_h += c->element2 == h;
  }
  EXPECT_EQ(on_h, 1);
  // One undoable step: the point comes back with what named it.
  DBundo(d);
  // After undo, p heads the point list again, l names it again and it keeps its fixed flag.
  EXPECT_EQ(d->grelem_set->cpts, p);
  EXPECT_EQ(l->pt1, p);
  EXPECT_EQ(cpt_count(), points);
  EXPECT_EQ(p->fixed_point, 1u);
}

TEST_F(Commands, TwoPointsSelectedForGoThroughAreMerged) {
  // With two points selected, Go through merges them, so one point remains.
  Char_pt* p = pt(0, 1);
  Char_pt* q = pt(0.2, 1.1);
  select_plain({p, q});
  ASSERT_EQ(CLgo_through_command(d), 1);
  EXPECT_EQ(cpt_count(), 1);
}

TEST_F(Commands, AMergeThatCannotBeSolvedIsTakenBack) {
  // p is fixed at (0, 0), and q has its x fixed at 3 while lying on h at height 0. The two cannot
  // become one point, so the merge gives 431 and leaves both points, q's place and the undo list
  // as they were.
  Char_pt* p = pt(0, 0);
  Char_pt* q = pt(3, 0);
  Hcline* h = hline(0);
  DBadd(d, DBmake_thru_constraint(d, h, q));
  fix({p->xparam, p->yparam, q->xparam});
  select_plain({p, q});
  EXPECT_EQ(CLmerge_points_command(d), 0);
  EXPECT_EQ(last(), 431);
  EXPECT_TRUE(DBis_live(p));
  EXPECT_EQ(cpt_count(), 2);
  EXPECT_EQ(DBcpt_position(q).x, 3.0);
  EXPECT_FALSE(DBundo_available(d));
}

}  // namespace
