// The drawing surface of the graphics engine, and the window it belongs to.
//
// EG draws only through EGdevice: a plain C++ stand-in for a device context
// whose coordinates are logical units (LU) of 0.01 inch, x to the right and
// y up, with (0, 0) at the top-left corner of the client area (so visible
// y values are 0 or negative). A device keeps its drawing state (pen, brush,
// raster operation, background mode and colour, text colour, font, fill
// mode, clip rectangle) like a device context does; the engine sets it and
// then draws with it.
//
// EGwindow is what the engine asks of a host window: its client size, its
// device while drawing, scrolling of its pixels, invalidation, scroll bars
// and the cursor.
//
// Implementations: the recording device (recording_device.h: tests and the
// metafile) and the Qt painter device of the desktop program. Members are
// only ever added to these classes, never renamed or removed.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Plain values.

struct EGpoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const EGpoint&, const EGpoint&) = default;
};

// A logical rectangle, (xmin, ymin, xmax, ymax) in this order; its top-left
// corner is (xmin, ymax).
struct EGrect {
  int32_t xmin = 0;
  int32_t ymin = 0;
  int32_t xmax = 0;
  int32_t ymax = 0;
  friend bool operator==(const EGrect&, const EGrect&) = default;
};

// A device rectangle in pixels, y down: (left, top, right, bottom).
struct EGdevice_rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const EGdevice_rect&, const EGdevice_rect&) = default;
};

struct EGsize {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const EGsize&, const EGsize&) = default;
};

// A colour as 0xRRGGBB.
using EGrgb = uint32_t;
constexpr EGrgb EGrgb_of(int r, int g, int b) {
  return (static_cast<EGrgb>(r & 0xFF) << 16) | (static_cast<EGrgb>(g & 0xFF) << 8) |
         static_cast<EGrgb>(b & 0xFF);
}
constexpr int EGred(EGrgb c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int EGgreen(EGrgb c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int EGblue(EGrgb c) { return static_cast<int>(c & 0xFF); }

// Pen styles: the line-style codes of the drawing (0..4), plus the null pen.
enum EGpen_style : int {
  EGpen_solid = 0,
  EGpen_dash = 1,
  EGpen_dot = 2,
  EGpen_dash_dot = 3,
  EGpen_dash_dot_dot = 4,
  EGpen_null = 5,  // draws nothing
};

// A pen. `width` is in LU; 0 means one device pixel whatever the scale.
struct EGpen {
  int style = EGpen_solid;
  int width = 0;
  EGrgb color = 0;
  friend bool operator==(const EGpen&, const EGpen&) = default;
};

// Hatch styles of hatch brushes (the numbers of the hatch-pattern setting
// where they coincide).
enum EGhatch_style : int {
  EGhatch_horizontal = 0,
  EGhatch_vertical = 1,
  EGhatch_fdiagonal = 2,  // "/" lines: bottom-left to top-right
  EGhatch_bdiagonal = 3,  // "\" lines: top-left to bottom-right
  EGhatch_cross = 4,
  EGhatch_diagcross = 5,
};

enum EGbrush_kind : int {
  EGbrush_null = 0,     // fills nothing
  EGbrush_solid = 1,    // fills with `color`
  EGbrush_hatch = 2,    // lines of `hatch` style in `color`; the gaps take the
                        // background colour when the background mode is
                        // opaque and stay untouched when it is transparent
  EGbrush_pattern = 3,  // 8 x 8 monochrome `pattern`, repeated from the
                        // device's origin
};

// A brush. For a pattern brush, pattern[0] is the top row and bit 7 of each
// row its leftmost pixel; a clear bit paints the text colour and a set bit
// the background colour (the monochrome-bitmap rule of device contexts).
struct EGbrush {
  int kind = EGbrush_null;
  EGrgb color = 0;
  int hatch = EGhatch_horizontal;
  uint8_t pattern[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  friend bool operator==(const EGbrush&, const EGbrush&) = default;
};

// Raster operations: how the pen and the brush combine with the pixels
// already there. NOT ignores the pen and brush colours and inverts.
enum EGrop : int {
  EGrop_not = 6,          // dest := NOT dest
  EGrop_xor_pen = 7,      // dest := dest XOR colour
  EGrop_not_xor_pen = 10, // dest := NOT (dest XOR colour)
  EGrop_copy_pen = 13,    // dest := colour
};

// What a raster operation makes of a pixel `dest` drawn in `color`: the
// reference for devices that have no raster operations of their own.
constexpr uint32_t EGrop_apply(int rop, uint32_t dest, uint32_t color) {
  switch (rop) {
    case EGrop_not: return ~dest & 0xFFFFFFu;
    case EGrop_xor_pen: return (dest ^ color) & 0xFFFFFFu;
    case EGrop_not_xor_pen: return ~(dest ^ color) & 0xFFFFFFu;
    default: return color & 0xFFFFFFu;
  }
}

enum EGbk_mode : int {
  EGbk_transparent = 1,  // gaps of styled lines, hatches and text cells untouched
  EGbk_opaque = 2,       // gaps filled with the background colour
};

enum EGfill_mode : int {
  EGfill_alternate = 1,  // even-odd
  EGfill_winding = 2,    // non-zero
};

// A font description. `height` is the character cell height in LU
// (0: the face's default); `weight` 100..900 (400 normal, 700 bold);
// `escapement` is the angle of the baseline in tenths of a degree,
// counter-clockwise.
struct EGfont {
  std::string face;
  int height = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  int escapement = 0;
  // The platform's pitch-and-family byte of the face (0: whatever the face
  // is; 255: any face that scales to every height).
  int pitch_family = 0;
  friend bool operator==(const EGfont&, const EGfont&) = default;
};

// Metrics of the selected font, in LU (the members of a text-metric record).
struct EGtext_metrics {
  int height = 0;            // ascent + descent
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;
  int external_leading = 0;  // extra space the face wants between lines
  int ave_char_width = 0;
  int max_char_width = 0;
  // The resolution the face was designed for (0, 0: the device's own, as for
  // every outline face); a bitmap face made for another aspect shows here.
  int digitized_aspect_x = 0;
  int digitized_aspect_y = 0;
  friend bool operator==(const EGtext_metrics&, const EGtext_metrics&) = default;
};

// The metrics of devices that have no faces of their own (the recording
// device, and the default of every device): a font of cell height |h| (16
// for the system font and for height 0) has ascent 4h/5, descent h - ascent,
// internal leading h/10, external leading h/8, average width h/2 and widest
// character h; a line of n characters (UTF-8 sequences) is n average widths
// long. Fixed, so that tests can compute every box exactly.
constexpr int EGmodel_system_font_height = 16;
inline EGtext_metrics EGmodel_metrics(int h) {
  if (h < 0) h = -h;
  if (h == 0) h = EGmodel_system_font_height;
  EGtext_metrics m;
  m.height = h;
  m.ascent = h * 4 / 5;
  m.descent = h - m.ascent;
  m.internal_leading = h / 10;
  m.external_leading = h / 8;
  m.ave_char_width = h / 2;
  m.max_char_width = h;
  return m;
}
// Characters of a UTF-8 line (bytes that do not continue a sequence).
inline long EGchar_count(std::string_view text) {
  long n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}
inline EGsize EGmodel_extent(int h, std::string_view text) {
  EGtext_metrics m = EGmodel_metrics(h);
  return EGsize{static_cast<int32_t>(m.ave_char_width * EGchar_count(text)), m.height};
}

// The point sizes a font dialog offers for a face that scales to any size.
inline std::vector<int> EGstandard_font_sizes() {
  return {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
}

// What a device is.
enum EGdevice_kind : int {
  EGdevice_display = 1,   // a window, or an off-screen surface made from one
  EGdevice_printer = 2,   // a raster printer
  EGdevice_plotter = 3,   // a pen plotter
  EGdevice_metafile = 4,  // a recording with no real pixels (clipboard picture, preview)
};

// How a region's shape combines with what the region holds so far.
enum EGcombine : int {
  EGcombine_and = 1,
  EGcombine_or = 2,    // union
  EGcombine_xor = 3,
  EGcombine_diff = 4,  // difference: the shape is cut out
  EGcombine_copy = 5,  // the shape replaces the region (the first shape)
};

// A region built from closed shapes: each part is a polygon (filled by the
// winding rule) or the ellipse of a box, combined in order into the region.
// A polygon region with holes is a polygon part followed by `diff` parts.
struct EGregion_part {
  enum Kind : int { polygon = 0, ellipse = 1 } kind = polygon;
  int combine = EGcombine_copy;
  std::vector<EGpoint> points;  // polygon
  EGrect box;                   // ellipse
};
struct EGregion {
  std::vector<EGregion_part> parts;
};

// The logical-to-pixel rule where there is no 0.01-inch mapping mode of the
// platform: device x = round(LU x * ppi_x / 100), device y =
// round(-LU y * ppi_y / 100), halves away from zero, both relative to the
// device's origin (top-left of the client area). Every device that maps LU to
// pixels uses these two functions so that the engine's conversions and the
// device's drawing agree to the pixel.
inline int EGlu_to_px(int32_t lu, int ppi) {
  // Far-off points of a high-resolution device would not fit an int.
  double v = std::round(static_cast<double>(lu) * ppi / 100.0);
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483647.0) return -2147483647;
  return static_cast<int>(v);
}
inline int32_t EGpx_to_lu(int px, int ppi) {
  if (ppi <= 0) return 0;
  return static_cast<int32_t>(std::lround(static_cast<double>(px) * 100.0 / ppi));
}

// ---------------------------------------------------------------------------
// The device.

class EGdevice {
 public:
  virtual ~EGdevice() = default;

  // --- what the device is
  virtual int kind() const = 0;                   // EGdevice_kind
  // Colour count: 2 for a monochrome device, -1 for more colours than a
  // palette holds (true colour).
  virtual int num_colors() const = 0;
  virtual bool is_palette_device() const { return false; }
  virtual int pixels_per_inch_x() const = 0;
  virtual int pixels_per_inch_y() const = 0;
  // The device colour nearest to `c` (the device's own rendering of it).
  virtual EGrgb nearest_color(EGrgb c) const { return c; }

  // --- mapping
  // A metafile's window extent in LU (the size of the recorded picture).
  virtual void set_window_extent(int32_t ex, int32_t ey) {
    (void)ex;
    (void)ey;
  }

  // --- state
  virtual void set_pen(const EGpen& pen) = 0;
  virtual void set_brush(const EGbrush& brush) = 0;
  // The setters of single values return the value they replace.
  virtual int set_rop(int rop) = 0;                  // EGrop
  virtual int set_bk_mode(int mode) = 0;             // EGbk_mode
  virtual EGrgb set_bk_color(EGrgb color) = 0;
  virtual EGrgb set_text_color(EGrgb color) = 0;
  virtual int set_fill_mode(int mode) = 0;           // EGfill_mode
  // Clipping to a logical rectangle; nullptr removes the clip.
  virtual void set_clip_rect(const EGrect* clip) = 0;
  // Saves the whole drawing state on a stack (pen, brush, raster op,
  // background mode and colour, text colour, fill mode, font, clip) and
  // restores the last saved one.
  virtual void save_state() = 0;
  virtual void restore_state() = 0;

  // --- lines and shapes (pen for outlines, brush for interiors)
  virtual void move_to(EGpoint p) = 0;
  virtual void line_to(EGpoint p) = 0;               // from the current position, which becomes p
  virtual void polyline(const EGpoint* points, int count) = 0;
  virtual void polygon(const EGpoint* points, int count) = 0;  // by the fill mode
  // Several closed polygons filled as one by the fill mode: holes are the
  // polygons inside others (with the alternate rule, or wound the other way).
  virtual void poly_polygon(const EGpoint* points, const int* counts, int polygons) = 0;
  virtual void rectangle(const EGrect& r) = 0;
  virtual void ellipse(const EGrect& box) = 0;
  // The arc of the box's ellipse from the direction of `start` (seen from the
  // box centre) counter-clockwise, as seen on the surface, to the direction of
  // `end`. `pie` closes it to the centre and fills it.
  virtual void arc(const EGrect& box, EGpoint start, EGpoint end) = 0;
  virtual void pie(const EGrect& box, EGpoint start, EGpoint end) = 0;
  virtual void set_pixel(EGpoint p, EGrgb color) = 0;
  // Inverts every pixel of the rectangle.
  virtual void invert_rect(const EGrect& r) = 0;
  // Fills the region with the current brush (no outline). False when the
  // region could not be made; then nothing is drawn.
  virtual bool paint_region(const EGregion& region) = 0;

  // --- text (top-left of the first character cell at the point)
  virtual void select_font(const EGfont& font) = 0;
  virtual void select_system_font() = 0;             // the stock font
  virtual EGtext_metrics text_metrics() const = 0;
  virtual EGsize text_extent(std::string_view text) const = 0;  // one line, LU
  virtual void text_out(EGpoint p, std::string_view text) = 0;

  // --- fonts, without selecting them (the current font stays)
  // Makes the platform font of a logical-font description and reports its
  // metrics as the platform made it (its height may differ from the one
  // asked for: a face of fixed sizes gives its nearest size).
  virtual EGtext_metrics font_metrics(const EGfont& font) const { return EGmodel_metrics(font.height); }
  // The extent of one line in that font.
  virtual EGsize font_text_extent(const EGfont& font, std::string_view text) const {
    return EGmodel_extent(font.height, text);
  }
  // The pitch-and-family byte of the last font of `face` the platform
  // enumerates; -1 when it has no font of that face.
  virtual int font_pitch_family(std::string_view face) const {
    (void)face;
    return 0;
  }
  // The point sizes of `face` the platform offers, ascending.
  virtual std::vector<int> font_sizes(std::string_view face) const {
    (void)face;
    return EGstandard_font_sizes();
  }
  // Relative width and height of a device pixel (1:1 where pixels are
  // square).
  virtual EGsize pixel_aspect() const { return EGsize{100, 100}; }

  // --- icons: the program icon `id`, 16 x 16 device pixels, top-left at p
  virtual void draw_icon(EGpoint p, int id) = 0;

  // --- palettes (palette devices only): handles are the host's numbers,
  // 0 none. Selecting returns the palette it replaces.
  virtual int select_palette(int palette) {
    (void)palette;
    return 0;
  }
  virtual void realize_palette() {}

  // --- off-screen surfaces
  // A surface of the same kind and resolution, `width` x `height` pixels,
  // in the same mapping, starting as a copy of this device's pixels; nullptr
  // where there is none (then the engine draws directly).
  virtual std::unique_ptr<EGdevice> create_offscreen(int width, int height) {
    (void)width;
    (void)height;
    return nullptr;
  }
  // Copies the logical rectangle `area` of `source`, a surface made by this
  // device's create_offscreen, onto this device at the same place.
  virtual void copy_from(EGdevice& source, const EGrect& area) {
    (void)source;
    (void)area;
  }
  // Pushes out drawing the device batches.
  virtual void flush() {}
};

// ---------------------------------------------------------------------------
// The host window a stream draws into.

// Cursor ids: the system cursors, and the program's own cursors by their
// resource numbers (a host without a picture for one shows a cross).
enum EGcursor : int {
  EGcursor_arrow = 32512,
  EGcursor_ibeam = 32513,
  EGcursor_wait = 32514,
  EGcursor_cross = 32515,
  EGcursor_up_arrow = 32516,
  EGcursor_size = 32640,
  EGcursor_icon = 32641,
  EGcursor_dim_angle = 200,       // the first pick of an angle dimension
  EGcursor_dim_vertex = 400,      // the angle dimension's vertex
  EGcursor_draw = 600,            // the creation commands' clicks
  EGcursor_zoom = 700,            // zoom window, first corner
  EGcursor_zoom_second = 710,     // zoom window, second corner
  EGcursor_dim_circle = 800,      // a radius or diameter dimension's circle
  EGcursor_pick_region = 850,     // the mass-property commands' region
  EGcursor_snap_point = 870,
  EGcursor_snap_object = 880,
  EGcursor_snap_intersection = 900,
  EGcursor_snap_construction = 910,
  EGcursor_snap_tangent = 920,
  EGcursor_snap_perpendicular = 930,
  EGcursor_snap_parallel = 980,
  EGcursor_dim_pick = 981,        // a linear dimension's points
  EGcursor_snap_percentage = 990,
};

enum EGscroll_bar : int { EGscroll_horizontal = 0, EGscroll_vertical = 1 };

class EGwindow {
 public:
  virtual ~EGwindow() = default;
  // The client area in pixels; left and top are 0.
  virtual EGdevice_rect client_rect() const = 0;
  // The window's device for drawing (the backing image), or nullptr when it
  // cannot be had; given back with release_device.
  virtual EGdevice* get_device() = 0;
  virtual void release_device(EGdevice* device) = 0;
  // Moves the client area's pixels by (dx, dy) pixels (y down), offsets any
  // pending update area by the same amount and invalidates the strip the
  // move exposes.
  virtual void scroll(int dx, int dy) = 0;
  // Marks the pixel rectangle (nullptr: the whole client area) for
  // repainting, erasing it to the background first when `erase`.
  virtual void invalidate(const EGdevice_rect* r, bool erase) = 0;
  // Removes the rectangle (nullptr: all) from the pending update area.
  virtual void validate(const EGdevice_rect* r) = 0;
  // Thumb position 0..1000 of a scroll bar (EGscroll_bar); the bar is
  // redrawn only when `redraw`.
  virtual void set_scroll_pos(int bar, int pos, bool redraw) = 0;
  // The cursor over the client area: an EGcursor id.
  virtual void set_cursor(int id) = 0;
};
