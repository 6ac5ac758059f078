// The function library: the evaluator and the derivative of every function
// of the built-in table, the table itself in registration order, and the
// math-domain flag.
//
// Evaluators read their arguments with DBeval, derivatives combine DBeval
// and DBderiv of theirs by the chain rule. Angles follow the current
// drawing's unit (settings.angle 1707 radians, anything else degrees);
// truth values follow its tolerance: a condition is a residual, true when it
// lies strictly within ±tolerance.
//
// Invalid arguments never stop an evaluation: the function uses a
// substitute value and sets the math-domain flag, which the solver reads.
#pragma once

#include "DB/records.h"

// ---------------------------------------------------------------------------
// The math-domain flag.

bool DBmath_domain_error();
void DBclear_math_domain_error();
void DBset_math_domain_error();

// ---------------------------------------------------------------------------
// What the functions read of the current (active) drawing; without one, the
// defaults of a new drawing in degrees.

// Radians per angle unit: 1 in radians, π/180 in degrees.
double DBangle_factor();
double DBtruth_tolerance();
double DBinequality_margin();
// A condition's value counts as true strictly within ±tolerance.
bool DBis_true(double v);

// Guarded division: a divisor closer to 0 than 1e-50 becomes ±1e-50 (its
// sign kept, + for 0) and the math-domain flag is set.
double DBguarded_div(double n, double d);

// ---------------------------------------------------------------------------
// The table.

struct DBfunction_entry {
  const char* name;     // the symbol name, or none for a name from the string table
  int name_id;          // string id of the name when `name` is none
  int code;             // template character, 0 when none
  int arity;
  double (*evaluator)(Expression*);
  double (*derivative)(Expression*, Param*);  // none for the logical and message functions
};

// The entries in registration order; `*count` gets their number.
const DBfunction_entry* DBfunction_entries(int* count);

// The conditional "if": evaluation chooses a branch first and evaluates only
// that one, so the evaluation engine knows it by its evaluator.
double DBeval_if(Expression* e);

// The spline functions and what the spline layer is asked for.
enum : int {
  DBspline_fn_area,
  DBspline_fn_1mom_x,
  DBspline_fn_1mom_y,
  DBspline_fn_2mom_xx,
  DBspline_fn_2mom_xy,
  DBspline_fn_2mom_yy,
  DBspline_fn_x,
  DBspline_fn_y,
  DBspline_fn_x_tan,
  DBspline_fn_y_tan,
};
