// Construction elements and changs: creation, the intersection rules with
// their tolerance boundaries, direction records shared, made perpendicular
// and found again, the elements near a position, points at intersections
// and snapping.
#include <functional>
#include <string>
#include <vector>

#include "DB/CONSTRNT/constraints.h"
#include "EI/memory.h"
#include "celem_fixture.h"

namespace {

using Celem_test = DBcelem_test;

// --- the intersection rules ------------------------------------------------------

struct Intersect_case {
  // what labels failures. make builds two elements in a fresh drawing and returns them in the
  // order passed to DBcelems_intersect. expected is the 1 or 0 that call must return.
  const char* what;
  std::function<std::pair<Genobj*, Genobj*>(DBcelem_test&)> make;
  int expected;
};

// The drawing's tolerance is set to 2^-10, so that t = 2.5 × tolerance and
// the boundaries below are exact in binary.
constexpr double kTol = 1.0 / 1024;
// Cases at exactly r + t expect 1 and those a quarter tolerance further out expect 0, so the
// distance test includes its boundary.
constexpr double kT = 2.5 * kTol;

std::vector<Intersect_case> intersect_cases() {
  using T = DBcelem_test;
  using P = std::pair<Genobj*, Genobj*>;
  return {
      {"two horizontal lines", [](T& f) { return P{f.hline(1), f.hline(2)}; }, 0},
      {"two horizontal lines at the same y", [](T& f) { return P{f.hline(1), f.hline(1)}; }, 0},
      {"two vertical lines", [](T& f) { return P{f.vline(1), f.vline(5)}; }, 0},
      {"horizontal and vertical", [](T& f) { return P{f.hline(1), f.vline(5)}; }, 1},
      {"vertical and horizontal", [](T& f) { return P{f.vline(5), f.hline(1)}; }, 1},
      {"horizontal and a parallel angled line",
       [](T& f) { return P{f.hline(1), f.aline(f.chang(0, 1), 0, 3)}; }, 1},
      {"vertical and an angled line", [](T& f) { return P{f.vline(1), f.aline(f.chang(0.6, 0.8), 0, 3)}; }, 1},
      {"two angled lines on one chang",
       [](T& f) {
         // Both lines share the one chang record c, so they never meet (0). Two changs made
         // separately with equal values do count as crossing (next case).
         Chang* c = f.chang(0.6, 0.8);
         return P{f.aline(c, 0, 0), f.aline(c, 5, 5)};
       },
       0},
      {"two angled lines on parallel changs",
       [](T& f) { return P{f.aline(f.chang(0.6, 0.8), 0, 0), f.aline(f.chang(0.6, 0.8), 5, 5)}; }, 1},
      {"two crossing angled lines",
       [](T& f) { return P{f.aline(f.chang(0.6, 0.8), 0, 0), f.aline(f.chang(0.8, -0.6), 5, 5)}; }, 1},
      // A circle of radius 2 around the origin.
      {"circle tangent to a horizontal line", [](T& f) { return P{f.circle(0, 0, 2), f.hline(2)}; }, 0},
      {"circle tangent to a horizontal line below", [](T& f) { return P{f.circle(0, 0, 2), f.hline(-2)}; }, 0},
      {"circle just cut by a horizontal line", [](T& f) { return P{f.circle(0, 0, 2), f.hline(2 - kTol)}; }, 1},
      {"horizontal line and circle, either order", [](T& f) { return P{f.hline(2 - kTol), f.circle(0, 0, 2)}; }, 1},
      {"circle tangent to a vertical line", [](T& f) { return P{f.circle(0, 0, 2), f.vline(-2)}; }, 0},
      {"circle cut by a vertical line", [](T& f) { return P{f.circle(0, 0, 2), f.vline(1.5)}; }, 1},
      {"circle and angled line at r + t",
       [](T& f) { return P{f.circle(0, 0, 2), f.aline(f.chang(0, 1), 0, 2 + kT)}; }, 1},
      {"circle and angled line beyond r + t",
       [](T& f) { return P{f.circle(0, 0, 2), f.aline(f.chang(0, 1), 0, 2 + kT + kTol / 4)}; }, 0},
      {"angled line and circle at r + t, either order",
       [](T& f) { return P{f.aline(f.chang(1, 0), 2 + kT, 0), f.circle(0, 0, 2)}; }, 1},
      {"circle and a slanted line through it",
       [](T& f) { return P{f.circle(0, 0, 2), f.aline(f.chang(0.6, 0.8), 1, 1)}; }, 1},
      {"two circles around one centre point, equal radii",
       [](T& f) {
         // Circles on the same centre record give 0 whatever the radii. Two separate centre points
         // at the same place give 1, so this rule compares point records, not positions.
         Char_pt* m = f.pt(0, 0);
         return P{f.circle(m, 2), f.circle(m, 2)};
       },
       0},
      {"two circles around one centre point, other radii",
       [](T& f) {
         Char_pt* m = f.pt(0, 0);
         return P{f.circle(m, 2), f.circle(m, 1)};
       },
       0},
      {"two equal circles around two points at one place",
       [](T& f) { return P{f.circle(0, 0, 2), f.circle(0, 0, 2)}; }, 1},
      {"circles touching outside at r1 + r2 + t",
       [](T& f) { return P{f.circle(0, 0, 2), f.circle(3 + kT, 0, 1)}; }, 1},
      {"circles apart beyond r1 + r2 + t",
       [](T& f) { return P{f.circle(0, 0, 2), f.circle(3 + kT + kTol / 4, 0, 1)}; }, 0},
      {"circles touching inside at |r1 - r2| - t",
       [](T& f) { return P{f.circle(0, 0, 2), f.circle(1 - kT, 0, 1)}; }, 1},
      {"circle well inside another", [](T& f) { return P{f.circle(0, 0, 2), f.circle(1 - kT - kTol / 4, 0, 1)}; }, 0},
  };
}

// Each case gets a new drawing with the tolerance set, so no chang or point from an earlier case
// is found again and shared. After all the well-formed pairs, messages 4032 and 4011 must not have
// been raised.
TEST_F(Celem_test, IntersectionRulesAndTheirBoundaries) {
  for (const Intersect_case& c : intersect_cases()) {
    DBend_undo();
    DBfree_drawing(d);
    d = DBnew_drawing();
    DBset_active_drawing(d);
    d->settings.tolerance = kTol;
    auto [e1, e2] = c.make(*this);
    ASSERT_TRUE(e1 && e2) << c.what;
    EXPECT_EQ(DBcelems_intersect(e1, e2), c.expected) << c.what;
  }
  EXPECT_EQ(FWheadless().count(4032), 0);
  EXPECT_EQ(FWheadless().count(4011), 0);
}

// A point given as an element returns 0 and raises message 4032 once.
TEST_F(Celem_test, IntersectingAPointIsADatabaseProblem) {
  Hcline* h = hline(0);
  EXPECT_EQ(DBcelems_intersect(pt(0, 0), h), 0);
  EXPECT_EQ(FWheadless().count(4032), 1);
}

// Nearly parallel holds only while |a| is strictly below 1/360. For example, 1/360 − 1e-9 gives 1,
// while exactly 1/360 gives 0. Both argument orders agree. A vertical line, and a circle that has
// no chang, give 0.
TEST_F(Celem_test, NearlyParallelIsStrictlyWithinADegreeOfCrossProduct) {
  Hcline* h = hline(0);  // normal (0, -1): the cross product with (a, b) is a
  struct {
    double a, b;
    int expected;
  } cases[] = {
      {0, 1, 1},  {1.0 / 360 - 1e-9, 1, 1}, {-1.0 / 360 + 1e-9, 1, 1},
      {1.0 / 360, 1, 0}, {-1.0 / 360, 1, 0}, {0.6, 0.8, 0},
  };
  for (const auto& c : cases) {
    Ang_cline* a = aline(chang(c.a, c.b), 0, 0);
    EXPECT_EQ(DBnearly_parallel(h, a), c.expected) << c.a;
    EXPECT_EQ(DBnearly_parallel(a, h), c.expected) << c.a;
  }
  EXPECT_EQ(DBnearly_parallel(h, vline(0)), 0);
  EXPECT_EQ(DBnearly_parallel(h, circle(0, 0, 1)), 0);  // no line
}

// --- creation ------------------------------------------------------------------

TEST_F(Celem_test, NewPointTakesTheDrawingsPointColourAndLayer) {
  // A new point takes its colour and layer from the settings and two variable parameters of x and
  // y kind. The parameters join d->params at once, but the point joins the drawing's point chain
  // only through DBinsert.
  d->settings.point_color = 4;
  d->settings.active_layer = 3;
  long params = param_count();
  Char_pt* p = DBnew_cpt(d, 1.5, -2);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->color, 4);
  EXPECT_EQ(p->layer, 3);
  EXPECT_EQ(p->fixed_point, 0u);
  EXPECT_EQ(p->chg & DBchg_redraw_mask, DBchg_new);
  EXPECT_EQ(p->xparam->kind, DBxcoordinate);
  EXPECT_EQ(p->yparam->kind, DBycoordinate);
  EXPECT_EQ(p->xparam->state, DBparam_variable);
  EXPECT_EQ(p->xparam->value, 1.5);
  EXPECT_EQ(p->yparam->value, -2);
  EXPECT_EQ(param_count(), params + 2);
  EXPECT_EQ(cpt_count(), 0);  // not yet in the drawing
  DBinsert(d, p);
  EXPECT_EQ(d->grelem_set->cpts, p);
}

// A failed allocation at any of the first three steps makes DBcreate_cpt return nullptr. The live
// count and the parameter list must then match the counts from before, so the partial point is
// freed. DBnew_ccircle is checked likewise over its first two allocations.
TEST_F(Celem_test, CreationOutOfMemoryLeavesNothingBehind) {
  Char_pt* centre = pt(0, 0);
  long live = DBlive_count(), params = param_count();
  for (long n = 1; n <= 3; ++n) {
    EIset_fail_at(n, true);
    EXPECT_EQ(DBcreate_cpt(d, 1, 1), nullptr) << n;
    EIreset_memory_faults();
    EXPECT_EQ(DBlive_count(), live) << n;
    EXPECT_EQ(param_count(), params) << n;
  }
  for (long n = 1; n <= 2; ++n) {
    EIset_fail_at(n, true);
    EXPECT_EQ(DBnew_ccircle(d, centre, 1), nullptr) << n;
    EIreset_memory_faults();
    EXPECT_EQ(DBlive_count(), live) << n;
  }
}

TEST_F(Celem_test, LinesTakeTheirPositionParameterAndChang) {
  Char_pt* p = pt(3, 4);
  Hcline* h = DBnew_hcline(d, p);
  Vcline* v = DBnew_vcline(d, p);
  Chang* c = chang(0.6, 0.8);
  Ang_cline* a = DBnew_acline(d, p, c);
  Ccircle* k = DBnew_ccircle(d, p, -2.5);
  for (Genobj* e : std::initializer_list<Genobj*>{h, v, a, k}) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->chg & DBchg_redraw_mask, DBchg_new);
    EXPECT_EQ(static_cast<Grelem*>(e)->layer, d->settings.active_layer);
    DBinsert(d, e);
  }
  EXPECT_EQ(h->coord->kind, DBycoordinate);
  EXPECT_EQ(h->coord->value, 4);
  EXPECT_TRUE(DBchang_is_horizontal(h->chang));
  EXPECT_EQ(DBg_current_chang(d), h->chang);  // made current
  EXPECT_EQ(v->coord->kind, DBxcoordinate);
  EXPECT_EQ(v->coord->value, 3);
  EXPECT_TRUE(DBchang_is_vertical(v->chang));
  EXPECT_EQ(a->coord->kind, DBcoefficient);
  EXPECT_DOUBLE_EQ(a->coord->value, -(0.6 * 3 + 0.8 * 4));
  EXPECT_EQ(a->chang, c);
  EXPECT_NEAR(DBcelem_distance(a, DBpoint{3, 4}), 0, 1e-12);
  EXPECT_EQ(k->radius->kind, DBradius);
  EXPECT_EQ(k->radius->value, 2.5);
  EXPECT_EQ(k->center, p);
  for (Param* q : {h->coord, v->coord, a->coord, k->radius}) EXPECT_EQ(q->state, DBparam_variable);
  EXPECT_EQ(celem_count(), 4);
}

// A new drawing's current chang is horizontal, so DBcline_through gives an hcline at p's y = 2
// with the settings' layer, line weight, style and colour, at the head of celems. DBcline_perp
// gives the vcline at x = 1.
TEST_F(Celem_test, ClineThroughFollowsTheCurrentChangOrItsPerpendicular) {
  d->settings.active_layer = 2;
  d->settings.constr_line_info = Line_info{3, 4, 0, 0};
  d->settings.cline_color = 6;
  Char_pt* p = pt(1, 2);
  Cline* l = DBcline_through(d, p, DBcline_current);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->type, DBhcline);  // a new drawing's current chang is horizontal
  EXPECT_EQ(l->coord->value, 2);
  EXPECT_EQ(l->layer, 2);
  EXPECT_EQ(l->line_info.weight, 3);
  EXPECT_EQ(l->line_info.style, 4u);
  EXPECT_EQ(l->color, 6);
  EXPECT_EQ(d->grelem_set->celems, l);

  Cline* perp = DBcline_through(d, p, DBcline_perp);
  ASSERT_TRUE(perp);
  EXPECT_EQ(perp->type, DBvcline);
  EXPECT_EQ(perp->coord->value, 1);

  Chang* slanted = chang(0.6, 0.8);
  DBmake_current_chang(d, slanted);
  Cline* a = DBcline_through(d, p, DBcline_current);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->type, DBacline);
  EXPECT_EQ(a->chang, slanted);
  EXPECT_EQ(FWheadless().count(111), 0);

  // No perpendicular is known to a slanted chang: one is made, held at right
  // angles by its constraint, and found again the next time.
  Cline* across = DBcline_through(d, p, DBcline_perp);
  ASSERT_TRUE(across);
  EXPECT_EQ(across->type, DBacline);
  Chang* made = across->chang;
  EXPECT_NE(made, slanted);
  EXPECT_EQ(DBfind_perp_chang(d, slanted), made);
  // A zero dot product with (0.6, 0.8) and a unit length show that the perpendicular and norm
  // constraints hold after the solve.
  EXPECT_NEAR(DBeval(made->a) * 0.6 + DBeval(made->b) * 0.8, 0, 1e-9);
  EXPECT_NEAR(std::hypot(DBeval(made->a), DBeval(made->b)), 1, 1e-9);
  // A third call returns the same made chang rather than making another.
  EXPECT_EQ(DBcline_through(d, p, DBcline_perp)->chang, made);
  EXPECT_EQ(FWheadless().count(111), 0);
}

// Across an hline through p (5, 6) the result is the vcline at x = 5; across a vline it is the
// hcline at y = 6.
TEST_F(Celem_test, PerpendicularOfAConstructionElement) {
  Char_pt* p = pt(5, 6);
  Cline* v = DBperpendicular_celem(d, hline(1), p);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, DBvcline);
  EXPECT_EQ(v->coord->value, 5);
  Cline* h = DBperpendicular_celem(d, vline(1), p);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->type, DBhcline);
  EXPECT_EQ(h->coord->value, 6);
  // Through the centre of a circle: the line through the point and the
  // centre, both put on it.
  Ccircle* c = circle(0, 0, 1);
  Cline* radial = DBperpendicular_celem(d, c, p);
  ASSERT_TRUE(radial);
  EXPECT_EQ(radial->type, DBacline);
  for (Char_pt* on : {p, c->center}) EXPECT_NEAR(DBcelem_distance(radial, DBcpt_position(on)), 0, 1e-9);
  // DBpoints_on over a list of just the radial line finds two tied points: p and the centre.
  List* only = UTcons(radial, nullptr);
  List* on = DBpoints_on(d, only);
  EXPECT_EQ(UTlength(on), 2);
  UTfree_list(on);
  UTfree_list(only);
  // Across a slanted line: on the perpendicular chang.
  Ang_cline* a = aline(chang(0.6, 0.8), 0, 0);
  Cline* across = DBperpendicular_celem(d, a, p);
  ASSERT_TRUE(across);
  EXPECT_EQ(across->chang, DBfind_perp_chang(d, a->chang));
  EXPECT_NEAR(DBcelem_distance(across, DBcpt_position(p)), 0, 1e-9);
}

// n grows until the allocation that fails comes after the last one DBcline_through_points needs.
// Each failing attempt must restore the live count, changs, parameters and current chang. 200
// bounds the search.
TEST_F(Celem_test, LineThroughTwoPointsTakesBothAndLeavesNoTraceWhenItCannot) {
  Char_pt* p1 = pt(0, 0);
  Char_pt* p2 = pt(3, 4);
  Chang* current = DBg_current_chang(d);
  const long live = DBlive_count(), changs = chang_count(), params = param_count();
  // Out of memory at every step of the way: nothing stays.
  Ang_cline* l = nullptr;
  for (long n = 1; n < 200 && !l; ++n) {
    EIset_fail_at(n, true);
    l = DBcline_through_points(d, p1, p2);
    EIreset_memory_faults();
    if (l) break;
    ASSERT_EQ(DBlive_count(), live) << n;
    ASSERT_EQ(chang_count(), changs) << n;
    ASSERT_EQ(param_count(), params) << n;
    ASSERT_EQ(DBg_current_chang(d), current) << n;
  }
  ASSERT_TRUE(l);
  // The new direction is current, normal to p1 - p2, unit long, and both
  // points lie on the line by constraints.
  EXPECT_EQ(DBg_current_chang(d), l->chang);
  // Normalising (−3, −4) to (−0.6, −0.8) and taking (−dy, dx) gives (0.8, −0.6). This is the same
  // rule DBdirection_normal shows below for (3, 4).
  EXPECT_NEAR(DBeval(l->chang->a), 0.8, 1e-12);  // the direction p1 - p2 is (-3, -4)
  EXPECT_NEAR(DBeval(l->chang->b), -0.6, 1e-12);
  int on = 0;
  // Counts the point-on-angled-line constraints whose element2 is l; each residual is zero for the
  // point's current position.
  for (Genobj* g = d->constraints; g; g = g->next) {
    auto* k = static_cast<Constraint*>(g);
    if (k->constr_type == DBpt_on_angcline_constr && k->element2 == l) {
      ++on;
      EXPECT_NEAR(DBeval(k->residual), 0, 1e-12);
    }
  }
  EXPECT_EQ(on, 2);
}

// --- changs ----------------------------------------------------------------------

TEST_F(Celem_test, SpecialChangsAreMadeOnceAndFoundAgain) {
  // The first call makes the horizontal chang (0, −1) and the vertical one (−1, 0) with constant
  // DBA and DBB parameters; later calls find the same records.
  EXPECT_EQ(chang_count(), 0);
  Chang* h = DBhor_chang(d);
  Chang* v = DBver_chang(d);
  ASSERT_TRUE(h && v);
  EXPECT_EQ(chang_count(), 2);
  EXPECT_EQ(DBhor_chang(d), h);
  EXPECT_EQ(DBver_chang(d), v);
  EXPECT_EQ(chang_count(), 2);
  EXPECT_EQ(h->a->value, 0);
  EXPECT_EQ(h->b->value, -1);
  EXPECT_EQ(v->a->value, -1);
  EXPECT_EQ(v->b->value, 0);
  for (Chang* c : {h, v}) {
    EXPECT_EQ(c->a->kind, DBA);
    EXPECT_EQ(c->b->kind, DBB);
    EXPECT_EQ(c->a->state, DBparam_constant);
    EXPECT_EQ(c->b->state, DBparam_constant);
  }
  // Every line shares them.
  EXPECT_EQ(hline(1)->chang, hline(2)->chang);
  EXPECT_EQ(vline(1)->chang, v);
  EXPECT_EQ(chang_count(), 2);
}

// The test is exact: a must be 0 and b ±1, or the reverse, and both parameters must be constant or
// permanent constant. 1e-12, 0.999 or a variable parameter makes a chang not special.
TEST_F(Celem_test, AChangIsSpecialByValueOnlyWhileItsParametersAreConstant) {
  struct {
    double a, b;
    int state;
    bool horizontal, vertical;
  } cases[] = {
      {0, 1, DBparam_constant, true, false},
      {0, -1, DBparam_permanent_constant, true, false},
      {1, 0, DBparam_constant, false, true},
      {-1, 0, DBparam_constant, false, true},
      {0, 1, DBparam_variable, false, false},
      {1e-12, 1, DBparam_constant, false, false},
      {0, 0.999, DBparam_constant, false, false},
  };
  for (const auto& c : cases) {
    Chang* ch = chang(c.a, c.b);
    ch->a->state = ch->b->state = c.state;
    EXPECT_EQ(DBchang_is_horizontal(ch), c.horizontal) << c.a << " " << c.b;
    EXPECT_EQ(DBchang_is_vertical(ch), c.vertical) << c.a << " " << c.b;
  }
}

// An existing constant (0, 1) chang is returned instead of a new (0, −1) one, so either sign
// counts.
TEST_F(Celem_test, AnExistingHorizontalChangIsFoundNotMadeAgain) {
  Chang* up = chang(0, 1);
  up->a->state = up->b->state = DBparam_constant;
  EXPECT_EQ(DBhor_chang(d), up);
  EXPECT_EQ(chang_count(), 1);
}

// With no chang current, asking for the current one makes the horizontal chang current.
// DBspecial_chang with the vertical code moves the DBchang_current flag to v. An unknown code such
// as 304 returns nullptr and raises message 4011 once.
TEST_F(Celem_test, TheCurrentChang) {
  Chang* first = DBg_current_chang(d);  // none current: the horizontal one becomes it
  ASSERT_TRUE(first);
  EXPECT_TRUE(DBchang_is_horizontal(first));
  EXPECT_EQ(first->flags, DBchang_current);

  Chang* v = DBspecial_chang(d, DBver_chang_code);
  EXPECT_EQ(DBg_current_chang(d), v);
  EXPECT_EQ(v->flags, DBchang_current);
  EXPECT_EQ(first->flags, DBchang_not_current);
  EXPECT_EQ(DBspecial_chang(d, DBhor_chang_code), first);
  EXPECT_EQ(DBg_current_chang(d), first);

  EXPECT_EQ(DBspecial_chang(d, 304), nullptr);
  EXPECT_EQ(FWheadless().count(4011), 1);

  // Making a chang current is one undoable step.
  command();
  DBmake_current_chang(d, v);
  EXPECT_EQ(DBg_current_chang(d), v);
  DBundo(d);
  EXPECT_EQ(DBg_current_chang(d), first);
  EXPECT_EQ(v->flags, DBchang_not_current);
}

// DBnew_chang makes variable coefficient parameters but adds nothing to the drawing until DBadd.
TEST_F(Celem_test, NewChangsAndDirections) {
  Chang* c = DBnew_chang(d, 0.6, 0.8, 0);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->a->kind, DBcoefficient);
  EXPECT_EQ(c->b->kind, DBcoefficient);
  EXPECT_EQ(c->a->state, DBparam_variable);
  EXPECT_EQ(c->a->value, 0.6);
  EXPECT_EQ(c->b->value, 0.8);
  EXPECT_EQ(chang_count(), 0);  // not in the drawing
  DBadd(d, c);

  struct {
    double dx, dy, a, b;
  } normals[] = {
      {1, 0, 0, 1}, {0, 1, -1, 0}, {3, 4, -0.8, 0.6}, {-2, 0, 0, -1}, {0, 0, 0, -1},
  };
  for (const auto& n : normals) {
    double a = 9, b = 9;
    // (dx, dy) becomes (−dy, dx) over its length. For example, (3, 4) gives (−0.8, 0.6), and the
    // zero vector falls back to (0, −1). Starting a and b at 9 proves both are written. For (1, 0)
    // the check demands +0 for a.
    DBdirection_normal(n.dx, n.dy, &a, &b);
    EXPECT_DOUBLE_EQ(a, n.a) << n.dx << "," << n.dy;
    EXPECT_DOUBLE_EQ(b, n.b) << n.dx << "," << n.dy;
    EXPECT_FALSE(std::signbit(a) && a == 0) << "no negative zero";
  }

  // A normalised chang comes with its norm constraint in the drawing; taken
  // back, nothing of it stays.
  long live = DBlive_count(), params = param_count();
  Chang* n = DBchang_from_direction(d, 3, 4);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->a->value, -0.8);
  EXPECT_EQ(n->b->value, 0.6);
  ASSERT_TRUE(d->constraints);
  auto* norm = static_cast<Constraint*>(d->constraints);
  EXPECT_EQ(norm->constr_type, DBchang_norm_constr);
  EXPECT_EQ(norm->element1, n);
  EXPECT_NEAR(DBeval(norm->residual), 0, 1e-12);
  EXPECT_EQ(DBdiscard_new_chang(d, n), 1);
  EXPECT_EQ(d->constraints, nullptr);
  EXPECT_EQ(DBlive_count(), live);
  EXPECT_EQ(param_count(), params);
}

TEST_F(Celem_test, PerpendicularChangsFoundThroughTheirConstraint) {
  Chang* h = DBhor_chang(d);
  Chang* v = DBver_chang(d);
  // The horizontal and vertical changs find each other with no constraint added by this test.
  EXPECT_EQ(DBfind_perp_chang(d, h), v);
  EXPECT_EQ(DBfind_perp_chang(d, v), h);
  EXPECT_EQ(DBfind_or_create_perp_chang(d, h), v);

  // Made when none is known: held at right angles and at unit length.
  Chang* e = chang(0.6, 0.8);
  long changs = chang_count();
  Chang* made = DBfind_or_create_perp_chang(d, e);
  ASSERT_TRUE(made);
  EXPECT_EQ(chang_count(), changs + 1);
  EXPECT_NEAR(DBeval(made->a) * 0.6 + DBeval(made->b) * 0.8, 0, 1e-9);
  EXPECT_EQ(DBfind_or_create_perp_chang(d, e), made);
  EXPECT_EQ(chang_count(), changs + 1);

  Chang* a = chang(0.6, 0.8);
  Chang* b = chang(0.8, -0.6);
  Chang* c = chang(-0.8, 0.6);
  EXPECT_EQ(DBfind_perp_chang(d, a), nullptr);

  // DBfind_perp_chang reads the partner from a perpendicular constraint naming the chang in either
  // slot. DBfind_or_create_perp_chang returns that partner instead of making one.
  relate(DBperp_changs_constr, b, a);
  relate(DBperp_changs_constr, a, c);
  EXPECT_EQ(DBfind_perp_chang(d, a), c);  // the first constraint of the list (newest first)
  EXPECT_EQ(DBfind_perp_chang(d, b), a);
  EXPECT_EQ(DBfind_or_create_perp_chang(d, b), a);

  auto as_vector = [](List* l) {
    std::vector<Genobj*> v;
    for (List* n = l; n; n = n->next) v.push_back(n->data);
    UTfree_list(l);
    return v;
  };
  // DBperp_changs lists every partner in constraint-list order: c, from the newer constraint,
  // before b. For h its special partner v comes before a constrained one.
  EXPECT_EQ(as_vector(DBperp_changs(d, a)), (std::vector<Genobj*>{c, b}));
  EXPECT_EQ(as_vector(DBperp_changs(d, h)), (std::vector<Genobj*>{v}));
  EXPECT_EQ(as_vector(DBperp_changs(d, v)), (std::vector<Genobj*>{h}));
  relate(DBperp_changs_constr, h, a);  // a special chang may have partners too
  EXPECT_EQ(as_vector(DBperp_changs(d, h)), (std::vector<Genobj*>{v, a}));
}

TEST_F(Celem_test, ChangOfAnElement) {
  Hcline* h = hline(0);
  Ang_cline* a = aline(chang(0.6, 0.8), 0, 0);
  // Only lines have a chang; a circle or nullptr gives nullptr.
  EXPECT_EQ(DBchang_of(h), h->chang);
  EXPECT_EQ(DBchang_of(a), a->chang);
  EXPECT_EQ(DBchang_of(circle(0, 0, 1)), nullptr);
  EXPECT_EQ(DBchang_of(nullptr), nullptr);
}

// --- elements near a position --------------------------------------------------------

TEST_F(Celem_test, ElementsNearAPositionAndTheNearestOne) {
  Hcline* h1 = hline(0.05);
  Hcline* h2 = hline(0.5);
  Vcline* v = vline(-0.02);
  Ccircle* c = circle(0, 3, 2.96);  // passes 0.04 above the origin
  // Within 0.1 of the origin lie v at 0.02, c at 0.04 and h1 at 0.05, but not h2 at 0.5. The type
  // argument keeps one kind, and the filter drops elements for which it returns 0.
  auto near = [&](int type, int (*filter)(Genobj*)) {
    std::vector<Genobj*> out;
    List* l = DBcelems_near(d, DBpoint{0, 0}, 0.1, type, filter);
    for (List* n = l; n; n = n->next) out.push_back(n->data);
    UTfree_list(l);
    return out;
  };
  EXPECT_EQ(near(0, nullptr), (std::vector<Genobj*>{c, v, h1}));  // newest first
  EXPECT_EQ(near(DBhcline, nullptr), (std::vector<Genobj*>{h1}));
  EXPECT_EQ(near(0, [](Genobj* e) { return static_cast<int>(e->type != DBccircle); }), (std::vector<Genobj*>{v, h1}));
  (void)h2;

  // Traced: v at 0.02 is nearest overall, and h1 is nearest among hclines. At radius 0.01 nothing
  // qualifies.
  EXPECT_EQ(DBnearest_celem(d, DBpoint{0, 0}, 0.1, 0, nullptr), v);
  EXPECT_EQ(DBnearest_celem(d, DBpoint{0, 0}, 0.1, DBhcline, nullptr), h1);
  EXPECT_EQ(DBnearest_celem(d, DBpoint{0, 0}, 0.01, 0, nullptr), nullptr);
  // Invisible elements count only while snapping to invisible ones; the
  // element shown as feedback never.
  v->hidden = 1;
  EXPECT_EQ(DBnearest_celem(d, DBpoint{0, 0}, 0.1, 0, nullptr), v);
  d->settings.snap_to_invisible = 0;
  EXPECT_EQ(DBnearest_celem(d, DBpoint{0, 0}, 0.1, 0, nullptr), c);
  DBfeedback_add(c);
  EXPECT_EQ(DBnearest_celem(d, DBpoint{0, 0}, 0.1, 0, nullptr), h1);
}

// A constraint may name the point in either slot. The list is newest first: 47, r on r, p on v, v
// on q, p on h. That gives p, then q, and p again, which is dropped. r's constraint names no
// listed element, and the one with a null element1 is skipped.
TEST_F(Celem_test, PointsThatConstraintsTieToElements) {
  Hcline* h = hline(0);
  Vcline* v = vline(0);
  Ccircle* c = circle(5, 5, 1);
  Char_pt* p = pt(1, 0);
  Char_pt* q = pt(0, 1);
  Char_pt* r = pt(9, 9);
  relate(DBpt_on_hcline_constr, p, h);
  relate(DBpt_on_vcline_constr, v, q);  // either order
  relate(DBpt_on_vcline_constr, p, v);
  relate(DBpt_on_hcline_constr, r, r);  // no element of the list
  relate(47, nullptr, p);  // an equality naming no element first
  List* elements = UTcons(h, UTcons(v, UTcons(c, nullptr)));
  List* on = DBpoints_on(d, elements);
  std::vector<Genobj*> got;
  for (List* n = on; n; n = n->next) got.push_back(n->data);
  UTfree_list(on);
  UTfree_list(elements);
  // The list of constraints is newest first; each point once.
  EXPECT_EQ(got, (std::vector<Genobj*>{p, q}));
}

// --- points at intersections and snapping ----------------------------------------------

TEST_F(Celem_test, PointsAtIntersectionsAreTiedToTheirElements) {
  Hcline* h = hline(1);
  Vcline* v = vline(2);
  Ccircle* c = circle(0, 0, 3);
  // Collects the types of constraints whose element1 is p, newest first.
  auto constraints_on = [&](Char_pt* p) {
    std::vector<int> types;
    for (Genobj* g = d->constraints; g; g = g->next) {
      auto* k = static_cast<Constraint*>(g);
      if (k->element1 == p) types.push_back(k->constr_type);
    }
    return types;
  };
  // A horizontal and a vertical line: the point follows them, unsolved.
  Char_pt* x = DBcpt_at_intersection(d, v, h, 2.1, 0.9);
  ASSERT_TRUE(x);
  EXPECT_EQ(DBcpt_position(x).x, 2.0);
  EXPECT_EQ(DBcpt_position(x).y, 1.0);
  EXPECT_EQ(constraints_on(x), (std::vector<int>{DBpt_on_hcline_constr, DBpt_on_vcline_constr}));
  v->coord->value = 2.5;
  DBinvalidate_dependents();
  EXPECT_EQ(DBeval(x->xparam), 2.5);
  // A circle and a line: solved onto both from the position given.
  Char_pt* y = DBcpt_at_intersection(d, c, h, 2.8, 1);
  ASSERT_TRUE(y);
  EXPECT_NEAR(DBeval(y->xparam), std::sqrt(8.0), 1e-4);
  EXPECT_NEAR(DBeval(y->yparam), 1, 1e-4);
  EXPECT_EQ(constraints_on(y), (std::vector<int>{DBpt_on_hcline_constr, DBpt_on_ccircle_constr}));
  // One element: the point goes through it.
  Char_pt* z = DBcpt_at_intersection(d, c, nullptr, 0, 3.1);
  ASSERT_TRUE(z);
  EXPECT_NEAR(DBcelem_distance(c, DBcpt_position(z)), 0, 1e-4);
  Char_pt* w = DBcpt_at_intersection(d, h, nullptr, 7, 1.2);
  ASSERT_TRUE(w);
  EXPECT_EQ(DBcpt_position(w).y, DBeval(h->coord));

  // Where the elements do not meet, the attempt leaves no trace.
  Hcline* far = hline(10);
  // With the circle and the line at y = 10 held constant, they cannot meet. The attempt returns
  // nullptr with points, parameters and the constraint head as before. The live count is checked
  // after DBend_undo drops the command's chain.
  for (Param* fixed : {c->radius, c->center->xparam, c->center->yparam, far->coord}) fixed->state = DBparam_constant;
  command();
  long live = DBlive_count(), points = cpt_count(), params = param_count();
  Genobj* constraints = d->constraints;
  EXPECT_EQ(DBcpt_at_intersection(d, c, far, 0, 10), nullptr);
  EXPECT_EQ(cpt_count(), points);
  EXPECT_EQ(param_count(), params);
  EXPECT_EQ(d->constraints, constraints);
  DBend_undo();
  EXPECT_EQ(DBlive_count(), live);
  // Nothing goes through a point or an object circle: no point is even made.
  Char_pt* p = pt(7, 7);
  auto* o = DBnew<Ocircle>(DBocircle);
  o->ccircle = c;
  DBadd(d, o);
  live = DBlive_count();
  EXPECT_EQ(DBcpt_at_intersection(d, p, nullptr, 0, 0), nullptr);
  EXPECT_EQ(DBcpt_at_intersection(d, o, nullptr, 0, 0), nullptr);
  EXPECT_EQ(DBlive_count(), live);
}

TEST_F(Celem_test, TangentPoints) {
  struct {
    const char* what;
    std::function<Genobj*(DBcelem_test&)> other;
    DBpoint expected;
  } cases[] = {
      {"horizontal line", [](DBcelem_test& f) { return f.hline(2); }, {1, 2}},
      {"vertical line", [](DBcelem_test& f) { return f.vline(-1); }, {-1, 0}},
      {"angled line", [](DBcelem_test& f) { return f.aline(f.chang(0, 1), 0, -2); }, {1, -2}},
      {"circle outside", [](DBcelem_test& f) { return f.circle(4, 0, 1); }, {3, 0}},
      {"circle inside", [](DBcelem_test& f) { return f.circle(0, 0, 1); }, {-1, 0}},
  };
  // Circle k has centre (1, 0) and radius 2. It touches y = 2 at (1, 2), x = −1 at (−1, 0) and y =
  // −2 at (1, −2). It touches the circle about (4, 0) at (3, 0), and the inner circle about the
  // origin at (−1, 0). Two lines without a circle give false.
  for (const auto& c : cases) {
    Ccircle* k = circle(1, 0, 2);
    Genobj* other = c.other(*this);
    DBpoint at{99, 99};
    ASSERT_TRUE(DBtangent_point(k, other, &at)) << c.what;
    EXPECT_NEAR(at.x, c.expected.x, 1e-12) << c.what;
    EXPECT_NEAR(at.y, c.expected.y, 1e-12) << c.what;
    DBpoint again{99, 99};
    EXPECT_TRUE(DBtangent_point(other, k, &again)) << c.what;  // either order
    EXPECT_EQ(again.x, at.x);
  }
  DBpoint at;
  EXPECT_FALSE(DBtangent_point(hline(0), vline(0), &at));  // no circle
}

TEST_F(Celem_test, TheNewestElementsAreTheOnesPaired) {
  std::vector<Hcline*> lines;
  for (int i = 0; i < 8; ++i) lines.push_back(hline(i));
  // Collected in any order, the bookkeeping keeps the six made last.
  List* under = nullptr;
  // The result is chosen by creation order, not list order. The six made last come out oldest
  // first, lines[2] to lines[7]. A two-element list is kept whole, and a limit of 0 gives nullptr.
  for (int i : {3, 7, 0, 5, 1, 6, 2, 4}) under = UTcons(lines[i], under);
  List* kept = DBnewest_elements(under, DBsnap_max_elements);
  std::vector<Genobj*> got;
  for (List* n = kept; n; n = n->next) got.push_back(n->data);
  UTfree_list(kept);
  EXPECT_EQ(got, (std::vector<Genobj*>{lines[2], lines[3], lines[4], lines[5], lines[6], lines[7]}));
  List* two = UTcons(lines[0], UTcons(lines[1], nullptr));
  List* all = DBnewest_elements(two, DBsnap_max_elements);
  EXPECT_EQ(UTlength(all), 2);
  UTfree_list(all);
  EXPECT_EQ(DBnewest_elements(UTcons(lines[0], nullptr), 0), nullptr);
}

TEST_F(Celem_test, SnappingFindsTheNearestPoint) {
  Char_pt* a = pt(0.05, 0);
  Char_pt* b = pt(0, 0.03);
  Char_pt* far = pt(0.5, 0.5);
  (void)far;
  // b at 0.03 beats a at 0.05. At radius 0.02 neither qualifies. From (0.06, 0), a is only 0.01
  // away.
  EXPECT_EQ(DBsnap_point(d, DBpoint{0, 0}, 0.1, 0, 0, nullptr), b);
  EXPECT_EQ(DBsnap_point(d, DBpoint{0, 0}, 0.02, 0, 0, nullptr), nullptr);
  EXPECT_EQ(DBsnap_point(d, DBpoint{0.06, 0}, 0.1, 0, 0, nullptr), a);
  // A filter, the feedback and invisible points.
  EXPECT_EQ(DBsnap_point(d, DBpoint{0, 0}, 0.1, 0, 0, [](Genobj* g) {
              return static_cast<int>(static_cast<Char_pt*>(g)->xparam->value > 0);
            }),
            a);
  // Feedback hides b. On hidden layer 2, b is found only while snapping to invisible is on.
  DBfeedback_add(b);
  EXPECT_EQ(DBsnap_point(d, DBpoint{0, 0}, 0.1, 0, 0, nullptr), a);
  DBfeedback_clear();
  b->layer = 2;  // layer 2 is hidden in a new drawing
  EXPECT_EQ(DBsnap_point(d, DBpoint{0, 0}, 0.1, 0, 0, nullptr), b);
  d->settings.snap_to_invisible = 0;
  EXPECT_EQ(DBsnap_point(d, DBpoint{0, 0}, 0.1, 0, 0, nullptr), a);
  // With a type, only points that constraints tie to an element of it.
  Ccircle* c = circle(5, 5, 1);
  relate(DBgeneric_pt_on_constr, a, c);
  Hcline* h = hline(4);
  relate(DBpt_on_hcline_constr, h, b);
  d->settings.snap_to_invisible = 1;
  EXPECT_EQ(DBsnap_point(d, DBpoint{0, 0}, 0.1, 0, DBccircle, nullptr), a);
  EXPECT_EQ(DBsnap_point(d, DBpoint{0, 0}, 0.1, 0, DBhcline, nullptr), b);
  EXPECT_EQ(DBsnap_point(d, DBpoint{0, 0}, 0.1, 0, DBvcline, nullptr), nullptr);
}

TEST_F(Celem_test, IntersectionSnappingMakesTheBestCrossingAndOnlyThat) {
  // Seven lines crossing near the origin, and a point a little away.
  for (int i = 0; i < 4; ++i) hline(0.001 * i);
  for (int i = 0; i < 3; ++i) vline(-0.001 * i);
  Char_pt* p = pt(0.09, 0);
  command();
  const long live = DBlive_count(), points = cpt_count(), params = param_count();
  // Of the six newest lines, the crossing nearest the cursor wins; every
  // other trial is gone again.
  Char_pt* made = DBsnap_point(d, DBpoint{0, 0}, 0.1, 1, 0, nullptr);
  ASSERT_TRUE(made);
  EXPECT_NE(made, p);
  EXPECT_EQ(DBcpt_position(made).x, 0.0);
  EXPECT_EQ(DBcpt_position(made).y, 0.001);
  EXPECT_EQ(cpt_count(), points + 1);
  EXPECT_EQ(param_count(), params + 2);
  EXPECT_EQ(length(d->constraints), 2);
  EXPECT_TRUE(DBundo_recording());
  // Snapping again finds that point.
  EXPECT_EQ(DBsnap_point(d, DBpoint{0, 0}, 0.05, 1, 0, nullptr), made);
  EXPECT_EQ(cpt_count(), points + 1);
  // The command's undo holds just the winner.
  DBundo(d);
  EXPECT_EQ(cpt_count(), points);
  EXPECT_EQ(d->constraints, nullptr);
  DBend_undo();
  UTflush_node_pool();  // the lists of elements under the cursor went there
  EXPECT_EQ(DBlive_count(), live);
}

TEST_F(Celem_test, SnappingToATangentPointPutsALineThroughItAndTheCentre) {
  // A circle and an angled line y = 1 held tangent by a constraint.
  Ccircle* c = circle(0, 0, 1);
  Ang_cline* a = aline(chang(0, 1), 0, 1);
  Constraint* tangency = DBmake_geom_constraint(DBgeneric_tan_constr, d, c, a, nullptr);
  ASSERT_TRUE(tangency && DBadd(d, tangency));
  command();
  Char_pt* p = DBsnap_point(d, DBpoint{0.05, 1.0}, 0.1, 1, 0, nullptr);
  ASSERT_TRUE(p);
  EXPECT_NEAR(DBcpt_position(p).x, 0, 1e-9);
  EXPECT_NEAR(DBcpt_position(p).y, 1, 1e-9);
  // The line perpendicular to the tangent through the point carries the
  // centre and the point, and stands in for the tangency.
  auto* across = static_cast<Cline*>(d->grelem_set->celems);
  ASSERT_NE(static_cast<Genobj*>(across), static_cast<Genobj*>(c));
  EXPECT_EQ(across->type, DBacline);
  EXPECT_EQ(DBtangency_between(d, c, a), nullptr);
  for (Char_pt* on : {p, c->center}) EXPECT_NEAR(DBcelem_distance(across, DBcpt_position(on)), 0, 1e-9);
  List* only = UTcons(across, nullptr);
  List* on = DBpoints_on(d, only);
  EXPECT_EQ(UTlength(on), 2);
  UTfree_list(on);
  UTfree_list(only);
}

// --- deleting a point ------------------------------------------------------------------

TEST_F(Celem_test, DeletingAPointTakesItsParametersAlong) {
  // Without a command nothing records: deleting p returns 1 and restores the live count and
  // parameters. Inside a command, DBundo puts p back at the head of the point chain with its two
  // parameters.
  Char_pt* keep = pt(0, 0);
  long live = DBlive_count(), params = param_count();
  Char_pt* p = pt(1, 2);
  ASSERT_EQ(DBdelete_cpt(d, p), 1);
  EXPECT_EQ(DBlive_count(), live);
  EXPECT_EQ(param_count(), params);
  EXPECT_EQ(d->grelem_set->cpts, keep);

  // Undone, the point comes back with its parameters.
  p = pt(1, 2);
  command();
  ASSERT_EQ(DBdelete_cpt(d, p), 1);
  EXPECT_EQ(d->grelem_set->cpts, keep);
  DBundo(d);
  EXPECT_EQ(d->grelem_set->cpts, p);
  EXPECT_EQ(param_count(), params + 2);
  EXPECT_EQ(DBcpt_position(p).y, 2);
}

TEST_F(Celem_test, DeletingAPointTakesTheConstraintsThatNameIt) {
  // Deleting p also removes the constraint naming it. live was taken before p, so live + 1 is the
  // surviving constraint other. Every remaining constraint has DBmark_a clear afterwards.
  Char_pt* keep = pt(0, 0);
  Hcline* h = hline(2);
  const long live = DBlive_count();
  Char_pt* p = pt(1, 2);
  relate(DBpt_on_hcline_constr, p, h);
  Constraint* other = relate(DBpt_on_hcline_constr, keep, h);
  EXPECT_EQ(DBdelete_cpt(d, p), 1);
  EXPECT_EQ(d->grelem_set->cpts, keep);
  EXPECT_EQ(d->constraints, other);
  EXPECT_EQ(DBlive_count(), live + 1);
  for (Genobj* c = d->constraints; c; c = c->next) EXPECT_FALSE(c->mflg & DBmark_a);
}

}  // namespace
