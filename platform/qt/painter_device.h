// The graphics engine's device over a QPainter: the drawing window's backing
// image, and any other paint device Qt offers (PDF, SVG, printers, PNG
// images).
//
// Logical units (0.01 inch, y up) become pixels by EGlu_to_px at the paint
// device's resolution. The raster operations XOR, NOT-XOR and NOT work on
// raster images (the window's backing image and off-screen copies); other
// paint devices draw them as plain copies.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "EG/device.h"

class FWqt_painter_device : public EGdevice {
 public:
  // Draws on `target` (kept by the caller) as a device of `kind`. The
  // painter is begun here and ended by end() or the destructor.
  FWqt_painter_device(QPaintDevice* target, int kind = EGdevice_display);
  // Draws on an image of its own (off-screen surfaces).
  explicit FWqt_painter_device(std::unique_ptr<QImage> own_image);
  ~FWqt_painter_device() override;
  FWqt_painter_device(const FWqt_painter_device&) = delete;
  FWqt_painter_device& operator=(const FWqt_painter_device&) = delete;

  // Ends the painter; nothing more is drawn.
  void end();
  // The image drawn on, when the target is one.
  QImage* image() const { return image_; }

  int kind() const override { return kind_; }
  int num_colors() const override;
  int pixels_per_inch_x() const override { return ppi_x_; }
  int pixels_per_inch_y() const override { return ppi_y_; }
  EGrgb nearest_color(EGrgb c) const override;

  void set_pen(const EGpen& pen) override;
  void set_brush(const EGbrush& brush) override;
  int set_rop(int rop) override;
  int set_bk_mode(int mode) override;
  EGrgb set_bk_color(EGrgb color) override;
  EGrgb set_text_color(EGrgb color) override;
  int set_fill_mode(int mode) override;
  void set_clip_rect(const EGrect* clip) override;
  void save_state() override;
  void restore_state() override;

  void move_to(EGpoint p) override;
  void line_to(EGpoint p) override;
  void polyline(const EGpoint* points, int count) override;
  void polygon(const EGpoint* points, int count) override;
  void poly_polygon(const EGpoint* points, const int* counts, int polygons) override;
  void rectangle(const EGrect& r) override;
  void ellipse(const EGrect& box) override;
  void arc(const EGrect& box, EGpoint start, EGpoint end) override;
  void pie(const EGrect& box, EGpoint start, EGpoint end) override;
  void set_pixel(EGpoint p, EGrgb color) override;
  void invert_rect(const EGrect& r) override;
  bool paint_region(const EGregion& region) override;

  void select_font(const EGfont& font) override;
  void select_system_font() override;
  EGtext_metrics text_metrics() const override;
  EGsize text_extent(std::string_view text) const override;
  void text_out(EGpoint p, std::string_view text) override;
  // Fonts are faces of fontconfig (through QFont and QFontDatabase, so the
  // names drawings use, such as "Arial", find their metric twins) measured
  // with QFontMetricsF at this device's resolution.
  EGtext_metrics font_metrics(const EGfont& font) const override;
  EGsize font_text_extent(const EGfont& font, std::string_view text) const override;
  int font_pitch_family(std::string_view face) const override;
  std::vector<int> font_sizes(std::string_view face) const override;
  EGsize pixel_aspect() const override { return EGsize{ppi_y_, ppi_x_}; }
  // The QFont a description makes on a device of `ppi_y` pixels per inch.
  static QFont qfont_for(const EGfont& font, int ppi_y);

  void draw_icon(EGpoint p, int id) override;

  std::unique_ptr<EGdevice> create_offscreen(int width, int height) override;
  // Draws what waits in the batches (end() does too).
  void flush() override;
  void copy_from(EGdevice& source, const EGrect& area) override;

  // Pixel positions of a logical point and rectangle.
  QPointF to_px(EGpoint p) const;
  QRectF to_px(const EGrect& r) const;

 private:
  struct State {
    EGpen pen;
    EGbrush brush;
    int rop = EGrop_copy_pen;
    int bk_mode = EGbk_opaque;
    EGrgb bk_color = 0xFFFFFF;
    EGrgb text_color = 0;
    int fill_mode = EGfill_alternate;
    bool clipped = false;
    EGrect clip;
    QFont font;
    EGfont font_desc;
    uint64_t font_serial = 0;  // names `font` for the painter's font check
    std::shared_ptr<const QFontMetricsF> metrics;  // of `font`, made once per selection
    EGtext_metrics lu_metrics;                     // its figures, made with it
    double ascent_px = 0;
    double height_px = 0;
  };
  void begin(QPaintDevice* target);
  // Puts the state into the painter before a drawing call.
  void apply_pen();
  void apply_brush();
  void apply_common();
  QPainterPath region_path(const EGregion& region) const;
  const QFontMetricsF& metrics() const;
  EGtext_metrics to_lu(const QFontMetricsF& m, int pixel_size) const;
  // Texts already measured and laid out, by font and characters: drawings
  // show the same numbers and notes again at every redraw, and shaping a
  // text is what costs.
  struct Laid_out {
    double width = -1;                    // pixels, -1 until measured
    std::shared_ptr<QStaticText> glyphs;  // made at the first drawing
    // On raster images: the glyphs drawn once in colour `picture_rgb`, cut
    // to their ink, with where that lies from the text's top-left corner.
    // Copying them costs a fraction of drawing the glyphs again.
    std::shared_ptr<const QImage> picture;
    QPoint picture_offset;
    long long picture_rgb = -1;
  };
  void make_picture(Laid_out& l);
  Laid_out& laid_out(const EGfont& font, std::string_view text) const;
  double advance(const EGfont& font, const QFontMetricsF& m, std::string_view text) const;
  // One table per font, asked by the characters alone (no key is built for
  // a text); the table of the font last asked for is kept at hand.
  struct Chars_hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Text_table = std::unordered_map<std::string, Laid_out, Chars_hash, std::equal_to<>>;
  mutable std::unordered_map<std::string, Text_table> text_cache_;
  mutable size_t text_cache_count_ = 0;
  mutable Text_table* last_table_ = nullptr;
  mutable Text_table::value_type* last_entry_ = nullptr;  // in last_table_
  mutable EGfont last_table_font_;
  // What text_out last put into the painter, so that a run of texts in one
  // font and colour sets them once; -1 / 0 when unknown.
  long long painter_text_rgb_ = -1;
  uint64_t painter_font_serial_ = 0;
  uint64_t next_font_serial_ = 1;
  // Lines and filled triangles drawn in one state wait here and are drawn
  // with one call when the state changes or anything else is drawn: a
  // drawing's dimensions are thousands of short lines and arrowheads in one
  // pen.
  void flush_batch();
  std::vector<QLineF> batch_lines_;
  QPainterPath batch_triangles_;
  EGrgb batch_fill_ = 0;  // the solid brush the triangles were filled with

  std::unique_ptr<QImage> own_image_;
  QImage* image_ = nullptr;
  QPainter painter_;
  int kind_ = EGdevice_display;
  int ppi_x_ = 96;
  int ppi_y_ = 96;
  State s_;
  std::vector<State> saved_;
  EGpoint current_;
};

// The host's measuring device for text boxes outside drawing (EG/fonts.h):
// a painter device over an image of the screen's resolution. Installed once;
// lives as long as the program.
void FWqt_install_measuring_device();
