// Element rendering: which elements of a drawing are drawn, in which order
// and in which form, and how selected ones are highlighted.
//
// Sections:
//   the dispatcher     draw_grelem: one element in mode 1 (draw) or 2
//                      (highlight, drawn again to remove it)
//   clipping           clip_infinite_line, clip_segment
//   the full redraw    redraw_step, redraw_all, and the resumable redraw of
//                      a window that the idle loop drives
//   after a command    redraw_changed: new and changed elements, then the
//                      highlight pass
//   interruption       the Pause key and the suppress-draw setting
//
// Every drawer reads positions through the instance transform in force
// (identity outside block instances), so a block's elements are drawn where
// the instance places them.
//
// The dispatcher, the drawers and clipping are in render_drawers.cpp; the
// full redraw, the window's redraw, redraw_changed and interruption in
// render_redraw.cpp.
#pragma once

#include <cstdint>

#include "DB/grelem.h"
#include "DB/records.h"
#include "EG/gstream.h"

// Modes of draw_grelem.
enum : int {
  EGmode_draw = 1,
  EGmode_highlight = 2,
};

// The status word's own bits that this layer reads: the top bit asks for a
// point to be shown (icon 1700 on screens), 0x800 says the highlight is on
// the screen, 0x1000 that the element was just deselected.
constexpr uint32_t EGchg_shown_point = 0x80000000u;
constexpr uint32_t EGchg_highlighted = 0x800u;
constexpr uint32_t EGchg_deselected = 0x1000u;

// Icons of the element drawers.
enum : int {
  EGicon_fixed_point = 1200,
  EGicon_centroid = 1500,
  EGicon_shown_point = 1700,
};

// ---------------------------------------------------------------------------
// The dispatcher.

// Draws one element of `drawing` on a stream that is drawing, if it is
// visible (DBis_visible, which also records the computed visible marks).
// Mode 2 flips the element's highlight bit (0x800). Elements shown as
// feedback are skipped. An unknown type is an internal error; nothing is
// drawn. Returns 1 when the element was visible.
int draw_grelem(Drawing* drawing, GraphicsStream* gs, int mode, Genobj* element);

// ---------------------------------------------------------------------------
// Clipping, in drawing coordinates.

// The rectangle construction lines are clipped to: the view and the sheet
// intersected, shrunk by 2 LU on every side.
DBbox EGline_clip_rect(Drawing* drawing, GraphicsStream* gs);
// The visible segment of a·x + b·y + c = 0 within `rect` (none: the line
// clip rectangle). 1 with the ends in *p1 and *p2, 0 when the line misses.
int clip_infinite_line(Drawing* drawing, GraphicsStream* gs, double a, double b, double c, const DBbox* rect,
                       DBpoint* p1, DBpoint* p2);
// The part of the segment *p1 *p2 inside the view: 1 with the two points
// moved onto it, 0 (points unchanged) when none of it is inside.
int clip_segment(Drawing* drawing, GraphicsStream* gs, DBpoint* p1, DBpoint* p2);

// ---------------------------------------------------------------------------
// The full redraw.

// Its steps, in order.
enum : int {
  EGstep_celems = 1,
  EGstep_hatching = 2,
  EGstep_dims = 3,
  EGstep_oelems = 4,
  EGstep_origin = 5,
  EGstep_cpts = 6,
  EGstep_regions = 7,
  EGstep_texts = 8,
  EGstep_instances = 9,
  EGstep_ghost = 10,
  EGstep_highlight = 11,
  EGstep_done = 12,
};

// Where a full redraw stands: a stack of frames, the drawing's own at the
// bottom and one for each block instance it has descended into. Kept for a
// window between idle steps; a drawing freed or changed meanwhile is noticed
// (frames and cursors carry the allocation sequence of what they point at).
struct EGredraw;
EGredraw* EGnew_redraw(Drawing* drawing);
void EGfree_redraw(EGredraw* redraw);
// The step and the element the redraw stands at (for tests and the
// benchmark); the element is none between lists.
int EGredraw_step_of(const EGredraw* redraw);
Genobj* EGredraw_cursor(const EGredraw* redraw);
int EGredraw_depth(const EGredraw* redraw);

// One step: draws at most one element (or moves on to the next list).
// Returns 1 when the redraw is complete, or when an interrupt is pending
// after the step (the state stays, so the next call goes on from there).
int redraw_step(Drawing* drawing, GraphicsStream* gs, EGredraw* redraw);
// A synchronous full redraw: redraw_step until it returns 1. Returns 1 when
// complete, 0 when interrupted.
int redraw_all(Drawing* drawing, GraphicsStream* gs);
// Nesting of synchronous full redraws in progress.
int EGsync_redraw_depth();
// Only the object elements and the block instances (the clipboard and
// cached pictures).
void draw_object_elements(Drawing* drawing, GraphicsStream* gs);

// --- a window's resumable redraw, driven by the idle loop
// The window was painted: (re)starts its full redraw, clipped to the logical
// rectangle `area` (none: the whole client area).
void EGstart_window_redraw(Drawing* drawing, GraphicsStream* gs, const EGrect* area);
// A full redraw of the window is waiting or under way.
int EGwindow_redraw_pending(const GraphicsStream* gs);
// Goes on with the window's redraw for at most `budget_steps` steps inside
// one gs_begin/gs_end. Returns 1 when it is complete (or none was pending),
// 0 when the budget ran out first, -1 when it was stopped (the Pause key,
// drawing suppressed, or the window's device not to be had).
int EGcontinue_window_redraw(Drawing* drawing, GraphicsStream* gs, long budget_steps);
// The stream goes away: its redraw is dropped.
void EGforget_window_redraw(GraphicsStream* gs);

// ---------------------------------------------------------------------------
// After a command.

// On `gs` (none: the main stream): every element whose redraw state is not
// "drawn" is drawn and set back (construction elements only when new or
// changed; a kept state stays), then the highlight pass brings each
// element's highlight into line with its selection and clears 0x1000
// everywhere.
void redraw_changed(Drawing* drawing, GraphicsStream* gs = nullptr);

// ---------------------------------------------------------------------------
// Interruption.

// A redraw is being interrupted: drawing is suppressed, or the Pause key
// has just stopped a redraw step (until the redraw call that took that step
// returns to its caller, so that no invalidation made later is lost).
int EGredraw_interrupted();
// The command layer's suppress-draw setting (on while solving).
void EGset_suppress_draw(int on);
int EGdraw_suppressed();
// Back to the start-up state (no interruption, drawing not suppressed).
void EGreset_render_state();
