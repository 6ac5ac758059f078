// Calls into layers that are not built yet. Each answers "not available"
// (never success) until its layer replaces the definition in
// pending_hooks.cpp with the real one.
#pragma once

#include "DB/SOLVE/solver.h"
#include "DB/genobj.h"

struct Drawing;
struct Constraint;
struct Char_pt;
struct Spline;
struct Param;

// A result code beside the solver's (DB/SOLVE/solver.h): what is needed for
// a solve is not built yet.
enum : int { DBsolver_not_available = 8 };

// A fit spline's fit constraints. 1 on success, 0 when not available.
int DBbuild_fit_constraints(Spline* spline, Drawing* drawing);

// Links with other programs: request and drop the remote reference of a
// name. 1 on success, 0 when not available.
int DBdde_request_link(const char* name);
int DBdde_drop_link(const char* name);
// A name that became a variable of the drawing (an accepted equation's new
// name) is offered to the programs linked with us. 1 on success, 0 when not
// available.
int DBdde_publish_name(const char* name);

// --- The settings conversions -------------------------------------------------

// The Scale dialog's conversions: the design into new units (0 for a unit
// that does not change), and to a new scale. 1 done, 0 refused or not
// available.
struct GraphicsStream;
int units_change(Drawing* drawing, GraphicsStream* view, int new_unit, int old_unit, int new_angle);
int scale_change(Drawing* drawing, GraphicsStream* view, double scale);

// --- Splines -------------------------------------------------------------------

struct Expression;
// A spline function of an expression (`which`: DBspline_fn_area ..
// DBspline_fn_y_tan of DB/SOLVE/funclib.h): its value, or with `p` its
// partial derivative with respect to `p`. 1 with the answer in `*result`, 0
// when not available.
int DBspline_function(int which, Expression* e, Param* p, double* result);
// Visits the parameters of the spline segments that a call of a spline
// function (first argument a spline) refers to, and those of its other
// arguments. 1 when done, 0 when not available.
int DBspline_call_params(Expression* e, UTfn_ref<void(Param*)> visit);
// Visits the points of the spline's curve in order, `resolution` segments
// per span. 1 when done, 0 when not available.
int DBspline_curve(Spline* spline, int resolution, UTfn_ref<void(double x, double y)> visit);

// --- Shown after a failed constraint command -----------------------------------

// Enters the display of the conflicting constraints (the related-constraints
// display). 1 when entered, 0 when not available.
int DBenter_conflict_display(Drawing* drawing);

// --- Transforms: the mirror adjustments of block instances and of the
// transform command, the drag flags ------------------------------------------------

// A mirror reverses handedness: the instances' equality constraints and the
// command layer's arc and angle-dimension adjustments follow. 1 done, 0 not
// available.
int DBmirror_adjustments(Drawing* drawing);
// The flags of DBapply_transform for a drag move, as the command layer sets
// them (0: keep the constraints and solve; also when not available).
int DBdrag_transform_flags();
