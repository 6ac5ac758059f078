// The built-ins that reach the constraint layer and the solver
// (ml_constraints.cpp): go-through, tangency and perpendicular constraints,
// and the recalc modes of set(), by where they leave the geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "DB/CELEM/cpt.h"
#include "ml_fixture.h"

namespace {

using MLconstraints = MLtest;

Char_pt* newest_point(Drawing* d) { return static_cast<Char_pt*>(d->grelem_set->cpts); }

TEST_F(MLconstraints, GoThroughMovesThePointOntoTheLine) {
  EXPECT_EQ(run("p = get_point(0, CREATE, 1, 1)\nh = get_hor_cline(0, CREATE, 3)\nt = get_gothru(0, CREATE, p, h)\n"
                "print t != 0, get_gothru(0, GET, h, p) == t, get_gothru(0, 0, p, get_ver_cline(0, CREATE, 5)) == 0"),
            "1 1 1");
  auto* h = static_cast<Hcline*>(d->grelem_set->celems->next);
  ASSERT_EQ(h->type, DBhcline);
  EXPECT_NEAR(DBcpt_position(newest_point(d)).y, h->coord->value, 1e-9);
  // GET makes one when none is there.
  EXPECT_EQ(run("v = get_ver_cline(0, CREATE, 5)\nprint get_gothru(0, GET, p, v) != 0"), "1");
  auto* v = static_cast<Vcline*>(d->grelem_set->celems);
  ASSERT_EQ(v->type, DBvcline);
  EXPECT_NEAR(DBcpt_position(newest_point(d)).x, v->coord->value, 1e-9);
}

TEST_F(MLconstraints, APointThroughAPointIsBothHalvesOrNeither) {
  // p1 is fixed at (0, 0); p2 is held on the frozen line y = 1: the y half
  // cannot hold, so the x half must not stay behind either.
  run("p1 = get_point(0, CREATE, 0, 0)\nset_field(p1, PN_FIXED_POINT, 1)\nh = get_hor_cline(0, CREATE, 1)\n"
      "freeze(h)\np2 = get_point(0, CREATE, 5, 1)\ng = get_gothru(0, CREATE, p2, h)");
  Char_pt* p2 = newest_point(d);
  auto constraints = [&] {
    long n = 0;
    for (Genobj* c = d->constraints; c; c = c->next) n += c->type == DBconstraint;
    return n;
  };
  long before = constraints();
  EXPECT_EQ(run("print get_gothru(0, CREATE, p1, p2)"), "#0");
  EXPECT_EQ(constraints(), before);
  EXPECT_NEAR(DBcpt_position(p2).x, 5, 1e-9);
  EXPECT_NEAR(DBcpt_position(p2).y, 1, 1e-9);
  // Two free points coincide.
  EXPECT_EQ(run("a = get_point(0, CREATE, 7, 7)\nb = get_point(0, CREATE, 8, 9)\nprint get_gothru(0, CREATE, a, b) != 0"),
            "1");
  EXPECT_EQ(constraints(), before + 2);
  EXPECT_EQ(run("print get_gothru(0, GET, b, a) != 0"), "1");
}

TEST_F(MLconstraints, TangencyAndPerpendicular) {
  run("k = get_point(0, CREATE, 0, 0)\nr = get_ccircle(0, CREATE, k, 1)\nh = get_hor_cline(0, CREATE, 3)\n"
      "t = get_tangency(0, CREATE, r, h)");
  auto* h = static_cast<Hcline*>(d->grelem_set->celems);
  auto* r = static_cast<Ccircle*>(h->next);
  ASSERT_EQ(r->type, DBccircle);
  EXPECT_NEAR(std::fabs(DBcpt_position(r->center).y - h->coord->value), std::fabs(r->radius->value), 1e-6);
  EXPECT_EQ(run("print get_tangency(0, GET, h, r) == t"), "1");

  run("a = get_chang(0, CREATE, 0.6, 0.8)\nb = get_chang(0, CREATE, 0.7, -0.6)\nq = get_perpto(0, CREATE, a, b)");
  auto* b = static_cast<Chang*>(d->changs);
  auto* a = static_cast<Chang*>(b->next);
  EXPECT_NEAR(a->a->value * b->a->value + a->b->value * b->b->value, 0, 1e-6);
  EXPECT_EQ(run("print q != 0, get_perpto(0, GET, b, a) == q"), "1 1");
}

TEST_F(MLconstraints, RecalcModes) {
  // Off: a constraint is added without solving; on with solving moves the point.
  EXPECT_EQ(run("print set(0, CN_RECALC, CN_RECALC_OFF, 0, 0, 0, 0)\np = get_point(0, CREATE, 1, 1)\n"
                "h = get_hor_cline(0, CREATE, 3)\nt = get_gothru(0, CREATE, p, h)"),
            "0");
  Char_pt* p = newest_point(d);
  auto* h = static_cast<Hcline*>(d->grelem_set->celems);
  EXPECT_EQ(d->settings.recalc, 0);
  EXPECT_EQ(run("print set(0, CN_RECALC, CN_RECALC_ON_NOCHECK, 0, 0, 0, 0), get(0, CN_RECALC, 0, 0, 0, 0, 0)"), "0 1");
  EXPECT_NEAR(DBcpt_position(p).y, h->coord->value, 1e-9);
  EXPECT_EQ(run("print set(0, CN_RECALC, CN_RECALC_CALC_NOW, 0, 0, 0, 0)"), "0");
  EXPECT_EQ(run("print set(0, CN_RECALC, CN_RECALC_ON_NOSOLVE, 0, 0, 0, 0)"), "0");
}

}  // namespace
