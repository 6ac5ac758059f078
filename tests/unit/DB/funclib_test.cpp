// The function library: every derivative against central differences, values
// against hand-computed ones (guards included), the truth convention, the
// message functions, the mass-property functions summed over boundaries, and
// the spline functions that answer "not available".
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/funclib.h"
#include "DB/SOLVE/symbols.h"
#include "DB/string_record.h"
#include "solve_fixture.h"

namespace {

constexpr int degrees = 1706;
constexpr int radians = 1707;
constexpr double pi = 3.141592653589793;

struct Funclib : DBsolve_test {
  std::vector<Genobj*> made;  // expression nodes and strings, freed one by one

  void SetUp() override {
    DBsolve_test::SetUp();
    d->settings.tolerance = 1e-5;
    d->settings.inequality_tolerance = 0.0015;
    d->settings.angle = degrees;
    DBclear_math_domain_error();
  }
  void TearDown() override {
    for (Genobj* g : made) DBfree_genobj(g);
    DBclear_math_domain_error();
    DBsolve_test::TearDown();
  }

  Param* var(double v) { return DBnew_param(DBcoefficient, DBparam_variable, v, d); }
  Expression* call(const char* name, std::vector<Genobj*> args) {
    Function* f = DBlookup_function(name);
    EXPECT_NE(f, nullptr) << name;
    if (!f) return nullptr;
    Expression* e = DBnew_expression(f);
    EXPECT_EQ(static_cast<size_t>(e->arg_count), args.size()) << name;
    for (size_t i = 0; i < args.size() && i < static_cast<size_t>(e->arg_count); ++i) e->args()[i] = args[i];
    made.push_back(e);
    return e;
  }
  // The function applied to new variables holding `values`.
  Expression* call_on(const char* name, const std::vector<double>& values, std::vector<Param*>* vars = nullptr) {
    std::vector<Genobj*> args;
    for (double v : values) {
      Param* p = var(v);
      if (vars) vars->push_back(p);
      args.push_back(p);
    }
    return call(name, args);
  }
  double value(const char* name, const std::vector<double>& values) { return DBeval(call_on(name, values)); }
  String* text(const char* s) {
    String* t = DBnew_string(s);
    made.push_back(t);
    return t;
  }
};

// --- derivatives ------------------------------------------------------------------

struct Deriv_row {
  const char* name;
  int angle;
  std::vector<std::vector<double>> points;
};

// Every function with a derivative, at points inside its domain and away
// from its kinks and jumps, in both angle settings where angles enter.
const std::vector<Deriv_row> deriv_rows = {
    {"^", degrees, {{2, 3}, {1.5, 0.5}, {3, -1.5}}},
    {"/", degrees, {{3, 2}, {-1, 0.5}}},
    {"*", degrees, {{1.5, -2}, {3, 4}}},
    {"-", degrees, {{1.5, -2}, {3, 4}}},
    {"+", degrees, {{1.5, -2}, {3, 4}}},
    {"eq", degrees, {{1.5, -2}, {3, 4}}},
    {">", degrees, {{1, 2}, {3, 1}}},
    {"<", degrees, {{3, 1}, {1, 2}}},
    {"ge", degrees, {{1, 2}, {3, 1}}},
    {"le", degrees, {{3, 1}, {1, 2}}},
    {"sin", degrees, {{30}, {100}, {-45}}},
    {"sin", radians, {{0.5}, {2}, {-1}}},
    {"cos", degrees, {{30}, {100}, {-45}}},
    {"cos", radians, {{0.5}, {2}, {-1}}},
    {"tan", degrees, {{30}, {120}, {-60}, {-250}}},
    {"tan", radians, {{0.3}, {2}, {-1.2}}},
    {"asin", degrees, {{0.3}, {-0.7}}},
    {"asin", radians, {{0.3}, {-0.7}}},
    {"acos", degrees, {{0.3}, {-0.7}}},
    {"acos", radians, {{0.3}, {-0.7}}},
    {"atan", degrees, {{0.5}, {-3}}},
    {"atan", radians, {{0.5}, {-3}}},
    {"exp", degrees, {{0.5}, {-1}}},
    {"sqrt", degrees, {{2}, {0.25}}},
    {"log", degrees, {{2}, {0.3}}},
    {"ln", degrees, {{2}, {0.3}}},
    {"sinh", degrees, {{0.5}, {-1.2}}},
    {"sinh", radians, {{0.5}, {-1.2}}},
    {"cosh", degrees, {{0.5}, {-1.2}}},
    {"cosh", radians, {{0.5}, {-1.2}}},
    {"tanh", degrees, {{0.5}, {-1.2}}},
    {"tanh", radians, {{0.5}, {-1.2}}},
    {"acosh", degrees, {{1.5}, {3}}},
    {"asinh", degrees, {{0.5}, {-2}, {-1000}}},
    {"atanh", degrees, {{0.3}, {-0.6}}},
    {"e", degrees, {{}}},
    {"pi", degrees, {{}}},
    {"0W", degrees, {{}}},
    {"negate", degrees, {{2}}},
    {"slope_right", degrees, {{1, 2, 0.5, 3}, {-1, 2, 3, 0.7}}},
    {"slope", degrees, {{0.6, 0.8, 0.8, -0.6}}},
    {"eqabs", degrees, {{2, -3}, {-1.5, 0.5}}},
    {"0M", degrees, {{2, 5, 1}}},
    {"0P", degrees, {{2, 3, 1, 0.5, -0.5}, {-1.5, 0, 2, 1, 1}}},
    {"thru_circ", degrees, {{2, 3, 1, 0.5, -0.5}}},
    {"ptonacl", degrees, {{1, 2, 0.6, 0.8, -3}}},
    {"thru_ang", degrees, {{1, 2, 0.6, 0.8, -3}}},
    {"0pt_on_block", degrees, {{1, 2, 0.6, 0.8, -3}}},
    {"0B", degrees, {{0.6, 0.8, -1, -0.8, 0.6, 2}}},
    {"0H", degrees, {{0.6, 0.8, -1, 2}}},
    // Arms at 40° and 0° about the vertex: 10° from 30°, inside the clamp.
    {"0G", degrees, {{30, 2 * 0.766044443, 2 * 0.64278761, 0, 0, 1.5, 0}, {80, 1, 3, 1, 1, 3, 1.2}}},
    {"0G", radians, {{0.6, 1 + 2 * 0.764842187, 2 * 0.644217687, 1, 0, 3, 0}}},
    {"0D", degrees, {{5, 2}}},
    {"0X", degrees, {{0, 0, 1, 3, 0.5, 1.5}, {0, 0, 2, 0.5, 0.2, 0.7}}},
    {"0Y", degrees, {{1, 2, 0.5, 0.6, 0.8, -1}}},
    {"0Z", degrees, {{1, 2, 0.5, 0.6, 0.8, -1}}},
    {"0%", degrees, {{1, 2, 0.5, 0.6, 0.8, -1}, {1, 2, -0.5, 0.6, 0.8, -4}}},
    {"0I", degrees, {{2, 1.5, 0.6, 0.8}}},
    {"0J", degrees, {{2, -1.5, 0.6, 0.8}}},
    {"0unit_circle", degrees, {{0.6, 0.9}}},
    {"0perp", degrees, {{0.6, 0.8, -0.8, 0.6}}},
    {"plus_tan", degrees, {{1, 2, 1.5, 0.6, 0.8}}},
    {"minus_tan", degrees, {{1, 2, 1.5, 0.6, 0.8}}},
    {"cpt_tan", degrees, {{0, 0, 1, 3, 1, 1.5}, {0, 0, 1, 0.3, 0.2, 2}}},
    {"if", degrees, {{5, 2, 3}, {0, 2, 3}}},
    {"abs", degrees, {{2}, {-3}}},
    {"floor", degrees, {{2.5}, {-1.3}}},
    {"int", degrees, {{2.5}, {-1.3}}},
    {"ceil", degrees, {{2.5}, {-1.3}}},
    {"sign", degrees, {{2.5}, {-1.3}}},
    {"step", degrees, {{2.5}, {-1.3}}},
    {"mod", degrees, {{7.5, 2}, {-1.3, 3}, {5, -3}}},
    {"trap_area", degrees, {{1, 2, 3, 5}, {-1, 0.5, 2, -1.5}}},
    {"trap_1mom_x", degrees, {{1, 2, 3, 5}, {-1, 0.5, 2, -1.5}}},
    {"trap_1mom_y", degrees, {{1, 2, 3, 5}, {-1, 0.5, 2, -1.5}}},
    {"trap_2mom_xx", degrees, {{1, 2, 3, 5}, {-1, 0.5, 2, -1.5}}},
    {"trap_2mom_xy", degrees, {{1, 2, 3, 5}, {-1, 0.5, 2, -1.5}}},
    {"trap_2mom_yy", degrees, {{1, 2, 3, 5}, {-1, 0.5, 2, -1.5}}},
    {"seg_area", degrees, {{1, 0.1, -1, 0.2, 0.1, 0, 1.1}, {0.6, 0.8, -0.8, -0.6, 0.1, -0.2, 1.2}}},
    {"seg_1mom_x", degrees, {{1, 0.1, -1, 0.2, 0.1, 0, 1.1}, {0.6, 0.8, -0.8, -0.6, 0.1, -0.2, 1.2}}},
    {"seg_1mom_y", degrees, {{1, 0.1, -1, 0.2, 0.1, 0, 1.1}, {0.6, 0.8, -0.8, -0.6, 0.1, -0.2, 1.2}}},
    {"seg_2mom_xx", degrees, {{1, 0.1, -1, 0.2, 0.1, 0, 1.1}, {0.6, 0.8, -0.8, -0.6, 0.1, -0.2, 1.2}}},
    {"seg_2mom_xy", degrees, {{1, 0.1, -1, 0.2, 0.1, 0, 1.1}, {0.6, 0.8, -0.8, -0.6, 0.1, -0.2, 1.2}}},
    {"seg_2mom_yy", degrees, {{1, 0.1, -1, 0.2, 0.1, 0, 1.1}, {0.6, 0.8, -0.8, -0.6, 0.1, -0.2, 1.2}}},
    {"circle_area", degrees, {{1, 2, 1.5}}},
    {"circle_1mom_x", degrees, {{1, 2, 1.5}}},
    {"circle_1mom_y", degrees, {{1, 2, 1.5}}},
    {"circle_2mom_xx", degrees, {{1, 2, 1.5, 7}}},
    {"circle_2mom_xy", degrees, {{1, 2, 1.5, 7}}},
    {"circle_2mom_yy", degrees, {{1, 2, 1.5, 7}}},
    {"0inst_norm", degrees, {{0.6, 0.8, 1.2}}},
    {"0pt_on_oline", degrees, {{1, 1, 0, 0, 3, 0.5}, {-1, 0.5, 0, 0, 3, 0.5}, {4, -1, 0, 0, 3, 0.5}}},
    // Arc about the origin, radius 1, from the end (1, 0) counter-clockwise
    // to the start (0, 1): a point in its span, and one beyond each end.
    {"0pt_on_oarc",
     degrees,
     {{0.85, 0.85, 0, 1, 1, 0, 0, 0, 1}, {-1.3, 0.1, 0, 1, 1, 0, 0, 0, 1}, {0.5, -1.1, 0, 1, 1, 0, 0, 0, 1}}},
};

TEST_F(Funclib, EveryDerivativeAgreesWithCentralDifferences) {
  Param* unrelated = var(1);
  for (const Deriv_row& row : deriv_rows) {
    d->settings.angle = row.angle;
    for (const std::vector<double>& point : row.points) {
      std::vector<Param*> vars;
      Expression* e = call_on(row.name, point, &vars);
      ASSERT_NE(e, nullptr);
      ASSERT_NE(e->function->derivative, nullptr) << row.name;
      DBclear_math_domain_error();
      const double f = DBeval(e);
      EXPECT_EQ(DBderiv(e, unrelated), 0) << row.name;
      for (size_t j = 0; j < vars.size(); ++j) {
        Param* x = vars[j];
        const double x0 = x->value;
        // Central differences: the step truncates by about h²·|f'''|/6 and
        // rounds by about 1e-16·|f|/h. With h = 1e-6 (scaled by |x|) both
        // stay below 1e-9 at these points (moderate values and curvature),
        // so a tolerance of 1e-6 relative to the larger of 1, |f| and |f'|
        // leaves a wide margin, while a wrong term (a missing angle factor,
        // a wrong sign or argument) is off by far more.
        const double h = 1e-6 * std::max(1.0, std::fabs(x0));
        x->value = x0 + h;
        const double up = DBeval(e);
        x->value = x0 - h;
        const double down = DBeval(e);
        x->value = x0;
        const double numeric = (up - down) / (2 * h);
        const double analytic = DBderiv(e, x);
        const double scale = std::max({1.0, std::fabs(f), std::fabs(analytic)});
        EXPECT_NEAR(analytic, numeric, 1e-6 * scale)
            << row.name << " argument " << j << " at point " << ::testing::PrintToString(point)
            << (row.angle == radians ? " (radians)" : " (degrees)");
      }
      EXPECT_FALSE(DBmath_domain_error()) << row.name << " at " << ::testing::PrintToString(point);
    }
  }
}

// --- values -------------------------------------------------------------------------

struct Value_row {
  const char* name;
  std::vector<double> args;
  double expected;
  bool flag;  // the math-domain flag is set
  int angle = degrees;
};

const std::vector<Value_row> value_rows = {
    {"+", {2, 3}, 5, false},
    {"-", {2, 3}, -1, false},
    {"*", {2, 3}, 6, false},
    {"/", {3, 2}, 1.5, false},
    {"/", {1, 0}, 1e50, true},
    {"/", {1, -1e-60}, -1e50, true},
    {"^", {2, 10}, 1024, false},
    {"^", {-2, 3}, -8, false},
    {"^", {-8, 1.0 / 3}, 0, true},  // a negative base with a fractional exponent
    {"^", {0, -1}, 0, true},        // a zero base with a non-positive exponent
    {"^", {0, 0}, 0, true},
    {"negate", {4}, -4, false},
    {"eq", {5, 3}, 2, false},
    {">", {3, 1}, 0, false},
    {">", {1, 3}, -2.0015, false},
    {"<", {1, 3}, 0, false},
    {"<", {3, 1}, 2.0015, false},
    {"ge", {1, 3}, -2, false},
    {"le", {3, 1}, 2, false},
    {"sin", {90}, 1, false},
    {"sin", {pi / 2}, 1, false, radians},
    {"sin", {1e11}, 0, false},  // an absurd argument counts as 0
    {"cos", {180}, -1, false},
    {"tan", {45}, 1, false},
    {"tan", {90}, 99000000000.0, true},
    {"tan", {-90}, 99000000000.0, true},
    {"tan", {-270}, 99000000000.0, true},  // reduced from below as well
    {"tan", {pi / 2}, 99000000000.0, true, radians},
    {"asin", {1}, 90, false},
    {"asin", {1}, pi / 2, false, radians},
    {"asin", {2}, 90, true},
    {"acos", {-3}, 180, true},
    {"atan", {1}, 45, false},
    {"exp", {1}, 2.718281828459045, false},
    {"sqrt", {9}, 3, false},
    {"sqrt", {-1}, 0, true},
    {"log", {1000}, 3, false},
    {"log", {0}, -50, true},
    {"log", {-5}, -50, true},
    {"ln", {1}, 0, false},
    {"ln", {0}, std::log(1e-50), true},
    {"sinh", {1}, std::sinh(1.0), false},
    {"cosh", {90}, std::cosh(90.0), false},  // no angle unit
    {"tanh", {0.5}, std::tanh(0.5), false},
    {"acosh", {1}, 0, false},
    {"acosh", {0.5}, 0, true},
    {"acosh", {2}, std::acosh(2.0), false},
    {"asinh", {1}, std::asinh(1.0), false},
    {"asinh", {-1e9}, std::asinh(-1e9), false},  // no cancellation for large negatives
    {"atanh", {0.5}, std::atanh(0.5), false},
    {"atanh", {2}, 0.5 * std::log(1e-50), true},  // a negative quotient
    {"atanh", {1}, 0.5 * std::log(2e50), true},    // a zero divisor
    {"e", {}, 2.718281828459045, false},
    {"pi", {}, 3.141592653589793, false},
    {"0W", {}, 2, false},
    {"abs", {-2.5}, 2.5, false},
    {"floor", {-2.5}, -3, false},
    {"ceil", {-2.5}, -2, false},
    {"int", {-2.5}, -2, false},
    {"int", {2.5}, 2, false},
    {"sign", {-0.1}, -1, false},
    {"sign", {0}, 0, false},
    {"step", {0}, 0, false},
    {"step", {0.1}, 1, false},
    {"mod", {-1, 3}, 2, false},
    {"mod", {7, 3}, 1, false},
    {"mod", {5, -3}, -1, false},
    {"mod", {5.9999999, 6}, 0, false},  // within the tolerance of the divisor
    {"mod", {5, 0}, 0, true},
    {"and", {0, 0}, 0, false},
    {"and", {0, 1}, 1, false},
    {"or", {1, 1}, 1, false},
    {"or", {1, 0}, 0, false},
    {"not", {0}, 1, false},
    {"not", {1}, 0, false},
    {"not", {9e-6}, 1, false},  // true: strictly within the tolerance
    {"not", {1e-5}, 0, false},
    {"if", {0, 7, 8}, 7, false},
    {"if", {1, 7, 8}, 8, false},
    {"slope_right", {1, 2, 1, 2}, 0, false},
    {"slope_right", {0, 0, 0, 0}, 0, true},
    {"slope", {1, 0, 0, 1}, 1, false},
    {"eqabs", {-3, 2}, 1, false},
    {"0M", {2, 5, 1}, 2, false},
    {"0D", {5, 2}, 1, false},
    {"0P", {-5, 3, 4, 0, 0}, 0, false},
    {"ptonacl", {1, 2, 0.6, 0.8, -2.2}, 0, false},
    {"0unit_circle", {0.6, 0.8}, 0, false},
    {"0perp", {0.6, 0.8, -0.8, 0.6}, 0, false},
    {"0B", {1, 0, -2, 0, 1, -3}, 2, false},  // x = 2 meets y = 3 at x 2
    {"0B", {0, 1, -2, 1, 0, -3}, 3, false},  // roles swapped: its y
    {"0B", {0, 1, -1, 0, 1, -3}, 2e50, true},  // parallel lines
    {"0H", {0.6, 0.8, -1, 2}, -1, false},
    {"0X", {0, 0, 1, 3, 0, 2}, 0, false},  // external tangency
    {"0X", {0, 0, 1, 1, 0, 2}, 0, false},  // internal tangency
    {"0Y", {0, 3, 3, 0, 1, 0}, 0, false},
    {"0Z", {0, -3, 3, 0, 1, 0}, 0, false},
    {"0%", {0, -3, 3, 0, 1, 0}, 0, false},
    {"0I", {1, -2, 0, 1}, 3, false},
    {"0J", {1, 2, 0, 1}, -1, false},
    {"plus_tan", {3, 1, 2, 1, 0}, 0, false},
    {"minus_tan", {-1, 1, 2, 1, 0}, 0, false},
    {"cpt_tan", {0, 0, 1, 4, 0, 3}, 1, false},     // external: toward the other centre
    {"cpt_tan", {0, 0, 1, 0.5, 0, 3}, -1, false},  // inside the larger circle: the far side
    {"0inst_norm", {0.6, 0.8, 1}, 0, false},
    {"0pt_on_oline", {1, 1, 0, 0, 3, 0}, 1, false},
    {"0pt_on_oline", {-1, 0, 0, 0, 3, 0}, 2, false},  // 1 past the start: the detour 1 + 4 - 3
    {"0pt_on_oline", {3, 4, 0, 0, 0, 0}, 5, false},   // a segment of no length
    {"0pt_on_oarc", {0.6, 0.8, 0, 1, 1, 0, 0, 0, 1}, 0, false},
    {"0pt_on_oarc", {-1, 0, 0, 1, 1, 0, 0, 0, 1}, pi / 2, false},  // a quarter turn past the start
    {"0pt_on_oarc", {0, -2, 0, 1, 1, 0, 0, 0, 1}, 1 + pi / 2, false},
    {"circle_area", {5, 6, 2}, 4 * pi, false},
    {"circle_1mom_x", {5, 6, 2}, 20 * pi, false},
    {"circle_1mom_y", {5, 6, 2}, 24 * pi, false},
    {"circle_2mom_xx", {5, 6, 2, 99}, 4 * pi * 25 + 4 * pi, false},
    {"circle_2mom_xy", {5, 6, 2, 99}, 4 * pi * 30, false},
    {"circle_2mom_yy", {5, 6, 2, 99}, 4 * pi * 36 + 4 * pi, false},
    // The chord from (1, 0) to (-1, 0) under the unit circle: the arc runs
    // counter-clockwise from (-1, 0) to (1, 0), through (0, -1).
    {"seg_area", {1, 0, -1, 0, 0, 0, 1}, pi / 2, false},
    {"seg_1mom_x", {1, 0, -1, 0, 0, 0, 1}, 0, false},
    {"seg_1mom_y", {1, 0, -1, 0, 0, 0, 1}, -2.0 / 3, false},
    {"seg_2mom_xx", {1, 0, -1, 0, 0, 0, 1}, pi / 8, false},
    {"seg_2mom_xy", {1, 0, -1, 0, 0, 0, 1}, 0, false},
    {"seg_2mom_yy", {1, 0, -1, 0, 0, 0, 1}, pi / 8, false},
    // The same about a centre at (2, 3): the moments move with it.
    {"seg_1mom_x", {3, 3, 1, 3, 2, 3, 1}, pi, false},
    {"seg_1mom_y", {3, 3, 1, 3, 2, 3, 1}, 1.5 * pi - 2.0 / 3, false},
    // A segment of three quarters: the sector beyond π less a negative triangle.
    {"seg_area", {1, 0, 0, 1, 0, 0, 1}, 0.75 * pi + 0.5, false},
    {"trap_area", {0, 1, 2, 3}, 4, false},
    {"trap_1mom_x", {0, 1, 2, 3}, 14.0 / 3, false},
    {"trap_1mom_y", {0, 1, 2, 3}, 13.0 / 3, false},
    {"trap_2mom_xx", {0, 1, 2, 3}, 20.0 / 3, false},
    {"trap_2mom_xy", {0, 1, 2, 3}, 17.0 / 3, false},
    {"trap_2mom_yy", {0, 1, 2, 3}, 20.0 / 3, false},
};

TEST_F(Funclib, ValuesAndGuardsAgreeWithHandComputedOnes) {
  for (const Value_row& row : value_rows) {
    d->settings.angle = row.angle;
    DBclear_math_domain_error();
    double v = value(row.name, row.args);
    EXPECT_NEAR(v, row.expected, 1e-9 * std::max(1.0, std::fabs(row.expected)))
        << row.name << ::testing::PrintToString(row.args);
    EXPECT_EQ(DBmath_domain_error(), row.flag) << row.name << ::testing::PrintToString(row.args);
  }
}

TEST_F(Funclib, DerivativeGuardsSetTheFlag) {
  // sqrt(0): a' /g (2·0).
  std::vector<Param*> x;
  Expression* root = call_on("sqrt", {0}, &x);
  DBclear_math_domain_error();
  EXPECT_DOUBLE_EQ(DBeval(root), 0);
  EXPECT_FALSE(DBmath_domain_error());
  EXPECT_DOUBLE_EQ(DBderiv(root, x[0]), 1e50);  // the divisor 2·√0 guarded
  EXPECT_TRUE(DBmath_domain_error());
  // Division: (a'b - b'a) /g b².
  std::vector<Param*> ab;
  Expression* q = call_on("/", {1, 1e-30}, &ab);
  DBclear_math_domain_error();
  DBeval(q);
  EXPECT_FALSE(DBmath_domain_error());
  EXPECT_DOUBLE_EQ(DBderiv(q, ab[1]), -1e50);
  EXPECT_TRUE(DBmath_domain_error());
}

// An angle dimension far off still pulls with ±20°, in the angle unit, and
// the slope is that of the whole difference.
TEST_F(Funclib, TheAngleResidualIsClampedToTwentyDegrees) {
  std::vector<Param*> v;
  // Arms at 90° and 0°, dimension 10°: 80° off.
  Expression* g = call_on("0G", {10, 0, 1, 0, 0, 1, 0}, &v);
  EXPECT_NEAR(DBeval(g), 20, 1e-9);
  EXPECT_NEAR(DBderiv(g, v[0]), -1, 1e-12);
  v[0]->value = 160;  // -70°
  EXPECT_NEAR(DBeval(g), -20, 1e-9);
  d->settings.angle = radians;
  v[0]->value = 0;
  EXPECT_NEAR(DBeval(g), 0.3490658503988659, 1e-12);
  // Wrapped into [-π, π) first: 350° off is -10°.
  d->settings.angle = degrees;
  v[0]->value = -260;
  EXPECT_NEAR(DBeval(g), -10, 1e-9);
}

// --- truth and the conditional ---------------------------------------------------------

// Only the chosen branch is evaluated, so a guard in the other one neither
// fires nor leaves its flag.
TEST_F(Funclib, IfEvaluatesOnlyTheChosenBranch) {
  Param* cond = var(0);
  Param* x = var(-4);
  Expression* bad = call("sqrt", {x});
  Expression* good = call("*", {x, x});
  Expression* e = call("if", {cond, good, bad});
  DBclear_math_domain_error();
  EXPECT_DOUBLE_EQ(DBeval(e), 16);
  EXPECT_DOUBLE_EQ(DBderiv(e, x), -8);
  EXPECT_FALSE(DBmath_domain_error());
  cond->value = 1;
  EXPECT_DOUBLE_EQ(DBeval(e), 0);
  EXPECT_TRUE(DBmath_domain_error());
  // A missing branch gives 0.
  e->args()[2] = nullptr;
  EXPECT_DOUBLE_EQ(DBeval(e), 0);
  EXPECT_DOUBLE_EQ(DBderiv(e, x), 0);
}

TEST_F(Funclib, TruthFollowsTheDrawingsTolerance) {
  d->settings.tolerance = 0.1;
  EXPECT_TRUE(DBis_true(0.09));
  EXPECT_TRUE(DBis_true(-0.09));
  EXPECT_FALSE(DBis_true(0.1));
  EXPECT_FALSE(DBis_true(-0.1));
  // Without a drawing, a new drawing's defaults.
  DBset_active_drawing(nullptr);
  EXPECT_TRUE(DBis_true(9e-6));
  EXPECT_FALSE(DBis_true(1e-4));
  EXPECT_DOUBLE_EQ(DBangle_factor(), pi / 180);
  DBset_active_drawing(d);
}

// --- messages -----------------------------------------------------------------------------

// warn and beep act when their condition fails (0 means true).
TEST_F(Funclib, WarnShowsItsTextAndBeepsWhenItsConditionIsFalse) {
  Param* cond = var(0);
  Expression* warn = call(EIstring(4059), {cond, text("Wall too thin")});
  FWheadless().clear();
  EXPECT_DOUBLE_EQ(DBeval(warn), 1);  // holds: nothing happens
  EXPECT_TRUE(FWheadless().events().empty());

  cond->value = 2;
  EXPECT_DOUBLE_EQ(DBeval(warn), 0);
  EXPECT_EQ(FWheadless().beeps(), 1);
  EXPECT_EQ(FWheadless().last_text(), "Wall too thin");

  // Without a text it only beeps.
  FWheadless().clear();
  warn->args()[1] = nullptr;
  EXPECT_DOUBLE_EQ(DBeval(warn), 0);
  EXPECT_EQ(FWheadless().beeps(), 1);
  EXPECT_EQ(FWheadless().events().size(), 1u);
}

TEST_F(Funclib, BeepBeepsWhenItsConditionIsFalseAndIsAlwaysOne) {
  Param* cond = var(0);
  Expression* beep = call(EIstring(4060), {cond});
  FWheadless().clear();
  EXPECT_DOUBLE_EQ(DBeval(beep), 1);
  EXPECT_EQ(FWheadless().beeps(), 0);
  cond->value = -1;
  EXPECT_DOUBLE_EQ(DBeval(beep), 1);
  EXPECT_EQ(FWheadless().beeps(), 1);
}

// --- mass properties over whole boundaries ----------------------------------------------

// A boundary run clockwise sums to the area and the moments of what it
// encloses: here the rectangle [1, 4] × [2, 4], and the unit circle at
// (2, 1) made of two arcs and their chords.
TEST_F(Funclib, BoundaryTermsSumToTheEnclosedProperties) {
  const double rect[][2] = {{1, 2}, {1, 4}, {4, 4}, {4, 2}};  // clockwise
  const char* props[] = {"area", "1mom_x", "1mom_y", "2mom_xx", "2mom_xy", "2mom_yy"};
  // ∬1, ∬x, ∬y, ∬x², ∬xy, ∬y² over [1, 4] × [2, 4].
  const double rect_expected[] = {6, 15, 18, 42, 45, 56};
  for (int k = 0; k < 6; ++k) {
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
      const double* a = rect[i];
      const double* b = rect[(i + 1) % 4];
      sum += value((std::string("trap_") + props[k]).c_str(), {a[0], a[1], b[0], b[1]});
    }
    EXPECT_NEAR(sum, rect_expected[k], 1e-9) << props[k];
  }
  // The circle: right half-arc from (2, 2) clockwise to (2, 0), left from
  // (2, 0) to (2, 2). Each arc runs counter-clockwise from its second point
  // to its first, as seg_ expects.
  const double circle_expected[] = {pi, 2 * pi, pi, pi * 4 + pi / 4, pi * 2, pi + pi / 4};
  for (int k = 0; k < 6; ++k) {
    std::string trap = std::string("trap_") + props[k];
    std::string seg = std::string("seg_") + props[k];
    double sum = value(seg.c_str(), {2, 2, 2, 0, 2, 1, 1}) + value(trap.c_str(), {2, 2, 2, 0}) +
                 value(seg.c_str(), {2, 0, 2, 2, 2, 1, 1}) + value(trap.c_str(), {2, 0, 2, 2});
    EXPECT_NEAR(sum, circle_expected[k], 1e-9) << props[k];
    std::string circle = std::string("circle_") + props[k];
    std::vector<double> args = {2, 1, 1};
    if (k >= 3) args.push_back(0);
    EXPECT_NEAR(value(circle.c_str(), args), circle_expected[k], 1e-9) << props[k];
  }
}

// --- splines ---------------------------------------------------------------------------------

// Until the spline records can be evaluated, the spline functions answer
// "not available": 0 with the math-domain flag, so no solve using them
// succeeds.
TEST_F(Funclib, SplineFunctionsAnswerNotAvailable) {
  Spline* s = spline({point(0, 0), point(1, 1), point(2, 0)});
  Param* t = var(0.5);
  Param* o = var(0);
  const char* by_spline[] = {"spline_area", "spline_1mom_x", "spline_1mom_y", "spline_2mom_xx", "spline_2mom_xy",
                             "spline_2mom_yy"};
  const char* by_t[] = {"spline_x_fn", "spline_y_fn", "spline_x_tan", "spline_y_tan"};
  for (const char* name : by_spline) {
    Expression* e = call(name, {s, o, o});
    DBclear_math_domain_error();
    EXPECT_EQ(DBeval(e), 0) << name;
    EXPECT_TRUE(DBmath_domain_error()) << name;
    DBclear_math_domain_error();
    EXPECT_EQ(DBderiv(e, o), 0) << name;
    EXPECT_TRUE(DBmath_domain_error()) << name;
  }
  for (const char* name : by_t) {
    Expression* e = call(name, {t, s});
    DBclear_math_domain_error();
    EXPECT_EQ(DBeval(e), 0) << name;
    EXPECT_TRUE(DBmath_domain_error()) << name;
  }
}

}  // namespace
