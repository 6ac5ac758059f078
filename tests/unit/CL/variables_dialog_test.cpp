// The Variables dialog's model: the list and its line format, Set with its
// messages, Unset, Reset All, and Recalc with its temporary equalities.
#include "CL/dialogs/variables_dialog.h"

#include <string>
#include <vector>

#include "../DB/solve_fixture.h"
#include "DB/SOLVE/symbols.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/SOLVE/solver.h"
#include "EI/separators.h"

namespace {

// Each test gets a fresh solver drawing d and a fresh dialog model. var defines a labelled
// variable parameter in d and returns the Param the label holds, so a test can read its value and
// state after Set and Recalc. texts copies every line's text in list order so a whole list can be
// compared at once.
struct Variables : DBsolve_test {
  CLvariables_dialog dialog;
  Param* var(const char* name, double value) {
    return static_cast<Param*>(DBdefine_label(DBlabel, DBparam_variable, name, value, d)->value);
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& l : dialog.lines) out.push_back(l.text);
    return out;
  }
};

// Each line is the mark, a space, the name, " = " and the value at ndigits decimals. For example,
// 1.5 at 3 digits gives "1.500", and 1/3 asked at 12 digits stops at 9. The value 1234567890123456
// at 3 decimals is a 20-character number and stays fixed. One more digit makes 21 characters and
// switches to general notation.
TEST_F(Variables, LineFormat) {
  struct {
    char mark;
    double value;
    int ndigits;
    const char* text;
  } cases[] = {
      {' ', 1.5, 3, "  x = 1.500"},
      {'*', -2.25, 1, "* x = -2.2"},  // printf's rounding
      {' ', 2.0, 0, "  x = 2"},
      {' ', 1.0 / 3, 12, "  x = 0.333333333"},     // at most 9 decimals
      {' ', 1234567890123456.0, 3, "  x = 1234567890123456.000"},  // 20 characters: still fixed
      {' ', 12345678901234567.0, 3, "  x = 1.23e+16"},             // 21: general notation
      {' ', 1e300, 3, "  x = 1e+300"},
  };
  for (const auto& c : cases) EXPECT_EQ(CLvariables_line_text(c.mark, "x", c.value, c.ndigits), c.text) << c.text;
}

TEST_F(Variables, TheListIsSortedByNameWithoutNewVariablesOrNonParameters) {
  var("width", 2);
  var("Height", 1);
  var("new_width", 3);  // the Animate command's
  var("angle", 30);
  DBfind_symbol("nothing_yet", 1, -1, &d->variables);  // no value
  d->settings.ndigits = 2;
  CLvariables_load(dialog, d);
  // Height sorts between angle and width, so the order ignores case; in plain byte order the
  // capital H would come first. ndigits 2 prints 30 as 30.00.
  EXPECT_EQ(texts(), (std::vector<std::string>{"  angle = 30.00", "  Height = 1.00", "  width = 2.00"}));
  // Message 4044 is pinned to the prefix that new_width starts with, the variable left out of the
  // list above.
  EXPECT_EQ(std::string(EIstring(4044)), "new_");
}

// x is a plain variable, f is frozen by the user and g carries only DBchg_frozen_prop. Malformed
// text returns 351. A name not in the list returns 354, and the lookup is case-sensitive, so X
// fails although x exists. f returns 4071, while g and an indented line are accepted with 0.
TEST_F(Variables, SetMarksTheLineAndSaysWhyItCannot) {
  var("x", 1);
  Param* frozen = var("f", 1);
  frozen->chg |= DBchg_frozen_user;
  Param* determined = var("g", 1);
  determined->chg |= DBchg_frozen_prop;
  CLvariables_load(dialog, d);
  struct {
    const char* text;
    int result;
  } cases[] = {
      {"x = abc", 351}, {"= 5", 351},  {"x 5", 351},     {"x =", 351},   {"x = 5 6", 351},
      {"y = 5", 354},   {"X = 5", 354}, {"f = 2", 4071}, {"g = 2", 0},   {"  x = 2.5", 0},
  };
  for (const auto& c : cases) {
    // The headless message log is cleared per case, so count(result) sees only this case's message
    // and must find exactly one.
    FWheadless().clear();
    EXPECT_EQ(CLvariables_set(dialog, c.text), c.result) << c.text;
    if (c.result) {
      EXPECT_EQ(FWheadless().count(c.result), 1) << c.text;
    }
  }
  // The last accepted Set of x was "  x = 2.5", so its line is marked '*' and shows 2.500 at the
  // default three decimals.
  int x = CLvariables_find(dialog, "x");
  EXPECT_EQ(dialog.lines[x].text, "* x = 2.500");
  EXPECT_TRUE(dialog.lines[x].set);
  EXPECT_EQ(DBlookup_variable("x", d)->value, 1.0);  // nothing changes before Recalc
  EXPECT_EQ(std::string(EIstring(351)), "Please enter a valid variable name and value.");
  EXPECT_EQ(std::string(EIstring(354)), "There is no variable with that name.");
  EXPECT_EQ(std::string(EIstring(4071)), "Cannot set a frozen variable.");
}

// A line copied from the list parses back with its mark and padding. With "," as the separator,
// "4,5" is read as 4.5 into typed. Passing nullptr sets the separator back for later tests.
TEST_F(Variables, SetTakesACopiedLineAndTheLocaleSeparator) {
  var("x", 1);
  CLvariables_load(dialog, d);
  EXPECT_EQ(CLvariables_set(dialog, "* x = 4.000"), 0);
  EIset_decimal_separator(",");
  EXPECT_EQ(CLvariables_set(dialog, "x = 4,5"), 0);
  EIset_decimal_separator(nullptr);
  EXPECT_EQ(dialog.lines[0].typed, 4.5);
}

// Unset takes a line index. Index 0 is a: it returns 1 and shows a's own value again, unmarked,
// while b stays marked. Index 2 is past both lines and returns 0. Reset All clears every mark.
TEST_F(Variables, UnsetAndResetAllShowTheParameterAgain) {
  var("a", 1);
  var("b", 2);
  CLvariables_load(dialog, d);
  CLvariables_set(dialog, "a = 7");
  CLvariables_set(dialog, "b = 8");
  EXPECT_EQ(CLvariables_unset(dialog, 0), 1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"  a = 1.000", "* b = 8.000"}));
  EXPECT_EQ(CLvariables_unset(dialog, 2), 0);
  CLvariables_reset_all(dialog);
  EXPECT_EQ(texts(), (std::vector<std::string>{"  a = 1.000", "  b = 2.000"}));
}

TEST_F(Variables, RecalcMovesTheDesignAndLeavesTheVariableFree) {
  // y = 2 x, by an equation's constraint.
  Param* x = var("x", 1);
  Param* y = var("y", 2);
  Param* two = DBnew_param(DBlabel, DBparam_permanent_constant, 2, d);
  Constraint* c = DBnew_constraint(DBbuild_from_template("-a*bc", {y, two, x}, d), nullptr, nullptr, nullptr);
  DBlink_constraint(d, c);
  CLvariables_load(dialog, d);
  CLvariables_set(dialog, "x = 3");
  // Recalc fixes x at 3 through a temporary equality and constant, solves y to 6 and then removes
  // both again. The heads of the constraint and parameter lists are kept to check that nothing is
  // left behind.
  Genobj* params_before = d->params;
  EXPECT_EQ(CLvariables_recalc(dialog), DBsolved);
  EXPECT_NEAR(x->value, 3, 1e-9);
  EXPECT_NEAR(DBeval(y), 6, 1e-6);
  EXPECT_EQ(x->state, DBparam_variable);
  EXPECT_EQ(x->defining_expression, nullptr);  // free again
  EXPECT_EQ(d->constraints, c);  // the temporary equality is gone
  EXPECT_EQ(d->params, params_before);  // and so is its constant
  EXPECT_FALSE(dialog.lines[0].set);  // the list shows the new values
  // One undoable change.
  DBundo(d);
  EXPECT_EQ(x->value, 1.0);
}

TEST_F(Variables, AnInterruptedRecalcSaysSoAndChangesNothing) {
  // x² + y² = 25 and x - y = 1: a block solved in steps, which Pause stops.
  Param* x = var("x", 3);
  Param* y = var("y", 3);
  Param* z = var("z", 0);
  Param* k25 = DBnew_param(DBlabel, DBparam_permanent_constant, 25, d);
  Param* k1 = DBnew_param(DBlabel, DBparam_permanent_constant, 1, d);
  DBlink_constraint(d, DBnew_constraint(DBbuild_from_template("-+*aa*bbc", {x, y, k25}, d), nullptr, nullptr, nullptr));
  DBlink_constraint(d, DBnew_constraint(DBbuild_from_template("--abc", {x, y, k1}, d), nullptr, nullptr, nullptr));
  CLvariables_load(dialog, d);
  CLvariables_set(dialog, "z = 2");
  // pause_after 0 makes the headless shell report Pause at its first check. Recalc then returns
  // DBinterrupted, its last message is 90 and message 350 never appears. x keeps 3, and z, set to
  // 2, stays 0.
  FWheadless().pause_after = 0;
  EXPECT_EQ(CLvariables_recalc(dialog), DBinterrupted);
  EXPECT_EQ(FWheadless().last_id(), 90);
  EXPECT_EQ(FWheadless().count(350), 0);
  EXPECT_EQ(x->value, 3);
  EXPECT_EQ(z->value, 0);
}

TEST_F(Variables, RecalcThatWouldOverconstrainChangesNothing) {
  // x is held at 1 by a constant.
  Param* x = var("x", 1);
  Param* one = DBnew_param(DBlabel, DBparam_permanent_constant, 1, d);
  DBlink_constraint(d, DBnew_constraint(DBbuild_from_template("-ab", {x, one}, d), nullptr, nullptr, nullptr));
  CLvariables_load(dialog, d);
  CLvariables_set(dialog, "x = 3");
  Genobj* constraints = d->constraints;
  long live_before = DBlive_count();
  EXPECT_EQ(CLvariables_recalc(dialog), DBover_constrained);
  EXPECT_EQ(FWheadless().count(353), 1);
  EXPECT_EQ(DBeval(x), 1.0);
  EXPECT_EQ(d->constraints, constraints);
  EXPECT_EQ(DBlive_count(), live_before);
  EXPECT_TRUE(dialog.lines[0].set);  // the user can try again
  EXPECT_EQ(std::string(EIstring(350)), "No solution found.");
  EXPECT_EQ(std::string(EIstring(353)), "Fixing these variables would overconstrain the drawing.");
}

}  // namespace
