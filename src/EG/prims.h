// Drawing attributes and primitives: the program's whole vocabulary of
// output, in logical units, on a GraphicsStream between gs_begin and gs_end.
//
// Sections:
//   colours        the eight colour codes, color_to_rgb, rgb_to_color
//   attributes     pens, the attribute stack, XOR feedback, cursors
//   shapes         lines, polygons, rectangles, ellipses and arcs (with their
//                  size limits), pixels
//   markers        invert, fill, ghost, XOR, cross, centroid, box handles
//   text           multi-line text and its boxes
//   icons          program icons, with or without a leader
//   hatching       hatched regions with holes
//   surface        invalidation, off-screen drawing, palettes
//
// Every operation asks for an active stream and does nothing (after an
// assertion) on one that is not between gs_begin and gs_end. While off-screen
// drawing is on, everything goes to the off-screen surface.
#pragma once

#include <cstdint>
#include <string_view>

#include "DB/grelem.h"
#include "DB/records.h"
#include "EG/device.h"
#include "EG/gstream.h"

// ---------------------------------------------------------------------------
// Colours.

enum : int {
  EGblack = 1,
  EGwhite = 2,
  EGred_code = 3,
  EGgreen_code = 4,
  EGblue_code = 5,
  EGmagenta = 6,
  EGcyan = 7,
  EGyellow = 8,
};
// The RGB of a colour code by the table; a code outside 1..8 asserts and
// gives black.
EGrgb EGcode_rgb(int code);
// The device colour of a code on the stream, by the rules of monochrome
// screens and printers.
EGrgb color_to_rgb(const GraphicsStream* gs, int code);
// The nearest colour code to an RGB on the stream.
int rgb_to_color(const GraphicsStream* gs, EGrgb rgb);

// ---------------------------------------------------------------------------
// Attributes.

// A pen as the program asks for it: style code, width in LU, colour code.
struct EGpen_code {
  int style = EGpen_solid;
  int width = 1;
  int color = EGblack;
  friend bool operator==(const EGpen_code&, const EGpen_code&) = default;
};

// The pen rule: solid pens of a width other than 1 keep it; thin and styled
// pens are one pixel wide on screens and PlotLineWidth wide on printers.
EGpen EGpen_for(const GraphicsStream* gs, int style, int width, EGrgb color);
// Selects the pen and records it as the last pen.
void gs_set_pen(GraphicsStream* gs, int style, int width, int color);
// The same, returning the last pen it replaces (to be given back with
// gs_set_pen).
EGpen_code gs_swap_pen(GraphicsStream* gs, int style, int width, int color);
// The last pen and the RGB of its colour (gs_set_pixel's colour).
EGpen_code EGlast_pen();
EGrgb EGlast_pen_rgb();
// A pen whose colour is the code's RGB XOR the background's, background mode
// transparent; the caller sets an XOR raster operation.
void gs_xor_pen(GraphicsStream* gs, int style, int width, int color);

// The attribute stack, on the main drawing window's stream: push saves the
// raster op, background mode and last pen and sets the given ones; pop puts
// them back. Ten levels; one more push asserts and changes nothing (its pop
// then changes nothing either), a pop of the empty stack asserts.
void gs_push_attrs(int color, int width, int style, int rop, int bk_mode);
void gs_pop_attrs();
// The same push on a given stream (feedback drawn into another stream); the
// level remembers its stream, so gs_pop_attrs restores it there.
void gs_push_attrs_on(GraphicsStream* gs, int color, int width, int style, int rop, int bk_mode);
int EGattr_depth();      // -1 when empty
int EGattr_max_depth();  // the highest depth reached, for diagnostics
constexpr int EGattr_levels = 10;
// Pushes the XOR feedback attributes: the same figure drawn twice
// disappears, and on black and white backgrounds it shows in the tracking
// colour. Pop with gs_pop_attrs.
void gs_tracking_pen();
void gs_tracking_pen_on(GraphicsStream* gs);
// The XOR feedback pen colour and raster op on a stream for a background and
// a tracking colour code.
void EGtracking_attrs(const GraphicsStream* gs, int background, int tracking, int* pen_color, int* rop);

// Saves the device state with a copy of the current pen (around a print band).
void gs_save_pen(GraphicsStream* gs);
void gs_restore_pen(GraphicsStream* gs);

// Sets the cursor over the stream's window; returns the previous id.
int gs_set_cursor(GraphicsStream* gs, int id);

// Settings of the configuration and the print set-up.
void EGset_hatch_style(int style);         // HatchStyle, default 1
int EGhatch_style();
void EGset_print_hatch_style(int style);   // PrintHatchStyle, default 1
int EGprint_hatch_style();
void EGset_plot_line_width(int width);     // PlotLineWidth, default 0
int EGplot_line_width();

// Marker sizes: M, the half-size of point markers (5 LU), and A, the arm of
// the cross marker (6 screen pixels in LU).
int EGmarker_size();
int EGcross_arm();
// The main window's view changed: M follows its scale.
void EGupdate_marker_size(GraphicsStream* gs);

// Selects the defaults of a stream that begins drawing: the system font, the
// null brush, opaque background, a thin solid black pen, the drawing's
// background colour.
void EGselect_defaults(GraphicsStream* gs);
// Resets the engine-wide state (the last pen, the attribute stack, the
// hatching state, the settings) to the start-up values.
void EGreset_engine_state();
// A stream goes away: the attribute stack and the hatching forget it.
void EGforget_stream(GraphicsStream* gs);

// ---------------------------------------------------------------------------
// Shapes.

void gs_move_to(GraphicsStream* gs, EGpoint p);
void gs_line_to(GraphicsStream* gs, EGpoint p);
void gs_polyline(GraphicsStream* gs, const EGpoint* points, int count);
void gs_polygon(GraphicsStream* gs, const EGpoint* points, int count);
void gs_rectangle(GraphicsStream* gs, const EGrect& r);
// Draws within the size limits: boxes up to 2854 LU always, up to 8176 LU
// with a thin pen, nothing beyond. 1 when drawn.
int gs_ellipse(GraphicsStream* gs, const EGrect& box);
// The arc of the box's ellipse running counter-clockwise from the direction
// of `second` to that of `first`; nothing when the box reaches 8177 LU.
// 1 when drawn.
int gs_arc(GraphicsStream* gs, const EGrect& box, EGpoint first, EGpoint second);
// The arc of the circle centre ± radius, counter-clockwise from `start` to
// `end`, under the same limit.
int gs_arc_centre(GraphicsStream* gs, EGpoint centre, int32_t radius, EGpoint start, EGpoint end);
constexpr int32_t EGellipse_limit = 2854;
constexpr int32_t EGthin_ellipse_limit = 8176;
constexpr int32_t EGarc_limit = 8177;
// One pixel in the last pen's colour.
void gs_set_pixel(GraphicsStream* gs, EGpoint p);

// ---------------------------------------------------------------------------
// Markers (p in LU; the square is p ± M).

void gs_invert_marker(GraphicsStream* gs, EGpoint p);
void gs_fill_marker(GraphicsStream* gs, EGpoint p, int color, int rop);
void gs_ghost_marker(GraphicsStream* gs, EGpoint p);
void gs_xor_marker(GraphicsStream* gs, EGpoint p);
void gs_cross_marker(GraphicsStream* gs, EGpoint p);
void gs_centroid_marker(GraphicsStream* gs, EGpoint p, int32_t radius, int color);
// The invert (or, with `ghost`, the ghost) marker at the four corners.
void gs_box_handles(GraphicsStream* gs, EGpoint c1, EGpoint c2, int ghost = 0);

// ---------------------------------------------------------------------------
// Text. A text's lines are separated by CR LF; its box is (left, bottom,
// right, top) in LU with its top-left at the text's anchor.

// Outputs the text of a text element line by line; with `highlight` its box
// is inverted afterwards. Returns the box.
EGrect gs_text_out(GraphicsStream* gs, Text_elem* text, std::string_view chars, int highlight);
// The box of the text, stored in the element as well; on a picture stream
// the stored box as it is. `edit` leaves room for the caret of a text being
// typed.
EGrect gs_text_box(GraphicsStream* gs, Text_elem* text, std::string_view chars, int edit);
// The box grown by 16 LU on every side, for hit testing.
EGrect gs_text_hit_box(GraphicsStream* gs, Text_elem* text, std::string_view chars);
constexpr int32_t EGtext_hit_margin = 16;
// Inverts the box of a text whose top-left is at `position`, in the current
// font.
void gs_invert_text_box(GraphicsStream* gs, std::string_view chars, EGpoint position);

// ---------------------------------------------------------------------------
// Icons (16 x 16 device pixels).

void gs_icon(GraphicsStream* gs, EGpoint p, int id);
void gs_icon_centred(GraphicsStream* gs, EGpoint p, int id);
// A leader from p up and left, and the icon at its end (constraint symbols).
void gs_icon_with_leader(GraphicsStream* gs, EGpoint p, int id);
EGsize EGicon_size(const GraphicsStream* gs);  // in LU

// ---------------------------------------------------------------------------
// Hatching: gs_begin_hatch, the outer boundaries, gs_hole_mode and the holes,
// gs_end_hatch.

// Hatch patterns of a region (`hatch_pattern`): 0 solid, 1 vertical, 2
// forward diagonal, 3 backward diagonal, 4 none, 5 diagonal cross.
enum : int { EGhatch_none = 4 };
// 1 when hatching began; 0 (nothing to do) for pattern 4, an unknown pattern
// (asserted), or an inactive stream.
int gs_begin_hatch(GraphicsStream* gs, Drawing* d, Region* region);
// The same for a colour code and pattern given directly.
int gs_begin_hatch_with(GraphicsStream* gs, Drawing* d, int color, int pattern);
void gs_hatch_ellipse(GraphicsStream* gs, const EGrect& box);
void gs_hatch_polygon(GraphicsStream* gs, const EGpoint* points, int count);
void gs_hole_mode(GraphicsStream* gs);
void gs_end_hatch(GraphicsStream* gs);

// ---------------------------------------------------------------------------
// The surface.

// Invalidates the drawing rectangle (none: the whole client area) with
// erasing; skipped while a redraw is being interrupted.
void gs_invalidate(GraphicsStream* gs, const DBbox* rect);
// Double buffering: begin (window streams, once) makes an off-screen copy of
// the window that every primitive then draws into; show copies it to the
// window; end drops it. Begin returns 1 when drawing goes off-screen.
int gs_offscreen_begin(GraphicsStream* gs);
void gs_offscreen_show(GraphicsStream* gs);
void gs_offscreen_end(GraphicsStream* gs);
// Palettes (palette devices only): select returns the palette it replaced;
// restore puts back the first one replaced.
int gs_select_palette(GraphicsStream* gs, int palette);
void gs_restore_palette(GraphicsStream* gs);

// The device the primitives draw into (the off-screen surface while double
// buffering), or none with an assertion when the stream is not drawing.
EGdevice* EGtarget(GraphicsStream* gs);
