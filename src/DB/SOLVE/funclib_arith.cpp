// The function library, first part: the math-domain flag and the settings
// the functions read; arithmetic, comparisons and inequality residuals, the
// elementary, trigonometric and hyperbolic functions, the constants, the
// piecewise functions, the logical functions and the message functions.
#include <cmath>

#include "DB/DRAWING/units.h"
#include "DB/SOLVE/funclib_impl.h"
#include "DB/context.h"
#include "DB/genobj.h"
#include "DB/string_record.h"

// --- the flag and the settings ---------------------------------------------------

namespace {

bool g_math_domain = false;

// A new drawing's tolerances, for evaluations outside any drawing.
constexpr double default_tolerance = 1e-5;
constexpr double default_inequality_margin = 0.0015;

}  // namespace

bool DBmath_domain_error() { return g_math_domain; }
void DBclear_math_domain_error() { g_math_domain = false; }
void DBset_math_domain_error() { g_math_domain = true; }

double DBangle_factor() {
  const Drawing* d = DBctx().active_drawing;
  return d && d->settings.angle == DBangle_radians ? 1.0 : 0.017453292519943295;
}

double DBtruth_tolerance() {
  const Drawing* d = DBctx().active_drawing;
  return d ? d->settings.tolerance : default_tolerance;
}

double DBinequality_margin() {
  const Drawing* d = DBctx().active_drawing;
  return d ? d->settings.inequality_tolerance : default_inequality_margin;
}

bool DBis_true(double v) {
  double t = DBtruth_tolerance();
  return -t < v && v < t;
}

double DBguarded_div(double n, double d) {
  if (std::fabs(d) < fwlib::tiny) {
    d = d >= 0 ? fwlib::tiny : -fwlib::tiny;
    g_math_domain = true;
  }
  return n / d;
}

namespace fwlib {
namespace {

// --- arithmetic -------------------------------------------------------------------

struct Add {
  template <class T> static T f(const T* a) { return a[0] + a[1]; }
};
struct Sub {
  template <class T> static T f(const T* a) { return a[0] - a[1]; }
};
struct Mul {
  template <class T> static T f(const T* a) { return a[0] * a[1]; }
};
struct Negate {
  template <class T> static T f(const T* a) { return -a[0]; }
};

// a /g b, with the derivative (a'b - b'a) /g b².
struct Div {
  template <class T>
  static T f(const T* a) {
    double q = DBguarded_div(value_of(a[0]), value_of(a[1]));
    if constexpr (std::is_same_v<T, Dual>) {
      double b = a[1].v;
      return {q, DBguarded_div(a[0].d * b - a[1].d * a[0].v, b * b)};
    } else {
      return q;
    }
  }
};

// a^b. A negative base with a non-integer exponent becomes 0; then a zero
// base with an exponent <= 0 gets the exponent 2; each sets the flag.
struct Pow {
  template <class T>
  static T f(const T* a) {
    double x = value_of(a[0]);
    double y = value_of(a[1]);
    if (x < 0 && y != std::floor(y)) {
      x = 0;
      DBset_math_domain_error();
    }
    if (x == 0 && y <= 0) {
      y = 2;
      DBset_math_domain_error();
    }
    double v = std::pow(x, y);
    if constexpr (std::is_same_v<T, Dual>) {
      double d = 0;
      if (a[0].d != 0) {
        // y·x^(y-1), with its limit at a zero base.
        double scale;
        if (x != 0) scale = y * std::pow(x, y - 1);
        else if (y > 1) scale = 0;
        else if (y == 1) scale = 1;
        else scale = DBguarded_div(y, 0);  // unbounded slope
        d += scale * a[0].d;
      }
      if (a[1].d != 0) {
        // x^y·ln x: 0 at a zero base; a negative base has no real slope.
        if (x > 0) d += v * std::log(x) * a[1].d;
        else if (x < 0) DBset_math_domain_error();
      }
      return {v, d};
    } else {
      return v;
    }
  }
};

// --- comparisons: residuals, 0 when the relation holds -------------------------------

struct Greater {  // min(0, a - b - i)
  template <class T> static T f(const T* a) { return min0(a[0] - a[1] - DBinequality_margin()); }
};
struct Less {  // max(0, a - b + i)
  template <class T> static T f(const T* a) { return max0(a[0] - a[1] + DBinequality_margin()); }
};
struct Ge {
  template <class T> static T f(const T* a) { return min0(a[0] - a[1]); }
};
struct Le {
  template <class T> static T f(const T* a) { return max0(a[0] - a[1]); }
};

// --- trigonometric, in the drawing's angle unit ----------------------------------------

// Arguments beyond 9.9e10 are taken as 0: their sines mean nothing.
template <class T>
T huge_to_zero(T x) {
  return std::fabs(value_of(x)) > 9.9e10 ? constant<T>(0) : x;
}

struct Sin {
  template <class T> static T f(const T* a) { return sin_(huge_to_zero(a[0]) * DBangle_factor()); }
};
struct Cos {
  template <class T> static T f(const T* a) { return cos_(huge_to_zero(a[0]) * DBangle_factor()); }
};

// The argument is reduced into [-π/2, π/2) (for negative arguments too: the
// plain fmod would leave -3π/2 unguarded); within 1e-10 of ±π/2 the value is
// 99000000000 and the flag is set.
struct Tan {
  template <class T>
  static T f(const T* a) {
    double u = DBangle_factor();
    double r = std::fmod(value_of(a[0]) * u + pi / 2, pi);
    if (r < 0) r += pi;
    double x = r - pi / 2;
    double slope = slope_of(a[0]) * u;
    double t;
    if (std::fabs(x - pi / 2) < 1e-10 || std::fabs(x + pi / 2) < 1e-10) {
      DBset_math_domain_error();
      t = 99000000000.0;
    } else {
      t = std::tan(x);
    }
    return with_slope<T>(t, slope * (1 + t * t));
  }
};

// a is clamped into [-1, 1] (with the flag); the result is in the angle unit.
inline double clamp_unit(double x) {
  if (x > 1 || x < -1) {
    DBset_math_domain_error();
    return x > 1 ? 1 : -1;
  }
  return x;
}

struct Asin {
  template <class T>
  static T f(const T* a) {
    double u = DBangle_factor();
    double x = clamp_unit(value_of(a[0]));
    double v = std::asin(x) / u;
    if constexpr (std::is_same_v<T, Dual>) return {v, DBguarded_div(a[0].d, u * std::sqrt(1 - x * x))};
    else return v;
  }
};
struct Acos {
  template <class T>
  static T f(const T* a) {
    double u = DBangle_factor();
    double x = clamp_unit(value_of(a[0]));
    double v = std::acos(x) / u;
    if constexpr (std::is_same_v<T, Dual>) return {v, -DBguarded_div(a[0].d, u * std::sqrt(1 - x * x))};
    else return v;
  }
};
struct Atan {
  template <class T>
  static T f(const T* a) {
    double u = DBangle_factor();
    double x = value_of(a[0]);
    return with_slope<T>(std::atan(x) / u, slope_of(a[0]) / (u * (1 + x * x)));
  }
};

// --- exponential and logarithms -----------------------------------------------------------

struct Exp {
  template <class T>
  static T f(const T* a) {
    double v = std::exp(value_of(a[0]));
    return with_slope<T>(v, v * slope_of(a[0]));
  }
};

// a < 0 becomes 0 (flag), then the square root; slope a' /g (2√a).
struct Sqrt {
  template <class T>
  static T f(const T* a) {
    double x = value_of(a[0]);
    if (x < 0) {
      x = 0;
      DBset_math_domain_error();
    }
    double s = std::sqrt(x);
    if constexpr (std::is_same_v<T, Dual>) return {s, DBguarded_div(a[0].d, 2 * s)};
    else return s;
  }
};

// The argument of a logarithm: a negative one becomes 0 (flag), then it is
// guarded like a divisor.
inline double log_argument(double x) {
  if (x < 0) {
    x = 0;
    DBset_math_domain_error();
  }
  if (x < tiny) {
    x = tiny;
    DBset_math_domain_error();
  }
  return x;
}

struct Ln {
  template <class T>
  static T f(const T* a) {
    double x = log_argument(value_of(a[0]));
    return with_slope<T>(std::log(x), slope_of(a[0]) / x);
  }
};
struct Log10 {
  template <class T>
  static T f(const T* a) {
    double x = log_argument(value_of(a[0]));
    return with_slope<T>(std::log10(x), slope_of(a[0]) / (x * 2.302585092994046));
  }
};

// --- hyperbolic -------------------------------------------------------------------------------

struct Sinh {
  template <class T>
  static T f(const T* a) {
    double x = value_of(a[0]);
    return with_slope<T>(std::sinh(x), std::cosh(x) * slope_of(a[0]));
  }
};
struct Cosh {
  template <class T>
  static T f(const T* a) {
    double x = value_of(a[0]);
    return with_slope<T>(std::cosh(x), std::sinh(x) * slope_of(a[0]));
  }
};
struct Tanh {
  template <class T>
  static T f(const T* a) {
    double t = std::tanh(value_of(a[0]));
    return with_slope<T>(t, (1 - t * t) * slope_of(a[0]));
  }
};

// ln(√(a² - 1) + a); a < 1 becomes 1 (flag).
struct Acosh {
  template <class T>
  static T f(const T* a) {
    double x = value_of(a[0]);
    if (x < 1) {
      x = 1;
      DBset_math_domain_error();
    }
    double s = std::sqrt(x * x - 1);
    double v = std::log(log_argument(s + x));
    if constexpr (std::is_same_v<T, Dual>) return {v, DBguarded_div(a[0].d, s)};
    else return v;
  }
};

// ln(hypot(a, 1) + a), taken as the odd function it is: for a negative a the
// sum hypot(a, 1) + a cancels to nothing (at -1e9 it is 0 in doubles, and
// the guard would give -115 for -21.4).
struct Asinh {
  template <class T>
  static T f(const T* a) {
    double x = value_of(a[0]);
    double h = std::hypot(x, 1.0);
    double v = std::log(h + std::fabs(x));
    return with_slope<T>(x < 0 ? -v : v, slope_of(a[0]) / h);
  }
};

// 0.5·ln((1 + a) / (1 - a)); a negative quotient becomes 0 (flag).
struct Atanh {
  template <class T>
  static T f(const T* a) {
    double x = value_of(a[0]);
    double q = DBguarded_div(1 + x, 1 - x);
    if (q < 0) {
      q = 0;
      DBset_math_domain_error();
    }
    double v = 0.5 * std::log(log_argument(q));
    if constexpr (std::is_same_v<T, Dual>) return {v, DBguarded_div(a[0].d, 1 - x * x)};
    else return v;
  }
};

// --- constants --------------------------------------------------------------------------------

struct E {
  template <class T> static T f(const T*) { return constant<T>(2.718281828459045); }
};
struct Pi {
  template <class T> static T f(const T*) { return constant<T>(3.141592653589793); }
};

// --- piecewise ----------------------------------------------------------------------------------

struct Abs {
  template <class T> static T f(const T* a) { return absr(a[0]); }
};

// Flat between their jumps: slope 0.
template <double (*G)(double)>
struct Flat {
  template <class T> static T f(const T* a) { return constant<T>(G(value_of(a[0]))); }
};
double floor_of(double x) { return std::floor(x); }
double ceil_of(double x) { return std::ceil(x); }
double int_of(double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }
double sign_of(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }
double step_of(double x) { return x > 0 ? 1 : 0; }

// fmod(a, b), moved to the sign of b; a result within the tolerance of b is
// 0. A zero divisor is guarded like a divisor. The slope is that of
// a - q·b with the whole count q of the result.
struct Mod {
  template <class T>
  static T f(const T* a) {
    double x = value_of(a[0]);
    double b = value_of(a[1]);
    if (std::fabs(b) < tiny) {
      b = b >= 0 ? tiny : -tiny;
      DBset_math_domain_error();
    }
    double r = std::fmod(x, b);
    if (r != 0 && (r < 0) != (b < 0)) r += b;
    if (std::fabs(r - b) < DBtruth_tolerance()) r = 0;
    if constexpr (std::is_same_v<T, Dual>) {
      double q = std::nearbyint((x - r) / b);
      return {r, a[0].d - q * a[1].d};
    } else {
      return r;
    }
  }
};

// --- logical: 0 means true -------------------------------------------------------------------

double arg_value(Expression* e, int i) { return DBeval(arg(e, i)); }

double eval_and(Expression* e) {
  if (!has_args<2>(e)) return 1;
  bool a = DBis_true(arg_value(e, 0));
  bool b = DBis_true(arg_value(e, 1));
  return a && b ? 0 : 1;
}

double eval_or(Expression* e) {
  if (!has_args<2>(e)) return 1;
  bool a = DBis_true(arg_value(e, 0));
  bool b = DBis_true(arg_value(e, 1));
  return a || b ? 0 : 1;
}

double eval_not(Expression* e) {
  if (!has_args<1>(e)) return 1;
  return DBis_true(arg_value(e, 0)) ? 1 : 0;
}

// The branch of an "if" its condition chooses; none for a missing branch.
Genobj* chosen_branch(Expression* e) {
  if (!has_args<3>(e)) return nullptr;
  return DBis_true(arg_value(e, 0)) ? arg(e, 1) : arg(e, 2);
}

double deriv_if(Expression* e, Param* p) {
  Genobj* branch = chosen_branch(e);
  return branch ? DBderiv(branch, p) : 0;
}

// --- messages: they act when their condition fails ----------------------------------

// warn(condition, text): beeps and shows the text when the condition is
// false, and is then 0; otherwise 1.
double eval_warn(Expression* e) {
  if (!has_args<2>(e)) return 1;
  if (DBis_true(arg_value(e, 0))) return 1;
  EIbeep();
  Genobj* text = arg(e, 1);
  if (text && FW_ASSERT(text->type == DBstring)) {
    const char* s = DBstring_text(static_cast<String*>(text));
    if (s && *s) EImessage_text(s, EIstyle_warning);
  }
  return 0;
}

// beep(condition): beeps when the condition is false; always 1.
double eval_beep(Expression* e) {
  if (!has_args<1>(e)) return 1;
  if (!DBis_true(arg_value(e, 0))) EIbeep();
  return 1;
}

}  // namespace

int arith_impls(Impl* out) {
  const Impl rows[] = {
      FW_IMPL("^", Pow, 2),
      FW_IMPL("/", Div, 2),
      FW_IMPL("*", Mul, 2),
      FW_IMPL("-", Sub, 2),
      FW_IMPL("+", Add, 2),
      FW_IMPL(">", Greater, 2),
      FW_IMPL("<", Less, 2),
      FW_IMPL("ge", Ge, 2),
      FW_IMPL("le", Le, 2),
      FW_IMPL("sin", Sin, 1),
      FW_IMPL("cos", Cos, 1),
      FW_IMPL("tan", Tan, 1),
      FW_IMPL("exp", Exp, 1),
      FW_IMPL("sqrt", Sqrt, 1),
      FW_IMPL("log", Log10, 1),
      FW_IMPL("ln", Ln, 1),
      FW_IMPL("acos", Acos, 1),
      FW_IMPL("asin", Asin, 1),
      FW_IMPL("atan", Atan, 1),
      FW_IMPL("sinh", Sinh, 1),
      FW_IMPL("cosh", Cosh, 1),
      FW_IMPL("tanh", Tanh, 1),
      FW_IMPL("acosh", Acosh, 1),
      FW_IMPL("asinh", Asinh, 1),
      FW_IMPL("atanh", Atanh, 1),
      FW_IMPL("e", E, 0),
      FW_IMPL("pi", Pi, 0),
      FW_IMPL("eq", Sub, 2),
      FW_IMPL("negate", Negate, 1),
      FW_IMPL("abs", Abs, 1),
      FW_IMPL("floor", Flat<floor_of>, 1),
      FW_IMPL("int", Flat<int_of>, 1),
      FW_IMPL("ceil", Flat<ceil_of>, 1),
      FW_IMPL("sign", Flat<sign_of>, 1),
      FW_IMPL("step", Flat<step_of>, 1),
      FW_IMPL("mod", Mod, 2),
      Impl{"if", &DBeval_if, &deriv_if},
      Impl{"and", &eval_and, nullptr},
      Impl{"or", &eval_or, nullptr},
      Impl{"not", &eval_not, nullptr},
      Impl{"beep", &eval_beep, nullptr},
      Impl{"warn", &eval_warn, nullptr},
  };
  int n = 0;
  for (const Impl& r : rows) out[n++] = r;
  return n;
}

}  // namespace fwlib

double DBeval_if(Expression* e) {
  Genobj* branch = fwlib::chosen_branch(e);
  return branch ? DBeval(branch) : 0;
}
