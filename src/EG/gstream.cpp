// Graphics streams: beginning and ending drawing, the view and its rules,
// the transforms, zoom, pan and the scroll bars, and picture streams.
//
// The view is one rule applied in one place: gs_set_view fits a rectangle
// into the window without distortion and clamps the top-left corner to the
// sheet. Zooms compute a rectangle and call it; the size rule of gs_begin
// keeps the scale and the top-left corner when a window is resized.
#include "EG/gstream.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/DRAWING/units.h"
#include "DB/TEXTELEM/text.h"
#include "DB/undo.h"
#include "EG/fonts.h"
#include "EG/pending_hooks.h"
#include "EG/prims.h"
#include "EG/render.h"
#include "EI/ei.h"

namespace {

int g_command_id = 0;
GraphicsStream* g_main_stream = nullptr;
int g_screen_ppi = 96;

// The sheet in drawing units.
struct Sheet {
  double xmin, ymin, xmax, ymax;
};
Sheet sheet_of(const Drawing* d) {
  return Sheet{DBget_dwg_xmin(d), DBget_dwg_ymin(d), DBget_dwg_xmax(d), DBget_dwg_ymax(d)};
}

bool finite4(double a, double b, double c, double d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// A double LU value as an int32: far-off values stop at the type's range
// (converting them would be undefined), and a value that is no number at 0.
int32_t clamp_lu(double v) {
  if (std::isnan(v)) return 0;
  if (v > 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v < -2147483647.0) return -std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Device pixels of an LU value (y is negated by the caller's choice).
int lu_to_px(double lu, int ppi) {
  double v = std::round(lu * ppi / 100.0);
  if (v > 2147483647.0) return std::numeric_limits<int>::max();
  if (v < -2147483647.0) return -std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

// One coordinate to LU, rounded to the nearest with halves away from the
// origin. Sets *out_of_range when the result is off the 16-bit range.
int32_t to_lu(double p, double origin, double scale, bool* out_of_range) {
  double v = (p - origin) * scale;
  if (!(std::fabs(v) <= EGmax_lu)) *out_of_range = true;
  double r = p <= origin ? -0.5 : 0.5;
  return clamp_lu(std::trunc(v + r));
}

// LU per drawing unit and the LU of 6 screen pixels, for the pick tolerance.
int view_metrics(GraphicsStream* gs, DBview_metrics* out) {
  if (!gs || !gs->mapped || !out) return 0;
  out->lu_per_6_pixels = 6.0 * 100.0 / g_screen_ppi;
  out->lu_per_unit = gs->scale;
  return 1;
}

// The size of the client area in LU, at least 10 across and 10 down: a
// window narrower than that would give a zero extent and a zero scale.
void client_extents(const GraphicsStream* gs, int32_t* ex, int32_t* ey) {
  *ex = std::max<int32_t>(EGpx_to_lu(gs->client_width, gs->ppi_x), 10);
  *ey = std::min<int32_t>(-EGpx_to_lu(gs->client_height, gs->ppi_y), -10);
}

// The size rule: a window seen for the first time shows (0, 0, 100, 100);
// afterwards a resize keeps the scale and the top-left corner.
void apply_size_rule(GraphicsStream* gs) {
  int32_t ex, ey;
  client_extents(gs, &ex, &ey);
  if (!gs->mapped) {
    gs->mapped = 1;
    gs->ext_x = ex;
    gs->ext_y = ey;
    gs_set_view(gs, 0, 0, 100, 100, 0);
    return;
  }
  const bool resized = ex != gs->ext_x || ey != gs->ext_y;
  if (ex != gs->ext_x) {
    gs->width = gs->width * ex / gs->ext_x;
    gs->ext_x = ex;
  }
  if (ey != gs->ext_y) {
    gs->height = gs->height * ey / gs->ext_y;
    gs->ext_y = ey;
  }
  if (resized && !gs->is_metafile) fonts_realize_all(DBactive_drawing(), gs);
}

void read_device(GraphicsStream* gs, EGdevice* dev) {
  gs->ppi_x = dev->pixels_per_inch_x() > 0 ? dev->pixels_per_inch_x() : 100;
  gs->ppi_y = dev->pixels_per_inch_y() > 0 ? dev->pixels_per_inch_y() : 100;
  gs->is_printer = dev->kind() == EGdevice_printer || dev->kind() == EGdevice_plotter;
  gs->has_palette = dev->is_palette_device();
}

void store(double* field, double value, int undoable) {
  if (undoable)
    DBset_double(field, value);
  else
    *field = value;
}

// gs_set_view for a given drawing (none: no sheet to clamp to, nothing to
// copy the view to).
void set_view(GraphicsStream* gs, Drawing* d, double xmin, double ymin, double xmax, double ymax,
              int undoable) {
  if (!FW_ASSERT(gs != nullptr)) return;
  if (!FW_ASSERT(finite4(xmin, ymin, xmax, ymax))) return;
  // Corners given the wrong way round would make the scale negative and the
  // picture a mirror image; take them as the rectangle they span.
  if (xmin > xmax) std::swap(xmin, xmax);
  if (ymin > ymax) std::swap(ymin, ymax);
  double dx = xmax - xmin;
  double dy = ymin - ymax;
  if (dx < 1e-6) dx = 0.001;
  // A flat rectangle keeps y running up: dy stays negative.
  if (dy > -1e-6) dy = -0.001;
  double sx = gs->ext_x / dx;
  double sy = gs->ext_y / dy;
  double scale = std::fabs(sy) <= std::fabs(sx) ? sy : sx;
  if (!FW_ASSERT(std::isfinite(scale) && scale > 0)) return;
  double width = gs->ext_x / scale;
  double height = gs->ext_y / scale;
  double ox = xmin;
  double oy = ymax;
  int cmd = EGcommand_id();
  if (cmd == EGcmd_zoom_window || cmd == EGcmd_zoom_to_fit || cmd == EGcmd_print_to_fit) {
    if (std::fabs(width - dx) > 1e-6) ox = xmin - (width - dx) / 2;
    if (std::fabs(height - dy) > 1e-6) oy = ymax - (height - dy) / 2;
  }
  if (d) {
    Sheet s = sheet_of(d);
    ox = std::max(ox, s.xmin);
    oy = std::min(oy, s.ymax);
  }
  store(&gs->scale, scale, undoable);
  store(&gs->width, width, undoable);
  store(&gs->height, height, undoable);
  store(&gs->origin_x, ox, undoable);
  store(&gs->origin_y, oy, undoable);
  // The drawing keeps the last view of its window, and only of a window: a
  // printer's or a picture's view is no view to reopen the drawing with.
  if (d && gs->window) {
    store(&d->top, oy, undoable);
    store(&d->left, ox, undoable);
    store(&d->dwg_to_gs_scale, scale, undoable);
  }
  if (gs == g_main_stream) {
    EGupdate_marker_size(gs);
    EGview_changed(gs);
  }
}

// The view's corners as the previous-zoom pair remembers them.
EGview_corners view_corners(GraphicsStream* gs) {
  return EGview_corners{gs_lp_to_dwg(gs, EGpoint{0, gs->ext_y}), gs_lp_to_dwg(gs, EGpoint{gs->ext_x, 0})};
}

// Who follows the view when a zoom or a scroll has moved it.
void (*g_view_moved)(GraphicsStream*) = nullptr;

// What follows every zoom: fonts for the new scale, the pick tolerance, a
// full repaint, the scroll bars, and the drawing marked changed (the view is
// saved with it).
void after_zoom(Drawing* d, GraphicsStream* gs, bool mark_modified) {
  fonts_realize_all(d, gs);
  DBset_pick_tol_flag(d, gs, d->settings.pick_tol_flag);
  if (gs->window) gs->window->invalidate(nullptr, true);
  gs_update_scrollbar(d, gs, EGscroll_horizontal);
  gs_update_scrollbar(d, gs, EGscroll_vertical);
  if (mark_modified) DBset_modified(d, 1);
  if (g_view_moved) g_view_moved(gs);
}

// zoom_to_rect without the begin/end and the after-zoom work.
void zoom_rect_core(Drawing* d, GraphicsStream* gs, DBpoint p1, DBpoint p2) {
  Sheet s = sheet_of(d);
  double xlo = std::min(p1.x, p2.x), ylo = std::min(p1.y, p2.y);
  double w = std::fabs(p1.x - p2.x), h = std::fabs(p1.y - p2.y);
  double left = std::max(s.xmin, xlo);
  double right = std::min(s.xmax, left + w);
  left = std::max(s.xmin, right - w);
  double bottom = std::max(s.ymin, ylo);
  double top = std::min(s.ymax, bottom + h);
  bottom = std::max(s.ymin, top - h);
  // The first zoom of a stream has no remembered view yet: the view it
  // starts from is the one to go back to.
  if (!gs->have_current_view) gs->current_view = view_corners(gs);
  set_view(gs, d, left, bottom, right, top, 0);
  gs->previous_view = gs->current_view;
  gs->current_view = EGview_corners{p1, p2};
  gs->have_current_view = 1;
  gs->no_previous_view = 0;
}

void zoom_factor_core(Drawing* d, GraphicsStream* gs, double k) {
  DBbox v = gs_get_view(gs);
  double w = v.xmax - v.xmin, h = v.ymax - v.ymin;
  double nx = v.xmin + (1 - k) * w / 2;
  double ny = v.ymin + (1 - k) * h / 2;
  zoom_rect_core(d, gs, DBpoint{nx, ny}, DBpoint{nx + k * w, ny + k * h});
}

// Actual size, to scale, keeping the centre `c` of the view.
void actual_size_core(Drawing* d, GraphicsStream* gs) {
  gs_set_actual_size(gs, d->settings.unit);
  double s = d->settings.scale;
  zoom_factor_core(d, gs, std::isfinite(s) && s > 0 ? 1.0 / s : 1.0);
}

bool usable_drawing(Drawing* d, GraphicsStream* gs) { return FW_ASSERT(d != nullptr) && FW_ASSERT(gs != nullptr); }

// The two strips along the seam and the opposite edge that a pan of (dx, dy)
// pixels leaves to repaint besides the exposed area: point markers reach
// across the seam.
void margin_strips(GraphicsStream* gs, int dx, int dy) {
  if (!gs->window) return;
  int m = EGlu_to_px(EGmarker_size(), gs->ppi_x) + 2;
  int cw = gs->client_width, ch = gs->client_height;
  if (dx > 0) {
    EGdevice_rect a{cw - m, 0, cw, ch}, b{dx, 0, dx + m, ch};
    gs->window->invalidate(&a, true);
    gs->window->invalidate(&b, true);
  } else if (dx < 0) {
    EGdevice_rect a{cw + dx - m, 0, cw + dx, ch}, b{0, 0, m, ch};
    gs->window->invalidate(&a, true);
    gs->window->invalidate(&b, true);
  }
  if (dy > 0) {
    EGdevice_rect a{0, ch - m, cw, ch}, b{0, dy, cw, dy + m};
    gs->window->invalidate(&a, true);
    gs->window->invalidate(&b, true);
  } else if (dy < 0) {
    EGdevice_rect a{0, ch + dy - m, cw, ch + dy}, b{0, 0, cw, m};
    gs->window->invalidate(&a, true);
    gs->window->invalidate(&b, true);
  }
}

// The end of a drag that scrolled: the area the scrolls uncovered.
void repair_drag_scroll(GraphicsStream* gs) {
  int dx = gs->drag_dx, dy = gs->drag_dy;
  gs->drag_dx = gs->drag_dy = 0;
  if ((!dx && !dy) || !gs->window) return;
  int cw = gs->client_width, ch = gs->client_height;
  if (std::abs(dx) >= cw || std::abs(dy) >= ch) {
    gs->window->invalidate(nullptr, true);
    return;
  }
  if (dx) {
    EGdevice_rect r = dx > 0 ? EGdevice_rect{0, 0, dx, ch} : EGdevice_rect{cw + dx, 0, cw, ch};
    gs->window->invalidate(&r, true);
  }
  if (dy) {
    EGdevice_rect r = dy > 0 ? EGdevice_rect{0, 0, cw, dy} : EGdevice_rect{0, ch + dy, cw, ch};
    gs->window->invalidate(&r, true);
  }
  margin_strips(gs, dx, dy);
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine state.

void EGinit_engine() {
  DBset_view_metrics_hook(&view_metrics);
  DBset_text_extent_hook(&EGtext_extent);
}

void EGset_command_id(int id) { g_command_id = id; }
int EGcommand_id() { return g_command_id; }
void EGset_main_stream(GraphicsStream* gs) {
  g_main_stream = gs;
  if (gs && gs->mapped) EGupdate_marker_size(gs);
}
GraphicsStream* EGmain_stream() { return g_main_stream; }
void EGset_screen_ppi(int ppi) {
  if (FW_ASSERT(ppi > 0)) g_screen_ppi = ppi;
}
int EGscreen_ppi() { return g_screen_ppi; }

// ---------------------------------------------------------------------------
// Streams.

GraphicsStream* gs_create(EGwindow* window) {
  DBset_view_metrics_hook(&view_metrics);
  auto* gs = new GraphicsStream;
  gs->window = window;
  return gs;
}

void gs_free(GraphicsStream* gs) {
  if (!gs) return;
  while (gs->begin_count > 0) gs_end(gs);
  if (g_main_stream == gs) g_main_stream = nullptr;
  EGforget_stream(gs);
  EGforget_window_redraw(gs);
  // An undo of Set Origin must not write into the freed stream.
  DBundo_forget_range(gs, sizeof *gs);
  delete gs;
}

int gs_begin(GraphicsStream* gs) {
  if (!FW_ASSERT(gs != nullptr)) return 0;
  if (gs->begin_count > 0) return ++gs->begin_count;
  if (gs->foreign_dc) {
    // A printer or picture stream begins again on the device it was given.
    if (!FW_ASSERT(gs->dc != nullptr)) return 0;
    gs->begin_count = 1;
    gs->drawing_active = 1;
    gs->dc->set_clip_rect(nullptr);
    EGselect_defaults(gs);
    return 1;
  }
  if (!FW_ASSERT(gs->window != nullptr)) return 0;
  EGdevice* dev = gs->window->get_device();
  if (!FW_ASSERT(dev != nullptr)) return 0;
  gs->begin_count = 1;
  gs->dc = dev;
  dev->set_clip_rect(nullptr);
  gs->offscreen_valid = gs->offscreen_active = 0;
  gs->memory_dc = nullptr;
  gs->offscreen_bitmap.reset();
  gs->palette_saved = 0;
  read_device(gs, dev);
  gs->drawing_active = 1;
  EGdevice_rect r = gs->window->client_rect();
  FW_ASSERT(r.left == 0 && r.top == 0);
  gs->client_width = std::max(r.right - r.left, 0);
  gs->client_height = std::max(r.bottom - r.top, 0);
  apply_size_rule(gs);
  EGselect_defaults(gs);
  return 1;
}

int gs_end(GraphicsStream* gs) {
  if (!FW_ASSERT(gs != nullptr && gs->begin_count > 0)) return 0;
  if (--gs->begin_count > 0) return gs->begin_count;
  if (gs->offscreen_valid) gs_offscreen_end(gs);
  gs->has_pen = 0;
  if (gs->dc) {
    gs->dc->select_system_font();
    if (!gs->foreign_dc) {
      gs->dc->set_clip_rect(nullptr);
      if (gs->window) gs->window->release_device(gs->dc);
      gs->dc = nullptr;
    }
  }
  gs->drawing_active = 0;
  return 0;
}

int gs_attach_dc(GraphicsStream* gs, EGdevice* device, int client_width, int client_height) {
  if (!FW_ASSERT(gs != nullptr && device != nullptr)) return 0;
  if (!FW_ASSERT(gs->begin_count == 0)) return gs->begin_count;
  gs->dc = device;
  gs->foreign_dc = 1;
  gs->is_metafile = device->kind() == EGdevice_metafile;
  gs->drawing_active = 1;
  gs->client_width = std::max(client_width, 0);
  gs->client_height = std::max(client_height, 0);
  read_device(gs, device);
  ++gs->begin_count;
  apply_size_rule(gs);
  EGselect_defaults(gs);
  return gs->begin_count;
}

// ---------------------------------------------------------------------------
// The view.

void gs_set_view(GraphicsStream* gs, double xmin, double ymin, double xmax, double ymax, int undoable) {
  set_view(gs, DBactive_drawing(), xmin, ymin, xmax, ymax, undoable);
}

DBbox gs_get_view(const GraphicsStream* gs) {
  if (!FW_ASSERT(gs != nullptr)) return DBempty_box;
  return DBbox{gs->origin_x, gs->origin_y + gs->height, gs->origin_x + gs->width, gs->origin_y};
}

void gs_set_actual_size(GraphicsStream* gs, int unit) {
  if (!FW_ASSERT(gs != nullptr)) return;
  double f = units_per_inch(unit) * 0.01;
  // The extents keep the size rule's floor: a window of no size would
  // otherwise leave a zero extent for the next view to divide by.
  int32_t ex, ey;
  client_extents(gs, &ex, &ey);
  gs->ext_x = ex;
  gs->ext_y = ey;
  gs->width = ex * f;
  gs->height = ey * f;
  gs->scale = 1.0 / f;
}

// ---------------------------------------------------------------------------
// Transforms.

EGpoint gs_dwg_to_lp(GraphicsStream* gs, DBpoint p) {
  if (!FW_ASSERT(gs != nullptr)) return EGpoint{};
  bool out = false;
  EGpoint l{to_lu(p.x, gs->origin_x, gs->scale, &out), to_lu(p.y, gs->origin_y, gs->scale, &out)};
  if (out) EIbeep();
  return l;
}

EGpoint gs_dwg_to_lp_no_beep(const GraphicsStream* gs, DBpoint p) {
  if (!FW_ASSERT(gs != nullptr)) return EGpoint{};
  bool out = false;
  return EGpoint{to_lu(p.x, gs->origin_x, gs->scale, &out), to_lu(p.y, gs->origin_y, gs->scale, &out)};
}

DBpoint gs_lp_to_dwg(const GraphicsStream* gs, EGpoint p) {
  if (!FW_ASSERT(gs != nullptr) || EGis_undefined(p)) return EGundefined_dwg_point();
  return DBpoint{p.x / gs->scale + gs->origin_x, p.y / gs->scale + gs->origin_y};
}

DBpoint gs_lp_to_dwg(const GraphicsStream* gs, const EGpoint* p) {
  return p ? gs_lp_to_dwg(gs, *p) : EGundefined_dwg_point();
}

int32_t gs_len_to_lu(const GraphicsStream* gs, double length) {
  if (!FW_ASSERT(gs != nullptr)) return 0;
  return clamp_lu(std::trunc(length * gs->scale + 0.5));
}

double gs_lu_to_len(const GraphicsStream* gs, int32_t lu) {
  if (!FW_ASSERT(gs != nullptr)) return 0;
  return lu / gs->scale;
}

EGrect gs_rect_to_lu(GraphicsStream* gs, const DBbox& r) {
  EGpoint tl = gs_dwg_to_lp(gs, DBpoint{r.xmin, r.ymax});
  EGpoint br = gs_dwg_to_lp(gs, DBpoint{r.xmax, r.ymin});
  return EGrect{tl.x, br.y, br.x, tl.y};
}

EGpoint gs_lp_to_dp(const GraphicsStream* gs, EGpoint p) {
  if (!FW_ASSERT(gs != nullptr)) return EGpoint{};
  return EGpoint{lu_to_px(p.x, gs->ppi_x), lu_to_px(-static_cast<double>(p.y), gs->ppi_y)};
}

EGpoint gs_dp_to_lp(const GraphicsStream* gs, EGpoint p) {
  if (!FW_ASSERT(gs != nullptr)) return EGpoint{};
  return EGpoint{EGpx_to_lu(p.x, gs->ppi_x), -EGpx_to_lu(p.y, gs->ppi_y)};
}

EGdevice_rect gs_lp_to_dp(const GraphicsStream* gs, const EGrect& r) {
  EGpoint tl = gs_lp_to_dp(gs, EGpoint{r.xmin, r.ymax});
  EGpoint br = gs_lp_to_dp(gs, EGpoint{r.xmax, r.ymin});
  return EGdevice_rect{tl.x, tl.y, br.x, br.y};
}

EGrect gs_dp_to_lp(const GraphicsStream* gs, const EGdevice_rect& r) {
  EGpoint tl = gs_dp_to_lp(gs, EGpoint{r.left, r.top});
  EGpoint br = gs_dp_to_lp(gs, EGpoint{r.right, r.bottom});
  return EGrect{tl.x, br.y, br.x, tl.y};
}

EGpoint EGundefined_lp() {
  return EGpoint{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
}
DBpoint EGundefined_dwg_point() { return DBpoint{-1.0e300, -1.0e300}; }
bool EGis_undefined(EGpoint p) { return p == EGundefined_lp(); }
bool EGis_undefined(DBpoint p) {
  DBpoint u = EGundefined_dwg_point();
  return p.x == u.x && p.y == u.y;
}

// ---------------------------------------------------------------------------
// Zoom.

void zoom_to_rect(Drawing* d, GraphicsStream* gs, DBpoint p1, DBpoint p2) {
  if (!usable_drawing(d, gs) || !FW_ASSERT(finite4(p1.x, p1.y, p2.x, p2.y))) return;
  if (!gs_begin(gs)) return;
  zoom_rect_core(d, gs, p1, p2);
  after_zoom(d, gs, true);
  gs_end(gs);
}

void zoom_by_factor(Drawing* d, GraphicsStream* gs, double k) {
  if (!usable_drawing(d, gs) || !FW_ASSERT(std::isfinite(k) && k > 0)) return;
  if (!gs_begin(gs)) return;
  zoom_factor_core(d, gs, k);
  after_zoom(d, gs, true);
  gs_end(gs);
}

int zoom_to_fit(Drawing* d, GraphicsStream* gs) {
  if (!usable_drawing(d, gs)) return 0;
  int cmd = EGcommand_id();
  bool creating = cmd == 306 || cmd == 401 || (cmd >= 415 && cmd <= 423);
  bool use_selection = !creating && DBselection_count(d, 0) > 0;
  DBbox box = DBempty_box;
  int have = DBextents(d, use_selection ? 1 : 0, use_selection ? 0 : 1, DBall_classes, &box);
  double limit = paper_to_dwg(d, EGzoom_limit);
  if (!have || (box.xmax - box.xmin < limit && box.ymax - box.ymin < limit)) {
    DBbox seen = DBempty_box;
    EIwarning(DBextents(d, 1, 1, DBall_classes, &seen) ? 133 : 371);
    return 0;
  }
  if (!gs_begin(gs)) return 0;
  double w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  box.xmin -= 0.05 * w;
  box.xmax += 0.05 * w;
  box.ymin -= 0.05 * h;
  box.ymax += 0.05 * h;
  gs->current_view = view_corners(gs);
  gs->have_current_view = 1;
  EGset_command_id(EGcmd_zoom_to_fit);
  zoom_rect_core(d, gs, DBpoint{box.xmin, box.ymin}, DBpoint{box.xmax, box.ymax});
  EGset_command_id(cmd);
  after_zoom(d, gs, true);
  gs_end(gs);
  return 1;
}

void zoom_previous(Drawing* d, GraphicsStream* gs) {
  if (!usable_drawing(d, gs)) return;
  if (gs->no_previous_view) {
    EIbeep();
    return;
  }
  if (!gs_begin(gs)) return;
  EGview_corners back = gs->previous_view;
  gs->current_view = view_corners(gs);
  gs->have_current_view = 1;
  zoom_rect_core(d, gs, back.a, back.b);
  after_zoom(d, gs, true);
  gs_end(gs);
}

void zoom_whole_drawing(Drawing* d, GraphicsStream* gs) {
  if (!usable_drawing(d, gs)) return;
  Sheet s = sheet_of(d);
  zoom_to_rect(d, gs, DBpoint{s.xmin, s.ymin}, DBpoint{s.xmax, s.ymax});
}

void zoom_actual_size(Drawing* d, GraphicsStream* gs) {
  if (!usable_drawing(d, gs)) return;
  if (!gs_begin(gs)) return;
  DBbox v = gs_get_view(gs);
  double cx = (v.xmin + v.xmax) / 2, cy = (v.ymin + v.ymax) / 2;
  actual_size_core(d, gs);
  v = gs_get_view(gs);
  double w = v.xmax - v.xmin, h = v.ymax - v.ymin;
  set_view(gs, d, cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, 0);
  after_zoom(d, gs, true);
  gs_end(gs);
}

void gs_new_drawing_view(Drawing* d, GraphicsStream* gs) {
  if (!usable_drawing(d, gs)) return;
  if (!gs_begin(gs)) return;
  actual_size_core(d, gs);
  DBbox v = gs_get_view(gs);
  double w = v.xmax - v.xmin, h = v.ymax - v.ymin;
  set_view(gs, d, -w / 2, -h / 2, w / 2, h / 2, 0);
  gs->scrollbar_redraw = 0;
  after_zoom(d, gs, false);
  gs->scrollbar_redraw = 1;
  gs_end(gs);
}

void gs_restore_view(Drawing* d, GraphicsStream* gs) {
  if (!usable_drawing(d, gs)) return;
  if (!gs_begin(gs)) return;
  // A scale that cannot divide (only a damaged file holds one) gives the
  // new drawing's scale instead of an infinite view.
  double s = d->dwg_to_gs_scale;
  if (!(std::isfinite(s) && s > 0)) s = 100.0;
  set_view(gs, d, d->left, d->top + gs->ext_y / s, d->left + gs->ext_x / s, d->top, 0);
  gs_update_scrollbar(d, gs, EGscroll_horizontal);
  gs_update_scrollbar(d, gs, EGscroll_vertical);
  fonts_realize_all(d, gs);
  gs->no_previous_view = 1;
  gs_end(gs);
}

// ---------------------------------------------------------------------------
// Zoom window.

void zoom_window_begin(EGzoom_window* zw, GraphicsStream* gs) {
  if (!FW_ASSERT(zw != nullptr && gs != nullptr)) return;
  *zw = EGzoom_window{};
  zw->active = 1;
  zw->saved_command = EGcommand_id();
  EGset_command_id(EGcmd_zoom_window);
  zw->saved_cursor = gs_set_cursor(gs, EGcursor_zoom);
  EIprompt(EIstring(1009));
}

namespace {

// The rubber band: drawn and erased in pairs with the XOR feedback pen.
void draw_band(GraphicsStream* gs, EGpoint a, EGpoint b) {
  if (!gs_begin(gs)) return;
  EGdevice* dev = EGtarget(gs);
  if (dev) {
    gs_tracking_pen_on(gs);
    dev->set_brush(EGbrush{});
    gs_rectangle(gs, EGrect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    gs_pop_attrs();
  }
  gs_end(gs);
}

void erase_band(EGzoom_window* zw, GraphicsStream* gs) {
  if (!zw->band_shown) return;
  draw_band(gs, zw->band_a, zw->band_b);
  zw->band_shown = 0;
}

}  // namespace

int zoom_window_click(EGzoom_window* zw, Drawing* d, GraphicsStream* gs, EGpoint lu) {
  if (!FW_ASSERT(zw != nullptr && zw->active) || !usable_drawing(d, gs)) return 1;
  DBpoint p = gs_lp_to_dwg(gs, lu);
  if (!zw->have_first) {
    zw->first = p;
    zw->have_first = 1;
    zw->band_a = zw->band_b = lu;
    gs_set_cursor(gs, EGcursor_zoom_second);
    return 0;
  }
  erase_band(zw, gs);
  double limit = paper_to_dwg(d, EGzoom_limit);
  if (std::fabs(p.x - zw->first.x) < limit || std::fabs(p.y - zw->first.y) < limit) {
    EIwarning(133);
    zw->have_first = 0;
    gs_set_cursor(gs, EGcursor_zoom);
    return 0;
  }
  zoom_to_rect(d, gs, zw->first, p);
  gs_set_cursor(gs, zw->saved_cursor);
  EGset_command_id(zw->saved_command);
  zw->active = 0;
  return 1;
}

void zoom_window_track(EGzoom_window* zw, GraphicsStream* gs, EGpoint lu) {
  if (!FW_ASSERT(zw != nullptr && gs != nullptr) || !zw->active || !zw->have_first) return;
  erase_band(zw, gs);
  zw->band_b = lu;
  draw_band(gs, zw->band_a, zw->band_b);
  zw->band_shown = 1;
}

void zoom_window_cancel(EGzoom_window* zw, GraphicsStream* gs) {
  if (!FW_ASSERT(zw != nullptr && gs != nullptr) || !zw->active) return;
  erase_band(zw, gs);
  gs_set_cursor(gs, zw->saved_cursor);
  EGset_command_id(zw->saved_command);
  zw->active = 0;
}

// ---------------------------------------------------------------------------
// Pan and the scroll bars.

void gs_scroll_by(Drawing* d, GraphicsStream* gs, double dx, double dy) {
  if (!usable_drawing(d, gs) || !FW_ASSERT(std::isfinite(dx) && std::isfinite(dy))) return;
  if (gs->client_height < 10) {
    EIbeep();
    return;
  }
  Sheet s = sheet_of(d);
  DBbox v = gs_get_view(gs);
  if ((s.xmin >= v.xmin && dx < 0) || (s.xmax <= v.xmax && dx > 0) || (v.ymin <= s.ymin && dy < 0) ||
      (v.ymax >= s.ymax && dy > 0)) {
    EIbeep();
    return;
  }
  double vw = v.xmax - v.xmin, vh = v.ymax - v.ymin;
  DBbox n = v;
  if (std::fabs(dx) >= 1e-6) {
    n.xmin = std::max(v.xmin + dx, s.xmin);
    n.xmax = n.xmin + vw;
    if (n.xmax > s.xmax) {
      n.xmax = s.xmax;
      n.xmin = s.xmax - vw;
    }
  }
  if (std::fabs(dy) >= 1e-6) {
    n.ymin = std::max(v.ymin + dy, s.ymin);
    n.ymax = n.ymin + vh;
    if (n.ymax > s.ymax) {
      n.ymax = s.ymax;
      n.ymin = s.ymax - vh;
    }
  }
  if (!gs_begin(gs)) return;
  double old_x = gs->origin_x, old_y = gs->origin_y, old_scale = gs->scale;
  set_view(gs, d, n.xmin, n.ymin, n.xmax, n.ymax, 0);
  fonts_realize_all(d, gs);
  // The pixels move by the device distance between the old and the new
  // top-left corners, measured in the old mapping.
  bool ignored = false;
  EGpoint corner{to_lu(gs->origin_x, old_x, old_scale, &ignored), to_lu(gs->origin_y, old_y, old_scale, &ignored)};
  EGpoint px = gs_lp_to_dp(gs, corner);
  int sx = -px.x, sy = -px.y;
  EGshift_rulers(gs, sx, sy);
  EGdiscard_cached_picture(gs);
  bool accumulate = gs->drag_scrolling && !EGhas_cached_picture(gs);
  if (gs->window && (sx || sy)) {
    gs->window->scroll(sx, sy);
    if (accumulate) {
      gs->drag_dx += sx;
      gs->drag_dy += sy;
    } else {
      margin_strips(gs, sx, sy);
    }
  }
  gs_update_scrollbar(d, gs, EGscroll_horizontal);
  gs_update_scrollbar(d, gs, EGscroll_vertical);
  if (g_view_moved) g_view_moved(gs);
  gs_end(gs);
}

void gs_set_drag_scrolling(GraphicsStream* gs, int on) {
  if (!FW_ASSERT(gs != nullptr)) return;
  if (on) {
    gs->drag_scrolling = 1;
    gs->drag_dx = gs->drag_dy = 0;
    return;
  }
  if (gs->drag_scrolling) repair_drag_scroll(gs);
  gs->drag_scrolling = 0;
}

void gs_scroll_command(Drawing* d, GraphicsStream* gs, int bar, int request, int thumb) {
  if (!usable_drawing(d, gs)) return;
  bool vertical = bar == EGscroll_vertical;
  double size = vertical ? gs->height : gs->width;
  double delta = 0;
  switch (request) {
    case EGsb_line_up: delta = -0.1 * size; break;
    case EGsb_line_down: delta = 0.1 * size; break;
    case EGsb_page_up: delta = -0.9 * size; break;
    case EGsb_page_down: delta = 0.9 * size; break;
    case EGsb_thumb_position:
    case EGsb_thumb_track: {
      Sheet s = sheet_of(d);
      DBbox v = gs_get_view(gs);
      double t = std::clamp(thumb, 0, 1000) / 1000.0;
      if (vertical)
        delta = (s.ymax - t * ((s.ymax - s.ymin) - (v.ymax - v.ymin))) - v.ymax;
      else
        delta = (s.xmin + t * ((s.xmax - s.xmin) - (v.xmax - v.xmin))) - v.xmin;
      break;
    }
    default: return;
  }
  if (vertical)
    gs_scroll_by(d, gs, 0, delta);
  else
    gs_scroll_by(d, gs, delta, 0);
}

int gs_update_scrollbar(Drawing* d, GraphicsStream* gs, int bar) {
  if (!usable_drawing(d, gs)) return 0;
  Sheet s = sheet_of(d);
  DBbox v = gs_get_view(gs);
  double a, b;
  bool vertical = bar == EGscroll_vertical;
  if (vertical) {
    a = v.ymin - s.ymin;
    b = s.ymax - v.ymax;
  } else {
    a = v.xmin - s.xmin;
    b = s.xmax - v.xmax;
  }
  int t = 0;
  if (a + b > 0) {
    double f = vertical ? 1000 * (1 - a / (a + b)) : 1000 * a / (a + b);
    // A view reaching past the right or bottom edge of the sheet would
    // otherwise put the thumb beyond the bar's end.
    t = static_cast<int>(std::clamp(std::trunc(f), 0.0, 1000.0));
  }
  if (gs->window) gs->window->set_scroll_pos(vertical ? EGscroll_vertical : EGscroll_horizontal, t, gs->scrollbar_redraw != 0);
  return t;
}

// ---------------------------------------------------------------------------
// Pictures.

GraphicsStream* gs_new_picture_stream(GraphicsStream* window_gs, EGdevice* picture, const DBbox* selection) {
  if (!FW_ASSERT(window_gs != nullptr && picture != nullptr)) return nullptr;
  DBbox v = gs_get_view(window_gs);
  double left = v.xmin, top = v.ymax, right = v.xmax, bottom = v.ymin;
  bool grow = selection && selection->xmin <= selection->xmax && selection->ymin <= selection->ymax &&
              finite4(selection->xmin, selection->ymin, selection->xmax, selection->ymax);
  if (grow) {
    const DBbox& s = *selection;
    if (left > s.xmin) left = s.xmin - 0.03 * (s.xmax - s.xmin);
    if (top < s.ymax) top = s.ymax + 0.03 * (s.ymax - s.ymin);
    right = std::max(right, s.xmin + 1.03 * (s.xmax - s.xmin));
    bottom = std::min(bottom, s.ymax - 1.03 * (s.ymax - s.ymin));
  }
  GraphicsStream* gs = gs_create(nullptr);
  double scale = window_gs->scale;
  double width = right - left, height = bottom - top;
  // Halved until both extents fit 32 bits; the height counts by its size
  // (it is negative), or a tall picture would overflow its extent.
  while (scale > 0 && (width * scale > 2147483647.0 || -height * scale > 2147483647.0)) scale /= 2;
  gs->scale = scale;
  gs->width = width;
  gs->height = height;
  gs->origin_x = left;
  gs->origin_y = top;
  gs->ext_x = clamp_lu(std::trunc(width * scale));
  gs->ext_y = clamp_lu(std::trunc(height * scale));
  picture->set_window_extent(gs->ext_x, gs->ext_y);
  gs->dc = picture;
  read_device(gs, picture);
  gs->mapped = gs->foreign_dc = gs->is_metafile = gs->drawing_active = 1;
  gs->begin_count = 1;
  gs->num_colors = window_gs->num_colors;
  EGselect_defaults(gs);
  if (selection) {
    Drawing* d = DBactive_drawing();
    EGrgb bg = EGcode_rgb(d ? d->settings.background_color : EGwhite);
    picture->set_pen(EGpen{EGpen_null, 0, 0});
    picture->set_brush(EGbrush{EGbrush_solid, bg, 0, {}});
    int32_t xs = gs->ext_x < 0 ? -EGmax_lu : EGmax_lu, ys = gs->ext_y < 0 ? -EGmax_lu : EGmax_lu;
    picture->rectangle(EGrect{std::min(0, xs), std::min(0, ys), std::max(0, xs), std::max(0, ys)});
    picture->set_brush(EGbrush{});
    gs_set_pen(gs, EGpen_solid, 1, EGblack);
  }
  if (Drawing* d = DBactive_drawing()) EGrecompute_text_boxes(d, gs);
  return gs;
}

void EGset_view_moved_hook(void (*moved)(GraphicsStream* gs)) { g_view_moved = moved; }
