// The mouse layer: raw mouse messages of the drawing window (and the keys
// that imitate them) become calls of the current mode's lists, with the XOR
// feedback erased before any handler runs and drawn again after it, and
// typed coordinates in the document line's two boxes become clicks.
//
// Sections:
//   messages          the message numbers and key bits the host hands in
//   pre-processing    mouse_preprocess: LU point, drawing point, grid, capture
//   dispatch          mouse_dispatch, feedback_update, the click/drag test
//   pointer state     what handlers read: buttons, modifiers, last point
//   keys              Enter as a click
//   coordinate entry  the boxes, their four modes, the commit as a click
#pragma once

#include <cstdint>
#include <string>

#include "DB/grelem.h"
#include "DB/records.h"
#include "EG/device.h"

struct Drawing;
struct GraphicsStream;

// ---------------------------------------------------------------------------
// Messages.

enum : int {
  CLmsg_move = 512,
  CLmsg_left_down = 513,
  CLmsg_left_up = 514,
  CLmsg_left_double = 515,
  CLmsg_right_down = 516,
  CLmsg_right_up = 517,
  CLmsg_right_double = 518,
  CLmsg_middle_down = 519,
  CLmsg_middle_up = 520,
  CLmsg_middle_double = 521,
};
// Key bits of a mouse message.
enum : int { CLmk_shift = 4, CLmk_control = 8 };
// Modifier bits as handlers read them (CLmouse_modifiers).
enum : int { CLmod_shift = 1, CLmod_control = 2 };

// A client point (pixels) packed as two signed 16-bit values, x low.
int32_t CLpack_point(int x, int y);

// ---------------------------------------------------------------------------
// Pre-processing and dispatch.

// The drawing window's entry for every mouse message: the key bits give the
// Shift and Ctrl flags, the point becomes LU (grid-snapped when that
// applies), the left button is captured and released, the button-up after
// a double click is swallowed, and the message is dispatched. 1 handled,
// 0 without a drawing or a mapped stream.
int mouse_preprocess(Drawing* d, GraphicsStream* gs, int message, int key_bits, int32_t packed_point);
// Runs the mode's lists for one message at `lu` (none: the current point).
void mouse_dispatch(Drawing* d, GraphicsStream* gs, int message, const EGpoint* lu);
// Erases the feedback figures at `old_pt` (when `erase`) and draws them at
// `new_pt` (when `draw`): the XOR list with the tracking pen, then the
// direct list. Each figure is erased only when it is on the screen.
void feedback_update(Drawing* d, GraphicsStream* gs, int erase, EGpoint old_pt, int draw, EGpoint new_pt);
// |dx| + |dy| between the current and the button-down LU points exceeds
// `threshold` (UpclickVsDragThreshold for a click against a drag).
bool moved_beyond(int threshold);
// The current LU point differs from the previous one.
bool pointer_moved();

// ---------------------------------------------------------------------------
// The pointer state.

bool CLleft_button_down();
// CLmod_ bits of the Shift and Ctrl flags.
int CLmouse_modifiers();
// Where the feedback was last drawn (LU), and whether it was drawn at all
// since the last reset.
EGpoint CLlast_point();
bool CLpointer_known();
// The pointer's current LU point (after grid snapping).
EGpoint CLcurrent_point();
// The LU point of the last left press or release.
EGpoint CLbutton_down_point();
// The drawing point a handler is to use for `lu`: the typed point itself
// while a typed coordinate is being dispatched as a click (LU would round
// it), otherwise the point `lu` stands for.
DBpoint CLclick_point(GraphicsStream* gs, EGpoint lu);
// A handler list of the mode is running (feedback added meanwhile is
// drawn after the handlers, not at once).
bool CLhandlers_running();
// A typed coordinate is being dispatched as a click.
bool CLtyped_click();
// Elements are being dragged (Select mode sets it): Tab then cancels.
void CLset_dragging(bool on);
// A drag (or the placing of a dimension text) starts: with `snap_enabled`
// on, the dragged position follows the grid until the drag or mode ends.
void CLstart_drag_snap(Drawing* d);
void CLend_drag_snap();
bool CLdrag_snap();
// Grid snapping of the pointer is held off (a free placement).
void CLsuspend_grid(bool on);
// Forgets the transient state (set_mode, the tests).
void CLreset_mouse();
// Tests: the pointer and the coordinate boxes as at start-up.
void CLreset_pointer();

// The keys Shift and Ctrl as the keyboard reports them between mouse
// messages.
void CLset_key_state(int modifiers);

// ---------------------------------------------------------------------------
// Keys.

// Enter in the drawing window: a left press and release at the pointer,
// unless the mode takes it (Select mode with a pending command finishes
// it). 1 taken.
int CLenter_key(Drawing* d, GraphicsStream* gs);

// ---------------------------------------------------------------------------
// Coordinate entry.

enum : int {
  CLcoord_xy = 0,      // absolute x, y
  CLcoord_polar = 1,   // radius and angle from the origin
  CLcoord_dxy = 2,     // offset from the base point
  CLcoord_dpolar = 3,  // polar offset from the base point
};

// What the document line's boxes show.
struct CLcoord_boxes {
  int mode = CLcoord_xy;
  DBpoint base{0, 0};
  std::string text[2];
  int focus = 0;          // 0 the drawing window, 1 or 2 a box
  bool all_selected = false;  // the focused box's text is selected (typing replaces it)
};
const CLcoord_boxes& CLcoord_state();
// The labels of the boxes in the current mode.
const char* CLcoord_label(int box);

// Starts entry: focuses the first box, selects its text and types `first`
// (0: none).
void coord_entry_start(int first);
// A character typed into the focused box (digits, signs, the decimal
// separator; others beep). Backspace is '\b'.
void CLcoord_type(int ch);
// Tab: from the drawing window focuses the first box, inside a box moves to
// the other one; while dragging, message 401 and the command is cancelled.
void CLcoord_tab(Drawing* d, GraphicsStream* gs);
// Escape in a box: the focus goes back, the boxes show the pointer again.
void CLcoord_escape(GraphicsStream* gs);
// Enter (Ctrl+Enter with `control`) in a box: the boxes become a point and
// a move, a press and a release are dispatched there. 1 done; 0 when a box
// does not read as a number (beep, the focus stays).
int coord_entry_commit(Drawing* d, GraphicsStream* gs, bool control = false);
// Sets the mode and base point and shows the labels.
void coord_mode_set(int mode, DBpoint base);
// A click on a label button (or Shift+Tab in the drawing window): the next
// mode, the previous one with `back`. The base point is the one selected
// point; without it a relative mode falls back to its absolute one.
void CLcoord_next_mode(Drawing* d, GraphicsStream* gs, bool back);
// A step command takes the boxes over (Scale's factors, the percentage
// snap): its labels and values are shown, a mode change only beeps, and
// Enter hands the two typed numbers to `take` instead of clicking. A null
// `take` gives the boxes back.
using CLcoord_taker = void (*)(Drawing* d, GraphicsStream* gs, double first, double second);
void CLcoord_takeover(CLcoord_taker take, int label1_id, int label2_id, double first, double second);
bool CLcoord_taken();
// The boxes show `at` (a drawing point) in the current mode, unless the
// user is typing in them.
void CLcoord_show(const Drawing* d, DBpoint at);
// Converts the two numbers to a drawing point in the current mode (angles
// in the drawing's angle unit; an angle unit that is neither degrees nor
// radians is an internal error and the value is used as it is).
DBpoint CLcoord_to_point(const Drawing* d, double first, double second);
