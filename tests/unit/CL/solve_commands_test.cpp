// Recalc and Calculate: the recalc flag, the choice of solve, and the
// message of each cause of failure.
#include "CL/solve_commands.h"

#include "../DB/solve_fixture.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/solver.h"
#include "EI/memory.h"

namespace {

struct Solve_commands : DBsolve_test {
  void TearDown() override {
    CLset_recalc_feedback_hook(nullptr);
    DBsolve_test::TearDown();
  }
  Param* constant(double v) { return DBnew_param(DBdim_value, DBparam_constant, v, d); }
  // A point whose parameters are constants.
  Char_pt* fixed(double x, double y) {
    Char_pt* p = point(x, y);
    p->xparam->state = DBparam_constant;
    p->yparam->state = DBparam_constant;
    return p;
  }
  Constraint* con(const char* tmpl, std::initializer_list<Genobj*> args, int type) {
    Constraint* c = constraint(DBbuild_from_template(tmpl, args, d));
    c->constr_type = type;
    return c;
  }
  Constraint* distance(Char_pt* p, Char_pt* q, double value) {
    return con("Pabcef", {constant(value), p->xparam, p->yparam, nullptr, q->xparam, q->yparam}, DBptp_dim_constr);
  }
  Constraint* equals(Param* x, double value) { return con("-ab", {x, constant(value)}, DBequality_constr); }
};

int g_feedback_calls = 0;
int g_feedback_result = -1;
void feedback(Drawing*, int result) {
  ++g_feedback_calls;
  g_feedback_result = result;
}

TEST_F(Solve_commands, RecalcTogglesAndReportsByCause) {
  CLset_recalc_feedback_hook(feedback);
  Char_pt* p = fixed(0, 0);
  Char_pt* q = point(3, 4);
  distance(p, q, 5);
  distance(p, q, 5);
  d->settings.recalc = 0;
  struct {
    bool shift;
    long pause_after;
    int result;
    int message;
  } cases[] = {
      {false, -1, 1, 4049},  // constraint checking finds the twins
      {true, 0, 4, 90},      // interrupted
  };
  for (const auto& c : cases) {
    FWheadless().clear();
    FWheadless().pause_after = c.pause_after;
    g_feedback_calls = 0;
    EXPECT_EQ(CLrecalc_command(d, c.shift), c.result);
    EXPECT_EQ(FWheadless().last_id(), c.message);
    EXPECT_EQ(d->settings.recalc, 0);
    EXPECT_EQ(g_feedback_calls, 1);
  }
  // Shift+Recalc solves without the checking; pressed again, it turns off.
  FWheadless().clear();
  EXPECT_EQ(CLrecalc_command(d, true), DBsolved);
  EXPECT_EQ(d->settings.recalc, 1);
  EXPECT_EQ(g_feedback_result, DBsolved);
  EXPECT_EQ(FWheadless().events().size(), 0u);
  EXPECT_EQ(CLrecalc_command(d, true), DBsolved);
  EXPECT_EQ(d->settings.recalc, 0);

  // A system without a solution: 4058 with Shift held.
  distance(p, q, 5);
  equals(q->xparam, 9);
  FWheadless().clear();
  EXPECT_NE(CLrecalc_command(d, true), DBsolved);
  EXPECT_EQ(FWheadless().last_id(), 4058);
}

// Each failure has its message, told by what this solve reported: memory
// that ran out for the solve is not a design without a solution.
TEST_F(Solve_commands, RecalcAndCalculateTellTheCausesOfAFailureApart) {
  Char_pt* q = point(2.5, 3.5);
  distance(fixed(0, 0), q, 5);
  distance(fixed(6, 0), q, 5);
  struct {
    bool recalc;  // Shift+Recalc; else Calculate
    bool out_of_memory;
    bool impossible;
    int message;
  } cases[] = {
      {true, true, false, 905},
      {false, true, false, 905},
      {false, false, true, 4049},
      {true, false, true, 4058},
  };
  Constraint* impossible = nullptr;
  for (const auto& c : cases) {
    if (c.impossible && !impossible) impossible = equals(q->xparam, 9);
    d->settings.recalc = c.recalc ? 0 : 1;
    FWheadless().clear();
    if (c.out_of_memory) EIset_fail_at(1, true);
    const int result = c.recalc ? CLrecalc_command(d, true) : CLcalculate_command(d);
    EIreset_memory_faults();
    EXPECT_NE(result, DBsolved) << c.message;
    EXPECT_EQ(FWheadless().last_id(), c.message);
    EXPECT_NEAR(q->xparam->value, 2.5, 1e-12) << c.message;
  }
  // Solvable, Calculate says nothing.
  d->constraints = impossible->next;
  impossible->next = nullptr;
  DBfree_unlinked_constraint(impossible);
  d->settings.recalc = 1;
  FWheadless().clear();
  EXPECT_EQ(CLcalculate_command(d), DBsolved);
  EXPECT_EQ(FWheadless().events().size(), 0u);
  EXPECT_NEAR(q->xparam->value, 3, 1e-6);
}

}  // namespace
