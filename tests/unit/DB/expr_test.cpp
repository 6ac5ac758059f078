// Expressions: the function table, templates and matching, evaluation with
// the caches of dependent parameters and the check offset, derivatives of
// parameters, the walks, copying and freeing, setting values, and trees far
// deeper than the machine stack would allow a recursive walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/funclib.h"
#include "DB/SOLVE/symbols.h"
#include "DB/string_record.h"
#include "EI/memory.h"
#include "solve_fixture.h"

namespace {

struct Expr : DBsolve_test {
  std::vector<Genobj*> trees;  // roots freed with DBfree_expression (none inside another)

  void TearDown() override {
    for (Genobj* t : trees) DBfree_expression(t);
    DBclear_check_object();
    DBclear_math_domain_error();
    DBsolve_test::TearDown();
  }
  Param* var(double v) { return DBnew_param(DBcoefficient, DBparam_variable, v, d); }
  Param* constant(double v) { return DBnew_param(DBdim_value, DBparam_constant, v, d); }
  // A tree built from a template, freed at the end.
  Genobj* tree(const char* tmpl, std::initializer_list<Genobj*> args) {
    Genobj* t = DBbuild_from_template(tmpl, args, d);
    trees.push_back(t);
    return t;
  }
  static Expression* ex(Genobj* g) { return static_cast<Expression*>(g); }
};

// --- the table -------------------------------------------------------------------

TEST_F(Expr, TheTableHoldsEveryFunctionInRegistrationOrder) {
  int count = 0;
  const DBfunction_entry* entries = DBfunction_entries(&count);
  // The symbols are pushed at the head: the chain runs newest first.
  std::vector<Symbol*> chain;
  for (Genobj* g = *DBfunction_table(); g; g = g->next) chain.insert(chain.begin(), static_cast<Symbol*>(g));
  ASSERT_EQ(static_cast<int>(chain.size()), count);
  for (int i = 0; i < count; ++i) {
    const DBfunction_entry& e = entries[i];
    const char* name = e.name ? e.name : EIstring(e.name_id);
    auto* f = static_cast<Function*>(chain[i]->value);
    EXPECT_STREQ(DBsymbol_name(chain[i]), name);
    EXPECT_EQ(chain[i]->symbol_class, DBsym_builtin_function);
    EXPECT_EQ(f->arity, e.arity) << name;
    EXPECT_EQ(f->code, e.code) << name;
    EXPECT_NE(f->evaluator, nullptr) << name;
    if (e.code) {
      EXPECT_EQ(DBfunction_by_code(e.code), f) << name;
    }
    EXPECT_STREQ(DBfunction_name(f), name);
  }
  // Only the logical and message functions have no derivative.
  for (const char* name : {"and", "or", "not", "warn", "beep"}) EXPECT_EQ(DBlookup_function(name)->derivative, nullptr);
  EXPECT_NE(DBlookup_function("floor")->derivative, nullptr);
  EXPECT_EQ(DBfunction_by_code(64), DBlookup_function("or"));
  EXPECT_EQ(DBlookup_function("thru_ang")->evaluator, DBlookup_function("ptonacl")->evaluator);
  EXPECT_EQ(DBlookup_function(EIstring(4059))->arity, 2);
  EXPECT_EQ(DBfunction_by_code('q'), nullptr);
  // Start-up runs it once; another call changes nothing.
  long live = DBlive_count();
  DBinit_functions();
  EXPECT_EQ(DBlive_count(), live);
}

// --- templates ------------------------------------------------------------------------

TEST_F(Expr, TemplatesBuildTheirTreesOverTheArguments) {
  Param* a = var(2);
  Param* b = var(3);
  Param* c = var(5);
  Param* dd = var(7);
  Param* e = var(11);
  Param* f = var(13);

  Genobj* m = tree("Mabc", {a, b, c});
  ASSERT_EQ(m->type, DBexpression);
  EXPECT_EQ(ex(m)->function, DBfunction_by_code('M'));
  EXPECT_EQ(ex(m)->args()[0], a);  // the arguments themselves, not copies
  EXPECT_EQ(ex(m)->args()[2], c);

  EXPECT_DOUBLE_EQ(DBeval(tree("+*ce*df", {a, b, c, dd, e, f})), 5 * 11 + 7 * 13);
  EXPECT_DOUBLE_EQ(DBeval(tree("++*ad*be*cf", {a, b, c, dd, e, f})), (2 * 7 + 3 * 11) + 5 * 13);
  EXPECT_DOUBLE_EQ(DBeval(tree("+*-ce*ab*-*bb*aad", {a, b, c, dd, e})), (5 - 11) * (2 * 3) + (3 * 3 - 2 * 2) * 7);
  EXPECT_DOUBLE_EQ(DBeval(tree("*bW", {a, b})), 6);

  // Read as a substitution, "a*bW" defines a: the tree ends after "a", and
  // the rest is ignored.
  long live = DBlive_count();
  EXPECT_EQ(DBbuild_from_template("a*bW", {a, b}, d), a);
  EXPECT_EQ(DBlive_count(), live);

  // A letter beyond the arguments reads an empty slot.
  Genobj* short_of_args = tree("+ab", {a});
  EXPECT_EQ(ex(short_of_args)->args()[1], nullptr);
}

TEST_F(Expr, ABrokenTemplateIsAnAssertionAndLeavesNothing) {
  Param* a = var(1);
  long live = DBlive_count();
  for (const char* broken : {"+a#b", "#ab", "+a", "*+ab"}) {
    FWheadless().clear();
    EXPECT_EQ(DBbuild_from_template(broken, {a, a}, d), nullptr) << broken;
    EXPECT_EQ(FWheadless().count(4011), 1) << broken;
    EXPECT_EQ(DBlive_count(), live) << broken;
  }
}

// Only the nodes the template made go; its arguments (here a sub-tree of
// another expression) stay.
TEST_F(Expr, FreeingATemplatesTreeLeavesItsArguments) {
  Param* a = var(1);
  Genobj* shared = tree("*aa", {a});
  long live = DBlive_count();
  Genobj* built = DBbuild_from_template("+*abN*ba", {shared, a}, d);
  EXPECT_EQ(DBlive_count(), live + 4);  // +, *, N, *
  DBfree_template_expression(built, "+*abN*ba");
  EXPECT_EQ(DBlive_count(), live);
  EXPECT_DOUBLE_EQ(DBeval(shared), 1);
}

// --- matching -----------------------------------------------------------------------------

TEST_F(Expr, MatchingBindsOneLevelAndRequiresTheSameObjectForTheSameLetter) {
  Param* a = var(1);
  Param* b = var(2);
  Genobj* a_minus_a = tree("-ab", {a, a});
  Genobj* a_minus_b = tree("-ab", {a, b});

  Genobj* bind[26] = {};
  EXPECT_TRUE(DBmatch_template(a_minus_a, "-ab", bind));  // a and b both bind, to the same object
  EXPECT_EQ(bind[0], a);
  EXPECT_EQ(bind[1], a);

  Genobj* again[26] = {};
  EXPECT_TRUE(DBmatch_template(a_minus_a, "-aa", again));
  Genobj* differ[26] = {};
  EXPECT_FALSE(DBmatch_template(a_minus_b, "-aa", differ));  // b is not a

  Genobj* prebound[26] = {};
  prebound[0] = b;
  EXPECT_FALSE(DBmatch_template(a_minus_b, "-ab", prebound));

  Genobj* other[26] = {};
  EXPECT_FALSE(DBmatch_template(a_minus_b, "+ab", other));  // another function
  EXPECT_FALSE(DBmatch_template(a, "-ab", other));          // a parameter
  EXPECT_FALSE(DBmatch_template(nullptr, "-ab", other));
  for (Genobj* slot : other) EXPECT_EQ(slot, nullptr);

  // One level only: the arguments bind whatever they are.
  Genobj* nested = tree("-*aab", {a, b});
  Genobj* one_level[26] = {};
  EXPECT_TRUE(DBmatch_template(nested, "-xy", one_level));
  EXPECT_EQ(one_level['x' - 'a'], ex(nested)->args()[0]);
}

// --- evaluation and its caches --------------------------------------------------------------

TEST_F(Expr, ADependentParameterKeepsItsValueUntilItsFlagIsCleared) {
  Param* x = var(1);
  Param* y = var(2);
  Param* dep = var(0);
  dep->defining_expression = tree("+ab", {x, y});
  Genobj* use = tree("*ab", {dep, dep});

  EXPECT_DOUBLE_EQ(DBeval(use), 9);
  EXPECT_DOUBLE_EQ(dep->value, 3);
  EXPECT_TRUE(DBvalue_current(dep));

  x->value = 10;  // directly, without a solver step
  EXPECT_DOUBLE_EQ(DBeval(dep), 3);
  EXPECT_DOUBLE_EQ(DBeval(use), 9);

  DBclear_value_current(dep);
  EXPECT_DOUBLE_EQ(DBeval(use), 144);

  // Frozen, it is its own value, and the definition does not overwrite it.
  DBinvalidate_dependents();
  dep->chg |= DBchg_frozen_user;
  dep->value = 5;
  EXPECT_DOUBLE_EQ(DBeval(dep), 5);
  EXPECT_DOUBLE_EQ(dep->value, 5);
}

TEST_F(Expr, TheCheckObjectGetsTheDeltaAddedOnce) {
  Param* x = var(1);
  Param* y = var(2);
  Genobj* sum = DBbuild_from_template("+ab", {x, y}, d);
  Genobj* outer = tree("*ab", {sum, y});  // frees sum with it
  DBset_check_object(sum);
  DBset_check_delta(0.5);
  EXPECT_DOUBLE_EQ(DBeval(sum), 3.5);
  EXPECT_DOUBLE_EQ(DBeval(outer), 7);  // inside a tree too
  EXPECT_DOUBLE_EQ(DBderiv(outer, x), 2);

  // A dependent parameter caches its value with the delta, and only once.
  Param* dep = var(0);
  dep->defining_expression = tree("*ab", {x, y});
  DBset_check_object(dep);
  EXPECT_DOUBLE_EQ(DBeval(dep), 2.5);
  EXPECT_DOUBLE_EQ(DBeval(dep), 2.5);
  EXPECT_DOUBLE_EQ(dep->value, 2.5);

  DBclear_check_object();
  EXPECT_EQ(DBcheck_object(), nullptr);
  EXPECT_DOUBLE_EQ(DBeval(sum), 3);
}

TEST_F(Expr, OnlyFreeVariablesHaveDerivatives) {
  Param* x = var(3);
  EXPECT_DOUBLE_EQ(DBderiv(x, x), 1);
  x->chg |= DBchg_frozen_prop;  // frozen: constant to the solver
  EXPECT_DOUBLE_EQ(DBderiv(x, x), 0);
  Param* c = constant(3);
  EXPECT_DOUBLE_EQ(DBderiv(c, c), 0);
  Param* y = var(4);
  Genobj* prod = tree("*ab", {x, y});
  EXPECT_DOUBLE_EQ(DBderiv(prod, x), 0);
  EXPECT_DOUBLE_EQ(DBderiv(prod, y), 3);
}

// An alias (a parameter defined by a parameter) evaluates to that value and
// its derivative follows it.
TEST_F(Expr, AnAliasFollowsItsParameter) {
  Param* target = var(4);
  Param* alias = var(0);
  Param* alias_of_alias = var(0);
  alias->defining_expression = target;
  alias_of_alias->defining_expression = alias;
  EXPECT_DOUBLE_EQ(DBeval(alias_of_alias), 4);
  EXPECT_DOUBLE_EQ(DBderiv(alias_of_alias, target), 1);
  EXPECT_DOUBLE_EQ(DBderiv(tree("*ab", {alias, alias_of_alias}), target), 8);
  EXPECT_DOUBLE_EQ(DBderiv(alias, alias), 0);  // a dependent parameter is not a free variable
}

// A function whose derivative counts its calls: dependent parameters reached
// many times in one derivative are worked out once.
double counted_eval(Expression* e) { return 2 * DBeval(e->args()[0]); }
int deriv_calls = 0;
double counted_deriv(Expression* e, Param* p) {
  ++deriv_calls;
  return 2 * DBderiv(e->args()[0], p);
}

TEST_F(Expr, DerivativesOfDependentsAreKeptWithinOneCall) {
  auto* twice = DBnew<Function>(DBfunction);
  twice->evaluator = counted_eval;
  twice->derivative = counted_deriv;
  twice->arity = 1;
  Param* x = var(1);
  Param* dep = var(0);
  Expression* def = DBnew_expression(twice);
  def->args()[0] = x;
  dep->defining_expression = def;
  trees.push_back(def);
  Genobj* sum = tree("+++aaaa", {dep});
  deriv_calls = 0;
  EXPECT_DOUBLE_EQ(DBderiv(sum, x), 8);
  EXPECT_EQ(deriv_calls, 1);
  EXPECT_DOUBLE_EQ(DBderiv(sum, x), 8);  // a new top-level call starts afresh
  EXPECT_EQ(deriv_calls, 2);
  DBfree_genobj(twice);
}

TEST_F(Expr, DependentsAreEvaluatedAgainOnRequest) {
  Param* x = var(4);
  Param* root = var(0);
  root->defining_expression = tree("Qa", {x});
  EXPECT_DOUBLE_EQ(DBeval(root), 2);
  x->value = 9;
  EXPECT_TRUE(DBreevaluate_dependents(d));
  EXPECT_DOUBLE_EQ(root->value, 3);
  x->value = -1;
  EXPECT_FALSE(DBreevaluate_dependents(d));  // sqrt of a negative number
  EXPECT_DOUBLE_EQ(root->value, 0);
}

// Evaluating something that is neither a parameter nor an expression is
// fatal: message 4032, and the failure trap when it is armed.
TEST_F(Expr, EvaluatingAnotherRecordIsFatal) {
  String* s = DBnew_string("text");
  FWheadless().clear();
  EXPECT_EQ(DBeval(s), 0);
  EXPECT_EQ(FWheadless().count(4032), 1);
  int code = EItrap([&] { DBeval(s); });
  EXPECT_NE(code, 0);
  FWheadless().clear();
  EXPECT_EQ(DBeval(nullptr), 0);
  EXPECT_EQ(FWheadless().count(4011), 1);
  DBfree_genobj(s);
}

// A definition that reaches itself is refused by the dependency test; should
// one exist all the same, evaluating it reports a database problem and ends
// instead of growing without bound.
TEST_F(Expr, ACyclicDefinitionEndsWithADatabaseProblem) {
  Param* one = constant(1);
  Param* p = var(0);
  p->defining_expression = tree("+ab", {p, one});
  EXPECT_TRUE(DBdepends_on(p->defining_expression, p));
  FWheadless().clear();
  EXPECT_EQ(DBeval(p), 0);
  EXPECT_EQ(FWheadless().count(4032), 1);
  long visited = 0;
  DBfor_each_param_deep(p, [&](Param*) { ++visited; });
  EXPECT_EQ(visited, 2);
}

// --- walks ------------------------------------------------------------------------------

TEST_F(Expr, DependencyTestFollowsDefinitionsAndSplinesAndClearsItsMarks) {
  Param* x = var(1);
  Param* y = var(2);
  Param* z = var(3);
  Param* w = var(4);
  Param* dep = var(0);
  dep->defining_expression = tree("*ab", {w, w});
  Genobj* e = tree("+a*bc", {x, y, dep});
  FWheadless().clear();
  EXPECT_TRUE(DBdepends_on(e, y));
  EXPECT_TRUE(DBdepends_on(e, w));  // through the definition
  EXPECT_FALSE(DBdepends_on(e, z));
  EXPECT_TRUE(DBdepends_on(x, x));
  EXPECT_EQ(FWheadless().count(4011), 0);  // marks set and removed balance
  for (Param* p : {x, y, z, w, dep}) EXPECT_EQ(p->mflg & DBparam_depends_mark, 0u);

  Char_pt* pt = point(5, 6);
  Spline* s = spline({point(), pt});
  Genobj* on_spline = tree("+ab", {s, z});
  EXPECT_TRUE(DBdepends_on(on_spline, pt->yparam));

  // A mark left over from elsewhere unbalances the count: an assertion.
  y->mflg |= DBparam_depends_mark;
  EXPECT_FALSE(DBdepends_on(e, z));
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_EQ(y->mflg & DBparam_depends_mark, 0u);
}

TEST_F(Expr, ParameterWalksVisitEachParameterOnceLastArgumentFirst) {
  Param* a = var(1);
  Param* b = var(2);
  Param* c = var(3);
  Param* dep = var(0);
  Param* inner = var(0);
  dep->defining_expression = tree("+ab", {inner, c});
  Genobj* e = tree("+a+b*ca", {a, b, dep});  // a + (b + dep·a)
  std::vector<Param*> seen;
  DBfor_each_param(e, [&](Param* p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<Param*>{a, dep, b}));
  seen.clear();
  DBfor_each_param_deep(e, [&](Param* p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<Param*>{a, dep, c, inner, b}));

  // A spline argument: both coordinates of every point, the last point
  // first; a String ends its branch quietly.
  Char_pt* p1 = point();
  Char_pt* p2 = point();
  Spline* s = spline({p1, p2});
  String* text = DBnew_string("note");
  Expression* with_text = DBnew_expression(DBlookup_function("warn"));
  with_text->args()[0] = s;
  with_text->args()[1] = text;
  trees.push_back(with_text);
  seen.clear();
  FWheadless().clear();
  DBfor_each_param(with_text, [&](Param* p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<Param*>{p2->xparam, p2->yparam, p1->xparam, p1->yparam}));
  EXPECT_TRUE(FWheadless().events().empty());

  // A spline function's call: until the spline layer can say which segments
  // it covers, every point of the spline counts, with the other arguments.
  Expression* area = DBnew_expression(DBlookup_function("spline_area"));
  area->args()[0] = s;
  area->args()[1] = a;
  area->args()[2] = b;
  trees.push_back(area);
  seen.clear();
  DBfor_each_param(area, [&](Param* p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<Param*>{b, a, p2->xparam, p2->yparam, p1->xparam, p1->yparam}));
}

// --- copying and freeing ---------------------------------------------------------------------

TEST_F(Expr, ACopySharesParametersAndKeepsSharedNodesShared) {
  Param* a = var(2);
  Param* b = var(3);
  Genobj* shared = DBbuild_from_template("*ab", {a, b}, d);
  Genobj* e = tree("+aa", {shared});
  long live = DBlive_count();
  Genobj* copy = DBcopy_expression(e);
  trees.push_back(copy);
  EXPECT_EQ(DBlive_count(), live + 2);  // two nodes: the shared one once
  ASSERT_NE(copy, e);
  Genobj* copied_shared = ex(copy)->args()[0];
  EXPECT_NE(copied_shared, shared);
  EXPECT_EQ(ex(copy)->args()[1], copied_shared);
  EXPECT_EQ(ex(copied_shared)->args()[0], a);
  EXPECT_DOUBLE_EQ(DBeval(copy), 12);
  EXPECT_EQ(DBcopy_expression(a), a);

  // Too many nodes for the limit: nothing is made.
  bool too_large = false;
  EXPECT_EQ(DBcopy_expression(e, 1, &too_large), nullptr);
  EXPECT_TRUE(too_large);
  EXPECT_EQ(DBlive_count(), live + 2);

  // The message text of a warning is copied with it.
  Expression* warn = DBnew_expression(DBlookup_function("warn"));
  warn->args()[0] = a;
  warn->args()[1] = DBnew_string("careful");
  trees.push_back(warn);
  Genobj* warn_copy = DBcopy_expression(warn);
  trees.push_back(warn_copy);
  Genobj* text_copy = ex(warn_copy)->args()[1];
  EXPECT_NE(text_copy, warn->args()[1]);
  EXPECT_STREQ(DBstring_text(static_cast<String*>(text_copy)), "careful");
}

TEST_F(Expr, ACopyFailsCleanlyWhenMemoryRunsOut) {
  Param* a = var(2);
  Genobj* e = tree("+*aa-aa", {a});
  long live = DBlive_count();
  EIset_fail_at(2, true);  // the second node cannot be made
  EXPECT_EQ(DBcopy_expression(e), nullptr);
  EIreset_memory_faults();
  EXPECT_EQ(DBlive_count(), live);
}

// --- setting values ----------------------------------------------------------------------------

TEST_F(Expr, SettingAValueGoesToTheEndOfTheAliasChainAndCanBeUndone) {
  Param* value = constant(10);
  Param* label = var(0);
  label->defining_expression = value;  // substituted: label = value
  command();
  EXPECT_TRUE(DBset_param_value(label, 25));
  EXPECT_DOUBLE_EQ(value->value, 25);
  EXPECT_DOUBLE_EQ(DBeval(label), 25);
  DBundo(d);
  EXPECT_DOUBLE_EQ(value->value, 10);

  Param* free_var = var(1);
  EXPECT_FALSE(DBset_param_value(free_var, 2));  // not a constant
  EXPECT_DOUBLE_EQ(free_var->value, 1);
  Param* computed = var(0);
  computed->defining_expression = tree("+ab", {value, value});
  EXPECT_FALSE(DBset_param_value(computed, 2));  // the chain ends in an expression
  EXPECT_FALSE(DBset_param_value(computed->defining_expression, 2));
}

// --- trees deeper than a recursive walk could take ----------------------------------------------

// A user's equation can be a long sum: the left-leaning chain of 10,000 '+'
// nodes is evaluated, differentiated, walked, copied and freed on explicit
// stacks (under AddressSanitizer a recursion this deep would overflow).
TEST_F(Expr, ALongChainOfSumsNeedsNoDeepStack) {
  constexpr int n = 10000;
  std::vector<Param*> p;
  Genobj* sum = p.emplace_back(var(1));
  for (int i = 1; i <= n; ++i) sum = DBbuild_from_template("+ab", {sum, p.emplace_back(var(i % 7))}, d);
  trees.push_back(sum);
  double expected = 1;
  for (int i = 1; i <= n; ++i) expected += i % 7;
  EXPECT_DOUBLE_EQ(DBeval(sum), expected);
  EXPECT_DOUBLE_EQ(DBderiv(sum, p[0]), 1);
  EXPECT_DOUBLE_EQ(DBderiv(sum, p[n / 2]), 1);
  long visited = 0;
  DBfor_each_param_deep(sum, [&](Param*) { ++visited; });
  EXPECT_EQ(visited, n + 1);
  EXPECT_TRUE(DBdepends_on(sum, p[0]));
  Genobj* copy = DBcopy_expression(sum);
  EXPECT_DOUBLE_EQ(DBeval(copy), expected);
  DBfree_expression(copy);
}

// The same depth through a chain of dependent parameters, each defined by
// the one before plus 1.
TEST_F(Expr, ALongChainOfDefinitionsNeedsNoDeepStack) {
  constexpr int n = 10000;
  Param* one = constant(1);
  Param* first = var(0);
  Param* last = first;
  for (int i = 0; i < n; ++i) {
    Param* next = var(0);
    next->defining_expression = tree("+ab", {last, one});
    last = next;
  }
  EXPECT_DOUBLE_EQ(DBeval(last), n);
  EXPECT_DOUBLE_EQ(DBderiv(last, first), 1);
  EXPECT_TRUE(DBdepends_on(last, first));
  EXPECT_TRUE(DBreevaluate_dependents(d));
}

}  // namespace
