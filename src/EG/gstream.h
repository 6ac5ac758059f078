// Graphics streams and the mapping between drawing coordinates and the
// logical units of a surface.
//
// A GraphicsStream is one output surface (a drawing window, a printer job,
// a picture) with its device and its mapping. Drawing coordinates are
// doubles in the drawing's unit, y up; logical units (LU) are 0.01 inch, y
// up, (0, 0) at the top-left corner of the client area; device units are
// pixels, y down. Everything that draws runs between gs_begin and gs_end.
//
// Sections:
//   streams               gs_create, gs_free, gs_begin, gs_end, gs_attach_dc
//   the view              gs_set_view, gs_get_view, gs_set_actual_size
//   transforms            gs_dwg_to_lp, gs_lp_to_dwg, gs_len_to_lu, ...
//   zoom and pan          zoom_to_rect, zoom_by_factor, zoom_to_fit, ...,
//                         gs_scroll_by, gs_update_scrollbar
//   pictures              gs_new_picture_stream
//   engine state          start-up, the command id, the main stream, the screen
#pragma once

#include <cstdint>
#include <memory>

#include "DB/grelem.h"
#include "DB/records.h"
#include "EG/device.h"

// Two opposite corners of a remembered view.
struct EGview_corners {
  DBpoint a{0, 0};
  DBpoint b{0, 0};
};

struct GraphicsStream {
  EGwindow* window = nullptr;  // none for a picture or a printer
  int begin_count = 0;         // depth of gs_begin
  EGdevice* dc = nullptr;      // the device while drawing
  EGdevice* memory_dc = nullptr;  // the off-screen surface while double buffering
  int drawing_active = 0;      // 1 between the outermost begin and end
  int mapped = 0;              // 0 until the first mapping
  int foreign_dc = 0;          // the device was handed in and is not released here
  int is_metafile = 0;         // no real device: no metrics, no nearest colours
  double scale = 1.0;          // LU per drawing unit
  double origin_x = 0.0;       // drawing coordinates of the client area's top-left
  double origin_y = 0.0;
  double width = 10.0;         // client area in drawing units (> 0)
  double height = -10.0;       // (< 0: LU y runs down from the top-left)
  int32_t reserved12 = 0;
  int32_t ext_x = 10;          // client area in LU (>= 10)
  int32_t ext_y = -10;         // (<= -10)
  int32_t reserved14 = 0;
  int client_height = 0;       // client area in pixels, as last read
  int client_width = 0;
  int cursor = 0;              // the cursor in force (its id: the host loads it)
  int cursor_id = 0;
  int is_printer = 0;          // pen widths, hatching and colours of printers
  int num_colors = 0;          // the device's colour count, read once (0: not yet)
  EGpen pen;                   // the device pen selected last (after the pen rule)
  int has_pen = 0;
  // Off-screen drawing.
  int offscreen_valid = 0;
  int offscreen_active = 0;
  std::unique_ptr<EGdevice> offscreen_bitmap;  // the surface memory_dc points to
  int saved_bitmap = 0;
  int has_palette = 0;         // the device is palette-based
  int palette = 0;
  int saved_palette = 0;
  int palette_saved = 0;       // saved_palette holds the first palette replaced

  // Resolution of the device, read on begin (pixels per inch).
  int ppi_x = 100;
  int ppi_y = 100;
  // The previous-zoom pair and the no-previous-view flag.
  EGview_corners current_view;
  EGview_corners previous_view;
  int have_current_view = 0;  // 0 until the first zoom
  int no_previous_view = 1;
  // Scroll bars are redrawn when set (off while a new drawing is laid out).
  int scrollbar_redraw = 1;
  // Auto-scroll during a drag: pixels scrolled since the drag began.
  int drag_scrolling = 0;
  int drag_dx = 0;
  int drag_dy = 0;
};

// ---------------------------------------------------------------------------
// Streams.

// A stream for `window` (none for a picture or printer stream), unmapped.
GraphicsStream* gs_create(EGwindow* window);
// Frees a stream; one still drawing is ended first.
void gs_free(GraphicsStream* gs);
// Acquires the device on the outermost call, re-reads the client size and
// applies the size rule, selects the default attributes. Returns the new
// depth, 0 when the stream cannot draw (no window, no device).
int gs_begin(GraphicsStream* gs);
// Returns the new depth; the outermost end gives the device back.
int gs_end(GraphicsStream* gs);
// Begins drawing on a device from outside (printer, picture) with a client
// area of the given pixels. Returns the new depth.
int gs_attach_dc(GraphicsStream* gs, EGdevice* device, int client_width, int client_height);

// ---------------------------------------------------------------------------
// The view.

// Fits the rectangle into the window without distortion (see the .cpp),
// clamps the top-left corner to the sheet and copies the view to the active
// drawing (through undoable writes when `undoable`).
void gs_set_view(GraphicsStream* gs, double xmin, double ymin, double xmax, double ymax, int undoable = 0);
// The visible rectangle.
DBbox gs_get_view(const GraphicsStream* gs);
// One logical inch shows one inch in `unit` (1701..1705); origin unchanged.
void gs_set_actual_size(GraphicsStream* gs, int unit);

// ---------------------------------------------------------------------------
// Transforms.

// Rounded to the nearest LU, halves away from the origin. A point outside
// the 16-bit logical range beeps (once per conversion) and is still
// converted; clipping is the caller's.
EGpoint gs_dwg_to_lp(GraphicsStream* gs, DBpoint p);
// Exact inverse; the undefined LU point gives the undefined drawing point.
// The same without the beep (for areas that may well reach off the window).
EGpoint gs_dwg_to_lp_no_beep(const GraphicsStream* gs, DBpoint p);
DBpoint gs_lp_to_dwg(const GraphicsStream* gs, EGpoint p);
DBpoint gs_lp_to_dwg(const GraphicsStream* gs, const EGpoint* p);  // null: undefined
int32_t gs_len_to_lu(const GraphicsStream* gs, double length);
double gs_lu_to_len(const GraphicsStream* gs, int32_t lu);
// A drawing rectangle to LU through its corners (xmin, ymax), (xmax, ymin).
EGrect gs_rect_to_lu(GraphicsStream* gs, const DBbox& r);
// LU and device pixels (by the stream's device resolution).
EGpoint gs_lp_to_dp(const GraphicsStream* gs, EGpoint p);
EGpoint gs_dp_to_lp(const GraphicsStream* gs, EGpoint p);
EGdevice_rect gs_lp_to_dp(const GraphicsStream* gs, const EGrect& r);
EGrect gs_dp_to_lp(const GraphicsStream* gs, const EGdevice_rect& r);

// The markers of "no point", one pair for each space.
EGpoint EGundefined_lp();
DBpoint EGundefined_dwg_point();
bool EGis_undefined(EGpoint p);
bool EGis_undefined(DBpoint p);

// ---------------------------------------------------------------------------
// Zoom and pan. Each runs inside gs_begin/gs_end and then realises the fonts
// for the new scale, recomputes the pick tolerance, invalidates the client
// area, updates both scroll bars and marks the drawing modified.

// Zoom to the rectangle of two corners, shifted into the sheet and cut to
// it; the previous-zoom pair shifts.
void zoom_to_rect(Drawing* d, GraphicsStream* gs, DBpoint p1, DBpoint p2);
// Zoom about the view's centre: the new view is k times the old (2: Zoom Out).
void zoom_by_factor(Drawing* d, GraphicsStream* gs, double k);
// Zoom to the extents of the selected (or else all visible) elements, with a
// 5% margin. 1 when zoomed; 0 with message 133 or 371 when there is nothing
// large enough.
int zoom_to_fit(Drawing* d, GraphicsStream* gs);
// Previous zoom: back to the view before the last zoom (twice: where it
// was). Beeps when there is none.
void zoom_previous(Drawing* d, GraphicsStream* gs);
// The whole sheet.
void zoom_whole_drawing(Drawing* d, GraphicsStream* gs);
// Actual size, to scale, about the view's centre.
void zoom_actual_size(Drawing* d, GraphicsStream* gs);
// A new drawing's view: actual size, to scale, centred on the origin.
void gs_new_drawing_view(Drawing* d, GraphicsStream* gs);
// An opened drawing's saved view, restored into the window.
void gs_restore_view(Drawing* d, GraphicsStream* gs);

// The zoom-window command: a box dragged around the area to enlarge.
// Begin sets the command id and cursor and prompts; each click gives a
// corner (LU): 0 while waiting for more, 1 when the command has ended
// (zoomed); a box too small in x or y shows message 133 and waits for a new
// first corner. Track draws the rubber band to the pointer (XOR, erased
// first). Cancel restores the cursor and the command id.
struct EGzoom_window {
  int active = 0;
  int have_first = 0;
  DBpoint first{0, 0};
  int saved_command = 0;
  int saved_cursor = 0;
  int band_shown = 0;
  EGpoint band_a;
  EGpoint band_b;
};
void zoom_window_begin(EGzoom_window* zw, GraphicsStream* gs);
int zoom_window_click(EGzoom_window* zw, Drawing* d, GraphicsStream* gs, EGpoint lu);
void zoom_window_track(EGzoom_window* zw, GraphicsStream* gs, EGpoint lu);
void zoom_window_cancel(EGzoom_window* zw, GraphicsStream* gs);

// Pan by (dx, dy) drawing units, within the sheet; moves the window's
// pixels and repaints only the strips that need it. Beeps and does nothing
// against the sheet edge or while the drawing area is under 10 pixels high.
void gs_scroll_by(Drawing* d, GraphicsStream* gs, double dx, double dy);
// Scroll-bar requests (the platform's codes).
enum : int {
  EGsb_line_up = 0,    // line left / up
  EGsb_line_down = 1,  // line right / down
  EGsb_page_up = 2,
  EGsb_page_down = 3,
  EGsb_thumb_position = 4,
  EGsb_thumb_track = 5,
};
void gs_scroll_command(Drawing* d, GraphicsStream* gs, int bar, int request, int thumb);
// Called after every zoom and scroll of a stream, once its new mapping and
// fonts are in force (the in-place text editor follows its text).
void EGset_view_moved_hook(void (*moved)(GraphicsStream* gs));
// Sets the thumb of one bar (EGscroll_horizontal or EGscroll_vertical) from
// the view's place on the sheet: 0..1000.
int gs_update_scrollbar(Drawing* d, GraphicsStream* gs, int bar);
// Auto-scroll during a drag (the mouse layer says when a drag starts and
// ends): scrolls add up, and the end repairs the area they uncovered.
void gs_set_drag_scrolling(GraphicsStream* gs, int on);

// ---------------------------------------------------------------------------
// Pictures (the clipboard picture): a stream drawing into `picture` with the
// window stream's view, grown to the selection's extents `selection` with a
// 3% margin when given. Mapped, foreign and active; give it back with
// gs_end and gs_free.
GraphicsStream* gs_new_picture_stream(GraphicsStream* window_gs, EGdevice* picture, const DBbox* selection);

// ---------------------------------------------------------------------------
// Engine state.

// The engine's start-up: installs what the database asks of it (the view
// metrics of the pick tolerance, the text metrics of text boxes).
void EGinit_engine();
// The command id in force (the command layer keeps it current); zoom
// window, zoom to fit and print to fit centre the view.
void EGset_command_id(int id);
int EGcommand_id();
enum : int {
  EGcmd_zoom_window = 601,
  EGcmd_zoom_out = 602,
  EGcmd_zoom_previous = 603,
  EGcmd_zoom_actual = 604,
  EGcmd_zoom_whole = 605,
  EGcmd_zoom_to_fit = 613,
  EGcmd_print_to_fit = 777,
};
// The main drawing window's stream (the attribute stack acts on it; its view
// sets the marker size).
void EGset_main_stream(GraphicsStream* gs);
GraphicsStream* EGmain_stream();
// Pixels per inch of the screen (the desktop), default 96.
void EGset_screen_ppi(int ppi);
int EGscreen_ppi();
// The largest LU coordinate that is shown without a beep.
constexpr int32_t EGmax_lu = 32767;
// The zoom limit, paper inches.
constexpr double EGzoom_limit = 0.16;
