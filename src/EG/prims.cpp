// Drawing attributes and primitives on a GraphicsStream.
//
// The engine-wide state (the last pen, the attribute stack, the hatching
// state, the marker size and the settings read from the configuration) lives
// here, in one struct, for the one user-interface thread.
#include "EG/prims.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "EG/fonts.h"
#include "EG/render.h"
#include "EI/ei.h"

namespace {

// One saved level of the attribute stack. The raster operation and background mode hold the values
// in force before the push, and the pen is the code of the pen selected before it. A level whose
// gs stays null restores nothing on pop.
struct Attr_level {
  GraphicsStream* gs = nullptr;  // none: the push saved nothing
  int rop = EGrop_copy_pen;
  int bk_mode = EGbk_opaque;
  EGpen_code pen;
};

// The one hatch in progress. Boundaries arrive between gs_begin_hatch_with and gs_end_hatch and
// are either drawn at once (direct) or gathered into region parts that are painted together at the
// end.
struct Hatch_state {
  GraphicsStream* gs = nullptr;  // the stream being hatched, none when idle
  bool direct = false;           // each boundary filled as it comes
  int combine = EGcombine_or;
  EGregion region;
};

// depth is -1 when the attribute stack is empty and max_depth keeps the deepest level ever
// reached. marker is the half-size in LU of a marker square: square(p, 5) is 10 LU across.
// last_pen and last_rgb record the pen most recently selected on any stream.
struct Engine {
  EGpen_code last_pen;
  EGrgb last_rgb = 0;
  Attr_level levels[EGattr_levels];
  int depth = -1;
  int max_depth = -1;
  int marker = 5;
  Hatch_state hatch;
  int hatch_style = 1;
  int print_hatch_style = 1;
  int plot_line_width = 0;
  EGpen_code saved_pen;  // gs_save_pen
};

// Built on first use and shared by every stream; EGreset_engine_state overwrites it with a default
// Engine.
Engine& eng() {
  static Engine e;
  return e;
}

// The active drawing's background colour code. It falls back to EGwhite when there is no drawing
// or the stored code is outside 1..8.
int background_code() {
  Drawing* d = DBactive_drawing();
  int b = d ? d->settings.background_color : EGwhite;
  return b >= 1 && b <= 8 ? b : EGwhite;
}

// The device of an active stream without an assertion (for restoring state
// on a stream that may have ended meanwhile).
EGdevice* live_target(GraphicsStream* gs) {
  // A stream that has ended, or never began, has no target, so a caller that restores state late
  // simply skips the restore. While double buffering, drawing goes to the off-screen surface
  // rather than the window's device.
  if (!gs || !gs->drawing_active || !gs->dc) return nullptr;
  return gs->offscreen_active && gs->memory_dc ? gs->memory_dc : gs->dc;
}

// Folds a colour into a 3-bit index, one bit per channel that is 129 or more, with red weighted 4,
// green 2 and blue 1. For example (255, 0, 255) gives 4 + 1 = 5, and (128, 128, 128) gives 0.
int index_of(EGrgb c) {
  return 4 * (EGred(c) >= 129) + 2 * (EGgreen(c) >= 129) + (EGblue(c) >= 129);
}

// True for the indices whose green bit is clear (0, 1, 4, 5); monochrome printers compare colours
// by this class alone.
int brightness_class(int i) { return i == 0 || i == 1 || i == 4 || i == 5; }

// Lines of a text: separated by LF, a CR before it belongs to the separator.
// Walked in place (f gets each line and its number) so that measuring and
// drawing a text allocate nothing; the result is the count of lines.
template <class F>
long long for_each_line(std::string_view text, F&& f) {
  // Each line is passed without its LF or the CR before it. "a\r\nb" gives "a" and "b" and returns
  // 2. An empty text still gives one empty line, and a text ending in LF gives a final empty line,
  // matching line_count.
  long long n = 0;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line, n);
    ++n;
    if (lf == std::string_view::npos) return n;
    start = lf + 1;
  }
}

// Always at least 1: one more than the number of line feeds.
long long line_count(std::string_view text) { return 1 + std::count(text.begin(), text.end(), '\n'); }

// Widest line in the device's current font. It is 0 for an empty text, so callers must select the
// text's font first.
int32_t widest_line(EGdevice* dev, std::string_view text) {
  int32_t widest = 0;
  for_each_line(text, [&](std::string_view line, long long) { widest = std::max(widest, dev->text_extent(line).cx); });
  return widest;
}

// Saturates a 64-bit result to ±2147483647 so that box arithmetic on large LU values cannot wrap.
int32_t clamp32(long long v) {
  return static_cast<int32_t>(std::clamp<long long>(v, -2147483647LL, 2147483647LL));
}

// A square of side 2m centred on p.
EGrect square(EGpoint p, int m) { return EGrect{p.x - m, p.y - m, p.x + m, p.y + m}; }

// The checkered highlight: rows AA, 00, 55, 00 repeated.
EGbrush ghost_brush() {
  EGbrush b;
  b.kind = EGbrush_pattern;
  const uint8_t rows[8] = {0xAA, 0x00, 0x55, 0x00, 0xAA, 0x00, 0x55, 0x00};
  std::copy(rows, rows + 8, b.pattern);
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------
// Colours.

EGrgb EGcode_rgb(int code) {
  // Indexed by colour code minus one. An out-of-range code asserts and gives 0.
  static const EGrgb table[8] = {EGrgb_of(0, 0, 0),     EGrgb_of(255, 255, 255), EGrgb_of(255, 0, 0),
                                 EGrgb_of(0, 255, 0),   EGrgb_of(0, 0, 255),     EGrgb_of(255, 0, 255),
                                 EGrgb_of(0, 255, 255), EGrgb_of(255, 255, 0)};
  if (!FW_ASSERT(code >= 1 && code <= 8)) return 0;
  return table[code - 1];
}

// Monochrome devices (two colours) reduce every code to black or white. A printer draws the
// background code white and everything else black. A screen uses black or white as the background
// colour, depending on which code the background is, and the complement of that for every other
// code. Other devices take the table colour unchanged.
EGrgb color_to_rgb(const GraphicsStream* gs, int code) {
  EGrgb rgb = EGcode_rgb(code);
  if (!gs || gs->num_colors != 2) return rgb;
  int b = background_code();
  if (gs->is_printer) return code == b ? EGcode_rgb(EGwhite) : EGcode_rgb(EGblack);
  EGrgb c = (b == 1 || b == 3 || b == 5 || b == 6) ? EGcode_rgb(EGblack) : EGcode_rgb(EGwhite);
  return code == b ? c : (~c & 0xFFFFFF);
}

// Maps a colour back to the nearest code through its 3-bit index. (255, 0, 0) has index 4 and
// gives code 3, whose table entry is (255, 0, 0) again. A monochrome screen gives EGblack only
// when red and green are both low. A monochrome printer gives EGwhite when the colour shares the
// background's green class.
int rgb_to_color(const GraphicsStream* gs, EGrgb rgb) {
  int i = index_of(rgb);
  if (gs && gs->num_colors == 2) {
    if (!gs->is_printer) return i <= 1 ? EGblack : EGwhite;
    return brightness_class(i) == brightness_class(index_of(EGcode_rgb(background_code()))) ? EGwhite : EGblack;
  }
  static const int codes[8] = {1, 5, 4, 7, 3, 6, 8, 2};
  return codes[i];
}

// ---------------------------------------------------------------------------
// Attributes.

EGdevice* EGtarget(GraphicsStream* gs) {
  // The assertion reports drawing outside gs_begin/gs_end; callers still test for null and return
  // quietly.
  EGdevice* dev = live_target(gs);
  FW_ASSERT(dev != nullptr);  // drawing outside gs_begin/gs_end
  return dev;
}

// Only a solid pen of a width other than 1 keeps its width. Width 1 and every dashed style get
// width 0 on screens and the configured plot line width on printers.
EGpen EGpen_for(const GraphicsStream* gs, int style, int width, EGrgb color) {
  int w;
  if (style == EGpen_solid && width != 1)
    w = width;
  else
    w = gs && gs->is_printer ? eng().plot_line_width : 0;
  return EGpen{style, w, color};
}

namespace {

// Records the code (style, width, colour code) as well as the device pen, so that pushes, swaps
// and gs_save_pen can select the same pen again later through colour mapping.
void select_pen_rgb(GraphicsStream* gs, EGdevice* dev, int style, int width, int code, EGrgb rgb) {
  EGpen pen = EGpen_for(gs, style, width, rgb);
  dev->set_pen(pen);
  gs->pen = pen;
  gs->has_pen = 1;
  eng().last_pen = EGpen_code{style, width, code};
  eng().last_rgb = rgb;
}

}  // namespace

void gs_set_pen(GraphicsStream* gs, int style, int width, int color) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  select_pen_rgb(gs, dev, style, width, color, color_to_rgb(gs, color));
}

// Returns the code selected before, for a later gs_set_pen with the same fields.
EGpen_code gs_swap_pen(GraphicsStream* gs, int style, int width, int color) {
  EGpen_code previous = eng().last_pen;
  gs_set_pen(gs, style, width, color);
  return previous;
}

EGpen_code EGlast_pen() { return eng().last_pen; }
EGrgb EGlast_pen_rgb() { return eng().last_rgb; }

void gs_xor_pen(GraphicsStream* gs, int style, int width, int color) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  // The pen colour is the colour XORed with the background's RGB. The raster operation is left to
  // the caller.
  EGrgb rgb = color_to_rgb(gs, color) ^ color_to_rgb(gs, background_code());
  select_pen_rgb(gs, dev, style, width, color, rgb);
  dev->set_bk_mode(EGbk_transparent);
}

void gs_push_attrs_on(GraphicsStream* gs, int color, int width, int style, int rop, int bk_mode) {
  // Depth is raised before the limit check so that every push, even one that fails, is matched by
  // a pop that lowers it again.
  Engine& e = eng();
  ++e.depth;
  e.max_depth = std::max(e.max_depth, e.depth);
  // Too deep: the push changes nothing, and its pop will restore nothing, so
  // that pushes and pops stay paired.
  if (!FW_ASSERT(e.depth < EGattr_levels)) return;
  Attr_level& level = e.levels[e.depth];
  // Cleared first so that a level with no device (gs stays null) cannot restore values left by an
  // earlier push.
  level = Attr_level{};
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  level.gs = gs;
  // set_rop and set_bk_mode return the values they replace, which are the values the pop puts
  // back.
  level.rop = dev->set_rop(rop);
  level.bk_mode = dev->set_bk_mode(bk_mode);
  level.pen = e.last_pen;
  gs_set_pen(gs, style, width, color);
}

void gs_push_attrs(int color, int width, int style, int rop, int bk_mode) {
  GraphicsStream* gs = EGmain_stream();
  FW_ASSERT(gs != nullptr);
  gs_push_attrs_on(gs, color, width, style, rop, bk_mode);
}

void gs_pop_attrs() {
  Engine& e = eng();
  // A pop without a push asserts and leaves the depth at -1.
  if (!FW_ASSERT(e.depth >= 0)) return;
  if (e.depth < EGattr_levels) {
    Attr_level& level = e.levels[e.depth];
    // live_target skips the restore when the level's stream has ended or was forgotten. The level
    // is still cleared and the depth still lowered.
    if (EGdevice* dev = live_target(level.gs)) {
      dev->set_rop(level.rop);
      dev->set_bk_mode(level.bk_mode);
      gs_set_pen(level.gs, level.pen.style, level.pen.width, level.pen.color);
    }
    level = Attr_level{};
  }
  --e.depth;
}

int EGattr_depth() { return eng().depth; }
int EGattr_max_depth() { return eng().max_depth; }

void EGtracking_attrs(const GraphicsStream* gs, int background, int tracking, int* pen_color, int* rop) {
  // The tracking colour is XORed with the background so that XOR drawing shows it. When both RGBs
  // are non-zero the complement is used together with the not-XOR operation. When the background's
  // RGB is 0 the plain XOR operation is used.
  EGrgb t = EGcode_rgb(tracking), b = EGcode_rgb(background);
  EGrgb x = t ^ b;
  if (b && t) x = ~x & 0xFFFFFF;
  if (pen_color) *pen_color = rgb_to_color(gs, x);
  if (rop) *rop = b == 0 ? EGrop_xor_pen : t ? EGrop_not_xor_pen : EGrop_xor_pen;
}

void gs_tracking_pen_on(GraphicsStream* gs) {
  Drawing* d = DBactive_drawing();
  int background = d ? d->settings.background_color : EGwhite;
  int tracking = d ? d->settings.tracking_color : EGblack;
  int color = EGblack, rop = EGrop_xor_pen;
  EGtracking_attrs(gs, background, tracking, &color, &rop);
  // Pushed, so the caller ends tracking with gs_pop_attrs.
  gs_push_attrs_on(gs, color, 1, EGpen_solid, rop, EGbk_transparent);
}

void gs_tracking_pen() {
  GraphicsStream* gs = EGmain_stream();
  FW_ASSERT(gs != nullptr);
  gs_tracking_pen_on(gs);
}

void gs_save_pen(GraphicsStream* gs) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  // The device's own saved state comes back on restore. The pen code is kept separately so that
  // gs_restore_pen can also reset last_pen and the stream's pen record.
  dev->save_state();
  eng().saved_pen = eng().last_pen;
}

void gs_restore_pen(GraphicsStream* gs) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  dev->restore_state();
  EGpen_code p = eng().saved_pen;
  gs_set_pen(gs, p.style, p.width, p.color);
}

int gs_set_cursor(GraphicsStream* gs, int id) {
  if (!FW_ASSERT(gs != nullptr)) return 0;
  // Returns the previous id. A stream without a window only records the new one.
  int previous = gs->cursor_id;
  gs->cursor = id;
  gs->cursor_id = id;
  if (gs->window) gs->window->set_cursor(id);
  return previous;
}

void EGset_hatch_style(int style) { eng().hatch_style = style; }
int EGhatch_style() { return eng().hatch_style; }
void EGset_print_hatch_style(int style) { eng().print_hatch_style = style; }
int EGprint_hatch_style() { return eng().print_hatch_style; }
void EGset_plot_line_width(int width) { eng().plot_line_width = width; }
int EGplot_line_width() { return eng().plot_line_width; }

int EGmarker_size() { return eng().marker; }
int EGcross_arm() { return EGpx_to_lu(6, EGscreen_ppi()); }

void EGupdate_marker_size(GraphicsStream* gs) {
  if (!gs) return;
  // Round-trips 5 LU through the drawing length so that the result follows the stream's rounding.
  // A result of 0 or less falls back to 5.
  int m = gs_len_to_lu(gs, gs_lu_to_len(gs, 5));
  eng().marker = m > 0 ? m : 5;
}

void EGselect_defaults(GraphicsStream* gs) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  // The colour count is read from the first device only; a stream keeps it from then on.
  if (gs->num_colors == 0) gs->num_colors = dev->num_colors();
  dev->select_system_font();
  dev->set_brush(EGbrush{});
  dev->set_bk_mode(EGbk_opaque);
  // A device that keeps its state between uses (a window's backing image)
  // may still hold a feedback raster operation.
  dev->set_rop(EGrop_copy_pen);
  // Sets last_pen to the default black pen, which callers that must keep their pen
  // (gs_offscreen_begin) save beforehand.
  gs_set_pen(gs, EGpen_solid, 1, EGblack);
  // Without an active drawing the device's background colour is left as it is.
  if (DBactive_drawing()) dev->set_bk_color(color_to_rgb(gs, background_code()));
}

void EGreset_engine_state() {
  eng() = Engine{};
  EGreset_render_state();
}

// Clears every reference to a stream about to be freed, so that a later pop skips its level and a
// new hatch does not close a hatch on a freed stream.
void EGforget_stream(GraphicsStream* gs) {
  Engine& e = eng();
  for (Attr_level& level : e.levels)
    if (level.gs == gs) level.gs = nullptr;
  if (e.hatch.gs == gs) e.hatch = Hatch_state{};
}

// ---------------------------------------------------------------------------
// Shapes.

void gs_move_to(GraphicsStream* gs, EGpoint p) {
  if (EGdevice* dev = EGtarget(gs)) dev->move_to(p);
}

void gs_line_to(GraphicsStream* gs, EGpoint p) {
  if (EGdevice* dev = EGtarget(gs)) dev->line_to(p);
}

void gs_polyline(GraphicsStream* gs, const EGpoint* points, int count) {
  EGdevice* dev = EGtarget(gs);
  // A zero count draws nothing without asserting; a negative count or null points with a positive
  // count asserts.
  if (!dev || !FW_ASSERT(count >= 0 && (points || count == 0)) || count == 0) return;
  dev->polyline(points, count);
}

void gs_polygon(GraphicsStream* gs, const EGpoint* points, int count) {
  EGdevice* dev = EGtarget(gs);
  if (!dev || !FW_ASSERT(count >= 0 && (points || count == 0)) || count == 0) return;
  dev->polygon(points, count);
}

void gs_rectangle(GraphicsStream* gs, const EGrect& r) {
  if (EGdevice* dev = EGtarget(gs)) dev->rectangle(r);
}

int gs_ellipse(GraphicsStream* gs, const EGrect& box) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return 0;
  // Computed in 64 bits because a box can span more than the 32-bit range. A box over the limit is
  // not drawn and 0 is returned, leaving the caller to draw it another way. Pens whose recorded
  // width code is 1 get the second limit as well.
  long long w = std::llabs(static_cast<long long>(box.xmax) - box.xmin);
  long long h = std::llabs(static_cast<long long>(box.ymax) - box.ymin);
  bool fits = (w <= EGellipse_limit && h <= EGellipse_limit) ||
              (eng().last_pen.width == 1 && w <= EGthin_ellipse_limit && h <= EGthin_ellipse_limit);
  if (!fits) return 0;
  dev->ellipse(box);
  return 1;
}

int gs_arc(GraphicsStream* gs, const EGrect& box, EGpoint first, EGpoint second) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return 0;
  long long w = std::llabs(static_cast<long long>(box.xmax) - box.xmin);
  long long h = std::llabs(static_cast<long long>(box.ymax) - box.ymin);
  if (w >= EGarc_limit || h >= EGarc_limit) return 0;
  // The device takes the end points in the order second, first.
  dev->arc(box, second, first);
  return 1;
}

int gs_arc_centre(GraphicsStream* gs, EGpoint centre, int32_t radius, EGpoint start, EGpoint end) {
  EGrect box{clamp32(static_cast<long long>(centre.x) - radius), clamp32(static_cast<long long>(centre.y) - radius),
             clamp32(static_cast<long long>(centre.x) + radius), clamp32(static_cast<long long>(centre.y) + radius)};
  // Passes end, start; gs_arc swaps them again, so the device receives start then end.
  return gs_arc(gs, box, end, start);
}

void gs_set_pixel(GraphicsStream* gs, EGpoint p) {
  // Uses the RGB of the last selected pen, which may be the pen of another stream.
  if (EGdevice* dev = EGtarget(gs)) dev->set_pixel(p, eng().last_rgb);
}

// ---------------------------------------------------------------------------
// Markers.

void gs_invert_marker(GraphicsStream* gs, EGpoint p) {
  EGdevice* dev = EGtarget(gs);
  if (!dev || gs->is_printer) return;
  // Inverting is its own undo: a second call at the same point restores the pixels. Printers are
  // skipped.
  dev->invert_rect(square(p, eng().marker));
}

void gs_fill_marker(GraphicsStream* gs, EGpoint p, int color, int rop) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  // The brush is set before the push and cleared before the pop; the pop restores only the pen,
  // raster operation and mode.
  dev->set_brush(EGbrush{EGbrush_solid, color_to_rgb(gs, color), 0, {}});
  gs_push_attrs_on(gs, color, 1, EGpen_solid, rop, EGbk_transparent);
  dev->rectangle(square(p, eng().marker));
  dev->set_brush(EGbrush{});
  gs_pop_attrs();
}

void gs_ghost_marker(GraphicsStream* gs, EGpoint p) {
  EGdevice* dev = EGtarget(gs);
  if (!dev || gs->is_printer) return;
  EGrect r = square(p, eng().marker);
  // Two passes: the pattern brush filled opaquely with the NOT operation, then a hollow outline.
  // The text colour is chosen against the background code.
  dev->set_brush(ghost_brush());
  dev->set_text_color(background_code() == EGblack ? EGcode_rgb(EGwhite) : EGcode_rgb(EGblack));
  int old_rop = dev->set_rop(EGrop_not);
  int old_mode = dev->set_bk_mode(EGbk_opaque);
  dev->rectangle(r);
  dev->set_bk_mode(EGbk_transparent);
  dev->set_brush(EGbrush{});
  dev->rectangle(r);
  dev->set_rop(old_rop);
  dev->set_bk_mode(old_mode);
}

void gs_xor_marker(GraphicsStream* gs, EGpoint p) {
  EGdevice* dev = EGtarget(gs);
  if (!dev || gs->is_printer) return;
  // A hollow square drawn with NOT, so that drawing it twice leaves the surface unchanged.
  int old_rop = dev->set_rop(EGrop_not);
  int old_mode = dev->set_bk_mode(EGbk_transparent);
  dev->set_brush(EGbrush{});
  dev->rectangle(square(p, eng().marker));
  dev->set_rop(old_rop);
  dev->set_bk_mode(old_mode);
}

void gs_cross_marker(GraphicsStream* gs, EGpoint p) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  // Arms 6 screen pixels long in LU, drawn with the current pen and raster operation.
  int a = EGcross_arm();
  dev->move_to(EGpoint{p.x - a, p.y});
  dev->line_to(EGpoint{p.x + a, p.y});
  dev->move_to(EGpoint{p.x, p.y - a});
  dev->line_to(EGpoint{p.x, p.y + a});
}

void gs_centroid_marker(GraphicsStream* gs, EGpoint p, int32_t radius, int color) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  EGrect box = square(p, radius);
  // A circle outline, then two opposite quarters filled solid. The raster operation is restored,
  // but the pen stays set to the given colour.
  int old_rop = dev->set_rop(EGrop_copy_pen);
  gs_set_pen(gs, EGpen_solid, 1, color);
  dev->set_brush(EGbrush{});
  dev->ellipse(box);
  dev->set_brush(EGbrush{EGbrush_solid, color_to_rgb(gs, color), 0, {}});
  dev->pie(box, EGpoint{p.x + radius, p.y}, EGpoint{p.x, p.y + radius});
  dev->pie(box, EGpoint{p.x - radius, p.y}, EGpoint{p.x, p.y - radius});
  dev->set_brush(EGbrush{});
  dev->set_rop(old_rop);
}

void gs_box_handles(GraphicsStream* gs, EGpoint c1, EGpoint c2, int ghost) {
  // The two given corners and the two made by swapping their y values.
  const EGpoint corners[4] = {c1, c2, EGpoint{c1.x, c2.y}, EGpoint{c2.x, c1.y}};
  for (EGpoint c : corners) {
    if (ghost)
      gs_ghost_marker(gs, c);
    else
      gs_invert_marker(gs, c);
  }
}

// ---------------------------------------------------------------------------
// Text.

EGrect gs_text_box(GraphicsStream* gs, Text_elem* text, std::string_view chars, int edit) {
  if (!FW_ASSERT(text != nullptr)) return EGrect{};
  // A picture cannot measure text, so it returns the box cached by an earlier measurement.
  if (gs && gs->is_metafile) return EGrect{text->box.left, text->box.bottom, text->box.right, text->box.top};
  EGdevice* dev = EGtarget(gs);
  if (!dev) return EGrect{};
  EGpoint anchor = gs_dwg_to_lp(gs, DBpoint{text->x, text->y});
  if (text->font) EGselect_text_font(gs, text);
  // The symbol face measures what it draws; other faces their own bytes.
  std::string symbols;
  if (text->font && text->font->symbol_font) symbols = EGtext_device_chars(text, chars);
  const std::string_view shown = symbols.empty() ? chars : std::string_view(symbols);
  long long n = line_count(shown);
  EGtext_metrics tm = dev->text_metrics();
  int32_t widest = widest_line(dev, shown);
  // y runs up, so lines go down from the anchor. For example: anchor (100, 500), height 20,
  // leading 2 and 3 lines give a bottom of 500 − 66 = 434. With edit the bottom is a further 22
  // lower (height + 2, since there are two or more lines), and the right side is wider by one
  // maximum character width.
  long long right = static_cast<long long>(anchor.x) + widest + (edit ? tm.max_char_width : 0);
  long long bottom = static_cast<long long>(anchor.y) - static_cast<long long>(tm.height + tm.external_leading) * n -
                     (edit ? (n < 2 ? tm.descent : tm.height) + 2 : 0);
  EGrect box{anchor.x, clamp32(bottom), clamp32(right), anchor.y};
  // The cache is in the main window's units (picking reads it with the
  // drawing's view): a printer's box is not kept.
  if (gs == EGmain_stream() || !EGmain_stream()) {
    text->box.top = box.ymax;
    text->box.left = box.xmin;
    text->box.bottom = box.ymin;
    text->box.right = box.xmax;
  }
  return box;
}

// The measured box grown by EGtext_hit_margin LU on each side, saturated.
EGrect gs_text_hit_box(GraphicsStream* gs, Text_elem* text, std::string_view chars) {
  EGrect b = gs_text_box(gs, text, chars, 0);
  return EGrect{clamp32(static_cast<long long>(b.xmin) - EGtext_hit_margin),
                clamp32(static_cast<long long>(b.ymin) - EGtext_hit_margin),
                clamp32(static_cast<long long>(b.xmax) + EGtext_hit_margin),
                clamp32(static_cast<long long>(b.ymax) + EGtext_hit_margin)};
}

EGrect gs_text_out(GraphicsStream* gs, Text_elem* text, std::string_view chars, int highlight) {
  // On non-picture streams gs_text_box has already selected the text's font. The picture branch
  // below selects it itself, because gs_text_box returns early there.
  EGrect box = gs_text_box(gs, text, chars, 0);
  EGdevice* dev = EGtarget(gs);
  if (!dev || !text) return box;
  // The symbol face draws its bytes through its table.
  std::string symbols;
  if (text->font && text->font->symbol_font) symbols = EGtext_device_chars(text, chars);
  const std::string_view shown = symbols.empty() ? chars : std::string_view(symbols);
  long long n = line_count(shown);
  // A picture has no font to measure: its lines share the stored box.
  // (Counted as one more than its line feeds, so a one-line text does not
  // divide by zero.)
  long long advance;
  if (gs->is_metafile) {
    if (text->font) EGselect_text_font(gs, text);
    // For example, a stored box 60 LU high holding 3 lines advances 20 LU per line.
    advance = (static_cast<long long>(box.ymax) - box.ymin) / n;
  } else {
    EGtext_metrics tm = dev->text_metrics();
    advance = tm.height + tm.external_leading;
  }
  for_each_line(shown, [&](std::string_view line, long long i) {
    // Each line is drawn from its top-left corner, one advance below the previous one.
    dev->text_out(EGpoint{box.xmin, clamp32(box.ymax - i * advance)}, line);
  });
  if (highlight) gs_invert_text_box(gs, shown, EGpoint{box.xmin, box.ymax});
  return box;
}

void gs_invert_text_box(GraphicsStream* gs, std::string_view chars, EGpoint position) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  EGtext_metrics tm = dev->text_metrics();
  // The top is raised by half the leading, and each line's height includes the leading, so the
  // band covers the spacing between lines as well.
  long long top = static_cast<long long>(position.y) + tm.external_leading / 2;
  long long bottom = top - static_cast<long long>(tm.external_leading + tm.height) * line_count(chars);
  long long right = static_cast<long long>(position.x) + widest_line(dev, chars);
  dev->invert_rect(EGrect{position.x, clamp32(bottom), clamp32(right), clamp32(top)});
}

// ---------------------------------------------------------------------------
// Icons.

EGsize EGicon_size(const GraphicsStream* gs) {
  // Without a stream the size is 16 by 16 without conversion.
  if (!gs) return EGsize{16, 16};
  return EGsize{EGpx_to_lu(16, gs->ppi_x), EGpx_to_lu(16, gs->ppi_y)};
}

void gs_icon(GraphicsStream* gs, EGpoint p, int id) {
  if (EGdevice* dev = EGtarget(gs)) dev->draw_icon(p, id);
}

void gs_icon_centred(GraphicsStream* gs, EGpoint p, int id) {
  EGsize s = EGicon_size(gs);
  // Shifted by half the icon's size in each direction so that p lands at the icon's centre.
  gs_icon(gs, EGpoint{p.x - s.cx / 2, p.y + s.cy / 2}, id);
}

void gs_icon_with_leader(GraphicsStream* gs, EGpoint p, int id) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  EGsize s = EGicon_size(gs);
  // The leader runs 10 LU left and 30 LU up from p and is drawn with NOT. The icon is centred half
  // its width left of the leader's end, and is placed below that end by two pixels and the icon's
  // height.
  EGpoint end{p.x - 10, p.y + 30};
  int old_rop = dev->set_rop(EGrop_not);
  dev->move_to(p);
  dev->line_to(end);
  dev->set_rop(old_rop);
  int two_px = std::abs(EGpx_to_lu(2, gs->ppi_y));
  gs_icon_centred(gs, EGpoint{end.x - s.cx / 2, end.y - two_px - s.cy}, id);
}

// ---------------------------------------------------------------------------
// Hatching.

int gs_begin_hatch(GraphicsStream* gs, Drawing* d, Region* region) {
  if (!FW_ASSERT(region != nullptr)) return 0;
  return gs_begin_hatch_with(gs, d, region->color, region->hatch_pattern);
}

int gs_begin_hatch_with(GraphicsStream* gs, Drawing* d, int color, int pattern) {
  // EGhatch_none means no hatching and returns 0 without asserting. Pattern 0 fills solid; 1..5
  // select a hatch style.
  if (pattern == EGhatch_none) return 0;
  if (!FW_ASSERT(pattern >= 0 && pattern <= 5)) return 0;
  EGdevice* dev = EGtarget(gs);
  if (!dev) return 0;
  Hatch_state& h = eng().hatch;
  // A hatch left open is closed, and painted, before the new one starts.
  if (!FW_ASSERT(h.gs == nullptr)) gs_end_hatch(h.gs);  // one left open
  EGrgb f = EGcode_rgb(color);
  EGrgb b = EGcode_rgb(d ? d->settings.background_color : background_code());
  if (!gs->is_metafile) {
    // Both colours are snapped to colours the device can show before they are combined, except on
    // pictures, which have no device palette.
    f = dev->nearest_color(f);
    b = dev->nearest_color(b);
  }
  bool both = f != 0 && b != 0;
  // Printers draw the plain colour. Screens combine it with the background through the raster
  // operation below: the complement of the XOR with not-XOR when both RGBs are non-zero, the XOR
  // with plain XOR otherwise.
  EGrgb brush_color = gs->is_printer ? f : both ? (~(f ^ b) & 0xFFFFFF) : (f ^ b);
  EGbrush brush;
  brush.color = brush_color;
  if (pattern == 0) {
    brush.kind = EGbrush_solid;
  } else {
    brush.kind = EGbrush_hatch;
    brush.hatch = pattern;
  }
  // Saved here and restored by gs_end_hatch; the null pen means only the interior is filled.
  dev->save_state();
  dev->set_pen(EGpen{EGpen_null, 0, 0});
  dev->set_brush(brush);
  dev->set_fill_mode(EGfill_winding);
  dev->set_bk_mode(EGbk_transparent);
  if (gs->is_printer) {
    dev->set_rop(EGrop_copy_pen);
  } else {
    dev->set_rop(both ? EGrop_not_xor_pen : EGrop_xor_pen);
    dev->set_bk_color(both ? EGcode_rgb(EGwhite) : EGcode_rgb(EGblack));
  }
  h = Hatch_state{};
  h.gs = gs;
  h.combine = EGcombine_or;
  int phs = eng().print_hatch_style;
  // A print hatch style of -1 draws directly on plotters only; any other non-zero value draws
  // directly on every printer. Hatch style 0 always draws directly.
  bool print_direct = phs == -1 ? dev->kind() == EGdevice_plotter : phs != 0;
  h.direct = eng().hatch_style == 0 || (gs->is_printer && print_direct);
  return 1;
}

namespace {

Hatch_state* hatching(GraphicsStream* gs) {
  Hatch_state& h = eng().hatch;
  // Asserts when no hatch is open or when the open hatch belongs to another stream.
  if (!FW_ASSERT(h.gs != nullptr && h.gs == gs)) return nullptr;
  return &h;
}

void add_part(Hatch_state* h, EGregion_part part) {
  // The first part starts the region. Each later part is merged with the current combine mode,
  // which is OR until gs_hole_mode switches to difference.
  part.combine = h->region.parts.empty() ? EGcombine_copy : h->combine;
  h->region.parts.push_back(std::move(part));
}

}  // namespace

void gs_hatch_ellipse(GraphicsStream* gs, const EGrect& box) {
  Hatch_state* h = hatching(gs);
  EGdevice* dev = h ? EGtarget(gs) : nullptr;
  if (!dev) return;
  if (h->direct) {
    dev->ellipse(box);
    return;
  }
  EGregion_part part;
  part.kind = EGregion_part::ellipse;
  part.box = box;
  add_part(h, std::move(part));
}

void gs_hatch_polygon(GraphicsStream* gs, const EGpoint* points, int count) {
  Hatch_state* h = hatching(gs);
  EGdevice* dev = h ? EGtarget(gs) : nullptr;
  // Fewer than three points encloses nothing and is ignored.
  if (!dev || count < 3 || !points) return;
  if (h->direct) {
    dev->polygon(points, count);
    return;
  }
  EGregion_part part;
  part.kind = EGregion_part::polygon;
  part.points.assign(points, points + count);
  add_part(h, std::move(part));
}

void gs_hole_mode(GraphicsStream* gs) {
  // Every part added from here on is cut out of the region, until gs_end_hatch.
  if (Hatch_state* h = hatching(gs)) h->combine = EGcombine_diff;
}

void gs_end_hatch(GraphicsStream* gs) {
  Hatch_state* h = hatching(gs);
  if (!h) return;
  if (EGdevice* dev = live_target(gs)) {
    // A region that cannot be made is not hatched; nothing else to do.
    if (!h->region.parts.empty()) dev->paint_region(h->region);
    dev->set_brush(EGbrush{});
    dev->restore_state();
  }
  *h = Hatch_state{};
}

// ---------------------------------------------------------------------------
// The surface.

void gs_invalidate(GraphicsStream* gs, const DBbox* rect) {
  // Nothing is invalidated for windowless streams or while a redraw is interrupted. A null
  // rectangle invalidates the whole client area.
  if (!FW_ASSERT(gs != nullptr) || !gs->window || EGredraw_interrupted()) return;
  if (!rect) {
    gs->window->invalidate(nullptr, true);
    return;
  }
  DBbox r = *rect;
  // Swapped corners assert and are then put in order, so the invalidation still happens.
  if (!FW_ASSERT(r.xmin <= r.xmax && r.ymin <= r.ymax)) {
    if (r.xmin > r.xmax) std::swap(r.xmin, r.xmax);
    if (r.ymin > r.ymax) std::swap(r.ymin, r.ymax);
  }
  // The no-beep conversion is used because the area may well reach beyond the window. The top-left
  // corner is (xmin, ymax) since drawing y runs up.
  EGpoint tl = gs_dwg_to_lp_no_beep(gs, DBpoint{r.xmin, r.ymax});
  EGpoint br = gs_dwg_to_lp_no_beep(gs, DBpoint{r.xmax, r.ymin});
  EGdevice_rect dr = gs_lp_to_dp(gs, EGrect{tl.x, br.y, br.x, tl.y});
  gs->window->invalidate(&dr, true);
}

int gs_offscreen_begin(GraphicsStream* gs) {
  EGdevice* dev = EGtarget(gs);
  // Returns 0 when no surface is made: an off-screen surface that already exists, a windowless
  // stream, or a device that cannot create one.
  if (!dev || !gs->window || gs->offscreen_valid) return 0;
  std::unique_ptr<EGdevice> surface = gs->dc->create_offscreen(gs->client_width, gs->client_height);
  if (!surface) return 0;
  // memory_dc is a non-owning pointer into offscreen_bitmap; from here on EGtarget returns the
  // surface.
  gs->memory_dc = surface.get();
  gs->offscreen_bitmap = std::move(surface);
  gs->offscreen_valid = gs->offscreen_active = 1;
  // The surface starts with a device's defaults; it takes the stream's.
  EGpen_code pen = eng().last_pen;
  EGselect_defaults(gs);
  gs_set_pen(gs, pen.style, pen.width, pen.color);
  return 1;
}

void gs_offscreen_show(GraphicsStream* gs) {
  if (!EGtarget(gs) || !gs->offscreen_valid || !gs->memory_dc) return;
  if (gs->has_palette && gs->palette) {
    gs->dc->select_palette(gs->palette);
    gs->dc->realize_palette();
  }
  // Copies the whole client area; ext_y is negative, so the rectangle runs from the bottom (ext_y)
  // up to 0.
  gs->dc->copy_from(*gs->memory_dc, EGrect{0, gs->ext_y, gs->ext_x, 0});
  gs->dc->flush();
}

void gs_offscreen_end(GraphicsStream* gs) {
  if (!FW_ASSERT(gs != nullptr) || !gs->offscreen_valid) return;
  // The palette replaced on the surface is put back before the surface is destroyed.
  if (gs->has_palette && gs->palette_saved && gs->memory_dc) gs->memory_dc->select_palette(gs->saved_palette);
  // Cleared before the surface is freed, so no pointer to it is left behind.
  gs->memory_dc = nullptr;
  gs->offscreen_bitmap.reset();
  gs->offscreen_valid = gs->offscreen_active = 0;
}

int gs_select_palette(GraphicsStream* gs, int palette) {
  EGdevice* dev = EGtarget(gs);
  if (!dev || !gs->has_palette) return 0;
  int previous = dev->select_palette(palette);
  dev->realize_palette();
  // Only the first palette replaced is kept, so gs_restore_palette returns to the original however
  // many palettes were selected in between.
  if (!gs->palette_saved) {
    gs->saved_palette = previous;
    gs->palette_saved = 1;
  }
  gs->palette = palette;
  return previous;
}

void gs_restore_palette(GraphicsStream* gs) {
  EGdevice* dev = EGtarget(gs);
  if (!dev || !gs->has_palette || !gs->palette_saved) return;
  dev->select_palette(gs->saved_palette);
  // While drawing off-screen, the window's own device is restored too, since gs_offscreen_show may
  // have selected the current palette on it.
  if (gs->offscreen_active && dev != gs->dc) gs->dc->select_palette(gs->saved_palette);
  gs->palette = gs->saved_palette;
}
