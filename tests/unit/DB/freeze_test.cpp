// Freezing: the level rules, freezing and unfreezing elements with their
// marking rules, the propagation to sub-elements and parameters, fixed
// points, and the refusal of operations on frozen elements. (The commands
// that choose the elements from the selection: tests/unit/CL.)
#include "DB/SOLVE/freeze.h"

#include <string>

#include "DB/CONSTRNT/constraints.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/symbols.h"
#include "solve_fixture.h"

namespace {

bool selected(const Genobj* e) { return e->sel > 0; }

struct Freeze : DBsolve_test {
  uint32_t level(const Genobj* r) { return DBfreeze_level(r); }
  uint32_t point_levels(const Char_pt* p) { return level(p->xparam) | level(p->yparam); }
  // The elements the tests select are the ones frozen or unfrozen.
  void freeze_selected() { DBfreeze_elements(d, selected, true); }
  void unfreeze_selected() { DBfreeze_elements(d, selected, false); }
};

constexpr uint32_t L8 = DBchg_frozen_prop;
constexpr uint32_t L16 = DBchg_frozen_user;

TEST_F(Freeze, RaisingNeverLowersClearingOnlyAtOrBelow) {
  struct {
    uint32_t start;
    bool raise;  // else clear
    uint32_t to;
    uint32_t after;
  } cases[] = {
      {0, true, L8, L8},   {0, true, L16, L16},  {L8, true, L16, L16}, {L16, true, L8, L16},
      {L8, false, L8, 0},  {L16, false, L8, L16}, {L8, false, L16, 0},  {L16, false, L16, 0},
      {0, false, L16, 0},
  };
  for (const auto& c : cases) {
    Param* p = point()->xparam;  // held by a point: an undone command's discard keeps it
    p->chg |= c.start | DBchg_changed;
    command();
    if (c.raise) DBraise_freeze_level(p, c.to);
    else DBclear_freeze_level(p, c.to);
    EXPECT_EQ(level(p), c.after) << c.start << (c.raise ? " raise " : " clear ") << c.to;
    EXPECT_EQ(p->chg & DBchg_redraw_mask, DBchg_changed);  // nothing else in the word moves
    DBundo(d);
    EXPECT_EQ(level(p), c.start);
  }
}

TEST_F(Freeze, FreezingALineFreezesItsPointsAndTheirParameters) {
  Char_pt* a = point();
  Char_pt* b = point();
  Char_pt* other = point();
  Oline* l = line(a, b);
  l->sel = 1;
  freeze_selected();
  EXPECT_EQ(level(l), L16);
  EXPECT_EQ(level(a), L16);
  EXPECT_EQ(point_levels(a), L16);
  EXPECT_EQ(point_levels(b), L16);
  EXPECT_EQ(level(other), 0u);
  EXPECT_EQ(point_levels(other), 0u);

  // Freezing more keeps what was frozen.
  l->sel = 0;
  other->sel = 1;
  freeze_selected();
  EXPECT_EQ(level(l), L16);
  EXPECT_EQ(point_levels(other), L16);
}

TEST_F(Freeze, UnfreezeSelectedLeavesTheRestFrozen) {
  Char_pt* a = point();
  Char_pt* b = point();
  a->sel = b->sel = 1;
  freeze_selected();
  b->sel = 0;
  unfreeze_selected();
  EXPECT_EQ(level(a), 0u);
  EXPECT_EQ(point_levels(a), 0u);
  EXPECT_EQ(level(b), L16);
  EXPECT_EQ(point_levels(b), L16);
  b->sel = 1;
  unfreeze_selected();
  EXPECT_FALSE(DBhas_frozen_items(d));  // nothing frozen any more
}

TEST_F(Freeze, UnfreezeAllKeepsFixedPointsFixed) {
  Char_pt* fixed = point();
  Char_pt* frozen = point();
  frozen->sel = 1;
  freeze_selected();
  ASSERT_EQ(DBset_fixed_point(d, fixed, true), 1);
  ASSERT_EQ(point_levels(fixed), L16);

  DBunfreeze_all(d);
  EXPECT_EQ(level(frozen), 0u);
  EXPECT_EQ(point_levels(frozen), 0u);
  EXPECT_EQ(fixed->fixed_point, 1u);
  EXPECT_EQ(level(fixed), 0u);  // a fixed point is never given a level itself
  EXPECT_EQ(point_levels(fixed), L16);
  EXPECT_TRUE(DBhas_frozen_items(d));
}

TEST_F(Freeze, WithNothingFrozenEveryLevelGoes) {
  Char_pt* p = point();
  Constraint* c = constraint(p->xparam);
  p->sel = 1;
  freeze_selected();
  c->chg |= L8;
  p->yparam->chg = (p->yparam->chg & ~DBchg_freeze_mask) | L8;
  DBunfreeze_all(d);
  EXPECT_EQ(level(c), 0u);
  EXPECT_EQ(point_levels(p), 0u);
  EXPECT_FALSE(DBhas_frozen_items(d));
}

TEST_F(Freeze, TheConflictMarkingDecidesLevelEight) {
  // p frozen leaves q free to satisfy c: nothing is over-determined, so the
  // level 8 left from before goes.
  Char_pt* p = point();
  Char_pt* q = point();
  Constraint* c = constraint(DBbuild_from_template("-ab", {p->xparam, q->xparam}, d), p, q);
  c->chg |= L8;
  q->yparam->chg |= L8;
  p->sel = 1;
  freeze_selected();
  EXPECT_EQ(point_levels(p), L16);
  EXPECT_EQ(level(c), 0u);
  EXPECT_EQ(level(q->xparam), 0u);
  EXPECT_EQ(level(q->yparam), 0u);
  EXPECT_EQ(DBpropagate_freeze(d), 1);
}

TEST_F(Freeze, AConstraintWhoseParameterFreezesGivesUpItsSubstitution) {
  // A point on a horizontal line has the line's y for its own.
  Char_pt* p = point(1, 2);
  Hcline* h = hline(2);
  Constraint* c = DBadd_implicit_constraint(DBpt_on_hcline_constr, p, h, d);
  ASSERT_TRUE(c);
  ASSERT_EQ(p->yparam->defining_expression, h->coord);
  p->sel = 1;
  freeze_selected();
  EXPECT_EQ(level(p->yparam), L16);
  EXPECT_EQ(c->substituted_param, nullptr);
  EXPECT_EQ(p->yparam->defining_expression, nullptr);
  EXPECT_EQ(c->ring_link, nullptr);
}

TEST_F(Freeze, AnUnfrozenSplineReleasesItsControlPoints) {
  Char_pt* p1 = point();
  Char_pt* p2 = point();
  Char_pt* p3 = point();
  Spline* s = spline({p1, p2, p3});
  s->sel = 1;
  freeze_selected();
  EXPECT_EQ(level(p2), L16);
  EXPECT_EQ(point_levels(p3), L16);
  unfreeze_selected();
  EXPECT_EQ(level(s), 0u);
  for (Char_pt* p : {p1, p2, p3}) EXPECT_EQ(level(p), 0u);
}

TEST_F(Freeze, AnObjectCircleTakesItsConstructionCircleAndCentreAlong) {
  Char_pt* centre = point();
  Ccircle* k = ccircle(centre, 1);
  auto* o = DBnew<Ocircle>(DBocircle);
  o->ccircle = k;
  DBadd(d, o);
  o->sel = 1;
  freeze_selected();
  EXPECT_EQ(level(k), L16);
  EXPECT_EQ(level(k->radius), L16);
  EXPECT_EQ(point_levels(centre), L16);
  unfreeze_selected();
  EXPECT_EQ(level(o), 0u);
  EXPECT_EQ(level(k), 0u);
  EXPECT_EQ(level(k->radius), 0u);
}

TEST_F(Freeze, AHiddenConstructionLineOnAFreePointIsNotFrozen) {
  for (bool hidden : {true, false}) {
    Char_pt* p = point();
    Hcline* h = hline(0);
    h->hidden = hidden;
    constraint(nullptr, h, p);  // the point lies on the line
    h->sel = 1;
    freeze_selected();
    EXPECT_EQ(level(h), hidden ? 0u : L16) << hidden;
    EXPECT_EQ(level(h->coord), hidden ? 0u : L16) << hidden;
    h->sel = 0;
  }
}

TEST_F(Freeze, FrozenDimensionsEquationsAndAnglesFreezeTheirParameters) {
  Char_pt* a = point();
  Char_pt* b = point();
  Symbol* label = DBdefine_label(DBlabel, DBparam_variable, "w", 1, d);
  auto* dim = DBnew<Dimension>(DBhdim);
  dim->value = DBnew_param(DBdim_value, DBparam_constant, 1, d);
  dim->label = label;
  DBadd(d, dim);

  Param* u = DBequation_variable("u", d, nullptr);
  Param* v = DBequation_variable("v", d, nullptr);
  auto* eq = DBnew<Equation>(DBequation);
  eq->object = constraint(expression({u, expression({v})}));
  DBadd(d, eq);

  auto* chang = DBnew<Chang>(DBchang);
  chang->a = DBnew_param(DBcoefficient, DBparam_variable, 0.6, d);
  chang->b = DBnew_param(DBcoefficient, DBparam_variable, 0.8, d);
  DBadd(d, chang);
  auto* slanted = DBnew<Ang_cline>(DBacline);
  slanted->chang = chang;
  slanted->coord = DBnew_param(DBcoefficient, DBparam_variable, 0, d);
  DBadd(d, slanted);

  for (Genobj* e : {static_cast<Genobj*>(dim), static_cast<Genobj*>(eq), static_cast<Genobj*>(slanted)}) e->sel = 1;
  freeze_selected();
  for (Param* p : {dim->value, static_cast<Param*>(label->value), u, v, chang->a, chang->b, slanted->coord})
    EXPECT_EQ(level(p), L16) << DBparam_kind_name(p->kind);
  EXPECT_EQ(point_levels(a) | point_levels(b), 0u);
}

TEST_F(Freeze, ADimensionWhoseValueBecameDeterminedTurnsReference) {
  // The value is held by an equation too: with both points frozen the
  // value is over-determined, and the dimension gives way.
  Char_pt* a = point();
  Char_pt* b = point(1, 0);
  auto* dim = DBnew<Dimension>(DBhdim);
  dim->value = DBnew_param(DBdim_value, DBparam_variable, 1, d);
  dim->constraint = constraint(DBbuild_from_template("Mabc", {dim->value, b->xparam, a->xparam}, d), a, b);
  dim->constraint->constr_class = 1;
  dim->elements = UTcons(a, UTcons(b, nullptr));
  DBadd(d, dim);
  Param* one = DBnew_param(DBlabel, DBparam_permanent_constant, 1, d);
  constraint(DBbuild_from_template("-ab", {dim->value, one}, d));
  a->sel = b->sel = 1;
  command();
  freeze_selected();
  EXPECT_EQ(dim->constraint->constr_class, 0);
  EXPECT_EQ(dim->value->state, DBparam_variable);
  EXPECT_EQ(level(dim->value), 0u);
  EXPECT_EQ(level(dim), 0u);
}

TEST_F(Freeze, OperationsRefuseFrozenElementsAndFixedPoints) {
  Char_pt* p = point();
  Char_pt* q = point();
  p->sel = 1;
  EXPECT_EQ(DBrefuse_frozen_selection(d, "delete"), 0);
  ASSERT_EQ(DBset_fixed_point(d, p, true), 1);
  EXPECT_EQ(DBrefuse_frozen_selection(d, "delete"), 1);
  EXPECT_EQ(FWheadless().last_id(), 437);
  EXPECT_EQ(FWheadless().last_text(),
            "Unable to delete frozen elements or fixed points.  Please unfreeze or unfix as needed and try again.");
  p->sel = 0;
  q->sel = 1;
  freeze_selected();
  EXPECT_EQ(DBrefuse_frozen_selection(d, "move"), 1);
}

TEST_F(Freeze, AFixThatOverdeterminesAFreePointIsReportedAndStays) {
  // c shares its x with a and with b: fixing both leaves c's x told twice.
  Char_pt* a = point(0, 0);
  Char_pt* b = point(0, 5);
  Char_pt* c = point(0, 3);
  constraint(DBbuild_from_template("-ab", {c->xparam, a->xparam}, d), c, a);
  constraint(DBbuild_from_template("-ab", {c->xparam, b->xparam}, d), c, b);
  EXPECT_EQ(DBset_fixed_point(d, a, true), 1);
  EXPECT_EQ(DBset_fixed_point(d, b, true), 0);
  EXPECT_EQ(b->fixed_point, 1u);  // taking it back is the caller's
  EXPECT_EQ(DBset_fixed_point(d, b, false), 1);
  EXPECT_EQ(point_levels(b), 0u);
  EXPECT_EQ(point_levels(a), L16);
}

// A point on a frozen slanted line, told so twice: the second constraint is
// refused, and the conflict flags of its refusal used to make the next
// propagation call the point and the first constraint determined (level 8),
// so that a dimension to the point could only measure.
TEST_F(Freeze, ARefusedConstraintLeavesNoLevelEightForTheNextPropagation) {
  auto* chang = DBnew<Chang>(DBchang);
  chang->a = DBnew_param(DBcoefficient, DBparam_variable, 0.6, d);
  chang->b = DBnew_param(DBcoefficient, DBparam_variable, 0.8, d);
  DBadd(d, chang);
  auto* slanted = DBnew<Ang_cline>(DBacline);
  slanted->chang = chang;
  slanted->coord = DBnew_param(DBcoefficient, DBparam_variable, -5, d);
  DBadd(d, slanted);
  slanted->sel = 1;
  freeze_selected();
  slanted->sel = 0;
  Char_pt* p = point(1, 1);

  Constraint* on = DBmake_thru_constraint(d, slanted, p);
  ASSERT_EQ(DBadd_constraint_and_solve(on, d), DBsolved);
  Constraint* again = DBmake_thru_constraint(d, slanted, p);
  ASSERT_EQ(DBadd_constraint_and_solve(again, d), DBover_constrained);
  DBfree_unlinked_constraint(again);
  EXPECT_EQ(level(on), 0u);
  EXPECT_EQ(point_levels(p), 0u);

  DBpropagate_freeze(d);
  EXPECT_EQ(level(on), 0u);
  EXPECT_EQ(point_levels(p), 0u);
  EXPECT_EQ(level(slanted->coord), L16);
}

}  // namespace
