// The recording device: an EGdevice that keeps every call as one line of
// text, and an EGwindow whose calls go to the same list.
//
// The dump is exact and stable (integers, colours as #RRGGBB, names for
// the enumerated values), so tests compare it as text; the same list is the
// program's metafile (previews, clipboard pictures, scenes), played back
// onto another device later. Queries (metrics, extents, the device's kind)
// are answered from a fixed model and not recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "EG/device.h"

class EGrecording_device : public EGdevice {
 public:
  struct Config {
    int kind = EGdevice_display;
    int num_colors = -1;   // true colour
    int ppi_x = 100;       // 100: one pixel per LU, the easiest to read
    int ppi_y = 100;
    bool palette = false;
    bool offscreen = true;  // create_offscreen gives a surface
  };

  EGrecording_device();
  explicit EGrecording_device(const Config& config);

  // The calls so far, one per line, each line ended by "\n".
  std::string dump() const;
  const std::vector<std::string>& calls() const { return *log_; }
  void clear() { log_->clear(); }
  // Adds a line of the caller's own (a window's calls, a test's marks).
  void note(const std::string& line) { log_->push_back(prefix_ + line); }

  // The next paint_region calls fail (a region that cannot be made).
  bool fail_regions = false;

  // Current state, for tests.
  const EGpen& pen() const { return state_.pen; }
  const EGbrush& brush() const { return state_.brush; }
  int rop() const { return state_.rop; }
  int bk_mode() const { return state_.bk_mode; }
  EGrgb bk_color() const { return state_.bk_color; }
  EGrgb text_color() const { return state_.text_color; }
  int fill_mode() const { return state_.fill_mode; }
  const EGfont& font() const { return state_.font; }
  bool has_clip() const { return state_.has_clip; }
  int saved_states() const { return static_cast<int>(saved_.size()); }
  int palette() const { return palette_; }

  // EGdevice
  int kind() const override { return config_.kind; }
  int num_colors() const override { return config_.num_colors; }
  bool is_palette_device() const override { return config_.palette; }
  int pixels_per_inch_x() const override { return config_.ppi_x; }
  int pixels_per_inch_y() const override { return config_.ppi_y; }
  void set_window_extent(int32_t ex, int32_t ey) override;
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
  void draw_icon(EGpoint p, int id) override;
  int select_palette(int palette) override;
  void realize_palette() override;
  std::unique_ptr<EGdevice> create_offscreen(int width, int height) override;
  void copy_from(EGdevice& source, const EGrect& area) override;
  void flush() override;

  // The metrics model of devices without faces (EGmodel_metrics): a font of
  // cell height h (16 for the system font and for height 0) has ascent 4h/5,
  // descent h - ascent, internal leading h/10, external leading h/8, average
  // width h/2 and widest character h; a line of n characters is n average
  // widths long. Every face exists and scales; the font queries of EGdevice
  // keep their defaults, which answer by the same model.
  static EGtext_metrics metrics_for_height(int h);
  static constexpr int system_font_height = EGmodel_system_font_height;

 private:
  struct State {
    EGpen pen;
    EGbrush brush;
    int rop = EGrop_copy_pen;
    int bk_mode = EGbk_opaque;
    EGrgb bk_color = 0xFFFFFF;
    EGrgb text_color = 0;
    int fill_mode = EGfill_alternate;
    EGfont font;
    bool system_font = true;
    bool has_clip = false;
    EGrect clip;
  };
  EGrecording_device(const Config& config, std::shared_ptr<std::vector<std::string>> log,
                     std::string prefix);
  void add(const std::string& line) { log_->push_back(prefix_ + line); }

  Config config_;
  std::shared_ptr<std::vector<std::string>> log_;
  std::string prefix_;  // "off " for an off-screen surface
  State state_;
  std::vector<State> saved_;
  int palette_ = 0;
};

// Text forms of the values, as the dump writes them.
std::string EGdump_point(EGpoint p);
std::string EGdump_rect(const EGrect& r);
std::string EGdump_rgb(EGrgb c);
std::string EGdump_pen(const EGpen& p);
std::string EGdump_brush(const EGbrush& b);
const char* EGdump_rop(int rop);

// A window for tests and the headless host: a client area of a given size in
// pixels whose device is a recording device; the window's own calls are
// written to the device's list as lines beginning with "win ".
class EGrecording_window : public EGwindow {
 public:
  EGrecording_window(int width, int height);
  EGrecording_window(int width, int height, const EGrecording_device::Config& config);

  EGrecording_device& device() { return device_; }
  std::string dump() const { return device_.dump(); }
  void clear() { device_.clear(); }
  void resize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  // The device cannot be had (get_device gives nullptr).
  bool no_device = false;
  // The client rectangle's left and top, normally 0.
  int client_left = 0;
  int client_top = 0;
  int scroll_pos[2] = {0, 0};
  int cursor = 0;
  int devices_out = 0;  // get_device calls not yet given back

  EGdevice_rect client_rect() const override;
  EGdevice* get_device() override;
  void release_device(EGdevice* device) override;
  void scroll(int dx, int dy) override;
  void invalidate(const EGdevice_rect* r, bool erase) override;
  void validate(const EGdevice_rect* r) override;
  void set_scroll_pos(int bar, int pos, bool redraw) override;
  void set_cursor(int id) override;

 private:
  EGrecording_device device_;
  int width_;
  int height_;
};
