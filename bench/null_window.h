// A window whose device draws nothing and records nothing, for timing the
// engine without a surface; it counts the strokes it was asked for.
#pragma once

#include "EG/recording_device.h"

// A device that draws nothing and records nothing; it counts the strokes.
class Null_device : public EGrecording_device {
 public:
  void set_pen(const EGpen&) override {}
  void set_brush(const EGbrush&) override {}
  int set_rop(int rop) override { return rop; }
  int set_bk_mode(int mode) override { return mode; }
  EGrgb set_bk_color(EGrgb c) override { return c; }
  EGrgb set_text_color(EGrgb c) override { return c; }
  int set_fill_mode(int mode) override { return mode; }
  void set_clip_rect(const EGrect*) override {}
  void select_system_font() override {}
  void move_to(EGpoint) override {}
  void line_to(EGpoint) override { ++strokes; }
  void polyline(const EGpoint*, int count) override { strokes += count > 1 ? count - 1 : 0; }
  void polygon(const EGpoint*, int) override { ++strokes; }
  void rectangle(const EGrect&) override { ++strokes; }
  void ellipse(const EGrect&) override { ++strokes; }
  void arc(const EGrect&, EGpoint, EGpoint) override { ++strokes; }
  void invert_rect(const EGrect&) override { ++strokes; }
  void draw_icon(EGpoint, int) override { ++strokes; }
  void select_font(const EGfont&) override {}
  void text_out(EGpoint, std::string_view) override { ++strokes; }
  void set_pixel(EGpoint, EGrgb) override {}
  bool paint_region(const EGregion&) override { return true; }
  void poly_polygon(const EGpoint*, const int*, int) override { ++strokes; }
  void pie(const EGrect&, EGpoint, EGpoint) override { ++strokes; }
  void save_state() override {}
  void restore_state() override {}
  long strokes = 0;
};

class Null_window : public EGrecording_window {
 public:
  Null_window() : EGrecording_window(1600, 1200) {}
  EGdevice* get_device() override { return &device; }
  void release_device(EGdevice*) override {}
  Null_device device;
};
