// Symbols and symbol tables: named values of a design.
//
// A Symbol names a Param (labels of dimensions, equation variables, remote
// references, formal parameters), a built-in Function, or the body of a
// user-defined function. A table is a plain chain of Symbols through their
// header link: one global table of built-in functions, and per drawing the
// variables table (`variables`) and the user-functions table (`functions`).
//
// Also here: the tests on names (valid, remote, numeric, too long), the
// labels that equations and dimension texts create, numeric literals,
// formal parameters, and the collection of symbols nothing uses any more.
#pragma once

#include <cstdint>

#include "DB/records.h"
#include "UT/fn_ref.h"

// Symbol classes (`Symbol::symbol_class`).
enum : int32_t {
  DBsym_builtin_function = 0,
  DBsym_parameter = 1,  // label, literal, remote reference, formal parameter
  DBsym_user_function = 4,
};

// Names of 82 characters or more are too long.
constexpr int DBmax_name_length = 81;
// The start value of a name first seen in an equation.
constexpr double DBnew_label_value = 0.577;

// ---------------------------------------------------------------------------
// Names.

// Contains '|' or '!': a reference into another program, app|topic!item.
bool DBis_remote_name(const char* s);
// A letter, then letters, digits and '_'. A remote name may start with any
// character and may also hold | ! . : \ - $ / [ ], but '-' and '/' (which are
// operators) only between a '|' and the '!' that follows it.
bool DBis_valid_name(const char* s);
// Digits with at most one decimal separator (the configured one), at least
// one digit in all.
bool DBis_number(const char* s);
// 82 characters or more.
bool DBname_too_long(const char* s);

// The characters of a symbol's name ("" when it has none).
const char* DBsymbol_name(const Symbol* s);

// ---------------------------------------------------------------------------
// Tables.

// Searches `table` from its head. Ordinary names compare exactly; a remote
// `name` compares without regard to letter case. `max_length` -1 compares
// whole names, any other value only the first max_length + 1 characters.
// When nothing is found and `create` is set, a new Symbol with a copy of the
// name and no value is pushed on the head of the table and returned (class
// 4 on a drawing's functions table, else 0 until it gets a value); on a
// table of the active drawing the creation is recorded for undo. None when
// not found (or memory is exhausted).
Symbol* DBfind_symbol(const char* name, int create, int max_length, Genobj** table);

// Finds or creates `name` in `drawing`'s variables table; a symbol without a
// value gets a new Param (kind, state, value) and class 1. None when memory
// is exhausted.
Symbol* DBdefine_label(int kind, int state, const char* name, double value, Drawing* drawing);

// The Param named `name` in `drawing`'s variables table, or none.
Param* DBlookup_variable(const char* name, Drawing* drawing);
// The built-in Function named `name`, or none.
Function* DBlookup_function(const char* name);
// The user-function Symbol named `name` in `drawing`'s functions table
// (its value is the body), or none.
Symbol* DBlookup_user_function(const char* name, Drawing* drawing);

// The global table of built-in functions (filled at start-up by the
// function library). It is a root of the reachability sweep.
Genobj** DBfunction_table();
// Adds a built-in function under `name` (the table owns the symbol, its
// name and the Function). None when memory is exhausted.
Symbol* DBadd_builtin_function(const char* name, Function* f);
// Frees the global table with everything it owns.
void DBfree_function_table();

// ---------------------------------------------------------------------------
// Labels, literals and formal parameters of equation and dimension texts.

// The parameter that `name` stands for in an equation being parsed. A name
// already in the variables table gives its parameter. A new ordinary name
// becomes a virgin label (variable, 0.577); a new remote name becomes a
// label that is a permanent constant (0.577) and its link is requested at
// once. None with `*message` 310 for a name of 82 characters or more, with 0
// for an invalid name or exhausted memory (the parser's own error applies).
// `*dde_result` (when given) gets the link request's answer: 1 requested,
// 0 not (or not available), -1 when no request was made.
Param* DBequation_variable(const char* name, Drawing* drawing, int* message, int* dde_result = nullptr);
// An unnamed numeric literal: a label that is a permanent constant.
Param* DBnew_literal(double value, Drawing* drawing);
// The equation was accepted: every virgin label of the variables table
// becomes a label (undoable). Returns how many did.
int DBcommit_virgin_labels(Drawing* drawing);
// The same for one label (a dimension was named with it).
void DBcommit_label(Symbol* label);
// The equation was rejected: every symbol of the variables table whose
// parameter is a virgin label is removed and freed with its name and its
// parameter. Returns how many were.
int DBdiscard_virgin_labels(Drawing* drawing);

// A formal parameter of a user function being defined: a class-1 symbol of
// the variables table whose Param has kind 11, is constant, and holds the
// formal's position (0, 1, ...) in its value. None when memory is exhausted
// or when `position` is negative.
Symbol* DBdefine_formal_parameter(const char* name, int position, Drawing* drawing);
// The position a formal parameter stands for; -1 for any other parameter.
int DBformal_position(const Param* p);
// The definition ended: every formal-parameter symbol is removed from the
// variables table and freed with its name. The parameters stay (the body
// refers to them) unless `free_params` is set (the definition failed).
int DBremove_formal_parameters(Drawing* drawing, int free_params);

// A parse failed: every symbol pushed on the variables table since its
// head was `old_head` is removed and freed with its name and its parameter
// (a remote reference's link dropped). Returns how many were.
int DBdiscard_symbols_since(Drawing* drawing, Genobj* old_head);
// A new user-function symbol named `name` pushed on the drawing's
// functions table (recorded for undo), hiding any of the same name. None
// when memory is exhausted.
Symbol* DBpush_user_function(const char* name, Drawing* drawing);
// A new user function's body comes to stay with it: its nodes are recorded
// as added, so that an undo that takes the function away takes them too.
void DBnote_function_body_added(Symbol* function);
// Takes a user-function symbol off the drawing's functions table (recorded
// for undo) and frees it with its name; the body is left to the delete
// pass. 0 when it is not on the table.
int DBremove_user_function(Drawing* drawing, Symbol* function);

// ---------------------------------------------------------------------------
// Walks.

// Calls `visit` once on every parameter reached from `root` (a residual: a
// Param or an Expression): DBfor_each_param, or with `deep`
// DBfor_each_param_deep (DB/SOLVE/expr.h).
void DBvisit_residual_params(Genobj* root, int deep, UTfn_ref<void(Param*)> visit);

// ---------------------------------------------------------------------------
// Collection.

// Removes from both tables of `drawing` every symbol whose value nothing
// uses: a value is used when a constraint's residual reaches it, or when it
// is (or is reached from the body of) a user function that an equation
// element still defines. A removed symbol is freed with its name; a
// removed variable's parameter leaves the parameter list and is freed too;
// a user function's body is left to the delete pass, which frees the
// expressions nothing reaches. Removals are recorded for undo. Returns the
// number of symbols removed.
int DBcollect_unused_symbols(Drawing* drawing);
