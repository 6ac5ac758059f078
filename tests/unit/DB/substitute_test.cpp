// Substitution: each rule with its groups and alternatives, the rules of
// several patterns filled from the other constraints, rings and undoing
// them, the conditions that keep a rule from applying, and a search that
// looks only at the constraints that can bind however large the drawing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DB/CONSTRNT/constraints.h"
#include "DB/SOLVE/funclib.h"
#include "celem_fixture.h"

namespace {

struct Subst : DBcelem_test {
  std::map<const Genobj*, std::string> names;

  void TearDown() override {
    DBset_substitution_enabled(true);
    DBclear_math_domain_error();
    DBcelem_test::TearDown();
  }
  Param* var(const char* name, double v, int state = DBparam_variable) {
    Param* p = DBnew_param(DBlabel, state, v, d);
    names[p] = name;
    return p;
  }
  // A constraint over a template, linked (with substitution).
  Constraint* link(const char* tmpl, std::initializer_list<Genobj*> args, int type = DBnot_a_constr) {
    Constraint* c = DBnew_constraint(DBbuild_from_template(tmpl, args, d), nullptr, nullptr, nullptr);
    c->constr_type = type;
    DBlink_constraint(d, c);
    return c;
  }
  Constraint* add(Constraint* c) {
    EXPECT_TRUE(c);
    DBlink_constraint(d, c);
    return c;
  }
  // A definition written out: parameters by name, nodes by their code.
  std::string show(const Genobj* g) const {
    if (!g) return "-";
    if (g->type == DBparam) {
      auto it = names.find(g);
      return it != names.end() ? it->second : "?";
    }
    auto* e = static_cast<const Expression*>(g);
    std::string s(1, static_cast<char>(e->function->code));
    s += "(";
    for (int i = 0; i < e->arg_count; ++i) s += (i ? "," : "") + show(const_cast<Expression*>(e)->args()[i]);
    return s + ")";
  }
  std::string definition(const Param* p) const { return show(p->defining_expression); }
  void name_point(Char_pt* p, const std::string& n) {
    names[p->xparam] = n + "x";
    names[p->yparam] = n + "y";
  }
  bool no_trial_marks() const {
    for (Genobj* g = d->constraints; g; g = g->next)
      if (g->mflg & DBmark_400) return false;
    return true;
  }
};

// --- rules of one pattern ---------------------------------------------------------------

TEST_F(Subst, RulesOfOnePatternTakeTheFirstUsableGroup) {
  struct Case {
    const char* what;
    const char* tmpl;
    int states[3];  // of a, b, c (-1: none)
    const char* defined;
    const char* as;
    int rule;
  };
  const int V = DBparam_variable, K = DBparam_constant, none = -1;
  const Case cases[] = {
      {"a + b, both free", "+ab", {V, V, none}, "a", "N(b)", 0},
      {"a + b, a constant", "+ab", {K, V, none}, "b", "N(a)", 0},
      {"a - b, both free: b an alias of a", "-ab", {V, V, none}, "b", "a", 1},
      {"a - b, b not free: a an alias of b", "-ab", {V, K, none}, "a", "b", 1},
      {"diameter and radius", "Dab", {V, V, none}, "a", "*(b,W())", 2},
      {"diameter fixed", "Dab", {K, V, none}, "b", "/(a,W())", 2},
      {"distance dimension", "Mabc", {K, V, V}, "b", "+(a,c)", 3},
      {"distance dimension, far end fixed", "Mabc", {K, K, V}, "c", "-(b,a)", 3},
      {"distance dimension with a variable value", "Mabc", {V, K, K}, "a", "-(b,c)", 3},
  };
  for (const Case& k : cases) {
    names.clear();
    std::vector<Genobj*> args;
    const char* letters = "abc";
    for (int i = 0; i < 3 && k.states[i] != none; ++i)
      args.push_back(var(std::string(1, letters[i]).c_str(), 1, k.states[i]));
    Constraint* c = DBnew_constraint(DBbuild_from_template(k.tmpl, args.data(), static_cast<int>(args.size()), d),
                                     nullptr, nullptr, nullptr);
    DBlink_constraint(d, c);
    Param* target = static_cast<Param*>(args[k.defined[0] - 'a']);
    EXPECT_EQ(c->substituted_param, target) << k.what;
    EXPECT_EQ(definition(target), k.as) << k.what;
    EXPECT_EQ(c->ring_link, c) << k.what;
    EXPECT_EQ(DBlast_substitution_rule(), k.rule) << k.what;
    for (Genobj* a : args)
      if (a != target) {
        EXPECT_EQ(static_cast<Param*>(a)->defining_expression, nullptr) << k.what;
      }
  }
  EXPECT_TRUE(no_trial_marks());
}

TEST_F(Subst, NothingIsSubstitutedWhenNoTargetIsFree) {
  Param* a = var("a", 1, DBparam_constant);
  Param* b = var("b", 1, DBparam_permanent_constant);
  Constraint* c = link("-ab", {a, b});
  EXPECT_EQ(c->substituted_param, nullptr);
  EXPECT_EQ(c->ring_link, nullptr);
  // A frozen variable is no target either.
  Param* f = var("f", 1);
  f->chg |= DBchg_frozen_prop;
  Constraint* e = link("-ab", {f, b});
  EXPECT_EQ(e->substituted_param, nullptr);
}

TEST_F(Subst, ACircularDefinitionIsRefused) {
  // b is defined through a: b := -a. Then a - b = 0 can define neither.
  Param* a = var("a", 1);
  Param* b = var("b", -1);
  Constraint* first = link("+ab", {b, a});
  ASSERT_EQ(first->substituted_param, b);
  Constraint* c = link("-ab", {a, b});
  EXPECT_EQ(c->substituted_param, nullptr);
  EXPECT_EQ(a->defining_expression, nullptr);
}

TEST_F(Subst, SwitchesAndInequalitiesKeepItFromRunning) {
  Param* a = var("a", 1);
  Param* b = var("b", 1);
  d->settings.recalc = 0;
  EXPECT_EQ(link("-ab", {a, b})->substituted_param, nullptr);
  d->settings.recalc = 1;
  DBset_substitution_enabled(false);
  EXPECT_EQ(link("-ab", {a, b})->substituted_param, nullptr);
  DBset_substitution_enabled(true);
  EXPECT_EQ(link("-ab", {a, b}, DBless_than_constr)->substituted_param, nullptr);
  // Turned on, the pass takes the list in order: the first equality makes
  // b an alias of a; the second, saying the same again, could only make a
  // an alias of b, which is circular.
  DBsubstitute_all(d);
  auto* newest = static_cast<Constraint*>(d->constraints);
  auto* middle = static_cast<Constraint*>(newest->next);
  auto* oldest = static_cast<Constraint*>(middle->next);
  EXPECT_EQ(newest->substituted_param, nullptr);  // the inequality
  EXPECT_EQ(middle->substituted_param, b);
  EXPECT_EQ(oldest->substituted_param, nullptr);
  EXPECT_TRUE(no_trial_marks());
}

TEST_F(Subst, APointStraightAboveTheCentreTakesTheNearerSide) {
  // The point and the centre share their x parameter.
  for (double y : {2.9, -1.2}) {
    Char_pt* m = pt(0, 1);
    Ccircle* k = circle(m, 2);
    Char_pt* p = pt(0, y);
    p->xparam = m->xparam;
    name_point(p, "p");
    name_point(m, "m");
    names[k->radius] = "r";
    Constraint* c = add(DBmake_thru_constraint(d, k, p));
    EXPECT_EQ(DBlast_substitution_rule(), 7);
    EXPECT_EQ(c->substituted_param, p->yparam);
    EXPECT_EQ(definition(p->yparam), y > 1 ? "+(my,r)" : "-(my,r)") << y;
  }
  // Beside it, sharing the y parameter: rule 8.
  Char_pt* m = pt(5, 5);
  Ccircle* k = circle(m, 1);
  Char_pt* p = pt(3.9, 5);
  p->yparam = m->yparam;
  name_point(p, "p");
  name_point(m, "m");
  names[k->radius] = "r";
  add(DBmake_thru_constraint(d, k, p));
  EXPECT_EQ(DBlast_substitution_rule(), 8);
  EXPECT_EQ(definition(p->xparam), "-(mx,r)");
}

// --- rules of several patterns -------------------------------------------------------------

TEST_F(Subst, APointOnACircleAndOnATangentLineIsTheirTouchingPoint) {
  struct {
    double a, b, k;
    int rule;
    const char *x, *y;
  } cases[] = {
      // y = 1 written as -y + 1 = 0: the centre on the positive side (Y).
      {0, -1, 1, 4, "J(mx,r,B,A)", "J(my,r,A,B)"},
      // y = 1 written as y - 1 = 0: the negative side (Z).
      {0, 1, -1, 5, "I(mx,r,B,A)", "I(my,r,A,B)"},
  };
  for (const auto& k : cases) {
    Ccircle* circle1 = circle(0, 0, 1);
    Chang* ch = chang(k.a, k.b);
    Ang_cline* l = aline(ch, 0, -k.k / k.b);
    Char_pt* p = pt(0.1, 1.1);
    name_point(p, "p");
    name_point(circle1->center, "m");
    names[circle1->radius] = "r";
    names[ch->a] = "A";
    names[ch->b] = "B";
    Constraint* on_circle = add(DBmake_thru_constraint(d, circle1, p));
    Constraint* on_line = add(DBmake_thru_constraint(d, l, p));
    EXPECT_EQ(on_line->substituted_param, nullptr);
    Constraint* tangent = add(DBmake_geom_constraint(DBgeneric_tan_constr, d, l, circle1, nullptr));
    EXPECT_EQ(DBlast_substitution_rule(), k.rule);
    EXPECT_EQ(on_circle->substituted_param, p->xparam);
    EXPECT_EQ(on_line->substituted_param, p->yparam);
    EXPECT_EQ(tangent->substituted_param, nullptr);
    EXPECT_EQ(definition(p->xparam), k.x);
    EXPECT_EQ(definition(p->yparam), k.y);
    EXPECT_NEAR(DBeval(p->xparam), 0, 1e-12);
    EXPECT_NEAR(DBeval(p->yparam), 1, 1e-12);
    // One ring of the three; taking the tangency away frees the point.
    EXPECT_EQ(DBring_of(tangent).size(), 3u);
    EXPECT_TRUE(no_trial_marks());
    const long live = DBlive_count();
    DBunlink_constraint(d, tangent);
    EXPECT_EQ(p->xparam->defining_expression, nullptr);
    EXPECT_EQ(p->yparam->defining_expression, nullptr);
    EXPECT_EQ(on_circle->ring_link, nullptr);
    EXPECT_EQ(DBlive_count(), live - 2);  // just the two J (or I) nodes
    DBfree_unlinked_constraint(tangent);
  }
}

TEST_F(Subst, APointOnACircleAndALineThroughItsCentreTakesTheNearerCrossing) {
  for (double x : {1.9, -1.9}) {
    Ccircle* k = circle(0, 0, 2);
    Chang* ch = chang(0, 1);  // y = 0
    Ang_cline* l = aline(ch, 0, 0);
    Char_pt* p = pt(x, 0.1);
    name_point(p, "p");
    name_point(k->center, "m");
    names[k->radius] = "r";
    names[ch->a] = "A";
    names[ch->b] = "B";
    add(DBmake_thru_constraint(d, l, k->center));
    add(DBmake_thru_constraint(d, k, p));
    add(DBmake_thru_constraint(d, l, p));
    EXPECT_EQ(DBlast_substitution_rule(), 6) << x;
    EXPECT_EQ(definition(p->xparam), x > 0 ? "I(mx,r,A,B)" : "J(mx,r,A,B)") << x;
    EXPECT_NEAR(DBeval(p->xparam), x > 0 ? 2 : -2, 1e-12) << x;
    EXPECT_NEAR(DBeval(p->yparam), 0, 1e-12) << x;
  }
}

TEST_F(Subst, APointOnTwoTangentCirclesIsWhereTheyTouch) {
  Ccircle* c1 = circle(0, 0, 1);
  Ccircle* c2 = circle(3, 0, 2);
  Char_pt* p = pt(1.1, 0.1);
  add(DBmake_thru_constraint(d, c1, p));
  add(DBmake_thru_constraint(d, c2, p));
  Constraint* touch = add(DBmake_geom_constraint(DBgeneric_tan_constr, d, c1, c2, nullptr));
  EXPECT_EQ(touch->constr_type, DBtan_ccircle_ccircle_constr);
  EXPECT_EQ(DBlast_substitution_rule(), 11);
  EXPECT_NEAR(DBeval(p->xparam), 1, 1e-12);
  EXPECT_NEAR(DBeval(p->yparam), 0, 1e-12);
}

TEST_F(Subst, RemovingOneOfAPerpendicularPairFreesBoth) {
  Chang* c1 = chang(0.6, 0.8);
  Chang* c2 = DBhor_chang(d);  // constant (0, -1)
  names[c1->a] = "a1";
  names[c1->b] = "b1";
  names[c2->a] = "a2";
  names[c2->b] = "b2";
  Constraint* norm = add(DBmake_chang_norm_constraint(c1, d));
  EXPECT_EQ(norm->substituted_param, nullptr);
  Constraint* perp = DBmake_perp_changs_constraint(c1, c2, d);
  DBadd(d, perp);
  EXPECT_EQ(DBlast_substitution_rule(), 9);
  EXPECT_EQ(perp->substituted_param, c1->a);
  EXPECT_EQ(norm->substituted_param, c1->b);
  // a1 = -b2 = 1 or a1 = b2 = -1: the nearer to 0.6 wins.
  EXPECT_EQ(definition(c1->a), "N(b2)");
  EXPECT_EQ(definition(c1->b), "a2");
  EXPECT_EQ(DBring_of(norm).size(), 2u);
  command();
  DBremove_constraint(perp, d);
  EXPECT_EQ(c1->a->defining_expression, nullptr);
  EXPECT_EQ(c1->b->defining_expression, nullptr);
  EXPECT_EQ(norm->substituted_param, nullptr);
  EXPECT_EQ(norm->ring_link, nullptr);
  // Undone, the pair is substituted again.
  DBundo(d);
  EXPECT_EQ(perp->substituted_param, c1->a);
  EXPECT_EQ(norm->substituted_param, c1->b);
}

TEST_F(Subst, AMathDomainErrorGivesTheGroupUp) {
  // A tangency whose line has no direction: every J divides by zero.
  Ccircle* k = circle(0, 0, 1);
  Chang* ch = chang(0, -1);
  Ang_cline* l = aline(ch, 0, 1);
  Char_pt* p = pt(0, 1);
  add(DBmake_thru_constraint(d, k, p));
  add(DBmake_thru_constraint(d, l, p));
  ch->a->value = ch->b->value = 0;
  l->coord->value = 1;
  const long live = DBlive_count();
  Constraint* t = add(DBmake_geom_constraint(DBgeneric_tan_constr, d, k, l, nullptr));
  EXPECT_EQ(p->xparam->defining_expression, nullptr);
  EXPECT_EQ(p->yparam->defining_expression, nullptr);
  EXPECT_EQ(t->ring_link, nullptr);
  EXPECT_FALSE(DBmath_domain_error());  // the trial's error is not left to a solve
  EXPECT_EQ(DBlive_count(), live + 2);  // the constraint and its node, nothing of the trial
  EXPECT_TRUE(no_trial_marks());
}

// --- the search --------------------------------------------------------------------------

TEST_F(Subst, AConstraintPushedByHandIsFoundAllTheSame) {
  Chang* c1 = chang(0.6, 0.8);
  Chang* c2 = DBhor_chang(d);
  add(DBmake_chang_norm_constraint(chang(0.8, 0.6), d));  // the index is in use
  Constraint* norm = DBmake_chang_norm_constraint(c1, d);
  d->constraints = OLpush(norm, d->constraints);  // not through the linking functions
  Constraint* perp = add(DBmake_perp_changs_constraint(c1, c2, d));
  EXPECT_EQ(perp->substituted_param, c1->a);
  EXPECT_EQ(norm->substituted_param, c1->b);
}

TEST_F(Subst, TheSearchLooksOnlyAtConstraintsThatCanBind) {
  // Many directions, each perpendicular to one common direction: every
  // perpendicularity shares the common chang, but its own norm constraint
  // is found through its own parameters.
  Chang* common = DBhor_chang(d);
  auto build = [&](int n) {
    long seen = DBsubstitution_candidates_seen();
    for (int i = 0; i < n; ++i) {
      Chang* c = chang(0.6, 0.8);
      add(DBmake_chang_norm_constraint(c, d));
      Constraint* perp = add(DBmake_perp_changs_constraint(c, common, d));
      EXPECT_EQ(perp->substituted_param, c->a);
    }
    return DBsubstitution_candidates_seen() - seen;
  };
  const long small = build(50);
  const long large = build(2000);
  // Each link looks at a bounded number of candidates, whatever the size.
  EXPECT_LE(small, 2 * 50);
  EXPECT_LE(large, 2 * 2000);
  EXPECT_EQ(DBindexed_count(d, DBfunction_by_code('U'), common->a), 0);
  EXPECT_GE(DBindexed_count(d, DBfunction_by_code('R'), common->a), 2050);
}

}  // namespace
