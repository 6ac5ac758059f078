// The drawing's settings (record fields 10..80), its visibility masks
// (82..85) and its view and sheet fields: a getter and a setter for each.
//
// Setters write through the undoable writes where a user command changes the
// setting (line attributes, units and angle, snap spacing, grid spacing and
// angle, attribute report settings, the frozen-items flag), directly
// otherwise. A setter with a range asserts it (message 4011) and stores the
// value anyway, except where the value would divide by zero or shift out of
// range later (a scale part of 0, a layer outside 1..32, a snap spacing or
// grid subdivision of 0, a view scale of 0): such a value is refused after
// the assertion and the setting keeps its old value.
#pragma once

#include <cstdint>

#include "DB/records.h"

struct GraphicsStream;

// Snapping ranges (`settings.pick_tol_flag`).
enum : uint32_t {
  DBpick_tol_small = 1902,
  DBpick_tol_medium = 1903,
  DBpick_tol_large = 1904,
};

// `visibility.grelem_vis` bits, in the order of the Visibility dialog.
enum : uint32_t {
  DBvis_celems = 1,
  DBvis_equations = 2,
  DBvis_text_notes = 4,
  DBvis_point_graphics = 8,
  DBvis_hatching = 16,
  DBvis_dims = 32,
  DBvis_fixed_points = 64,
  DBvis_ghost_image = 128,
  DBvis_page_breaks = 256,
  DBvis_origin = 512,
};

// Fit-spline bit of a spline's `spline_type`.
constexpr uint32_t DBspline_fit = 4;

// Layers are numbered 1..DBmax_layer.
constexpr int DBmax_layer = 32;

// ---------------------------------------------------------------------------
// Operations on settings.

// What the pick tolerance needs of a view: the logical units that 6 device
// pixels cover, and the view's logical units per drawing unit. The graphics
// engine installs the provider; 0 means not available.
struct DBview_metrics {
  double lu_per_6_pixels;
  double lu_per_unit;
};
using DBview_metrics_fn = int (*)(GraphicsStream* view, DBview_metrics* out);
void DBset_view_metrics_hook(DBview_metrics_fn hook);

// Stores the snapping range and recomputes `settings.pick_tol` = 6 pixels of
// the view in drawing units × 0.5 (small), 1 (medium) or 2 (large); an
// unknown flag is an assertion and uses 1. Returns 1 when the tolerance was
// recomputed, 0 when the view's metrics are not available (the flag is
// stored all the same).
int DBset_pick_tol_flag(Drawing* d, GraphicsStream* view, uint32_t flag);
// Sets or clears the ghost-image bit of `visibility.grelem_vis`.
void DBset_ghost_visible(Drawing* d, int on);
// Both snap spacings := the unit's default / (numerator / denominator), both
// grid-line spacings := 1 (undoable).
void DBdefault_snap_spacing(Drawing* d);
// The unit's default snap spacing at scale 1: 0.25 in, 0.02083333 ft, 10 mm,
// 1 cm, 0.01 m; an unknown unit is an assertion and gives 0.25.
double DBunit_snap_spacing(int unit);
// Deselects the selected object elements first (which deselects their
// construction elements), then every other selected graphic record.
void DBdeselect_all(Drawing* d);

// ---------------------------------------------------------------------------
// Getters and setters, in record order.

int DBget_max_iters(const Drawing* d);
void DBset_max_iters(Drawing* d, int v);
double DBget_pick_tol(const Drawing* d);
void DBset_pick_tol(Drawing* d, double v);
double DBget_tolerance(const Drawing* d);
void DBset_tolerance(Drawing* d, double v);
double DBget_inequality_tolerance(const Drawing* d);
void DBset_inequality_tolerance(Drawing* d, double v);
int DBget_active_layer(const Drawing* d);
void DBset_active_layer(Drawing* d, int layer);              // refuses outside 1..32
Line_info DBget_object_line_info(const Drawing* d);
void DBset_object_line_info(Drawing* d, const Line_info& v);  // undoable
Line_info DBget_constr_line_info(const Drawing* d);
void DBset_constr_line_info(Drawing* d, const Line_info& v);  // undoable
uint32_t DBget_modified(const Drawing* d);
void DBset_modified(Drawing* d, uint32_t v);
int DBget_unit(const Drawing* d);
void DBset_unit(Drawing* d, int unit);    // undoable; asserts 1701..1705
int DBget_angle(const Drawing* d);
void DBset_angle(Drawing* d, int angle);  // undoable; asserts 1706..1707
double DBget_scale(const Drawing* d);
void DBset_scale(Drawing* d, double v);              // refuses 0
double DBget_scale_numerator(const Drawing* d);
void DBset_scale_numerator(Drawing* d, double v);    // asserts 1..1000, refuses 0
double DBget_scale_denominator(const Drawing* d);
void DBset_scale_denominator(Drawing* d, double v);  // asserts 1..1000, refuses 0
uint32_t DBget_pick_tol_flag(const Drawing* d);
int DBget_snap_to_invisible(const Drawing* d);
void DBset_snap_to_invisible(Drawing* d, int v);     // asserts 0 or 1
int DBget_dde_in(const Drawing* d);
void DBset_dde_in(Drawing* d, int v);
int DBget_dde_out(const Drawing* d);
void DBset_dde_out(Drawing* d, int v);

int DBget_dim_color(const Drawing* d);
void DBset_dim_color(Drawing* d, int v);
int DBget_oline_color(const Drawing* d);
void DBset_oline_color(Drawing* d, int v);
int DBget_cline_color(const Drawing* d);
void DBset_cline_color(Drawing* d, int v);
int DBget_point_color(const Drawing* d);
void DBset_point_color(Drawing* d, int v);
int DBget_text_color(const Drawing* d);
void DBset_text_color(Drawing* d, int v);
int DBget_hatch_color(const Drawing* d);
void DBset_hatch_color(Drawing* d, int v);
int DBget_ghost_image_color(const Drawing* d);
void DBset_ghost_image_color(Drawing* d, int v);
int DBget_background_color(const Drawing* d);
void DBset_background_color(Drawing* d, int v);
int DBget_tracking_color(const Drawing* d);
void DBset_tracking_color(Drawing* d, int v);
int DBget_guideline_color(const Drawing* d);
void DBset_guideline_color(Drawing* d, int v);
int DBget_extra_color1(const Drawing* d);
void DBset_extra_color1(Drawing* d, int v);
int DBget_extra_color2(const Drawing* d);
void DBset_extra_color2(Drawing* d, int v);
int DBget_guideline_weight(const Drawing* d);
void DBset_guideline_weight(Drawing* d, int v);
uint32_t DBget_guideline_style(const Drawing* d);
void DBset_guideline_style(Drawing* d, uint32_t v);
int DBget_ghost_image_line_weight(const Drawing* d);
void DBset_ghost_image_line_weight(Drawing* d, int v);
uint32_t DBget_ghost_image_line_style(const Drawing* d);
void DBset_ghost_image_line_style(Drawing* d, uint32_t v);
int DBget_hatch_pattern(const Drawing* d);
void DBset_hatch_pattern(Drawing* d, int v);
uint32_t DBget_spline_type(const Drawing* d);
void DBset_spline_type(Drawing* d, uint32_t v);
uint32_t DBget_spline_whats_vis(const Drawing* d);
void DBset_spline_whats_vis(Drawing* d, uint32_t v);
int DBget_paste_text_mode(const Drawing* d);
void DBset_paste_text_mode(Drawing* d, int v);
int DBget_print_mode(const Drawing* d);
void DBset_print_mode(Drawing* d, int v);
int DBget_ndigits(const Drawing* d);
void DBset_ndigits(Drawing* d, int v);
int DBget_dim_text_color(const Drawing* d);
void DBset_dim_text_color(Drawing* d, int v);
int DBget_equation_color(const Drawing* d);
void DBset_equation_color(Drawing* d, int v);

int DBget_snap_enabled(const Drawing* d);
void DBset_snap_enabled(Drawing* d, int v);
int DBget_grid_enabled(const Drawing* d);
void DBset_grid_enabled(Drawing* d, int v);
int DBget_origin_enabled(const Drawing* d);
void DBset_origin_enabled(Drawing* d, int v);
double DBget_units_per_snap_space_x(const Drawing* d);
void DBset_units_per_snap_space_x(Drawing* d, double v);  // undoable; refuses 0
double DBget_units_per_snap_space_y(const Drawing* d);
void DBset_units_per_snap_space_y(Drawing* d, double v);  // undoable; refuses 0
int DBget_spaces_per_grid_line_x(const Drawing* d);
void DBset_spaces_per_grid_line_x(Drawing* d, int v);     // undoable; refuses below 1
int DBget_spaces_per_grid_line_y(const Drawing* d);
void DBset_spaces_per_grid_line_y(Drawing* d, int v);     // undoable; refuses below 1
double DBget_grid_angle(const Drawing* d);
void DBset_grid_angle(Drawing* d, double v);              // undoable
int DBget_default_ref(const Drawing* d);
void DBset_default_ref(Drawing* d, int v);
int DBget_auto_create_clines(const Drawing* d);
void DBset_auto_create_clines(Drawing* d, int v);
int DBget_recalc(const Drawing* d);
void DBset_recalc(Drawing* d, int v);
double DBget_default_fillet_size(const Drawing* d);
void DBset_default_fillet_size(Drawing* d, double v);
double DBget_default_chamfer_size(const Drawing* d);
void DBset_default_chamfer_size(Drawing* d, double v);
int DBget_attrib_report_settings(const Drawing* d);
void DBset_attrib_report_settings(Drawing* d, int v);     // undoable; sets `modified`
int DBget_text_too_small(const Drawing* d);
void DBset_text_too_small(Drawing* d, int v);
int DBget_cursor_feedback_on(const Drawing* d);
void DBset_cursor_feedback_on(Drawing* d, int v);
int DBget_guidelines_on(const Drawing* d);
void DBset_guidelines_on(Drawing* d, int v);
int DBget_hilight_cpts(const Drawing* d);
void DBset_hilight_cpts(Drawing* d, int v);
int DBget_hilight_celems(const Drawing* d);
void DBset_hilight_celems(Drawing* d, int v);
int DBget_lock_on(const Drawing* d);
void DBset_lock_on(Drawing* d, int v);
int DBget_frozen_flags(const Drawing* d);
void DBset_frozen_flags(Drawing* d, int v);               // undoable
int DBget_preview_selection(const Drawing* d);
void DBset_preview_selection(Drawing* d, int v);

// Visibility block; a change sets `modified`.
uint32_t DBget_grelem_vis(const Drawing* d);
void DBset_grelem_vis(Drawing* d, uint32_t v);
uint32_t DBget_layer_vis(const Drawing* d);
void DBset_layer_vis(Drawing* d, uint32_t v);
int DBget_default_dim_vis(const Drawing* d);
void DBset_default_dim_vis(Drawing* d, int v);
double DBget_default_arrowhead_length(const Drawing* d);
void DBset_default_arrowhead_length(Drawing* d, double v);

// The last view of the main window.
double DBget_top(const Drawing* d);
void DBset_top(Drawing* d, double v);
double DBget_left(const Drawing* d);
void DBset_left(Drawing* d, double v);
double DBget_dwg_to_gs_scale(const Drawing* d);
void DBset_dwg_to_gs_scale(Drawing* d, double v);  // refuses 0

// Sheet extents, in drawing units (stored in paper inches).
double DBget_dwg_xmin(const Drawing* d);
void DBset_dwg_xmin(Drawing* d, double v);
double DBget_dwg_xmax(const Drawing* d);
void DBset_dwg_xmax(Drawing* d, double v);
double DBget_dwg_ymin(const Drawing* d);
void DBset_dwg_ymin(Drawing* d, double v);
double DBget_dwg_ymax(const Drawing* d);
void DBset_dwg_ymax(Drawing* d, double v);
