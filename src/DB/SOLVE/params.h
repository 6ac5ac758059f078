// Parameters: every number of a design that a constraint can touch (point
// coordinates, radii, dimension values, spline coefficients, equation
// variables and literals) is a Param record in its drawing's parameter list,
// newest first. Elements, constraints and expressions refer to them; the
// solver moves only the free ones.
//
// This file holds their creation, their states and kinds, the flags they
// carry in the header's mark word, the freeness test, making a parameter
// constant, and parameter sets.
#pragma once

#include <cstdint>

#include "DB/records.h"

// States (`Param::state`). Only variables can be moved by the solver; a
// constant can become variable again, a permanent constant never does.
enum : int32_t {
  DBparam_constant = 0,
  DBparam_variable = 1,
  DBparam_permanent_constant = 2,
};

// Kinds (`Param::kind`), in the order of the debug name table.
enum : int32_t {
  DBxcoordinate = 0,      // x of a characteristic point
  DBycoordinate = 1,      // y of a characteristic point
  DBdim_value = 2,        // the value of a dimension
  DBangle = 3,            // angles
  DBradius = 4,           // circle and arc radii
  DBcoefficient = 5,      // spline and other coefficients, dialog constants
  DBA = 6,                // first coefficient of a construction line's equation
  DBB = 7,                // second coefficient
  DBC = 8,                // third coefficient
  DBlabel = 9,            // a committed named variable; literals; remote references
  DBvirgin_label = 10,    // a name seen while parsing, not yet committed
  DBformal_parameter = 11,  // a formal parameter of a user function being defined
  DBparam_kind_count = 12
};

// Bits of the header's mark word (`mflg`) used on parameters.
enum : uint32_t {
  DBparam_value_current = 0x8000,  // the cached value of a dependent parameter is valid
  DBparam_mark = 0x80,             // general mark of walks (also the conflict flag)
  DBparam_moved = 0x10,            // already offset during a rigid move
  DBparam_in_system = 0x200,       // a free variable of the system being decomposed
};

// The value-current flag of a dependent parameter holds only while the
// parameter's generation is the current one: the solver invalidates every
// cached value after each step with one increment instead of a walk over the
// dependents.
extern uint64_t DBg_value_generation;
inline bool DBvalue_current(const Param* p) {
  return (p->mflg & DBparam_value_current) && p->solver.value_generation == DBg_value_generation;
}
inline void DBset_value_current(Param* p) {
  p->mflg |= DBparam_value_current;
  p->solver.value_generation = DBg_value_generation;
}
inline void DBclear_value_current(Param* p) { p->mflg &= ~DBparam_value_current; }
// Every cached value of every dependent parameter becomes stale.
inline void DBinvalidate_dependents() { ++DBg_value_generation; }

// The debug name of a kind ("DBxcoordinate" ...); "?" for an unknown kind.
const char* DBparam_kind_name(int kind);

// A new Param with the given kind, state and value (saved value, defining
// expression and solver link empty), pushed on the front of `drawing`'s
// parameter list; none when memory is exhausted. A null drawing leaves the
// parameter on no list (the caller owns it). The push is not recorded for
// undo: parameters that nothing reaches after an undone command are
// collected when its chain is discarded.
Param* DBnew_param(int kind, int state, double value, Drawing* drawing);

// True for a variable at freeze level 0.
bool DBparam_is_free(const Param* p);
// A dependent parameter has a defining expression (set by substitution).
inline bool DBparam_is_dependent(const Param* p) { return p && p->defining_expression; }

// Undoable change of state.
void DBset_param_state(Param* p, int state);

// Makes `p` constant (undoable). A dependent parameter first loses its
// substitution: the one constraint of the active drawing that substituted it
// is unlinked, the state is set and the constraint is linked again, which
// re-runs substitution. 1 when done; 0 when that could not be done (the
// constraint layer is not available, or no constraint substitutes it), and
// the parameter is then left as it was.
int DBmake_param_constant(Param* p);

// Clears the value-current flag of every parameter of `drawing` and has the
// dependent ones evaluated again (after an undo changed values behind the
// cache's back).
void DBrefresh_param_values(Drawing* drawing);
// Registers that refresh with the undo layer; start-up calls it (and
// DBnew_param does so on first use). Safe to call more than once.
void DBinit_params();

// ---------------------------------------------------------------------------
// Parameter sets: a Param_set owns a chain of parameters (through their
// header link), so a parameter in a set is on no drawing's list.

Param_set* DBnew_param_set();
// Pushes `p` (on no other list) on the front of the set.
void DBparam_set_add(Param_set* set, Param* p);
long DBparam_set_count(const Param_set* set);
// Frees the set and every parameter it holds.
void DBfree_param_set(Param_set* set);
