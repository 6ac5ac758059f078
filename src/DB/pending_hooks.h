// Calls into layers that are not built yet. Each answers "not available"
// (never success) until its layer replaces the definition in
// pending_hooks.cpp with the real one.
#pragma once

#include "DB/genobj.h"

struct Drawing;
struct Constraint;
struct Char_pt;
struct Spline;
struct Param;

// Solver result codes.
enum : int {
  DBsolved = 0,
  DBover_constrained = 1,
  DBno_solution = 2,
  DBinterrupted = 4,
  DBsolver_not_available = 8,  // the solver is not built yet
};

// The solver: one of the result codes.
int DBsolve_drawing(Drawing* drawing);
// Conflict marking with the frozen parameters as constants: marks (mflg 0x80)
// the constraints and parameters that are over-determined. 1 when it ran,
// 0 when not available.
int DBmark_conflicts(Drawing* drawing);
// Re-evaluates every dependent parameter from its defining expression.
// Nothing can be dependent before expressions and substitution exist.
void DBreevaluate_dependents(Drawing* drawing);

// Constraints: link into / unlink from a drawing (with substitution). 1 on
// success, 0 when not available.
int DBlink_constraint(Drawing* drawing, Constraint* constraint);
int DBunlink_constraint(Drawing* drawing, Constraint* constraint);

// The search tree of characteristic points and the snapping structures.
void DBcpt_tree_insert(Drawing* drawing, Char_pt* point);
void DBcpt_tree_remove(Drawing* drawing, Char_pt* point);

// A fit spline's fit constraints. 1 on success, 0 when not available.
int DBbuild_fit_constraints(Spline* spline, Drawing* drawing);

// Links with other programs: request and drop the remote reference of a
// name. 1 on success, 0 when not available.
int DBdde_request_link(const char* name);
int DBdde_drop_link(const char* name);

// --- Selection, constraint dropping and the settings conversions ------------

// Deselects a graphic element (the selection dispatcher's job): until that
// exists, clears `sel` and sets the `chg` hint 0x1000 so that the next redraw
// repaints it unselected.
void DBdeselect_grelem(Genobj* element, Drawing* drawing);
// Removes and frees the drawing's constraints that carry mflg 0x1. 1 when
// done, 0 when not available.
int DBdelete_marked_constraints(Drawing* drawing);
// The Scale dialog's conversions: the design into new units (0 for a unit
// that does not change), and to a new scale. 1 done, 0 refused or not
// available.
struct GraphicsStream;
int units_change(Drawing* drawing, GraphicsStream* view, int new_unit, int old_unit, int new_angle);
int scale_change(Drawing* drawing, GraphicsStream* view, double scale);
// Formats every dimension text of the drawing again (none exist yet).
void DBformat_all_dimension_texts(Drawing* drawing);

// --- Parameters, symbols and freezing -----------------------------------------

struct Dimension;
// The equality constraint a - b (template "-ab", type DBequality_constr),
// linked into `drawing` with undo. None when not available.
Constraint* DBmake_equality(Param* a, Param* b, Drawing* drawing);
// Undoes the constraint's substitution, removes it from `drawing` with undo
// and frees it with its residual. 1 when done, 0 when not available.
int DBremove_constraint(Constraint* c, Drawing* drawing);
// The constraint gives up its substitution (its ring is undone), because
// the parameter it defined is no longer free. 1 when done, 0 when not
// available.
int DBgive_up_substitution(Constraint* c, Drawing* drawing);
// A dimension just became a reference dimension: its text is formatted
// again. 1 when done, 0 when not available.
int DBrefresh_dimension_text(Dimension* dimension, Drawing* drawing);
