// Inside the function library: most functions are written once, as a
// template over the number type, and run on plain doubles for the value and
// on (value, derivative) pairs for the derivative. The pair carries
// DBeval and DBderiv of each argument, so the derivative is the chain rule
// applied to exactly the formula of the value, guards included.
#pragma once

#include <cmath>
#include <type_traits>

#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/funclib.h"
#include "EI/ei.h"

namespace fwlib {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 2 * pi;
constexpr double tiny = 1e-50;

// A value with its derivative with respect to the parameter in question.
struct Dual {
  double v = 0;
  double d = 0;
};

inline double value_of(double x) { return x; }
inline double value_of(Dual x) { return x.v; }
// The derivative part of x (0 for a plain value).
inline double slope_of(double) { return 0; }
inline double slope_of(Dual x) { return x.d; }

inline Dual operator+(Dual a, Dual b) { return {a.v + b.v, a.d + b.d}; }
inline Dual operator-(Dual a, Dual b) { return {a.v - b.v, a.d - b.d}; }
inline Dual operator-(Dual a) { return {-a.v, -a.d}; }
inline Dual operator*(Dual a, Dual b) { return {a.v * b.v, a.d * b.v + a.v * b.d}; }
inline Dual operator+(Dual a, double b) { return {a.v + b, a.d}; }
inline Dual operator+(double a, Dual b) { return {a + b.v, b.d}; }
inline Dual operator-(Dual a, double b) { return {a.v - b, a.d}; }
inline Dual operator-(double a, Dual b) { return {a - b.v, -b.d}; }
inline Dual operator*(Dual a, double b) { return {a.v * b, a.d * b}; }
inline Dual operator*(double a, Dual b) { return {a * b.v, a * b.d}; }
inline Dual operator/(Dual a, double b) { return {a.v / b, a.d / b}; }

// The constant of a formula, in the formula's number type.
template <class T>
T constant(double c) {
  if constexpr (std::is_same_v<T, Dual>) return Dual{c, 0};
  else return c;
}

// Guarded division n /g d.
inline double gdiv(double n, double d) { return DBguarded_div(n, d); }
inline Dual gdiv(Dual n, Dual d) {
  double q = DBguarded_div(n.v, d.v);
  double dv = std::fabs(d.v) < tiny ? (d.v >= 0 ? tiny : -tiny) : d.v;
  return {q, (n.d * dv - n.v * d.d) / (dv * dv)};
}

// |a|, whose derivative is -a' for a <= 0 (the rule of abs).
inline double absr(double a) { return std::fabs(a); }
inline Dual absr(Dual a) { return {std::fabs(a.v), a.v <= 0 ? -a.d : a.d}; }

// min(0, x) and max(0, x), with the slope of x wherever x is the result.
inline double min0(double x) { return x <= 0 ? x : 0; }
inline Dual min0(Dual x) { return x.v <= 0 ? x : Dual{}; }
inline double max0(double x) { return x >= 0 ? x : 0; }
inline Dual max0(Dual x) { return x.v >= 0 ? x : Dual{}; }

// hypot(x, y); at the origin its slope is taken as 0 (a zero-length arm).
inline double hyp(double x, double y) { return std::hypot(x, y); }
inline Dual hyp(Dual x, Dual y) {
  double h = std::hypot(x.v, y.v);
  return {h, h < tiny ? 0 : (x.v * x.d + y.v * y.d) / h};
}

// The angle of the arm (x, y); 0, and constant, for an arm of zero length.
inline double arm_angle(double y, double x) { return x == 0 && y == 0 ? 0 : std::atan2(y, x); }
inline Dual arm_angle(Dual y, Dual x) {
  if (x.v == 0 && y.v == 0) return {};
  double r2 = x.v * x.v + y.v * y.v;
  return {std::atan2(y.v, x.v), (x.v * y.d - y.v * x.d) / r2};
}

inline double sin_(double x) { return std::sin(x); }
inline Dual sin_(Dual x) { return {std::sin(x.v), std::cos(x.v) * x.d}; }
inline double cos_(double x) { return std::cos(x); }
inline Dual cos_(Dual x) { return {std::cos(x.v), -std::sin(x.v) * x.d}; }

// The same number with another slope: for the parts of a formula whose
// derivative the function defines apart from its value.
template <class T>
T with_slope(double v, double d) {
  if constexpr (std::is_same_v<T, Dual>) return Dual{v, d};
  else return v;
}

// ---------------------------------------------------------------------------
// Arguments.

inline Genobj* arg(Expression* e, int i) { return i < e->arg_count ? e->args()[i] : nullptr; }

template <int N>
bool has_args(Expression* e) {
  return FW_ASSERT(e != nullptr && e->arg_count >= N);
}

// The generic evaluator and derivative of a formula F: F::f<T>(const T* a)
// over the arity's arguments.
template <class F, int N>
double eval_formula(Expression* e) {
  if (!has_args<N>(e)) return 0;
  double a[N > 0 ? N : 1] = {};
  for (int i = 0; i < N; ++i) a[i] = DBeval(e->args()[i]);
  return F::template f<double>(a);
}

template <class F, int N>
double deriv_formula(Expression* e, Param* p) {
  if (!has_args<N>(e)) return 0;
  Dual a[N > 0 ? N : 1] = {};
  for (int i = 0; i < N; ++i) {
    Genobj* x = e->args()[i];
    a[i] = {DBeval(x), DBderiv(x, p)};
  }
  return F::template f<Dual>(a).d;
}

// The implementations of each part of the library, by the key the table
// (funclib_table.cpp) names them with.
struct Impl {
  const char* key;
  double (*evaluator)(Expression*);
  double (*derivative)(Expression*, Param*);
};
int arith_impls(Impl* out);
int geom_impls(Impl* out);
int mass_impls(Impl* out);
constexpr int max_impls = 64;  // per part

}  // namespace fwlib

// A row of implementations for formula F of arity N.
#define FW_IMPL(key, F, N) \
  fwlib::Impl { key, &fwlib::eval_formula<F, N>, &fwlib::deriv_formula<F, N> }
