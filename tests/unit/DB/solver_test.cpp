// The solver: solving a drawing and restoring it after every kind of
// failure (raised failures among them), the decomposition into blocks, the
// one-variable and the Gauss–Newton methods on the dense and the sparse
// path, restarts and conflict flags, the independence check, constraint
// checking, the recalc modes, the hooks, injected allocation failure, and
// systems far larger than a recursive search could handle.
#include "DB/SOLVE/solver.h"

#include <cmath>
#include <string>
#include <vector>

#include "DB/CONSTRNT/constr_types.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/funclib.h"
#include "DB/dwgdump.h"
#include "DB/dwgfile.h"
#include "EI/memory.h"
#include "UT/iostream.h"
#include "solve_fixture.h"

namespace {

struct Solver : DBsolve_test {
  long dense_max = 0, row_limit = 0;
  void SetUp() override {
    DBsolve_test::SetUp();
    dense_max = DBsolver_dense_max();
    row_limit = DBsolver_row_limit();
  }
  void TearDown() override {
    DBset_solver_limits(dense_max, row_limit);
    DBset_solve_step_hook(nullptr);
    DBclear_check_target();
    DBrequest_initial_perturbation(false);
    DBclear_math_domain_error();
    DBsolve_test::TearDown();
  }

  double tol() const { return d->settings.tolerance; }
  Param* var(double v, int kind = DBcoefficient) { return DBnew_param(kind, DBparam_variable, v, d); }
  Param* constant(double v) { return DBnew_param(DBdim_value, DBparam_constant, v, d); }
  // A point whose parameters are constants.
  Char_pt* fixed(double x, double y) {
    Char_pt* p = point(x, y);
    p->xparam->state = DBparam_constant;
    p->yparam->state = DBparam_constant;
    return p;
  }
  // A constraint of `type` whose residual is built from `tmpl`.
  Constraint* con(const char* tmpl, std::initializer_list<Genobj*> args, int type = DBequality_constr) {
    Constraint* c = constraint(DBbuild_from_template(tmpl, args, d));
    c->constr_type = type;
    return c;
  }
  // Point-to-point distance.
  Constraint* distance(Char_pt* p, Char_pt* q, double value) {
    return con("Pabcef", {constant(value), p->xparam, p->yparam, nullptr, q->xparam, q->yparam}, DBptp_dim_constr);
  }
  // x = value.
  Constraint* equals(Param* x, double value) { return con("-ab", {x, constant(value)}); }
  bool flagged(const Genobj* g) const { return (g->mflg & DBmark_scratch) != 0; }

  // Every parameter value of the drawing, in list order.
  std::vector<double> values() const {
    std::vector<double> v;
    for (Genobj* g = d->params; g; g = g->next) v.push_back(static_cast<Param*>(g)->value);
    return v;
  }
  double residual(Constraint* c) { return std::fabs(DBeval(c->residual)); }

  // Every saved value is the value, as after a solve that failed: a failed
  // solve leaves the saved values so, and a settled drawing as it was.
  void settle() {
    for (Genobj* g = d->params; g; g = g->next) static_cast<Param*>(g)->saved_value = static_cast<Param*>(g)->value;
  }
  // The drawing's file as bytes; the conflict flags (which a failed solve may
  // set) cleared first.
  std::string saved() {
    for (Genobj* g = d->constraints; g; g = g->next) g->mflg &= ~DBmark_scratch;
    for (Genobj* g = d->params; g; g = g->next) g->mflg &= ~DBmark_scratch;
    IOstream s;
    IOopen_memory(&s, nullptr, IOwrite);
    EXPECT_EQ(DBsave_drawing(d, &s, nullptr), 0);
    const long n = s.pos_a;
    IOclose(&s);
    void* block = IOmemory_block(&s);
    std::string bytes(static_cast<const char*>(block), static_cast<size_t>(n));
    EIfree(block);
    return bytes;
  }
  // The same in the dump's text, which says where two files differ.
  std::string dump() {
    const std::string bytes = saved();
    IOstream in;
    IOopen_bytes(&in, bytes.data(), static_cast<long>(bytes.size()));
    std::string text;
    EXPECT_EQ(DBdump_stream(&in, &text), 0);
    IOclose(&in);
    return text;
  }
};

// --- edge cases ------------------------------------------------------------------------

TEST_F(Solver, NoConstraintsOnlyReevaluatesTheDependents) {
  Param* x = var(2);
  Param* dep = var(0);
  dep->defining_expression = DBbuild_from_template("+ab", {x, constant(1)}, d);
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(dep->value, 3);
  EXPECT_EQ(x->value, 2);
  DBfree_expression(dep->defining_expression);
  dep->defining_expression = nullptr;
}

TEST_F(Solver, ASatisfiedInequalityChangesNothing) {
  Param* x = var(7);
  con(">ab", {x, constant(3)}, DBgreater_than_constr);
  const std::vector<double> before = values();
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(values(), before);
}

TEST_F(Solver, AViolatedInequalityIsDrivenToItsBoundary) {
  Param* x = var(1);
  con(">ab", {x, constant(3)}, DBgreater_than_constr);
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_NEAR(x->value, 3 + d->settings.inequality_tolerance, tol());
}

TEST_F(Solver, TwoIdenticalConstraintsFailAfterOneRestartWithBothFlagged) {
  Char_pt* p = fixed(0, 0);
  Char_pt* q = point(3, 1);
  Constraint* c1 = distance(p, q, 5);
  Constraint* c2 = distance(p, q, 5);
  Constraint* other = equals(var(0), 1);
  const std::vector<double> before = values();
  EXPECT_EQ(DBsolve_drawing(d), DBover_constrained);
  EXPECT_TRUE(flagged(c1));
  EXPECT_TRUE(flagged(c2));
  EXPECT_FALSE(flagged(other));
  EXPECT_EQ(FWheadless().progress_steps, 2);  // the first pass, and the one after the restart
  EXPECT_EQ(values(), before);
}

TEST_F(Solver, ANegativeRadiusFailsAndLeavesTheDrawingUnchanged) {
  Ccircle* c = ccircle(fixed(0, 0), 2);
  con("-ad", {constant(-1), nullptr, nullptr, c->radius}, DBrad_dim_constr);
  const std::vector<double> before = values();
  EXPECT_EQ(DBsolve_drawing(d), DBno_solution);
  EXPECT_EQ(values(), before);
}

TEST_F(Solver, AnAngleDimensionWithATooShortArmFails) {
  Char_pt* a = fixed(1, 0);
  Char_pt* v = fixed(0, 0);
  Char_pt* b = point(0, 1);
  // The arm point is pulled next to the vertex; the angle, a reference
  // dimension's, follows.
  equals(b->xparam, 0);
  equals(b->yparam, 50 * tol());
  con("Gabcefhi", {var(90), a->xparam, a->yparam, nullptr, v->xparam, v->yparam, nullptr, b->xparam, b->yparam},
      DBang_dim_constr);
  const std::vector<double> before = values();
  EXPECT_EQ(DBsolve_drawing(d), DBno_solution);
  EXPECT_EQ(values(), before);
}

// Two circles about fixed centres meet where the free point goes: a coupled
// 2×2 block that Newton's method needs several passes for.
TEST_F(Solver, MaxItersBoundsThePassesOfABlock) {
  auto build = [&]() {
    Char_pt* q = point(2.5, 3.5);
    distance(fixed(0, 0), q, 5);
    distance(fixed(6, 0), q, 5);
    return q;
  };
  Char_pt* q = build();
  d->settings.max_iters = 2;
  EXPECT_EQ(DBsolve_drawing(d), DBno_solution);
  EXPECT_EQ(FWheadless().progress_steps, 2);
  EXPECT_EQ(q->xparam->value, 2.5);

  // A linear block converges in one step and is confirmed by the second pass.
  DBfree_drawing(d);
  d = DBnew_drawing();
  DBset_active_drawing(d);
  d->settings.max_iters = 2;
  Param* x = var(0);
  Param* y = var(0);
  con("-+abc", {x, y, constant(3)});  // x + y = 3
  con("--abc", {x, y, constant(1)});  // x − y = 1
  FWheadless().clear();
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(FWheadless().progress_steps, 2);
  EXPECT_NEAR(x->value, 2, 1e-12);
  EXPECT_NEAR(y->value, 1, 1e-12);

  // The same holds for a 1×1 block: two Newton steps, no third evaluation.
  Param* z = var(1);
  con("-*aab", {z, constant(2)});  // z² = 2
  d->settings.max_iters = 2;
  EXPECT_EQ(DBsolve_drawing(d), DBno_solution);
  d->settings.max_iters = 20;
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_NEAR(z->value, std::sqrt(2.0), tol());
}

TEST_F(Solver, RecalcOffReturnsZeroAndChangesNothing) {
  Param* x = var(0);
  Constraint* c = equals(x, 4);
  c->mflg |= DBmark_scratch;
  d->settings.recalc = 0;
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(x->value, 0);
  EXPECT_TRUE(flagged(c));
  d->settings.recalc = 1;
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(x->value, 4);
  EXPECT_FALSE(flagged(c));
}

TEST_F(Solver, ThePerturbationIsTheSameEveryTime) {
  // The generator: state × 214013 + 2531011, bits 16..30.
  DBsolver_seed(0);
  const int expected[] = {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285};
  for (int e : expected) EXPECT_EQ(DBsolver_random(), e);

  // A free point on top of the centre of its circle has no direction to go:
  // the restart moves it by the same offsets each time, so it lands on the
  // same spot.
  Char_pt* centre = fixed(1, 1);
  Char_pt* q = point(1, 1);
  distance(centre, q, 2);
  ASSERT_EQ(DBsolve_drawing(d), DBsolved);
  const double x = q->xparam->value, y = q->yparam->value;
  EXPECT_NEAR(std::hypot(x - 1, y - 1), 2, tol());
  DBsolver_seed(12345);  // whatever came before, a perturbation starts from seed 0
  q->xparam->value = q->yparam->value = 1;
  ASSERT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(q->xparam->value, x);
  EXPECT_EQ(q->yparam->value, y);
}

TEST_F(Solver, ADuplicateConstraintPassesThePlainSolveButNotTheIndependenceCheck) {
  Char_pt* p = fixed(0, 0);
  Char_pt* q = point(3, 4);
  Constraint* first = distance(p, q, 5);
  ASSERT_EQ(DBsolve_drawing(d), DBsolved);

  Constraint* twin = distance(p, q, 5);
  const std::vector<double> before = values();
  DBset_check_target(twin);
  EXPECT_EQ(DBsolve_drawing(d), DBover_constrained);
  EXPECT_EQ(DBcheck_target(), nullptr);
  EXPECT_TRUE(flagged(first));
  EXPECT_TRUE(flagged(twin));
  EXPECT_EQ(values(), before);

  // Without the twin, a new, independent constraint passes the check.
  d->constraints = twin->next;
  twin->next = nullptr;
  DBfree_expression(twin->residual);
  DBfree_genobj(twin);
  Constraint* level = equals(q->yparam, 3);
  DBset_check_target(level);
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_NEAR(q->yparam->value, 3, tol());
  EXPECT_NEAR(q->xparam->value, 4, tol());
  EXPECT_EQ(DBcheck_target(), nullptr);
}

TEST_F(Solver, PauseInterruptsWithEveryValueRestored) {
  Char_pt* q = point(2.5, 3.5);
  distance(fixed(0, 0), q, 5);
  distance(fixed(6, 0), q, 5);
  const std::vector<double> before = values();
  for (long after : {0L, 1L, 2L}) {
    FWheadless().clear();
    FWheadless().pause_after = after;
    EXPECT_EQ(DBsolve_drawing(d), DBinterrupted) << after;
    EXPECT_EQ(values(), before);
  }
  EXPECT_EQ(FWheadless().count(125), 0);
}

TEST_F(Solver, AnInitialPerturbationIsRequestedForGaussNewtonBlocksOnly) {
  // Two unit directions made perpendicular, started parallel: the factor of
  // the first pass would be singular.
  Param* a1 = var(1);
  Param* b1 = var(0);
  Param* a2 = var(1);
  Param* b2 = var(0);
  con("Uab", {a1, b1}, DBchang_norm_constr);
  con("Uab", {a2, b2}, DBchang_norm_constr);
  con("Rabcd", {a1, b1, a2, b2}, DBperp_changs_constr);
  Param* lone = var(0);
  equals(lone, 2);
  DBrequest_initial_perturbation(true);
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  DBrequest_initial_perturbation(false);
  EXPECT_NEAR(a1->value * a2->value + b1->value * b2->value, 0, tol());
  EXPECT_NEAR(std::hypot(a1->value, b1->value), 1, tol());
  EXPECT_EQ(lone->value, 2);  // the 1×1 block is not perturbed
  // Without the request, a block that holds at its start is not moved.
  const std::vector<double> before = values();
  FWheadless().clear();
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(values(), before);
  EXPECT_EQ(FWheadless().progress_steps, 1);
}

TEST_F(Solver, AnAngleTargetIsCheckedWithinAFinerToleranceThatIsRestored) {
  Char_pt* a = fixed(1, 0);
  Char_pt* v = fixed(0, 0);
  Char_pt* b = point(0.2, 0.9);
  equals(b->yparam, 1);
  // 90° from the arm to a round to the arm to b.
  Constraint* angle = con("Gabcefhi", {constant(90), b->xparam, b->yparam, nullptr, v->xparam, v->yparam, nullptr,
                                       a->xparam, a->yparam},
                          DBang_dim_constr);
  const double t = tol();
  DBset_check_target(angle);
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_NEAR(b->xparam->value, 0, 1e-3);
  EXPECT_EQ(tol(), t);
  EXPECT_EQ(DBcheck_target(), nullptr);
}

// --- failures raised through the trap -------------------------------------------------------

// The failure an injected hook raises in the middle of a solve: at every
// accepted Gauss–Newton step, or only at those of the independence check.
constexpr int injected_failure = 2050;
void raise_at_a_step(Drawing*) { EIraise(injected_failure); }
void raise_in_the_check(Drawing*) {
  if (DBcheck_delta() != 0) EIraise(injected_failure);
}

// A raised failure used to pass by the restores written after the calls:
// values half solved, saved values of a check, a tolerance divided by 64
// and a check target left behind, a trial constraint left linked.
TEST_F(Solver, AFailureRaisedInTheMiddleOfASolveLeavesTheDrawingAsItWas) {
  // b one unit from the vertex at a right angle to the arm to a: a coupled
  // block for Gauss–Newton steps, with an angle to check within a finer
  // tolerance.
  Char_pt* a = fixed(1, 0);
  Char_pt* v = fixed(0, 0);
  Char_pt* b = point(0.3, 0.8);
  distance(v, b, 1);
  auto angle = [&]() {
    return con("Gabcefhi", {constant(90), b->xparam, b->yparam, nullptr, v->xparam, v->yparam, nullptr, a->xparam,
                            a->yparam},
               DBang_dim_constr);
  };
  Constraint* right = angle();
  const double t = tol();
  struct {
    const char* what;
    void (*hook)(Drawing*);
    int entry;  // 0 DBsolve_drawing, 1 DBcheck_independence, 2 DBadd_constraint_and_solve
  } cases[] = {
      {"a step of the solve", raise_at_a_step, 0},
      {"a step of the check after the solve", raise_in_the_check, 0},
      {"a step of the check alone", raise_at_a_step, 1},
      {"a step of the solve of a constraint being added", raise_at_a_step, 2},
  };
  for (const auto& c : cases) {
    Constraint* added = nullptr;
    if (c.entry == 1) {
      // A check alone starts from a solved drawing.
      ASSERT_EQ(DBsolve_drawing(d), DBsolved);
    }
    if (c.entry == 2) {
      d->constraints = right->next;  // the angle is the one being added
      right->next = nullptr;
      added = right;
    }
    settle();
    const std::string before = dump();
    DBset_check_target(right);
    DBset_solve_step_hook(c.hook);
    const int code = EItrap([&] {
      if (c.entry == 0) DBsolve_drawing(d);
      else if (c.entry == 1) DBcheck_independence(d);
      else DBadd_constraint_and_solve(added, d);
    });
    DBset_solve_step_hook(nullptr);
    EXPECT_EQ(code, injected_failure) << c.what;
    EXPECT_EQ(dump(), before) << c.what;
    EXPECT_EQ(tol(), t) << c.what;
    EXPECT_EQ(DBcheck_target(), nullptr) << c.what;
    EXPECT_EQ(DBcheck_delta(), 0) << c.what;
    if (added) {
      bool linked = false;
      for (Genobj* g = d->constraints; g; g = g->next) linked |= g == added;
      EXPECT_FALSE(linked) << c.what;
      added->next = d->constraints;  // back on the list for the next case
      d->constraints = added;
    }
    // The solver is whole again: the next solve runs.
    EXPECT_EQ(DBsolve_drawing(d), DBsolved) << c.what;
    EXPECT_NEAR(b->xparam->value, 0, 1e-3) << c.what;
    b->xparam->value = 0.3;
    b->yparam->value = 0.8;
  }
}

// A corrupt record met by the evaluator raises the failure: the block
// solved before it has moved its values, which go back.
TEST_F(Solver, ADatabaseProblemInALaterBlockPutsBackWhatTheEarlierOnesMoved) {
  Param* x = var(0);
  equals(x, 2);
  Param* y = var(0);
  Char_pt* stray = point(1, 1);
  // y = x + a point: no parameter nor expression can be a point. The block
  // of y is solved after the one of x it reads.
  con("-a+bc", {y, x, stray}, DBequality_constr);
  const std::vector<double> before = values();
  settle();
  // A file may not hold such a drawing (the reader refuses it), so its bytes
  // are compared, not its dump.
  const std::string bytes = saved();
  const int code = EItrap([&] { DBsolve_drawing(d); });
  EXPECT_NE(code, 0);
  EXPECT_EQ(values(), before);
  EXPECT_TRUE(saved() == bytes);
  EXPECT_GE(FWheadless().count(4032), 1);
}

// After a refused solve a parameter's saved value is its value before that
// solve; it used to be what the independence check had last tried.
TEST_F(Solver, AFailedCheckLeavesTheSavedValuesOfBeforeTheSolve) {
  Param* x = var(0);
  equals(x, 2);  // moved by the solve
  Char_pt* p = fixed(0, 0);
  Char_pt* q = point(3, 4);
  distance(p, q, 5);
  Constraint* twin = distance(p, q, 5);
  DBset_check_target(twin);
  EXPECT_EQ(DBsolve_drawing(d), DBover_constrained);
  for (Genobj* g = d->params; g; g = g->next) {
    auto* param = static_cast<Param*>(g);
    EXPECT_EQ(param->saved_value, param->value) << DBparam_kind_name(param->kind);
  }
  EXPECT_EQ(x->value, 0);
  EXPECT_EQ(x->saved_value, 0);

  // Checked alone, the same.
  DBset_check_target(twin);
  EXPECT_EQ(DBcheck_independence(d), DBover_constrained);
  EXPECT_EQ(x->saved_value, 0);
  EXPECT_EQ(q->xparam->saved_value, 3);
}

// The post-solve check of radii used to look at every radius of the
// drawing: one tiny circle anywhere made every later solve fail.
TEST_F(Solver, OnlyTheRadiiThisSolveCouldChangeAreChecked) {
  const double tiny = 0.01 * 100 * tol();
  struct {
    const char* what;
    int result;
  } cases[] = {
      {"a tiny free circle elsewhere", DBsolved},
      {"a tiny circle held by a constant elsewhere", DBsolved},
      {"a tiny radius of a block the solve solved", DBno_solution},
      {"a radius that follows a constant the command made tiny", DBno_solution},
      {"a radius that follows a variable the solve made tiny", DBno_solution},
  };
  for (int i = 0; i < 5; ++i) {
    DBfree_drawing(d);
    d = DBnew_drawing();
    DBset_active_drawing(d);
    Param* x = var(0);
    equals(x, 2);
    Ccircle* k = ccircle(fixed(5, 5), tiny);
    Param* held = constant(tiny);
    switch (i) {
      case 0: break;
      case 1:
        k->radius->defining_expression = held;  // a radius dimension's alias
        break;
      case 2:
        con("-ab", {k->radius, constant(tiny)}, DBrad_dim_constr);
        break;
      case 3:
        k->radius->value = 3;  // what it showed before the command set the constant
        k->radius->defining_expression = held;
        break;
      case 4: {
        Param* z = var(3);
        equals(z, tiny);
        k->radius->value = 3;
        k->radius->defining_expression = z;
        break;
      }
    }
    const std::vector<double> before = values();
    EXPECT_EQ(DBsolve_drawing(d), cases[i].result) << cases[i].what;
    if (cases[i].result != DBsolved) {
      EXPECT_EQ(values(), before) << cases[i].what;
    }
    k->radius->defining_expression = nullptr;
  }
}

// --- structure -------------------------------------------------------------------------------

TEST_F(Solver, MoreEquationsThanVariablesFailStructurallyAndAreMarked) {
  Param* x = var(0);
  Constraint* a = equals(x, 3);
  Constraint* b = equals(x, 4);
  Param* y = var(0);
  Constraint* c = equals(y, 1);
  EXPECT_EQ(DBsolve_drawing(d), DBover_constrained);
  EXPECT_TRUE(flagged(a));
  EXPECT_TRUE(flagged(b));
  EXPECT_FALSE(flagged(c));
  EXPECT_TRUE(x->mflg & DBparam_mark);
  EXPECT_FALSE(y->mflg & DBparam_mark);
  EXPECT_EQ(x->value, 0);
  EXPECT_EQ(y->value, 0);
}

TEST_F(Solver, BlocksAreSolvedInDependencyOrder) {
  // x3 needs x2 needs x1: listed backwards, solved forwards, each a 1×1 block.
  Param* x1 = var(0);
  Param* x2 = var(0);
  Param* x3 = var(0);
  con("--abc", {x3, x2, constant(1)});
  con("--abc", {x2, x1, constant(1)});
  equals(x1, 5);
  // A coupled pair after them, and an under-determined rest.
  Param* u = var(0);
  Param* v = var(0);
  con("-+abc", {u, v, x3});
  con("--abc", {u, v, constant(1)});
  Param* w = var(10);
  Param* z = var(20);
  con("-+abc", {w, z, constant(0)});
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_NEAR(x3->value, 7, 1e-12);
  EXPECT_NEAR(u->value, 4, 1e-12);
  EXPECT_NEAR(v->value, 3, 1e-12);
  // The minimum-norm step moves both free variables equally.
  EXPECT_NEAR(w->value, -5, 1e-12);
  EXPECT_NEAR(z->value, 5, 1e-12);
}

TEST_F(Solver, AMatchingTheFirstGuessMissesIsFound) {
  // Walked newest first, x + y = 3 takes x before x = 1 can; the augmenting
  // search gives it y instead.
  Param* y = var(0);
  Param* x = var(0);
  equals(x, 1);
  con("-+abc", {x, y, constant(3)});
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_NEAR(x->value, 1, 1e-12);
  EXPECT_NEAR(y->value, 2, 1e-12);
}

TEST_F(Solver, FrozenParametersAndConstraintsDoNotTakePart) {
  Param* x = var(1);
  Param* y = var(1);
  Constraint* c = con("-+abc", {x, y, constant(10)});
  x->chg |= DBchg_frozen_user;
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(x->value, 1);
  EXPECT_NEAR(y->value, 9, 1e-12);
  c->chg |= DBchg_frozen_prop;
  y->value = 0;
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(y->value, 0);
}

TEST_F(Solver, AConstraintWithoutFreeVariablesIsOverConstrainedUnlessItIsAHoldingInequality) {
  Param* k = constant(1);
  con("<ab", {k, constant(5)}, DBless_than_constr);
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  Constraint* broken = con("<ab", {k, constant(0)}, DBless_than_constr);
  EXPECT_EQ(DBsolve_drawing(d), DBover_constrained);
  EXPECT_TRUE(flagged(broken));
}

TEST_F(Solver, SubstitutedConstraintsAreNotSolvedAndDependentsFollow) {
  Param* x = var(0);
  Param* y = var(0);
  // y is defined as x + 1 by a constraint that substitutes it.
  Constraint* def = con("--abc", {y, x, constant(1)});
  def->substituted_param = y;
  y->defining_expression = DBbuild_from_template("+ab", {x, constant(1)}, d);
  equals(y, 6);
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_NEAR(x->value, 5, 1e-12);
  EXPECT_NEAR(y->value, 6, 1e-12);
  DBfree_expression(y->defining_expression);
  y->defining_expression = nullptr;
}

TEST_F(Solver, AMathDomainErrorFails) {
  Param* x = var(4);
  con("-Qab", {x, constant(3)});  // sqrt(x) = 3, fine
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_NEAR(x->value, 9, 10 * tol());  // the residual is within the tolerance
  Param* y = var(-4);
  Param* dep = var(0);
  dep->defining_expression = DBbuild_from_template("Qa", {y}, d);  // sqrt of a negative
  const std::vector<double> before = values();
  EXPECT_EQ(DBsolve_drawing(d), DBno_solution);
  EXPECT_EQ(values(), before);
  DBfree_expression(dep->defining_expression);
  dep->defining_expression = nullptr;
}

// --- the sparse path and the limits -------------------------------------------------------------

TEST_F(Solver, TheSparsePathSolvesAndFlagsAsTheDensePathDoes) {
  auto build = [&](double start) {
    Char_pt* q = point(start, 3.5);
    distance(fixed(0, 0), q, 5);
    distance(fixed(6, 0), q, 5);
    return q;
  };
  Char_pt* dense = build(2.5);
  ASSERT_EQ(DBsolve_drawing(d), DBsolved);
  DBset_solver_limits(1, 0);
  Char_pt* sparse = build(2.5);
  ASSERT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_NEAR(sparse->xparam->value, dense->xparam->value, 1e-9);
  EXPECT_NEAR(sparse->yparam->value, dense->yparam->value, 1e-9);
  EXPECT_NEAR(sparse->xparam->value, 3, tol());
  EXPECT_NEAR(sparse->yparam->value, 4, tol());

  Char_pt* p = fixed(10, 10);
  Char_pt* q = point(13, 11);
  Constraint* c1 = distance(p, q, 5);
  Constraint* c2 = distance(p, q, 5);
  EXPECT_EQ(DBsolve_drawing(d), DBover_constrained);
  EXPECT_TRUE(flagged(c1));
  EXPECT_TRUE(flagged(c2));
}

TEST_F(Solver, AboveTheRowLimitMessage113AndNoSolutionWithoutTheMemoryFlag) {
  DBset_solver_limits(1, 3);
  Char_pt* q = point(2.5, 3.5);
  distance(fixed(0, 0), q, 5);
  distance(fixed(6, 0), q, 5);
  const std::vector<double> before = values();
  DBsolve_report report;
  report.out_of_memory = true;
  EXPECT_EQ(DBsolve_drawing(d, &report), DBno_solution);
  EXPECT_EQ(FWheadless().count(113), 1);
  EXPECT_EQ(FWheadless().last_text(), "Jacobian is larger than 64k.\rTime for huge pointers.");
  EXPECT_FALSE(report.out_of_memory);
  EXPECT_EQ(values(), before);
}

TEST_F(Solver, EveryFailedAllocationGivesNoSolutionWithTheMemoryFlag) {
  for (long limit : {300L, 1L}) {  // dense, then sparse
    DBset_solver_limits(limit, 0);
    Char_pt* q = point(2.5, 3.5);
    distance(fixed(0, 0), q, 5);
    distance(fixed(6, 0), q, 5);
    const std::vector<double> before = values();
    // Each allocation of the solve fails in turn, until one solve needs no
    // more than the ones before it.
    int failures = 0;
    DBsolve_report report;
    for (long n = 1; n < 100; ++n) {
      EIset_fail_at(n);
      const int result = DBsolve_drawing(d, &report);
      EIreset_memory_faults();
      if (result == DBsolved) break;
      ++failures;
      EXPECT_EQ(result, DBno_solution) << n;
      EXPECT_TRUE(report.out_of_memory) << n;
      EXPECT_EQ(values(), before) << n;
    }
    EXPECT_GT(failures, 3);
    EXPECT_EQ(FWheadless().count(4011), 0);  // no working block leaked
    EXPECT_NEAR(q->xparam->value, 3, tol());
    EXPECT_FALSE(report.out_of_memory);
  }
}

// --- the checks and the recalc modes ---------------------------------------------------------------

TEST_F(Solver, ConstraintCheckingFindsAConstraintThatOnlyHoldsByChance) {
  // Two equal distances between the same points hold now, but any offset
  // between them makes the system impossible.
  Char_pt* p = fixed(0, 0);
  Char_pt* q = point(3, 4);
  distance(p, q, 5);
  distance(p, q, 5);
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(DBrobust_recalc(d, 2), 1);
  EXPECT_NEAR(q->xparam->value, 3, 1e-12);
}

TEST_F(Solver, RecalcModes) {
  Param* x = var(0);
  equals(x, 2);
  EXPECT_EQ(DBrecalc_mode(d, CN_RECALC_OFF), DBsolved);
  EXPECT_EQ(d->settings.recalc, 0);
  EXPECT_EQ(DBrecalc_mode(d, CN_RECALC_CALC_NOW), DBsolved);
  EXPECT_EQ(x->value, 0);
  EXPECT_EQ(DBrecalc_mode(d, CN_RECALC_ON_NOCHECK), DBsolved);
  EXPECT_EQ(d->settings.recalc, 1);
  EXPECT_EQ(x->value, 2);
  DBrecalc_mode(d, CN_RECALC_OFF);
  x->value = 0;
  EXPECT_EQ(DBrecalc_mode(d, CN_RECALC_ON_CHECK), DBsolved);
  EXPECT_EQ(x->value, 2);
  DBrecalc_mode(d, CN_RECALC_OFF);
  x->value = 0;
  EXPECT_EQ(DBrecalc_mode(d, CN_RECALC_ON_NOSUBST), DBsolved);
  EXPECT_EQ(d->settings.recalc, 1);
  EXPECT_EQ(x->value, 0);

  // A mode that turns the flag on and fails turns it off again.
  equals(x, 3);
  DBrecalc_mode(d, CN_RECALC_OFF);
  EXPECT_EQ(DBrecalc_mode(d, CN_RECALC_ON_NOCHECK), DBover_constrained);
  EXPECT_EQ(d->settings.recalc, 0);
  EXPECT_EQ(DBrecalc_mode(d, CN_RECALC_ON_CHECK), DBover_constrained);
  EXPECT_EQ(d->settings.recalc, 0);
  EXPECT_EQ(x->value, 0);
}

// --- hooks and undo ----------------------------------------------------------------------------------

// The hooks stay registered for the rest of the run: they only watch while
// their case runs.
std::vector<double> g_seen_x;
Param* g_watch = nullptr;
void old_geometry(Drawing*) {
  if (g_watch) g_seen_x.push_back(g_watch->value);
}
void post_solve(Drawing*, int result) {
  if (g_watch) g_seen_x.push_back(100 + result);
}

TEST_F(Solver, TheHooksSeeTheOldGeometryThenTheResult) {
  Param* x = var(1, DBxcoordinate);
  equals(x, 5);
  g_watch = x;
  g_seen_x.clear();
  DBadd_old_geometry_hook(old_geometry);
  DBadd_post_solve_hook(post_solve);
  DBadd_post_solve_hook(post_solve);  // once only
  EXPECT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(g_seen_x, (std::vector<double>{1, 100}));
  EXPECT_EQ(x->value, 5);
  EXPECT_EQ(x->saved_value, 1);
  g_watch = nullptr;
}

TEST_F(Solver, ASolveIsOneUndoableChange) {
  Char_pt* q = point(2.5, 3.5);
  distance(fixed(0, 0), q, 5);
  distance(fixed(6, 0), q, 5);
  command();
  ASSERT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_NEAR(q->xparam->value, 3, tol());
  DBundo(d);
  EXPECT_EQ(q->xparam->value, 2.5);
  EXPECT_EQ(q->yparam->value, 3.5);
  DBundo(d);  // redo
  EXPECT_NEAR(q->yparam->value, 4, tol());
}

TEST_F(Solver, DBsolveSystemSolvesTheListedOnesAndCanCheckOnly) {
  Param* x = var(0);
  Param* y = var(0);
  Constraint* cx = equals(x, 1);
  equals(y, 2);
  List* cons = UTcons(cx, nullptr);
  List* params = UTcons(x, UTcons(y, nullptr));
  EXPECT_EQ(DBsolve_system(d, cons, params, 1), DBsolved);
  EXPECT_EQ(x->value, 0);
  EXPECT_EQ(DBsolve_system(d, cons, params, 0), DBsolved);
  EXPECT_EQ(x->value, 1);
  EXPECT_EQ(y->value, 0);
  UTfree_list(cons);
  UTfree_list(params);
}

// --- large systems -------------------------------------------------------------------------------------

TEST_F(Solver, AHundredThousandLinksNeitherRecurseNorTakeLong) {
  constexpr int links = 100000;
  // A chain of aliases, each defined as the one before it, pinned at its end.
  Param* root = var(0);
  Param* prev = root;
  for (int i = 0; i < links; ++i) {
    Param* p = var(0);
    p->defining_expression = prev;
    prev = p;
  }
  equals(prev, 5);
  // And a chain of equations, each a block of its own after the one before.
  Param* first = var(0);
  Param* last = first;
  equals(first, 0);
  for (int i = 0; i < links; ++i) {
    Param* next = var(0);
    con("--abc", {next, last, constant(1)});
    last = next;
  }
  ASSERT_EQ(DBsolve_drawing(d), DBsolved);
  EXPECT_EQ(root->value, 5);
  EXPECT_EQ(prev->value, 5);
  EXPECT_NEAR(last->value, links, 1e-6);
  for (Genobj* g = d->params; g; g = g->next) static_cast<Param*>(g)->defining_expression = nullptr;
}

}  // namespace
