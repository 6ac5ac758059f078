// Getters and setters of the drawing settings, the pick tolerance, the snap
// defaults and deselecting everything.
#include "DB/DRAWING/settings.h"

#include <cmath>

#include "DB/DRAWING/units.h"
#include "DB/grelem.h"
#include "DB/pending_hooks.h"
#include "DB/undo.h"
#include "EI/ei.h"

namespace {

// Stays null until DBset_view_metrics_hook installs a provider; while it is null,
// DBset_pick_tol_flag stores the flag but cannot recompute the tolerance and returns 0.
DBview_metrics_fn g_view_metrics = nullptr;

// A value something will divide by later.
bool usable_divisor(double v) { return v != 0.0 && std::isfinite(v); }

// These overloads let FW_UNDOABLE_SETTING pick DBset_int or DBset_double from the member's type,
// so one macro serves integer and double settings.
void set_undoable(int32_t* field, int32_t v) { DBset_int(field, v); }
void set_undoable(double* field, double v) { DBset_double(field, v); }

// Each field gets its own undoable write, so undoing restores weight, style and both arrow ends
// one by one; the style goes through DBset_flags with mask ~0u, which replaces every bit.
void set_line_info(Line_info* field, const Line_info& v) {
  DBset_int(&field->weight, v.weight);
  DBset_flags(&field->style, v.style, ~0u);
  DBset_int(&field->right_arrow, v.right_arrow);
  DBset_int(&field->left_arrow, v.left_arrow);
}

}  // namespace

// A getter and a plain setter.
#define FW_SETTING(T, name, member)                                    \
  T DBget_##name(const Drawing* d) { return FW_ASSERT(d) ? d->member : T{}; } \
  void DBset_##name(Drawing* d, T v) {                                 \
    if (FW_ASSERT(d)) d->member = v;                                   \
  }
// A getter and a setter through the undoable writes.
#define FW_UNDOABLE_SETTING(T, name, member)                           \
  T DBget_##name(const Drawing* d) { return FW_ASSERT(d) ? d->member : T{}; } \
  void DBset_##name(Drawing* d, T v) {                                 \
    if (FW_ASSERT(d)) set_undoable(&d->member, v);                     \
  }
// A getter only; the setter has checks of its own.
#define FW_GETTER(T, name, member) \
  T DBget_##name(const Drawing* d) { return FW_ASSERT(d) ? d->member : T{}; }

// --- settings block ------------------------------------------------------------

FW_SETTING(int, max_iters, settings.max_iters)
FW_SETTING(double, pick_tol, settings.pick_tol)
FW_SETTING(double, tolerance, settings.tolerance)
FW_SETTING(double, inequality_tolerance, settings.inequality_tolerance)
FW_GETTER(int, active_layer, settings.active_layer)
FW_GETTER(Line_info, object_line_info, settings.object_line_info)
FW_GETTER(Line_info, constr_line_info, settings.constr_line_info)
FW_SETTING(uint32_t, modified, settings.modified)
FW_GETTER(int, unit, settings.unit)
FW_GETTER(int, angle, settings.angle)
FW_GETTER(double, scale, settings.scale)
FW_GETTER(double, scale_numerator, settings.scale_numerator)
FW_GETTER(double, scale_denominator, settings.scale_denominator)
FW_GETTER(uint32_t, pick_tol_flag, settings.pick_tol_flag)
FW_GETTER(int, snap_to_invisible, settings.snap_to_invisible)
FW_SETTING(int, dde_in, settings.dde_in)
FW_SETTING(int, dde_out, settings.dde_out)
FW_SETTING(int, dim_color, settings.dim_color)
FW_SETTING(int, oline_color, settings.oline_color)
FW_SETTING(int, cline_color, settings.cline_color)
FW_SETTING(int, point_color, settings.point_color)
FW_SETTING(int, text_color, settings.text_color)
FW_SETTING(int, hatch_color, settings.hatch_color)
FW_SETTING(int, ghost_image_color, settings.ghost_image_color)
FW_SETTING(int, background_color, settings.background_color)
FW_SETTING(int, tracking_color, settings.tracking_color)
FW_SETTING(int, guideline_color, settings.guideline_color)
FW_SETTING(int, extra_color1, settings.extra_color1)
FW_SETTING(int, extra_color2, settings.extra_color2)
FW_SETTING(int, guideline_weight, settings.guideline_weight)
FW_SETTING(uint32_t, guideline_style, settings.guideline_style)
FW_SETTING(int, ghost_image_line_weight, settings.ghost_image_line_weight)
FW_SETTING(uint32_t, ghost_image_line_style, settings.ghost_image_line_style)
FW_SETTING(int, hatch_pattern, settings.hatch_pattern)
FW_SETTING(uint32_t, spline_type, settings.spline_type)
FW_SETTING(uint32_t, spline_whats_vis, settings.spline_whats_vis)
FW_SETTING(int, paste_text_mode, settings.paste_text_mode)
FW_SETTING(int, print_mode, settings.print_mode)
FW_SETTING(int, ndigits, settings.ndigits)
FW_SETTING(int, dim_text_color, settings.dim_text_color)
FW_SETTING(int, equation_color, settings.equation_color)
FW_SETTING(int, snap_enabled, settings.snap_enabled)
FW_SETTING(int, grid_enabled, settings.grid_enabled)
FW_SETTING(int, origin_enabled, settings.origin_enabled)
FW_GETTER(double, units_per_snap_space_x, settings.units_per_snap_space_x)
FW_GETTER(double, units_per_snap_space_y, settings.units_per_snap_space_y)
FW_GETTER(int, spaces_per_grid_line_x, settings.spaces_per_grid_line_x)
FW_GETTER(int, spaces_per_grid_line_y, settings.spaces_per_grid_line_y)
FW_UNDOABLE_SETTING(double, grid_angle, settings.grid_angle)
FW_SETTING(int, default_ref, settings.default_ref)
FW_SETTING(int, auto_create_clines, settings.auto_create_clines)
FW_SETTING(int, recalc, settings.recalc)
FW_SETTING(double, default_fillet_size, settings.default_fillet_size)
FW_SETTING(double, default_chamfer_size, settings.default_chamfer_size)
FW_GETTER(int, attrib_report_settings, settings.attrib_report_settings)
FW_SETTING(int, text_too_small, settings.text_too_small)
FW_SETTING(int, cursor_feedback_on, settings.cursor_feedback_on)
FW_SETTING(int, guidelines_on, settings.guidelines_on)
FW_SETTING(int, hilight_cpts, settings.hilight_cpts)
FW_SETTING(int, hilight_celems, settings.hilight_celems)
FW_SETTING(int, lock_on, settings.lock_on)
// The frozen-items bit is recorded so that undoing a freeze clears it again.
FW_UNDOABLE_SETTING(int, frozen_flags, settings.frozen_flags)
FW_SETTING(int, preview_selection, settings.preview_selection)

void DBset_active_layer(Drawing* d, int layer) {
  // Layer n is bit n - 1 of every layer mask: refuse what cannot be shifted.
  if (!FW_ASSERT(d) || !FW_ASSERT(layer >= 1 && layer <= DBmax_layer)) return;
  // A plain write, not recorded for undo, unlike the line attributes and units below.
  d->settings.active_layer = layer;
}

void DBset_object_line_info(Drawing* d, const Line_info& v) {
  // Both line-info setters share set_line_info, so object and construction lines are recorded for
  // undo in the same way.
  if (FW_ASSERT(d)) set_line_info(&d->settings.object_line_info, v);
}

void DBset_constr_line_info(Drawing* d, const Line_info& v) {
  if (FW_ASSERT(d)) set_line_info(&d->settings.constr_line_info, v);
}

void DBset_unit(Drawing* d, int unit) {
  // Checks the drawing first, since the unit assertion below would otherwise be reached with no
  // drawing to write to.
  if (!FW_ASSERT(d)) return;
  // The result of this assertion is ignored: an unknown unit code is still stored, and
  // DBunit_snap_spacing later turns it into another assertion and 0.25.
  FW_ASSERT(DBvalid_unit(unit));
  DBset_int(&d->settings.unit, unit);
}

void DBset_angle(Drawing* d, int angle) {
  if (!FW_ASSERT(d)) return;
  FW_ASSERT(DBvalid_angle_unit(angle));
  // As with the unit, an invalid angle code is reported but still written through the undoable
  // write.
  DBset_int(&d->settings.angle, angle);
}

void DBset_scale(Drawing* d, double v) {
  // The scale is refused only when it is zero or not finite; any other value, negative included,
  // is stored directly without an undo record.
  if (!FW_ASSERT(d) || !FW_ASSERT(usable_divisor(v))) return;
  d->settings.scale = v;
}

void DBset_scale_numerator(Drawing* d, double v) {
  if (!FW_ASSERT(d) || !FW_ASSERT(usable_divisor(v))) return;
  // Only zero or non-finite values are refused above; a value outside 1..1000, such as 2000, is
  // reported here and stored anyway.
  FW_ASSERT(v >= 1 && v <= 1000);
  d->settings.scale_numerator = v;
}

void DBset_scale_denominator(Drawing* d, double v) {
  if (!FW_ASSERT(d) || !FW_ASSERT(usable_divisor(v))) return;
  // Same rule as the numerator: DBdefault_snap_spacing divides by numerator / denominator, so only
  // zero is kept out.
  FW_ASSERT(v >= 1 && v <= 1000);
  d->settings.scale_denominator = v;
}

void DBset_snap_to_invisible(Drawing* d, int v) {
  if (!FW_ASSERT(d)) return;
  // Values other than 0 and 1 are reported but still stored.
  FW_ASSERT(v == 0 || v == 1);
  d->settings.snap_to_invisible = v;
}

void DBset_units_per_snap_space_x(Drawing* d, double v) {
  // A zero spacing is refused so that snapping never divides by it; the old spacing stays.
  if (FW_ASSERT(d) && FW_ASSERT(usable_divisor(v))) DBset_double(&d->settings.units_per_snap_space_x, v);
}

void DBset_units_per_snap_space_y(Drawing* d, double v) {
  if (FW_ASSERT(d) && FW_ASSERT(usable_divisor(v))) DBset_double(&d->settings.units_per_snap_space_y, v);
}

// The grid's snap spacing is the grid spacing divided by these.
void DBset_spaces_per_grid_line_x(Drawing* d, int v) {
  // Zero or a negative count is refused; the old subdivision stays.
  if (FW_ASSERT(d) && FW_ASSERT(v >= 1)) DBset_int(&d->settings.spaces_per_grid_line_x, v);
}

void DBset_spaces_per_grid_line_y(Drawing* d, int v) {
  if (FW_ASSERT(d) && FW_ASSERT(v >= 1)) DBset_int(&d->settings.spaces_per_grid_line_y, v);
}

void DBset_attrib_report_settings(Drawing* d, int v) {
  if (!FW_ASSERT(d)) return;
  // The undoable write comes first; `modified` is then set directly, so undoing the change does
  // not clear it.
  DBset_int(&d->settings.attrib_report_settings, v);
  d->settings.modified = 1;
}

// --- visibility block ----------------------------------------------------------

FW_GETTER(uint32_t, grelem_vis, visibility.grelem_vis)
FW_GETTER(uint32_t, layer_vis, visibility.layer_vis)
FW_SETTING(int, default_dim_vis, visibility.default_dim_style.dim_vis)
FW_SETTING(double, default_arrowhead_length, visibility.default_dim_style.arrowhead_length)

void DBset_grelem_vis(Drawing* d, uint32_t v) {
  if (!FW_ASSERT(d)) return;
  // Stored directly with no undo record, but `modified` is raised so the change is seen as an edit
  // of the drawing.
  d->visibility.grelem_vis = v;
  d->settings.modified = 1;
}

void DBset_layer_vis(Drawing* d, uint32_t v) {
  if (!FW_ASSERT(d)) return;
  // Each bit of this mask is one layer, layer n at bit n - 1, matching DBset_active_layer's range.
  d->visibility.layer_vis = v;
  d->settings.modified = 1;
}

void DBset_ghost_visible(Drawing* d, int on) {
  if (!FW_ASSERT(d)) return;
  // Routing through DBset_grelem_vis also sets `modified`; every bit other than the ghost-image
  // bit is kept.
  DBset_grelem_vis(d, on ? d->visibility.grelem_vis | DBvis_ghost_image : d->visibility.grelem_vis & ~DBvis_ghost_image);
}

// --- view and sheet ------------------------------------------------------------

FW_SETTING(double, top, top)
FW_SETTING(double, left, left)
FW_GETTER(double, dwg_to_gs_scale, dwg_to_gs_scale)

void DBset_dwg_to_gs_scale(Drawing* d, double v) {
  // Opening a drawing divides the window's extent by it.
  if (FW_ASSERT(d) && FW_ASSERT(usable_divisor(v))) d->dwg_to_gs_scale = v;
}

// The extents are stored in paper inches; each getter converts to drawing units on the way out,
// and each setter below converts back, so the stored values stay in inches whatever the units.
double DBget_dwg_xmin(const Drawing* d) { return FW_ASSERT(d) ? paper_to_dwg(d, d->Dwg_xmin) : 0.0; }
double DBget_dwg_xmax(const Drawing* d) { return FW_ASSERT(d) ? paper_to_dwg(d, d->Dwg_xmax) : 0.0; }
double DBget_dwg_ymin(const Drawing* d) { return FW_ASSERT(d) ? paper_to_dwg(d, d->Dwg_ymin) : 0.0; }
double DBget_dwg_ymax(const Drawing* d) { return FW_ASSERT(d) ? paper_to_dwg(d, d->Dwg_ymax) : 0.0; }
void DBset_dwg_xmin(Drawing* d, double v) {
  // A value in drawing units is converted to paper inches before it is stored.
  if (FW_ASSERT(d)) d->Dwg_xmin = dwg_to_paper(d, v);
}
void DBset_dwg_xmax(Drawing* d, double v) {
  if (FW_ASSERT(d)) d->Dwg_xmax = dwg_to_paper(d, v);
}
void DBset_dwg_ymin(Drawing* d, double v) {
  if (FW_ASSERT(d)) d->Dwg_ymin = dwg_to_paper(d, v);
}
void DBset_dwg_ymax(Drawing* d, double v) {
  if (FW_ASSERT(d)) d->Dwg_ymax = dwg_to_paper(d, v);
}

#undef FW_SETTING
#undef FW_UNDOABLE_SETTING
#undef FW_GETTER

// --- operations ------------------------------------------------------------------

void DBset_view_metrics_hook(DBview_metrics_fn hook) { g_view_metrics = hook; }

int DBset_pick_tol_flag(Drawing* d, GraphicsStream* view, uint32_t flag) {
  if (!FW_ASSERT(d)) return 0;
  double factor = 1.0;
  switch (flag) {
    case DBpick_tol_small: factor = 0.5; break;
    case DBpick_tol_medium: factor = 1.0; break;
    case DBpick_tol_large: factor = 2.0; break;
    default: FW_ASSERT(false); break;
  }
  // The flag is stored before the view is checked, so it survives even when the function returns 0
  // below.
  d->settings.pick_tol_flag = flag;
  DBview_metrics m{};
  // A missing provider, a missing view or a provider answering 0 all leave pick_tol at its old
  // value.
  if (!g_view_metrics || !view || !g_view_metrics(view, &m)) return 0;
  if (!FW_ASSERT(usable_divisor(m.lu_per_unit))) return 0;
  // Example: 12 logical units per 6 pixels, 96 logical units per drawing unit and the large range
  // give 12 / 96 × 2 = 0.25 drawing units.
  d->settings.pick_tol = m.lu_per_6_pixels / m.lu_per_unit * factor;
  return 1;
}

double DBunit_snap_spacing(int unit) {
  // These are the spacings at scale 1; DBdefault_snap_spacing divides them by the drawing's scale
  // ratio.
  switch (unit) {
    case DBunit_inches: return 0.25;
    case DBunit_feet: return 0.02083333;  // as the program has always had it, not 1/48
    case DBunit_millimetres: return 10.0;
    case DBunit_centimetres: return 1.0;
    case DBunit_metres: return 0.01;
    default:
      // An unknown unit code falls back to the inch spacing after the assertion.
      FW_ASSERT(false);
      return 0.25;
  }
}

void DBdefault_snap_spacing(Drawing* d) {
  if (!FW_ASSERT(d)) return;
  // The scale ratio is numerator / denominator; both values are checked before either is used as a
  // divisor.
  double n = d->settings.scale_numerator, den = d->settings.scale_denominator;
  // A damaged ratio would give an infinite or zero spacing; use scale 1.
  if (!FW_ASSERT(usable_divisor(n) && usable_divisor(den))) n = den = 1.0;
  // Example: millimetres at numerator 1, denominator 2 give 10 / 0.5 = 20; inches at 1:4 give 0.25
  // / 0.25 = 1.
  double spacing = DBunit_snap_spacing(d->settings.unit) / (n / den);
  // All four writes are undoable, so a single undo can restore the old snap and grid spacing.
  DBset_double(&d->settings.units_per_snap_space_x, spacing);
  DBset_double(&d->settings.units_per_snap_space_y, spacing);
  DBset_int(&d->settings.spaces_per_grid_line_x, 1);
  DBset_int(&d->settings.spaces_per_grid_line_y, 1);
}

void DBdeselect_all(Drawing* d) {
  // Without a grelem set there are no element chains to walk, so nothing is changed and `modified`
  // stays as it was.
  if (!FW_ASSERT(d) || !FW_ASSERT(d->grelem_set)) return;
  // The chains are walked directly so that a walk the caller has in progress
  // keeps its place. Object elements go first: deselecting one deselects its
  // construction elements as well.
  bool changed = false;
  // The walk follows `next` directly instead of the DBfirst/DBnext iterators, whose walk state is
  // shared per drawing.
  for (Genobj* r = d->grelem_set->oelems; r; r = r->next) {
    if (r->sel > 0) {
      DBdeselect_grelem(r, d);
      changed = true;
    }
  }
  Grelem_set* g = d->grelem_set;
  // Object elements are walked again here, so any still selected after the first pass are caught.
  // Regions and instances come from the drawing itself, not from the grelem set.
  for (Genobj* head : {g->celems, g->oelems, g->dims, g->texts, d->regions, d->instances, g->cpts}) {
    for (Genobj* r = head; r; r = r->next) {
      if (r->sel > 0) {
        DBdeselect_grelem(r, d);
        changed = true;
      }
    }
  }
  // `modified` is raised only when at least one record was deselected; deselecting an empty
  // selection leaves the drawing unmodified.
  if (changed) d->settings.modified = 1;
}
