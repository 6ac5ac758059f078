// Expressions and the function table.
//
// Every constraint equation of a drawing is a tree whose leaves are
// parameters and whose inner nodes (Expression records) apply a Function of
// the built-in table. The same trees are the residuals the solver drives to
// zero, the defining expressions of dependent parameters, the bodies of user
// functions and the values equations display.
//
// Sections:
//   the table          DBinit_functions, DBfunction_by_code, DBfunction_name
//   nodes              DBnew_expression, DBcopy_expression, DBfree_expression
//   evaluation         DBeval, DBderiv, the check offset, DBreevaluate_dependents
//   templates          DBbuild_from_template, DBmatch_template
//   walks              DBdepends_on, DBfor_each_param, DBfor_each_param_deep
//   values             DBset_param_value
//
// Evaluation and every walk keep their own stacks: a user's equation can be
// a sum of thousands of terms, and the depth of the machine stack must not
// follow it.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "DB/records.h"
#include "UT/fn_ref.h"

// The transient mark of the dependency test (on a parameter's mark word).
constexpr uint32_t DBparam_depends_mark = 0x4000;

// ---------------------------------------------------------------------------
// The table.

// Builds the table of built-in functions at start-up: each function gets its
// symbol in the global table (DBfunction_table) and its template code in the
// code index. Does nothing when the table is already built.
void DBinit_functions();
// Frees the table with its Functions and empties the code index (at the end,
// and for the tests that need an empty pool); DBinit_functions builds it
// again.
void DBfree_functions();
// The Function registered under template character `code`, or none.
Function* DBfunction_by_code(int code);
// The symbol name of a built-in Function ("" when it has none).
const char* DBfunction_name(const Function* f);

// ---------------------------------------------------------------------------
// Nodes.

// A new Expression for `f` with room for its arity; the arguments are empty
// for the caller to fill. None when memory is exhausted.
Expression* DBnew_expression(Function* f);
// The function of an expression node, none for anything else.
inline Function* DBexpression_function(const Genobj* obj) {
  return obj && obj->type == DBexpression ? static_cast<const Expression*>(obj)->function : nullptr;
}

// A copy of the tree at `obj`: every Expression node reached is copied once
// (shared nodes stay shared in the copy), a String argument is copied, and
// parameters and splines are shared. A parameter gives itself. None when
// memory is exhausted or when more than `max_nodes` nodes (if not negative)
// would be copied; `*too_large` then tells which.
Genobj* DBcopy_expression(Genobj* obj, long max_nodes = -1, bool* too_large = nullptr);
// Frees every Expression node reached from `obj` through expression
// arguments, once each, with their String arguments. Parameters (and their
// defining expressions) and splines are left alone: they have other owners.
void DBfree_expression(Genobj* obj);
// Frees just the nodes that DBbuild_from_template(`tmpl`, ...) made for
// `built`, leaving the arguments it was given (which may be sub-trees of
// other expressions).
void DBfree_template_expression(Genobj* built, const char* tmpl);

// ---------------------------------------------------------------------------
// Evaluation.

// The value of a parameter or expression. A dependent parameter whose
// value-current flag is set gives its cached value; otherwise its defining
// expression is evaluated (unless it is frozen), cached and flagged. The
// check object gets the check delta added. None is an assertion and 0.
double DBeval(Genobj* obj);
// The partial derivative of `obj` with respect to the parameter `p`. Only a
// free variable has a derivative (1 with respect to itself); a dependent
// one follows its defining expression, and within one top-level call the
// derivatives of dependent parameters are kept in a small ring.
double DBderiv(Genobj* obj, Param* p);

// The solver's independence check: evaluating `target` (a parameter or an
// expression) adds `delta` to its value. Both stay until cleared.
void DBset_check_object(Genobj* target);
void DBset_check_delta(double delta);
Genobj* DBcheck_object();
double DBcheck_delta();
void DBclear_check_object();

// Clears the value-current flag of every dependent parameter of `drawing`
// and evaluates them again, after clearing the math-domain flag. Returns
// true when no math-domain error arose.
bool DBreevaluate_dependents(Drawing* drawing);

// ---------------------------------------------------------------------------
// Templates.
//
// A template is a prefix string: a lower-case letter stands for argument
// (a = 0, b = 1, ...), taken as it is; any other character is a function's
// code, followed by the sub-templates of its arguments. "+*ce*df" is
// c·e + d·f. Characters after the complete tree are ignored.

// The tree of `tmpl` over `args` (`nargs` of them; a letter beyond them
// reads an empty slot). None after an assertion for a code without a
// function or a template that ends early, or when memory is exhausted.
Genobj* DBbuild_from_template(const char* tmpl, Genobj* const* args, int nargs, Drawing* drawing);
Genobj* DBbuild_from_template(const char* tmpl, std::initializer_list<Genobj*> args, Drawing* drawing);

// Matches one level of `e` against `tmpl` (a code, then one letter per
// argument): the function must be the one of the code; each argument binds
// the empty slot of its letter in `bindings` (26 slots, 'a' = 0) or must be
// the object already bound there. Slots bound before a failure stay bound.
bool DBmatch_template(const Genobj* e, const char* tmpl, Genobj* bindings[26]);

// ---------------------------------------------------------------------------
// Walks.

// Whether `obj` depends on the parameter `p`: through expression arguments,
// spline points and defining expressions. Marks parameters with
// DBparam_depends_mark on the way and removes every mark again.
bool DBdepends_on(Genobj* obj, Param* p);

// Calls `fn` once on each distinct parameter reached from `obj` through
// expression arguments (last to first) and a spline argument's point
// coordinates; Strings end a branch. The deep walk also enters every
// parameter's defining expression.
void DBfor_each_param(Genobj* obj, UTfn_ref<void(Param*)> fn);
void DBfor_each_param_deep(Genobj* obj, UTfn_ref<void(Param*)> fn);

// ---------------------------------------------------------------------------
// Values.

// Sets (undoably) the value of the parameter `obj`, or of a dependent one's
// last parameter along its chain of defining parameters. False, and nothing
// written, for an expression, for a chain that ends in an expression, and
// when that parameter is not DBparam_constant.
bool DBset_param_value(Genobj* obj, double value);
