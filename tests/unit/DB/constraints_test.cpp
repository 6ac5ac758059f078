// Constraints: the type table, the argument slots and the builders with the
// templates the geometry chooses, linking and removal with their undo
// records, the implicit constraints of crossing points, merging parameters,
// the effective residual, and the protocols that add a constraint only when
// the drawing can be solved with it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DB/CONSTRNT/constraints.h"
#include "DB/SOLVE/funclib.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/symbols.h"
#include "celem_fixture.h"

namespace {

struct Constraints : DBcelem_test {
  void TearDown() override {
    DBclear_check_target();
    DBset_implicit_constraints(true);
    DBcelem_test::TearDown();
  }
  // Counts the next-linked chain that starts at chain; here it is only used on d->constraints.
  static long count(const Genobj* chain) { return length(chain); }
  // Compares pointers along the drawing's constraint chain, so it tells whether this very object
  // is linked, not whether an equal one is.
  bool linked(const Constraint* c) const {
    for (Genobj* g = d->constraints; g; g = g->next)
      if (g == c) return true;
    return false;
  }
  // The template letters of the residual, as the slots of its elements read
  // them: does the residual say `tmpl` over these slots?
  static bool says(Constraint* c, const char* tmpl, Param* value = nullptr) {
    // The value parameter fills slot a, and the elements fill the slots after it; see
    // ArgumentSlotsFollowTheElements. A refused element makes the match fail at once.
    Genobj* slots[DBslot_count];
    if (!DBconstraint_slots(value, c->element1, c->element2, c->element3, slots)) return false;
    // Letter i of the template is bound to slot i, so 'a' is slot 0 and 'b' is slot 1. Bindings
    // that are left unset stay null.
    Genobj* bindings[26] = {};
    for (int i = 0; i < 26; ++i) bindings[i] = slots[i];
    return DBmatch_template(c->residual, tmpl, bindings);
  }
  // Builds an angled construction line through (x, y) with direction (a, b). Callers pass unit
  // pairs such as (0.6, 0.8).
  Ang_cline* slanted(double a, double b, double x, double y) { return aline(chang(a, b), x, y); }
};

// --- the type table ----------------------------------------------------------------

TEST_F(Constraints, TheTypeTableKeepsItsOrderNamesClassesAndTemplates) {
  // A sample of the table. first and second are the templates at index 0 and 1, and nullptr means
  // the type has none.
  struct {
    int type;
    const char* name;
    int cls;
    const char* first;
    const char* second;
  } rows[] = {
      {0, "DBnot_a_constr", 2, nullptr, nullptr},
      {1, "DBhor_dim_constr", 1, "Maeb", "Mabe"},
      {2, "DBver_dim_constr", 1, "Mafc", "Macf"},
      {3, "DBptp_dim_constr", 1, "Pabcef", nullptr},
      {6, "DBang_dim_constr", 1, "Gabcefhi", nullptr},
      {12, "DBpar_dim_constr", 1, nullptr, nullptr},
      {13, "DBgeneric_pt_on_constr", 2, nullptr, nullptr},
      {17, "DBpt_on_ccircle_constr", 2, "Pgbcef", nullptr},
      {20, "DBtan_ccircle_angcline_constr", 2, "Ybcdefg", "Zbcdefg"},
      {22, "DBtan_ccircle_vcline_constr", 2, "Mdeb", "Mdbe"},
      {27, " DBhermite_spline_constr", 3, "=ab", nullptr},
      {35, "DBdim_label_constr", 4, "-ab", nullptr},
      {40, "DBchang_norm_constr", 3, "Uab", nullptr},
      {44, "DBperp_changs_constr", 3, "Rabcd", nullptr},
      {46, "DBpt_on_oarc_constr", 2, "$bcefghijk", nullptr},
      {47, "DBequality_constr", 2, "-ab", nullptr},
  };
  // A null first template is mapped to "-" on both sides, so a null and a real template compare as
  // different strings.
  for (const auto& r : rows) {
    EXPECT_STREQ(DBconstraint_type_name(r.type), r.name) << r.type;
    EXPECT_EQ(DBconstraint_type_class(r.type), r.cls) << r.type;
    EXPECT_EQ(std::string(DBconstraint_template(r.type, 0) ? DBconstraint_template(r.type, 0) : "-"),
              std::string(r.first ? r.first : "-"))
        << r.type;
    // The second template is only checked for being present or absent, not for its text.
    EXPECT_EQ(DBconstraint_template(r.type, 1) == nullptr, r.second == nullptr) << r.type;
  }
  // Every name is there, in order, and the numbers past the table have none.
  for (int t = 0; t < DBconstr_type_count; ++t) EXPECT_STRNE(DBconstraint_type_name(t), "") << t;
  EXPECT_STREQ(DBconstraint_type_name(DBconstr_type_count), "");
  EXPECT_STREQ(DBconstraint_type_name(-1), "");
}

// --- slots and building ----------------------------------------------------------------

TEST_F(Constraints, ArgumentSlotsFollowTheElements) {
  // With no value parameter, slot a stays empty. The point fills b and c, slot d is left empty,
  // the circle fills e, f and g (centre x, centre y, radius), and the line fills h, i and j (chang
  // a, chang b, coordinate).
  Char_pt* p = pt(1, 2);
  Ccircle* c = circle(5, 6, 3);
  Ang_cline* l = slanted(0.6, 0.8, 0, 0);
  Genobj* s[DBslot_count];
  ASSERT_TRUE(DBconstraint_slots(nullptr, p, c, l, s));
  std::vector<Genobj*> expected{nullptr, p->xparam, p->yparam, nullptr, c->center->xparam, c->center->yparam,
                                c->radius, l->chang->a, l->chang->b, l->coord};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(s[i], expected[i]) << static_cast<char>('a' + i);

  // An object line takes four slots, an object arc seven.
  Char_pt* q = pt(3, 4);
  // The object line and arc are built by hand from the points and circle above. They are then
  // added to d, so the drawing owns them.
  auto* ol = DBnew<Oline>(DBoline);
  ol->pt1 = p;
  ol->pt2 = q;
  auto* arc = DBnew<Oarc>(DBoarc);
  arc->pt1 = q;
  arc->pt2 = p;
  arc->ccircle = c;
  DBadd(d, ol);
  DBadd(d, arc);
  Param* value = DBnew_param(DBdim_value, DBparam_constant, 7, d);
  // With a value, slot a holds it. The line's two points fill b to e, and the arc fills f to l
  // with pt1, pt2, the centre and the radius. This time the slots run on without a gap.
  ASSERT_TRUE(DBconstraint_slots(value, ol, arc, nullptr, s));
  std::vector<Genobj*> more{value, p->xparam, p->yparam, q->xparam, q->yparam, q->xparam, q->yparam,
                            p->xparam, p->yparam, c->center->xparam, c->center->yparam, c->radius};
  for (size_t i = 0; i < more.size(); ++i) EXPECT_EQ(s[i], more[i]) << static_cast<char>('a' + i);
  // The count for 4011 is taken before and after the refused call, so exactly one report is tied
  // to that call.
  EXPECT_EQ(FWheadless().count(4011), 0);
  EXPECT_FALSE(DBconstraint_slots(nullptr, p, d->changs, nullptr, s));  // a chang is no element
  EXPECT_EQ(FWheadless().count(4011), 1);
}

// Generic point-on and tangency types turn into a specific type, chosen by the kinds of the two
// elements. Tangency gives the same result whichever element the circle is. A type that is already
// specific comes back unchanged.
TEST_F(Constraints, GenericTypesAreSpecialisedByTheirElements) {
  Char_pt* p = pt(0, 0);
  Hcline* h = hline(1);
  Vcline* v = vline(1);
  Ang_cline* a = slanted(0.6, 0.8, 0, 0);
  Ccircle* c = circle(0, 0, 1);
  Ccircle* c2 = circle(5, 0, 1);
  auto* ol = DBnew<Oline>(DBoline);
  auto* arc = DBnew<Oarc>(DBoarc);
  struct {
    int type;
    Genobj *e1, *e2;
    int expected;
  } cases[] = {
      {DBgeneric_pt_on_constr, p, h, DBpt_on_hcline_constr},
      {DBgeneric_pt_on_constr, p, v, DBpt_on_vcline_constr},
      {DBgeneric_pt_on_constr, p, a, DBpt_on_angcline_constr},
      {DBgeneric_pt_on_constr, p, c, DBpt_on_ccircle_constr},
      {DBgeneric_pt_on_constr, p, ol, DBpt_on_oline_constr},
      {DBgeneric_pt_on_constr, p, arc, DBpt_on_oarc_constr},
      {DBgeneric_tan_constr, c, h, DBtan_ccircle_hcline_constr},
      {DBgeneric_tan_constr, v, c, DBtan_ccircle_vcline_constr},
      {DBgeneric_tan_constr, a, c, DBtan_ccircle_angcline_constr},
      {DBgeneric_tan_constr, c, c2, DBtan_ccircle_ccircle_constr},
      {DBptp_dim_constr, p, p, DBptp_dim_constr},
  };
  for (const auto& k : cases) EXPECT_EQ(DBspecialize_constraint_type(k.type, k.e1, k.e2), k.expected) << k.expected;
  EXPECT_EQ(FWheadless().count(4011), 0);
  // A point on a point has no specific type: the result is 0, and one report is raised.
  EXPECT_EQ(DBspecialize_constraint_type(DBgeneric_pt_on_constr, p, p), 0);
  EXPECT_EQ(FWheadless().count(4011), 1);
  // ol and arc were never added to d, so the test frees them itself.
  DBfree_genobj(ol);
  DBfree_genobj(arc);
}

// Each case builds fresh elements through the fixture, because every constraint made in the loop
// is freed before the next case.
TEST_F(Constraints, TheGeometryChoosesTheTemplateOnceAtCreation) {
  struct Case {
    const char* what;
    int type;
    std::function<std::pair<Genobj*, Genobj*>(Constraints&)> make;
    const char* expected;
  };
  using F = Constraints;
  using P = std::pair<Genobj*, Genobj*>;
  // Horizontal: "Maeb" when the second point's x is at least the first's, "Mabe" when it is less,
  // so equal x goes the first way. Vertical follows the same rule on y. For tangency, the side of
  // the line the centre lies on picks Y or Z, and a centre on the line takes Z.
  std::vector<Case> cases = {
      {"horizontal, second to the right", DBhor_dim_constr, [](F& f) { return P{f.pt(0, 0), f.pt(2, 5)}; }, "Maeb"},
      {"horizontal, equal x", DBhor_dim_constr, [](F& f) { return P{f.pt(1, 0), f.pt(1, 5)}; }, "Maeb"},
      {"horizontal, second to the left", DBhor_dim_constr, [](F& f) { return P{f.pt(1, 0), f.pt(0, 5)}; }, "Mabe"},
      {"vertical, second above", DBver_dim_constr, [](F& f) { return P{f.pt(0, 0), f.pt(3, 1)}; }, "Mafc"},
      {"vertical, equal y", DBver_dim_constr, [](F& f) { return P{f.pt(0, 2), f.pt(3, 2)}; }, "Mafc"},
      {"vertical, second below", DBver_dim_constr, [](F& f) { return P{f.pt(0, 2), f.pt(3, 1)}; }, "Macf"},
      // Circle of radius 1 around (0, 0).
      {"centre on the positive side", DBgeneric_tan_constr,
       [](F& f) { return P{f.circle(0, 0, 1), f.slanted(0, -1, 0, 1)}; }, "Ybcdefg"},
      {"centre on the negative side", DBgeneric_tan_constr,
       [](F& f) { return P{f.slanted(0, 1, 0, 1), f.circle(0, 0, 1)}; }, "Zbcdefg"},
      {"centre on the line takes Z", DBgeneric_tan_constr,
       [](F& f) { return P{f.circle(0, 0, 1), f.slanted(0, 1, 0, 0)}; }, "Zbcdefg"},
      {"horizontal line above", DBgeneric_tan_constr, [](F& f) { return P{f.circle(0, 0, 1), f.hline(1)}; }, "Mdec"},
      {"horizontal line through the centre", DBgeneric_tan_constr,
       [](F& f) { return P{f.circle(0, 0, 1), f.hline(0)}; }, "Mdec"},
      {"horizontal line below", DBgeneric_tan_constr, [](F& f) { return P{f.hline(-1), f.circle(0, 0, 1)}; }, "Mdce"},
      {"vertical line right", DBgeneric_tan_constr, [](F& f) { return P{f.circle(0, 0, 1), f.vline(1)}; }, "Mdeb"},
      {"vertical line left", DBgeneric_tan_constr, [](F& f) { return P{f.circle(0, 0, 1), f.vline(-1)}; }, "Mdbe"},
  };
  for (const Case& k : cases) {
    auto [e1, e2] = k.make(*this);
    Constraint* c = DBmake_geom_constraint(k.type, d, e1, e2, nullptr);
    ASSERT_TRUE(c) << k.what;
    // After specialisation, tangent types put the circle in element1 even when the line was passed
    // first. Dimension types keep the point there.
    EXPECT_EQ(c->element1->type, c->constr_type >= DBgeneric_tan_constr ? DBccircle : DBchar_pt) << k.what;
    // Dimension types are numbered below the generic point-on type. Their value parameter is
    // argument 0 of the residual and is passed as slot a, so the template can match.
    Param* value = k.type < DBgeneric_pt_on_constr
                       ? static_cast<Param*>(static_cast<Expression*>(c->residual)->args()[0])
                       : nullptr;
    EXPECT_TRUE(says(c, k.expected, value)) << k.what;
    // The classes match the table: 1 for the dimension rows and 2 for the tangent rows.
    EXPECT_EQ(c->constr_class, k.type < DBgeneric_pt_on_constr ? 1 : 2) << k.what;
    DBfree_unlinked_constraint(c);
  }
}

TEST_F(Constraints, ADimensionBuiltAloneGetsAConstantValueParameter) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 4);
  // Building the dimension alone adds exactly one parameter: its value, a constant set to 0.
  long params = param_count();
  Constraint* c = DBmake_geom_constraint(DBptp_dim_constr, d, a, b, nullptr);
  ASSERT_TRUE(c);
  EXPECT_EQ(param_count(), params + 1);
  auto* value = static_cast<Param*>(static_cast<Expression*>(c->residual)->args()[0]);
  EXPECT_EQ(value->kind, DBdim_value);
  EXPECT_EQ(value->state, DBparam_constant);
  EXPECT_EQ(value->value, 0.0);
  EXPECT_TRUE(says(c, "Pabcef", value));
  DBfree_unlinked_constraint(c);

  // Copying a dimension reuses its value.
  Param* kept = DBnew_param(DBdim_value, DBparam_constant, 5, d);
  params = param_count();
  c = DBmake_dimension_constraint(DBptp_dim_constr, d, a, b, nullptr, kept);
  ASSERT_TRUE(c);
  // DBmake_dimension_constraint takes the given value instead of making a new one, so the
  // parameter count does not change.
  EXPECT_EQ(param_count(), params);
  EXPECT_NEAR(DBeval(c->residual), 0, 1e-12);
  DBfree_unlinked_constraint(c);
}

// Types whose elements arrive later are refused silently. A template that reads a slot the
// elements leave empty is refused with one report. In both cases no object or parameter is left
// behind.
TEST_F(Constraints, BuildersRefuseWhatTheyCannotCoverWithoutTrace) {
  Char_pt* p = pt(0, 0);
  Hcline* h = hline(1);
  long live = DBlive_count(), params = param_count();
  // Types whose elements arrive later: none, quietly.
  for (int t : {DBarea_dim_constr, DBpar_dim_constr, DBpt_on_spline_x_constr, DBequation_constr, DBpt_on_block_x,
                DBinstance_scale_constr, DBequality_constr})
    EXPECT_EQ(DBmake_geom_constraint(t, d, p, h, nullptr), nullptr) << t;
  EXPECT_EQ(FWheadless().count(4011), 0);
  // A template that reads a slot the element leaves empty: an assertion.
  EXPECT_EQ(DBmake_geom_constraint(DBver_dim_constr, d, p, h, nullptr), nullptr);
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_EQ(DBlive_count(), live);
  EXPECT_EQ(param_count(), params);
  // Nothing goes through a point or an object circle.
  auto* o = DBnew<Ocircle>(DBocircle);
  // Neither a point nor an object circle can be the element that is gone through; only the
  // construction kinds in the next test are accepted.
  EXPECT_EQ(DBmake_thru_constraint(d, p, pt(1, 1)), nullptr);
  EXPECT_EQ(DBmake_thru_constraint(d, o, p), nullptr);
  DBfree_genobj(o);
}

// DBmake_thru_constraint swaps the order: the point becomes element1, the crossed element becomes
// element2, and the type is the specialised point-on type for that pair.
TEST_F(Constraints, GoingThroughIsThePointOnConstraint) {
  Char_pt* p = pt(1, 1);
  for (Genobj* e : std::initializer_list<Genobj*>{hline(1), vline(1), slanted(0.6, 0.8, 1, 1), circle(0, 0, 2)}) {
    Constraint* c = DBmake_thru_constraint(d, e, p);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->element1, p);
    EXPECT_EQ(c->element2, e);
    EXPECT_EQ(c->constr_type, DBspecialize_constraint_type(DBgeneric_pt_on_constr, p, e));
    DBfree_unlinked_constraint(c);
  }
}

// (0.6, 0.8) has length 1, and its dot product with (0.8, -0.6) is 0.48 - 0.48 = 0. So both
// residuals evaluate to zero. Both builders give the structural class.
TEST_F(Constraints, ChangConstraintsAreStructural) {
  Chang* a = chang(0.6, 0.8);
  Chang* b = chang(0.8, -0.6);
  Constraint* norm = DBmake_chang_norm_constraint(a, d);
  Constraint* perp = DBmake_perp_changs_constraint(a, b, d);
  ASSERT_TRUE(norm && perp);
  EXPECT_EQ(norm->constr_type, DBchang_norm_constr);
  EXPECT_EQ(perp->constr_type, DBperp_changs_constr);
  EXPECT_EQ(norm->constr_class, DBconstr_class_structural);
  EXPECT_EQ(perp->constr_class, DBconstr_class_structural);
  EXPECT_EQ(norm->element1, a);
  EXPECT_EQ(perp->element2, b);
  EXPECT_NEAR(DBeval(norm->residual), 0, 1e-12);
  EXPECT_NEAR(DBeval(perp->residual), 0, 1e-12);
  // The geometric builder hands changs to them.
  Constraint* again = DBmake_geom_constraint(DBperp_changs_constr, d, a, b, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->constr_type, DBperp_changs_constr);
  for (Constraint* c : {norm, perp, again}) DBfree_unlinked_constraint(c);
}

// --- linking -----------------------------------------------------------------------

TEST_F(Constraints, AddingIsOneUndoableStepWithItsSubstitution) {
  Char_pt* p = pt(2, 1);
  Hcline* h = hline(1);
  Constraint* c = DBmake_thru_constraint(d, h, p);
  // command() is called before each recorded change in these tests; the DBundo calls below undo
  // what follows it.
  command();
  ASSERT_EQ(DBadd(d, c), 1);
  EXPECT_EQ(d->constraints, c);
  // The point's y is free, so the line's y becomes an alias of it.
  EXPECT_EQ(c->substituted_param, h->coord);
  EXPECT_EQ(h->coord->defining_expression, p->yparam);
  // One undo unlinks the constraint and also takes back the alias. A second DBundo puts both back.
  DBundo(d);
  EXPECT_FALSE(linked(c));
  EXPECT_EQ(h->coord->defining_expression, nullptr);
  EXPECT_EQ(c->substituted_param, nullptr);
  DBundo(d);  // redo
  EXPECT_TRUE(linked(c));
  EXPECT_EQ(c->substituted_param, h->coord);
}

// DBlink_constraint and DBunlink_constraint change neither d->undo_chain nor the record that is
// open. They still add and drop the substitution.
TEST_F(Constraints, LinkingWithoutARecordLeavesUndoAlone) {
  Char_pt* p = pt(2, 1);
  Hcline* h = hline(1);
  Constraint* c = DBmake_thru_constraint(d, h, p);
  command();
  Genobj* chain = d->undo_chain;
  ASSERT_EQ(DBlink_constraint(d, c), 1);
  EXPECT_EQ(d->undo_chain, chain);
  EXPECT_EQ(c->substituted_param, h->coord);
  ASSERT_EQ(DBunlink_constraint(d, c), 1);
  EXPECT_EQ(d->undo_chain, chain);
  EXPECT_EQ(h->coord->defining_expression, nullptr);
  EXPECT_EQ(DBunlink_constraint(d, c), 0);  // not there any more
  // The unsubstituted variant links the constraint but makes no parameter an alias.
  ASSERT_EQ(DBlink_constraint_unsubstituted(d, c), 1);
  EXPECT_EQ(c->substituted_param, nullptr);
}

// While undo is recording, a removed constraint and its residual are only unlinked; the undo chain
// still holds them.
TEST_F(Constraints, ARemovedConstraintLivesWhileTheUndoChainKeepsIt) {
  Char_pt* p = pt(2, 1);
  Ccircle* k = circle(0, 0, 3);
  Constraint* c = DBmake_thru_constraint(d, k, p);
  DBadd(d, c);
  const long live = DBlive_count();
  command();
  ASSERT_EQ(DBremove_constraint(c, d), 1);
  EXPECT_FALSE(linked(c));
  EXPECT_TRUE(DBis_live(c) && DBis_live(c->residual));
  DBundo(d);
  EXPECT_TRUE(linked(c));
  // The residual is the point's distance from the centre minus the radius: hypot(2, 1) - 3 ≈ 2.236
  // - 3 = -0.764.
  EXPECT_NEAR(DBeval(c->residual), std::hypot(2, 1) - 3, 1e-12);
  DBundo(d);  // removed again
  // Ending undo drops the chain, and only then is the removed constraint freed.
  DBend_undo();
  EXPECT_EQ(DBlive_count(), live - 2);  // the constraint and its one node
  // Without recording the frees are at once.
  Constraint* e = DBmake_thru_constraint(d, k, p);
  DBadd(d, e);
  EXPECT_EQ(DBremove_constraint(e, d), 1);
  EXPECT_EQ(DBlive_count(), live - 2);
}

// DBadd puts each constraint at the head, so the chain runs cs[3], cs[2], cs[1], cs[0]. Deleting
// the marked cs[1] and cs[3] leaves cs[2] and then cs[0].
TEST_F(Constraints, MarkedConstraintsGoTogether) {
  Char_pt* p = pt(2, 1);
  std::vector<Constraint*> cs;
  for (Genobj* e : std::initializer_list<Genobj*>{hline(1), vline(2), circle(0, 0, 3), hline(5)}) {
    cs.push_back(DBmake_thru_constraint(d, e, p));
    DBadd(d, cs.back());
  }
  cs[1]->mflg |= DBmark_a;
  cs[3]->mflg |= DBmark_a;
  command();
  ASSERT_EQ(DBdelete_marked_constraints(d), 1);
  EXPECT_EQ(count(d->constraints), 2);
  EXPECT_EQ(d->constraints, cs[2]);
  EXPECT_EQ(cs[2]->next, cs[0]);
  for (Genobj* g = d->constraints; g; g = g->next) EXPECT_FALSE(g->mflg & DBmark_a);
  DBundo(d);
  EXPECT_EQ(count(d->constraints), 4);
  // The call returns 1 even when nothing is marked, so 1 does not mean something was removed.
  EXPECT_EQ(DBdelete_marked_constraints(d), 1);  // nothing marked: nothing goes
  EXPECT_EQ(count(d->constraints), 4);
}

// DBmake_equality links the constraint by itself, inside the open undo record, and sets up the
// alias at once. Undo takes back both.
TEST_F(Constraints, AnEqualityIsLinkedWithItsRecord) {
  Param* a = DBnew_param(DBlabel, DBparam_variable, 1, d);
  Param* b = DBnew_param(DBcoefficient, DBparam_permanent_constant, 4, d);
  command();
  Constraint* c = DBmake_equality(a, b, d);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->constr_type, DBequality_constr);
  EXPECT_EQ(d->constraints, c);
  // b is no variable, so a is its alias.
  EXPECT_EQ(a->defining_expression, b);
  EXPECT_EQ(DBeval(a), 4.0);
  DBundo(d);
  EXPECT_EQ(d->constraints, nullptr);
  EXPECT_EQ(a->defining_expression, nullptr);
}

// --- implicit constraints ------------------------------------------------------------

TEST_F(Constraints, ACrossingPointFollowsItsLinesWithoutSolving) {
  Hcline* h = hline(1);
  Vcline* v = vline(2);
  command();
  // (2.1, 0.9) is only a hint. The point comes out exactly at the crossing (2, 1), with a point-on
  // constraint for each line.
  Char_pt* p = DBcpt_at_intersection(d, h, v, 2.1, 0.9);
  ASSERT_TRUE(p);
  ASSERT_EQ(count(d->constraints), 2);
  auto* on_h = static_cast<Constraint*>(d->constraints);
  auto* on_v = static_cast<Constraint*>(on_h->next);
  EXPECT_EQ(on_h->constr_type, DBpt_on_hcline_constr);
  EXPECT_EQ(on_v->constr_type, DBpt_on_vcline_constr);
  // Already substituted, each a ring of one, evaluated once.
  EXPECT_EQ(on_h->substituted_param, p->yparam);
  EXPECT_EQ(on_v->substituted_param, p->xparam);
  EXPECT_EQ(on_h->ring_link, on_h);
  EXPECT_EQ(p->yparam->defining_expression, h->coord);
  EXPECT_EQ(DBcpt_position(p).x, 2.0);
  EXPECT_EQ(DBcpt_position(p).y, 1.0);
  EXPECT_EQ(DBeval(on_h->residual), 0.0);
  // Moving a line moves the point.
  h->coord->value = 4;
  DBinvalidate_dependents();
  EXPECT_EQ(DBeval(p->yparam), 4.0);
  // Undone, the point and its constraints go together.
  DBundo(d);
  EXPECT_EQ(d->constraints, nullptr);
  EXPECT_EQ(cpt_count(), 0);
}

// With implicit constraints off, the point takes the lines' own parameters and frees the two it
// made. Its two constraints are still linked, but each has a null residual.
TEST_F(Constraints, WithImplicitConstraintsOffTheCrossingPointSharesTheLinesParameters) {
  Hcline* h = hline(1);
  Vcline* v = vline(2);
  DBset_implicit_constraints(false);
  long params = param_count();
  Char_pt* p = DBcpt_at_intersection(d, h, v, 2.1, 0.9);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->xparam, v->coord);
  EXPECT_EQ(p->yparam, h->coord);
  EXPECT_EQ(param_count(), params);  // its own two went again
  ASSERT_EQ(count(d->constraints), 2);
  for (Genobj* g = d->constraints; g; g = g->next) EXPECT_EQ(static_cast<Constraint*>(g)->residual, nullptr);
}

// --- merging parameters ----------------------------------------------------------------

TEST_F(Constraints, AMergedParameterGivesWayEverywhere) {
  Param* p = DBnew_param(DBlabel, DBparam_variable, 1, d);
  Param* q = DBnew_param(DBlabel, DBparam_variable, 1, d);
  Param* r = DBnew_param(DBlabel, DBparam_variable, -1, d);
  auto make = [&](const char* tmpl, std::initializer_list<Genobj*> args) {
    Constraint* c = DBnew_constraint(DBbuild_from_template(tmpl, args, d), nullptr, nullptr, nullptr);
    DBadd(d, c);
    return c;
  };
  // r + p = 0 makes r the negative of p; merged, of q.
  Constraint* sum = make("+ab", {r, p});
  Constraint* other = make("Uab", {q, r});
  ASSERT_EQ(sum->substituted_param, r);
  command();
  // Merging p into q puts q wherever p was used: argument 1 of the residual, and argument 0 of r's
  // definition. Then p is taken off d->params. The substitution of r is kept.
  ASSERT_EQ(DBdelete_param_and_merge(p, q, d), 1);
  EXPECT_EQ(static_cast<Expression*>(sum->residual)->args()[1], q);
  EXPECT_EQ(sum->substituted_param, r);
  EXPECT_EQ(static_cast<Expression*>(r->defining_expression)->args()[0], q);
  EXPECT_TRUE(linked(sum) && linked(other));
  for (Genobj* g = d->params; g; g = g->next) EXPECT_NE(g, p);
  // Undone, the residual names p again, and so does the definition.
  DBundo(d);
  EXPECT_EQ(static_cast<Expression*>(sum->residual)->args()[1], p);
  EXPECT_EQ(sum->substituted_param, r);
  EXPECT_EQ(static_cast<Expression*>(r->defining_expression)->args()[0], p);
  // A dependent parameter is not merged.
  EXPECT_EQ(DBdelete_param_and_merge(r, q, d), 0);
  EXPECT_EQ(FWheadless().count(4011), 1);
}

// --- the effective residual ---------------------------------------------------------------

TEST_F(Constraints, AnIfConstraintTakesItsBranchStrictlyWithinTheTolerance) {
  const double tol = d->settings.tolerance;
  Param* x = DBnew_param(DBlabel, DBparam_variable, 0, d);
  Param* then_r = DBnew_param(DBlabel, DBparam_variable, 1, d);
  Param* else_r = DBnew_param(DBlabel, DBparam_variable, 2, d);
  Genobj* cond = DBbuild_from_template("=ab", {x, DBnew_param(DBlabel, DBparam_permanent_constant, 0, d)}, d);
  auto* e = DBnew_expression(DBlookup_function("if"));
  e->args()[0] = cond;
  e->args()[1] = then_r;
  e->args()[2] = else_r;
  Constraint* c = DBnew_constraint(e, nullptr, nullptr, nullptr);
  c->constr_type = DBif_constr;
  DBlink_constraint(d, c);
  struct {
    double v;
    Genobj* branch;
  } cases[] = {{0, then_r}, {tol / 2, then_r}, {-tol / 2, then_r}, {tol, else_r}, {-tol, else_r}, {1, else_r}};
  for (const auto& k : cases) {
    x->value = k.v;
    EXPECT_EQ(DBconstraint_residual(c), k.branch) << k.v;
  }
  // Setting substituted_param by hand shows that a substituted constraint gives a null residual.
  // It is cleared afterwards so the constraint goes back to its earlier state.
  c->substituted_param = x;  // a substituted constraint is never solved
  EXPECT_EQ(DBconstraint_residual(c), nullptr);
  c->substituted_param = nullptr;
}

// The constraint is x > 2. x = 3 meets it, so the residual is null. At 2 - tol/2 - margin, x lies
// below the limit by more than the margin, so a residual is returned.
TEST_F(Constraints, ASatisfiedInequalityContributesNothing) {
  const double tol = d->settings.tolerance;
  Param* x = DBnew_param(DBlabel, DBparam_variable, 0, d);
  Param* limit = DBnew_param(DBlabel, DBparam_permanent_constant, 2, d);
  Constraint* c = DBnew_constraint(DBbuild_from_template(">ab", {x, limit}, d), nullptr, nullptr, nullptr);
  c->constr_type = DBgreater_than_constr;
  DBlink_constraint(d, c);
  EXPECT_EQ(c->substituted_param, nullptr);  // inequalities are never substituted
  x->value = 3;
  EXPECT_TRUE(DBis_inequality_satisfied(c));
  EXPECT_EQ(DBconstraint_residual(c), nullptr);
  x->value = 2 - tol / 2 - DBinequality_margin();
  EXPECT_NE(DBconstraint_residual(c), nullptr);
}

// --- adding with a solve ------------------------------------------------------------------

TEST_F(Constraints, AddingWithASolveMovesTheGeometryAsOneUndoableStep) {
  // The point (2, 1.5) is 2.5 from the centre, off a circle of radius 3. The solve must bring that
  // distance down to within 1e-4.
  Char_pt* p = pt(2, 1.5);
  Ccircle* k = circle(0, 0, 3);
  command();
  Constraint* c = DBmake_thru_constraint(d, k, p);
  ASSERT_EQ(DBadd_constraint_and_solve(c, d), DBsolved);
  EXPECT_TRUE(linked(c));
  EXPECT_EQ(DBcheck_target(), nullptr);
  EXPECT_NEAR(DBcelem_distance(k, DBcpt_position(p)), 0, 1e-4);
  // One undo unlinks the constraint and puts back the exact original coordinates and radius.
  DBundo(d);
  EXPECT_FALSE(linked(c));
  EXPECT_EQ(DBcpt_position(p).x, 2.0);
  EXPECT_EQ(DBcpt_position(p).y, 1.5);
  EXPECT_EQ(DBccircle_radius(k), 3.0);
}

// The first two adds put the point on both the circle and the line. A third constraint repeats one
// of them, so the add reports over-constrained.
TEST_F(Constraints, ADuplicateIsRefusedAndTheDrawingStaysAsItWas) {
  Char_pt* p = pt(2, 1.5);
  Ccircle* k = circle(0, 0, 3);
  Hcline* h = hline(0);
  ASSERT_EQ(DBadd_constraint_and_solve(DBmake_thru_constraint(d, k, p), d), DBsolved);
  ASSERT_EQ(DBadd_constraint_and_solve(DBmake_thru_constraint(d, h, p), d), DBsolved);
  // The point is now where the circle meets the line: one more point-on
  // constraint repeats what they say.
  const DBpoint before = DBcpt_position(p);
  const double r = DBccircle_radius(k), y = h->coord->value;
  Constraint* again = DBmake_thru_constraint(d, k, p);
  EXPECT_EQ(DBadd_constraint_and_solve(again, d), DBover_constrained);
  EXPECT_FALSE(linked(again));
  EXPECT_EQ(DBcheck_target(), nullptr);
  // Exact comparisons: a refused add must not leave even a tiny move in the geometry.
  EXPECT_EQ(DBcpt_position(p).x, before.x);
  EXPECT_EQ(DBcpt_position(p).y, before.y);
  EXPECT_EQ(DBccircle_radius(k), r);
  EXPECT_EQ(h->coord->value, y);
  // A refused constraint stays with the caller, who frees it.
  DBfree_unlinked_constraint(again);
}

TEST_F(Constraints, AFailedAddLeavesNoValueOfItsSubstitutionBehind) {
  // A point on a fixed unit circle; a fixed horizontal line at y = 5 cannot
  // hold it too. Linked for the trial, the new constraint makes the point's
  // y an alias of the line's: the failure must take that back without the
  // point having moved.
  Ccircle* k = circle(0, 0, 1);
  // With the circle fixed, the point can only move along it. The first add then leaves the point
  // at (0, 1).
  for (Param* fixed : {k->radius, k->center->xparam, k->center->yparam}) fixed->state = DBparam_constant;
  Char_pt* p = pt(0, 1);
  ASSERT_EQ(DBadd_constraint_and_solve(DBmake_thru_constraint(d, k, p), d), DBsolved);
  Hcline* h = hline(5);
  h->coord->state = DBparam_constant;
  command();
  Constraint* c = DBmake_thru_constraint(d, h, p);
  EXPECT_NE(DBadd_constraint_and_solve(c, d), DBsolved);
  EXPECT_FALSE(linked(c));
  EXPECT_EQ(p->yparam->defining_expression, nullptr);
  EXPECT_EQ(DBcpt_position(p).x, 0.0);
  EXPECT_EQ(DBcpt_position(p).y, 1.0);
  EXPECT_EQ(DBeval(p->yparam), 1.0);
  DBfree_unlinked_constraint(c);
}

// x starts at 0, below the limit of 2, so the add has to solve. It ends within 0.01 of 2 with the
// inequality met.
TEST_F(Constraints, AViolatedInequalityIsSolvedToItsBoundary) {
  Param* x = DBnew_param(DBlabel, DBparam_variable, 0, d);
  Param* limit = DBnew_param(DBlabel, DBparam_permanent_constant, 2, d);
  Constraint* c = DBnew_constraint(DBbuild_from_template(">ab", {x, limit}, d), nullptr, nullptr, nullptr);
  c->constr_type = DBgreater_than_constr;
  ASSERT_EQ(DBadd_constraint_and_solve(c, d), DBsolved);
  EXPECT_TRUE(DBis_inequality_satisfied(c));
  EXPECT_NEAR(x->value, 2, 0.01);  // at the boundary, not beyond
  // Satisfied, it holds nothing: moving x further changes nothing.
  x->value = 5;
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(x->value, 5.0);
}

// The points are 3 apart horizontally. While default_ref is 1, the checked add refuses the
// dimension and leaves it unlinked.
TEST_F(Constraints, TheCheckedAddRefusesADimensionWhileDimensionsAreReference) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  Constraint* c = DBmake_geom_constraint(DBhor_dim_constr, d, a, b, nullptr);
  ASSERT_TRUE(c);
  d->settings.default_ref = 1;
  EXPECT_EQ(DBadd_constraint_checked(c, d), DBover_constrained);
  EXPECT_FALSE(linked(c));
  d->settings.default_ref = 0;
  // With its value set to 3, the same constraint matches the geometry, so it is solved and linked,
  // and no check target is left.
  static_cast<Param*>(static_cast<Expression*>(c->residual)->args()[0])->value = 3;
  EXPECT_EQ(DBadd_constraint_checked(c, d), DBsolved);
  EXPECT_TRUE(linked(c));
  EXPECT_EQ(DBcheck_target(), nullptr);
}

}  // namespace
