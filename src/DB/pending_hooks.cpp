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


// --- Expressions that read splines ----------------------------------------------

int DBspline_function(int, Expression*, Param*, double*) { return 0; }
int DBspline_call_params(Expression*, UTfn_ref<void(Param*)>) { return 0; }

// --- Shown after a failed constraint command -----------------------------------

int DBenter_conflict_display(Drawing*) { return 0; }

// --- The graphics engine's calls into fonts, element rendering, the window
// layout and the clipboard picture ------------------------------------------------

int EGrealize_fonts(Drawing*, GraphicsStream*) { return 0; }
int EGselect_text_font(GraphicsStream*, Text_elem*) { return 0; }
int EGview_changed(GraphicsStream*) { return 0; }
int EGshift_rulers(GraphicsStream*, int, int) { return 0; }
int EGhas_cached_picture(GraphicsStream*) { return 0; }
int EGdiscard_cached_picture(GraphicsStream*) { return 0; }
int EGrecompute_text_boxes(Drawing*, GraphicsStream*) { return 0; }

// --- Element rendering's calls into dimension graphics, splines and the
// in-place text editor -----------------------------------------------------------

int dim_draw(Drawing*, GraphicsStream*, int, Dimension*) { return 0; }
int DBspline_curve(Spline*, int, UTfn_ref<void(double, double)>) { return 0; }

// --- Transforms: the dimension check of break mode, the mirror adjustments
// of block instances and of the transform command, the drag flags -------------

int DBmirror_adjustments(Drawing*) { return 0; }
int DBdrag_transform_flags() { return 0; }

// --- Text elements: the font code's metrics, the in-place editor, the
// equation parser --------------------------------------------------------------

int EGtext_extent(Text_elem*, const char*, int*, int*) { return 0; }
int DBparse_equation_text(Equation*, const char*) { return -1; }

// --- The clipboard: the text of a report --------------------------------------

int EIclipboard_put_text(const char*) { return -1; }
