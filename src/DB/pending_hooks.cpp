// Stand-ins for layers that are not built yet: each answers "not available".
#include "DB/pending_hooks.h"

#include "DB/records.h"

int DBbuild_fit_constraints(Spline*, Drawing*) { return 0; }
int DBdde_request_link(const char*) { return 0; }
int DBdde_drop_link(const char*) { return 0; }

// --- Selection, constraint dropping and the settings conversions ------------

int units_change(Drawing*, GraphicsStream*, int, int, int) { return 0; }
int scale_change(Drawing*, GraphicsStream*, double) { return 0; }

// --- Parameters, symbols and freezing -----------------------------------------


// --- Construction geometry: the constraints and solves of points at
// intersections, of lines through points and of directions ------------------

Genobj* DBdimension_being_placed() { return nullptr; }
Genobj* DBelement_being_created() { return nullptr; }

// --- Expressions that read splines ----------------------------------------------

int DBspline_function(int, Expression*, Param*, double*) { return 0; }
int DBspline_call_params(Expression*, UTfn_ref<void(Param*)>) { return 0; }

// --- Shown after a failed constraint command -----------------------------------

int DBenter_conflict_display(Drawing*) { return 0; }

// --- Element rendering's calls into dimension graphics, splines and the
// in-place text editor -----------------------------------------------------------

int DBspline_curve(Spline*, int, UTfn_ref<void(double, double)>) { return 0; }
Genobj* DBtext_being_edited() { return nullptr; }

// --- Transforms: the dimension check of break mode, the mirror adjustments
// of block instances and of the transform command, the drag flags -------------

int DBmirror_adjustments(Drawing*) { return 0; }
int DBdrag_transform_flags() { return 0; }

// --- Text elements: the font code's metrics, the in-place editor, the
// equation parser --------------------------------------------------------------

void EIclose_text_editor() {}
int DBparse_equation_text(Equation*, const char*) { return -1; }

// --- The clipboard: the text of a report --------------------------------------

int EIclipboard_put_text(const char*) { return -1; }
