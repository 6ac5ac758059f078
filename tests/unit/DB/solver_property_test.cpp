// Properties of the solver over random small sketches: points (some fixed),
// horizontal and vertical construction lines with points at their
// intersections, and circles, held by random distances, points on lines
// and circles, radii, tangencies and inequalities. Whatever the sketch, a
// solve either succeeds with every active constraint holding within the
// tolerance, or fails with every value exactly as it was. The seeds are
// fixed, so a failure names its sketch.
#include <cmath>
#include <random>
#include <vector>

#include "DB/CONSTRNT/constr_types.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/solver.h"
#include "solve_fixture.h"

namespace {

// Builds one random sketch into a given drawing from a seeded generator; every parameter and
// constraint it makes belongs to that drawing, so freeing the drawing frees the sketch.
struct Sketch {
  Drawing* d;
  std::mt19937 rng;
  std::vector<Char_pt*> points;
  std::vector<Param*> hlines, vlines;  // their coordinates
  struct Circle {
    Char_pt* centre;
    Param* radius;
  };
  std::vector<Circle> circles;

  // The same seed always gives the same sequence of draws, hence the same sketch and the same
  // `chance` after `build`.
  Sketch(Drawing* drawing, unsigned seed) : d(drawing), rng(seed) {}

  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  // `n` must not be zero: callers pass the size of `points` (at least two) or of a list they first
  // checked for being non-empty.
  int pick(size_t n) { return static_cast<int>(rng() % n); }
  bool chance(double p) { return uniform(0, 1) < p; }

  Param* var(double v, int kind) { return DBnew_param(kind, DBparam_variable, v, d); }
  Param* constant(double v) { return DBnew_param(DBdim_value, DBparam_constant, v, d); }
  // Each constraint goes on the front of the drawing's list, so the newest one is
  // `sketch->constraints`.
  Constraint* con(const char* tmpl, std::initializer_list<Genobj*> args, int type) {
    auto* c = DBnew<Constraint>(DBconstraint);
    c->residual = DBbuild_from_template(tmpl, args, d);
    c->constr_type = type;
    d->constraints = OLpush(c, d->constraints);
    return c;
  }
  // Every point, intersections included, is recorded so that `any_point` can later tie constraints
  // to it.
  Char_pt* new_point(Param* x, Param* y) {
    auto* p = DBnew<Char_pt>(DBchar_pt);
    p->xparam = x;
    p->yparam = y;
    DBadd(d, p);
    points.push_back(p);
    return p;
  }

  void build() {
    // `pick(4)` gives 0..3, so a sketch has 2 to 5 free-standing points.
    const int npoints = 2 + pick(4);
    for (int i = 0; i < npoints; ++i) {
      Char_pt* p = new_point(var(uniform(-10, 10), DBxcoordinate), var(uniform(-10, 10), DBycoordinate));
      // The first point is always fixed as an anchor; each other one is fixed with probability
      // 0.15, both coordinates together.
      if (i == 0 || chance(0.15)) p->xparam->state = p->yparam->state = DBparam_constant;
    }
    // Lines, and points where they cross: each coordinate defined by its
    // line through a substituted constraint, as implicit constraints make
    // them.
    for (int i = pick(3); i > 0; --i) hlines.push_back(var(uniform(-10, 10), DBycoordinate));
    for (int i = pick(3); i > 0; --i) vlines.push_back(var(uniform(-10, 10), DBxcoordinate));
    for (Param* h : hlines)
      for (Param* v : vlines) {
        if (!chance(0.5)) continue;
        // Each intersection point starts at its lines' values, so its two substituted constraints
        // hold before the solve.
        Char_pt* p = new_point(var(v->value, DBxcoordinate), var(h->value, DBycoordinate));
        Constraint* cx = con("-ab", {p->xparam, v}, DBpt_on_vcline_constr);
        Constraint* cy = con("-ab", {p->yparam, h}, DBpt_on_hcline_constr);
        cx->substituted_param = p->xparam;
        cy->substituted_param = p->yparam;
        p->xparam->defining_expression = v;
        p->yparam->defining_expression = h;
      }
    // Zero to two circles, each centred on an existing point, with radii between 0.5 and 5.
    for (int i = pick(3); i > 0; --i) {
      Char_pt* c = points[static_cast<size_t>(pick(points.size()))];
      circles.push_back(Circle{c, var(uniform(0.5, 5), DBradius)});
    }
    // One to seven draws; a draw whose conditions fail adds nothing, so a sketch may end with
    // fewer constraints.
    for (int i = 1 + pick(7); i > 0; --i) add_random_constraint();
  }

  Char_pt* any_point() { return points[static_cast<size_t>(pick(points.size()))]; }

  void add_random_constraint() {
    Char_pt* p = any_point();
    Char_pt* q = any_point();
    switch (pick(9)) {
      case 0:
        // A distance from a point to itself is skipped.
        if (p != q)
          con("Pabcef", {constant(uniform(1, 10)), p->xparam, p->yparam, nullptr, q->xparam, q->yparam},
              DBptp_dim_constr);
        break;
      case 1:
        con("Maeb", {constant(uniform(-8, 8)), p->xparam, nullptr, nullptr, q->xparam}, DBhor_dim_constr);
        break;
      case 2:
        con("Mafc", {constant(uniform(-8, 8)), nullptr, p->yparam, nullptr, nullptr, q->yparam}, DBver_dim_constr);
        break;
      case 3:
        if (!hlines.empty()) con("-ab", {p->yparam, hlines[static_cast<size_t>(pick(hlines.size()))]}, DBpt_on_hcline_constr);
        break;
      case 4:
        if (!vlines.empty()) con("-ab", {p->xparam, vlines[static_cast<size_t>(pick(vlines.size()))]}, DBpt_on_vcline_constr);
        break;
      case 5:
        if (!circles.empty()) {
          const Circle& c = circles[static_cast<size_t>(pick(circles.size()))];
          if (c.centre != p)
            con("Pabcde", {c.radius, p->xparam, p->yparam, c.centre->xparam, c.centre->yparam}, DBpt_on_ccircle_constr);
        }
        break;
      case 6:
        // The radius value is drawn from -1 to 6, so negative or tiny radii give sketches the
        // solver must refuse.
        if (!circles.empty())
          con("-ab", {constant(uniform(-1, 6)), circles[static_cast<size_t>(pick(circles.size()))].radius},
              DBrad_dim_constr);
        break;
      case 7:
        if (!circles.empty() && !hlines.empty()) {
          const Circle& c = circles[static_cast<size_t>(pick(circles.size()))];
          con("Mabc", {c.radius, hlines[static_cast<size_t>(pick(hlines.size()))], c.centre->yparam},
              DBtan_ccircle_hcline_constr);
        }
        break;
      case 8:
        if (chance(0.5)) con(">ab", {p->xparam, constant(uniform(-10, 10))}, DBgreater_than_constr);
        else con("<ab", {p->xparam, constant(uniform(-10, 10))}, DBless_than_constr);
        break;
    }
  }
};

struct Solver_property : DBsolve_test {};

// Values in list order, compared exactly before and after a refused solve.
std::vector<double> values_of(Drawing* d) {
  std::vector<double> v;
  for (Genobj* g = d->params; g; g = g->next) v.push_back(static_cast<Param*>(g)->value);
  return v;
}

TEST_F(Solver_property, EverySketchIsSolvedOrLeftExactlyAsItWas) {
  int solved = 0, refused = 0;
  const long dense_max = DBsolver_dense_max();
  for (unsigned seed = 1; seed <= 400; ++seed) {
    // Every third sketch factors its blocks on the sparse path.
    DBset_solver_limits(seed % 3 == 0 ? 1 : dense_max, 0);
    Drawing* sketch = DBnew_drawing();
    DBset_active_drawing(sketch);
    Sketch s(sketch, seed);
    s.build();
    // Drawn after `build`, so whether a sketch is checked is also fixed by its seed; the target is
    // the newest constraint.
    const bool checked = s.chance(0.3);
    if (checked) DBset_check_target(static_cast<Constraint*>(sketch->constraints));
    const std::vector<double> before = values_of(sketch);
    const int result = DBsolve_drawing(sketch);
    EXPECT_TRUE(result == DBsolved || result == DBover_constrained || result == DBno_solution) << seed;
    // Whatever the result, the solve leaves no check target behind.
    EXPECT_EQ(DBcheck_target(), nullptr) << seed;
    if (result != DBsolved) {
      ++refused;
      // Exact equality: a refused solve must restore each value bit for bit, not within the
      // tolerance.
      EXPECT_EQ(values_of(sketch), before) << "seed " << seed;
    } else {
      ++solved;
      const double tol = sketch->settings.tolerance;
      for (Genobj* g = sketch->constraints; g; g = g->next) {
        auto* c = static_cast<Constraint*>(g);
        // A substituted constraint is not solved; it holds when its parameter equals its defining
        // expression.
        if (c->substituted_param) {
          EXPECT_NEAR(DBeval(c->substituted_param), DBeval(c->substituted_param->defining_expression), 1e-12);
          continue;
        }
        Genobj* e = DBconstraint_residual(c);
        if (e) {
          EXPECT_LE(std::fabs(DBeval(e)), tol) << "seed " << seed << " type " << c->constr_type;
        }
      }
      // After a success, every circle's radius is at least 100 × tol.
      for (const auto& c : s.circles) EXPECT_GE(c.radius->value, 100 * tol) << seed;
    }
    DBclear_check_target();
    // These defining expressions point at other parameters of the same drawing, not at expressions
    // of their own, so they are cleared before the drawing is freed.
    for (Genobj* g = sketch->params; g; g = g->next) static_cast<Param*>(g)->defining_expression = nullptr;
    DBfree_drawing(sketch);
    // The fixture's drawing becomes active again, as the fixture's `TearDown` frees it.
    DBset_active_drawing(d);
  }
  // The dense limit is restored, with the row limit of 0 that the loop used.
  DBset_solver_limits(dense_max, 0);
  // The sketches are varied enough to end both ways often.
  EXPECT_GT(solved, 100);
  EXPECT_GT(refused, 50);
}

}  // namespace
