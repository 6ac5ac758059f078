// Stand-ins for layers that are not built yet: each answers "not available".
#include "DB/pending_hooks.h"

#include "DB/records.h"

int DBbuild_fit_constraints(Spline*, Drawing*) { return 0; }
int DBdde_request_link(const char*) { return 0; }
int DBdde_drop_link(const char*) { return 0; }
int DBdde_publish_name(const char*) { return 0; }

// --- The settings conversions -------------------------------------------------

int units_change(Drawing*, GraphicsStream*, int, int, int) { return 0; }
int scale_change(Drawing*, GraphicsStream*, double) { return 0; }

// --- Splines -------------------------------------------------------------------

int DBspline_function(int, Expression*, Param*, double*) { return 0; }
int DBspline_call_params(Expression*, UTfn_ref<void(Param*)>) { return 0; }
int DBspline_curve(Spline*, int, UTfn_ref<void(double, double)>) { return 0; }

// --- Shown after a failed constraint command -----------------------------------

int DBenter_conflict_display(Drawing*) { return 0; }

// --- Transforms ------------------------------------------------------------------

int DBmirror_adjustments(Drawing*) { return 0; }
int DBdrag_transform_flags() { return 0; }
