// The recording device and window: every call becomes one line of text.
#include "EG/recording_device.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Decimal text of an integer, widened to long long so that int32_t coordinates and plain ints
// share one formatter.
std::string num(long long v) { return std::to_string(v); }

// Wraps text in double quotes with C-style escapes so that a logged text stays on one line. A
// quote or backslash is backslashed; CR, LF and tab use their letters; other control bytes and DEL
// become \x and two upper-case hex digits; every other byte passes through. Example: "A", CR, LF,
// "B" gives "A\r\nB".
std::string quoted(std::string_view text) {
  std::string out = "\"";
  // The byte is unsigned, so values from 0x80 up compare as large and are copied as they are
  // rather than escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// The count, a colon, then each point as x,y after a space. Example: (1,2) and (3,4) give "2: 1,2
// 3,4", and a count of 0 gives "0:".
std::string points_text(const EGpoint* points, int count) {
  std::string out = num(count) + ":";
  for (int i = 0; i < count; ++i) out += " " + EGdump_point(points[i]);
  return out;
}

// An unknown code gives a fixed placeholder instead of failing, so a stray value still shows in
// the log; hatch_name and combine_name follow the same rule.
const char* style_name(int style) {
  switch (style) {
    case EGpen_solid: return "solid";
    case EGpen_dash: return "dash";
    case EGpen_dot: return "dot";
    case EGpen_dash_dot: return "dashdot";
    case EGpen_dash_dot_dot: return "dashdotdot";
    case EGpen_null: return "null";
    default: return "style?";
  }
}

const char* hatch_name(int hatch) {
  switch (hatch) {
    case EGhatch_horizontal: return "horizontal";
    case EGhatch_vertical: return "vertical";
    case EGhatch_fdiagonal: return "fdiagonal";
    case EGhatch_bdiagonal: return "bdiagonal";
    case EGhatch_cross: return "cross";
    case EGhatch_diagcross: return "diagcross";
    default: return "hatch?";
  }
}

const char* combine_name(int combine) {
  switch (combine) {
    case EGcombine_and: return "and";
    case EGcombine_or: return "or";
    case EGcombine_xor: return "xor";
    case EGcombine_diff: return "diff";
    case EGcombine_copy: return "copy";
    default: return "combine?";
  }
}

}  // namespace

std::string EGdump_point(EGpoint p) { return num(p.x) + "," + num(p.y); }

// Written in the order xmin, ymin, xmax, ymax, with no spaces.
std::string EGdump_rect(const EGrect& r) {
  return num(r.xmin) + "," + num(r.ymin) + "," + num(r.xmax) + "," + num(r.ymax);
}

// Only the low 24 bits are printed, as # and six upper-case hex digits; any higher bits of the
// value are dropped.
std::string EGdump_rgb(EGrgb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return buf;
}

std::string EGdump_pen(const EGpen& p) {
  return std::string(style_name(p.style)) + " " + num(p.width) + " " + EGdump_rgb(p.color);
}

std::string EGdump_brush(const EGbrush& b) {
  switch (b.kind) {
    case EGbrush_null: return "null";
    case EGbrush_solid: return "solid " + EGdump_rgb(b.color);
    case EGbrush_hatch: return std::string("hatch ") + hatch_name(b.hatch) + " " + EGdump_rgb(b.color);
    // Each byte of the pattern is written as a two-digit hex row, in stored order.
    case EGbrush_pattern: {
      std::string out = "pattern";
      char buf[8];
      for (uint8_t row : b.pattern) {
        std::snprintf(buf, sizeof buf, " %02X", row);
        out += buf;
      }
      return out;
    }
    default: return "brush?";
  }
}

const char* EGdump_rop(int rop) {
  switch (rop) {
    case EGrop_not: return "not";
    case EGrop_xor_pen: return "xor";
    case EGrop_not_xor_pen: return "notxor";
    case EGrop_copy_pen: return "copy";
    default: return "rop?";
  }
}

// ---------------------------------------------------------------------------
// The device.

EGrecording_device::EGrecording_device() : EGrecording_device(Config{}) {}

// A device with a fresh log of its own and an empty prefix.
EGrecording_device::EGrecording_device(const Config& config)
    : EGrecording_device(config, std::make_shared<std::vector<std::string>>(), "") {}

// The log pointer is shared, not copied, which lets a parent device and its off-screen surfaces
// append to one list; an off-screen surface receives the parent's prefix with "off " added.
EGrecording_device::EGrecording_device(const Config& config,
                                       std::shared_ptr<std::vector<std::string>> log,
                                       std::string prefix)
    : config_(config), log_(std::move(log)), prefix_(std::move(prefix)) {}

// Joins every line of the shared log, each ended by a newline, so lines from off-screen surfaces
// appear interleaved in call order.
std::string EGrecording_device::dump() const {
  std::string out;
  for (const std::string& line : *log_) out += line + "\n";
  return out;
}

void EGrecording_device::set_window_extent(int32_t ex, int32_t ey) {
  add("window_extent " + num(ex) + "," + num(ey));
}

void EGrecording_device::set_pen(const EGpen& pen) {
  state_.pen = pen;
  add("pen " + EGdump_pen(pen));
}

void EGrecording_device::set_brush(const EGbrush& brush) {
  state_.brush = brush;
  add("brush " + EGdump_brush(brush));
}

// Like the other setters, this stores the new value in state_, logs it, and returns the previous
// value so that a caller can restore it.
int EGrecording_device::set_rop(int rop) {
  int old = state_.rop;
  state_.rop = rop;
  add(std::string("rop ") + EGdump_rop(rop));
  return old;
}

int EGrecording_device::set_bk_mode(int mode) {
  int old = state_.bk_mode;
  state_.bk_mode = mode;
  add(std::string("bk_mode ") + (mode == EGbk_transparent ? "transparent" : mode == EGbk_opaque ? "opaque" : "mode?"));
  return old;
}

EGrgb EGrecording_device::set_bk_color(EGrgb color) {
  EGrgb old = state_.bk_color;
  state_.bk_color = color;
  add("bk_color " + EGdump_rgb(color));
  return old;
}

EGrgb EGrecording_device::set_text_color(EGrgb color) {
  EGrgb old = state_.text_color;
  state_.text_color = color;
  add("text_color " + EGdump_rgb(color));
  return old;
}

int EGrecording_device::set_fill_mode(int mode) {
  int old = state_.fill_mode;
  state_.fill_mode = mode;
  add(std::string("fill_mode ") + (mode == EGfill_winding ? "winding" : mode == EGfill_alternate ? "alternate" : "mode?"));
  return old;
}

// A null clip only clears has_clip and leaves state_.clip holding the old rectangle, so has_clip
// alone tells whether a clip applies.
void EGrecording_device::set_clip_rect(const EGrect* clip) {
  state_.has_clip = clip != nullptr;
  if (clip) state_.clip = *clip;
  add(clip ? "clip " + EGdump_rect(*clip) : std::string("clip none"));
}

// save_state and restore_state keep a stack of whole state copies.
void EGrecording_device::save_state() {
  saved_.push_back(state_);
  add("save_state");
}

// The line is logged before the check, so a restore with nothing saved still appears in the log
// but changes no state.
void EGrecording_device::restore_state() {
  add("restore_state");
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
}

void EGrecording_device::move_to(EGpoint p) { add("move_to " + EGdump_point(p)); }
void EGrecording_device::line_to(EGpoint p) { add("line_to " + EGdump_point(p)); }

void EGrecording_device::polyline(const EGpoint* points, int count) {
  add("polyline " + points_text(points, count));
}

void EGrecording_device::polygon(const EGpoint* points, int count) {
  add("polygon " + points_text(points, count));
}

// counts gives the size of each polygon, and points holds all of them back to back; at is the
// running sum of counts. Example: counts {3, 4} take points 0..2 for the first polygon and points
// 3..6 for the second.
void EGrecording_device::poly_polygon(const EGpoint* points, const int* counts, int polygons) {
  std::string line = "poly_polygon " + num(polygons);
  int at = 0;
  for (int i = 0; i < polygons; ++i) {
    line += " [" + points_text(points + at, counts[i]) + "]";
    at += counts[i];
  }
  add(line);
}

void EGrecording_device::rectangle(const EGrect& r) { add("rectangle " + EGdump_rect(r)); }
void EGrecording_device::ellipse(const EGrect& box) { add("ellipse " + EGdump_rect(box)); }

void EGrecording_device::arc(const EGrect& box, EGpoint start, EGpoint end) {
  add("arc " + EGdump_rect(box) + " from " + EGdump_point(start) + " to " + EGdump_point(end));
}

void EGrecording_device::pie(const EGrect& box, EGpoint start, EGpoint end) {
  add("pie " + EGdump_rect(box) + " from " + EGdump_point(start) + " to " + EGdump_point(end));
}

void EGrecording_device::set_pixel(EGpoint p, EGrgb color) {
  add("pixel " + EGdump_point(p) + " " + EGdump_rgb(color));
}

void EGrecording_device::invert_rect(const EGrect& r) { add("invert " + EGdump_rect(r)); }

// Logs one bracketed item per part, naming its combine mode and shape. When fail_regions is set,
// the line ends in " failed" and false is returned, which drives the caller's failure path.
bool EGrecording_device::paint_region(const EGregion& region) {
  std::string line = "region";
  for (const EGregion_part& part : region.parts) {
    line += std::string(" [") + combine_name(part.combine) + " ";
    if (part.kind == EGregion_part::ellipse)
      line += "ellipse " + EGdump_rect(part.box);
    else
      line += "polygon " + points_text(part.points.data(), static_cast<int>(part.points.size()));
    line += "]";
  }
  if (fail_regions) {
    add(line + " failed");
    return false;
  }
  add(line);
  return true;
}

// A real font turns system_font off, so later metrics and extents use font.height. Italic,
// underline and a nonzero escapement are written only when they are set.
void EGrecording_device::select_font(const EGfont& font) {
  state_.font = font;
  state_.system_font = false;
  add("font " + quoted(font.face) + " h=" + num(font.height) + " w=" + num(font.weight) +
      (font.italic ? " italic" : "") + (font.underline ? " underline" : "") +
      (font.escapement ? " esc=" + num(font.escapement) : ""));
}

void EGrecording_device::select_system_font() {
  state_.font = EGfont{};
  state_.system_font = true;
  add("font system");
}

// Metrics come from the model for the height alone, with no real font behind them.
EGtext_metrics EGrecording_device::metrics_for_height(int h) { return EGmodel_metrics(h); }

// Uses system_font_height while the system font is selected, and the selected font's height
// otherwise; text_extent chooses its height the same way.
EGtext_metrics EGrecording_device::text_metrics() const {
  return metrics_for_height(state_.system_font ? system_font_height : state_.font.height);
}

EGsize EGrecording_device::text_extent(std::string_view text) const {
  return EGmodel_extent(state_.system_font ? system_font_height : state_.font.height, text);
}

void EGrecording_device::text_out(EGpoint p, std::string_view text) {
  add("text " + EGdump_point(p) + " " + quoted(text));
}

void EGrecording_device::draw_icon(EGpoint p, int id) {
  add("icon " + num(id) + " at " + EGdump_point(p));
}

int EGrecording_device::select_palette(int palette) {
  int old = palette_;
  palette_ = palette;
  add("select_palette " + num(palette));
  return old;
}

void EGrecording_device::realize_palette() { add("realize_palette"); }

// Returns null when the configuration disables off-screen surfaces, and in that case nothing is
// logged.
std::unique_ptr<EGdevice> EGrecording_device::create_offscreen(int width, int height) {
  if (!config_.offscreen) return nullptr;
  add("create_offscreen " + num(width) + "x" + num(height));
  // The surface writes to the same list, so a test sees the order of both.
  return std::unique_ptr<EGdevice>(new EGrecording_device(config_, log_, prefix_ + "off "));
}

// The source is not read; only the area is logged.
void EGrecording_device::copy_from(EGdevice& source, const EGrect& area) {
  (void)source;
  add("copy_from offscreen " + EGdump_rect(area));
}

void EGrecording_device::flush() { add("flush"); }

// ---------------------------------------------------------------------------
// The window.

EGrecording_window::EGrecording_window(int width, int height)
    : EGrecording_window(width, height, EGrecording_device::Config{}) {}

EGrecording_window::EGrecording_window(int width, int height, const EGrecording_device::Config& config)
    : device_(config), width_(width), height_(height) {}

// The client rectangle is offset by client_left and client_top; width and height are those given
// at construction.
EGdevice_rect EGrecording_window::client_rect() const {
  return EGdevice_rect{client_left, client_top, client_left + width_, client_top + height_};
}

// no_device lets a window refuse to give a device. Otherwise each call returns the same embedded
// device and raises devices_out, so a count left above zero after drawing shows a missing release.
EGdevice* EGrecording_window::get_device() {
  if (no_device) return nullptr;
  ++devices_out;
  device_.note("win get_device");
  return &device_;
}

// Only a pointer to this window's own device lowers the count; any other pointer is logged but not
// counted.
void EGrecording_window::release_device(EGdevice* device) {
  if (device == &device_) --devices_out;
  device_.note("win release_device");
}

void EGrecording_window::scroll(int dx, int dy) {
  device_.note("win scroll " + std::to_string(dx) + "," + std::to_string(dy));
}

// A null rectangle is logged as "all", and erase adds " erase".
void EGrecording_window::invalidate(const EGdevice_rect* r, bool erase) {
  std::string what = r ? std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                             std::to_string(r->right) + "," + std::to_string(r->bottom)
                       : std::string("all");
  device_.note("win invalidate " + what + (erase ? " erase" : ""));
}

void EGrecording_window::validate(const EGdevice_rect* r) {
  std::string what = r ? std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                             std::to_string(r->right) + "," + std::to_string(r->bottom)
                       : std::string("all");
  device_.note("win validate " + what);
}

// Only the horizontal and vertical indices are stored in scroll_pos. Any bar other than the
// vertical one is logged as "h".
void EGrecording_window::set_scroll_pos(int bar, int pos, bool redraw) {
  if (bar == EGscroll_horizontal || bar == EGscroll_vertical) scroll_pos[bar] = pos;
  device_.note(std::string("win scroll_pos ") + (bar == EGscroll_vertical ? "v " : "h ") +
               std::to_string(pos) + (redraw ? "" : " noredraw"));
}

// The id is kept in cursor, which makes the last cursor set readable after drawing.
void EGrecording_window::set_cursor(int id) {
  cursor = id;
  device_.note("win cursor " + std::to_string(id));
}
