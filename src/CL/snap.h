// Snapping: what a click means. Ten snap kinds, each with a letter, a key,
// a palette button and a cursor; the smart kind tries the others in the
// order of the SmartSnap setting. While the pointer moves, the same search
// runs as cursor feedback. Grid snapping rounds free positions to a
// rotated grid.
//
// Every search goes through the pick index (CL/pick.h), so a pointer move
// costs what lies near the pointer, never a walk of the drawing.
//
// Sections:
//   kinds        the table of kinds, the palette state, the snap keys
//   the grid     grid_snap
//   searching    snap_search and its candidate slots, the cursor feedback
//   placing      the placement record, snap_place, smart_place
#pragma once

#include <string>

#include "DB/grelem.h"
#include "DB/records.h"
#include "EG/device.h"

struct Drawing;
struct GraphicsStream;

// ---------------------------------------------------------------------------
// Kinds.

enum : int {
  CLsnap_smart = 0,
  CLsnap_none = 1,
  CLsnap_point = 2,
  CLsnap_object = 3,
  CLsnap_construction = 4,
  CLsnap_intersection = 5,
  CLsnap_percentage = 6,
  CLsnap_tangent = 7,
  CLsnap_perpendicular = 8,
  CLsnap_parallel = 9,
  CLsnap_kinds = 10,
};
// The grid position in a placement (not one of the ten kinds).
constexpr int CLsnap_grid_mask = 2048;
// A placement that constrains the new element (tangent, perpendicular).
constexpr int CLplace_constraining = 0x4000;
// snap_set's "leave it as it is".
constexpr int CLsnap_keep = 43;

// The kind of a letter (either case), -1 for a letter without a kind.
int CLsnap_kind_of(int letter);
// The cursor shown while kind `kind` applies (0: none of its own).
int CLsnap_cursor(int kind);

// 1 when the kind's button is on (allowed now); letters without a kind are
// always on.
int snap_kind_on(int letter);
// Sets the palette: `on_mask` the kinds allowed now (buttons on),
// `active_mask` the override (one kind's mask; 1 smart), `shown_mask` the
// buttons present. CLsnap_keep leaves a value as it is.
void snap_set(int on_mask, int active_mask, int shown_mask = CLsnap_keep);
struct CLsnap_state {
  int shown_mask = 0x3ff;
  int on_mask = 1;
  int active_mask = 1;
  int last_kind = -1;  // the kind that placed the last point
};
const CLsnap_state& CLsnap_status();
void CLsnap_restore(const CLsnap_state& state);
// The smart kind again (Select mode, zoom window).
void CLsnap_reset();
// A snap key or palette button (1001, 1005..1013, 1021, 1025..1033).
// -1 done or ignored; CLnot_available for the percentage and parallel
// sub-commands, which do not exist yet.
int CLsnap_command(int id, Drawing* d, GraphicsStream* gs);

// The SmartSnap order in force (upper case, validated).
std::string CLsmart_snap_order();

// ---------------------------------------------------------------------------
// The grid.

// The grid point for a drawing point: rounded (halves away from zero) in
// the frame of the drawing's grid angle with its two spacings.
DBpoint grid_snap(const Drawing* d, GraphicsStream* gs, DBpoint p);

// ---------------------------------------------------------------------------
// Searching.

struct CLsnap_slot {
  Genobj* element = nullptr;
  Genobj* other = nullptr;  // the second element of an intersection
  DBpoint at{0, 0};         // the point a click would snap to
  double distance = 99000000000.0;
  bool empty() const { return element == nullptr; }
};
// The candidate slots of the last search.
struct CLsnap_candidates {
  CLsnap_slot celem[2];    // nearest and second-nearest visible construction element
  CLsnap_slot hidden[2];   // the same among invisible ones (only with hilight_celems)
  CLsnap_slot point;       // the nearest characteristic point
  CLsnap_slot inter[3];    // the nearest intersections of the construction elements found
  CLsnap_slot oelem[2];    // nearest and second-nearest object element
};
const CLsnap_candidates& CLsnap_found();

// Element types a command accepts (0: any).
using CLsnap_filter = int (*)(Genobj* element);
// Fills the candidate slots for `p`: points, intersections and object
// elements only when wanted; `filter` limits the elements. Returns the
// number of non-empty slots.
int snap_search(Drawing* d, DBpoint p, int want_points, int want_intersections, int want_oelems,
                CLsnap_filter filter = nullptr);
// The radius of the search: `pick_tol`, or 512 × `tolerance` while the grid
// applies to the pointer.
double CLsnap_radius(const Drawing* d);
// Of the slots, the kind a click would use in SmartSnap order among the
// kinds on (-1: none) and the point it would snap to.
int CLsnap_winner(DBpoint* at);

// The cursor feedback of a pointer move (`cursor_feedback_on`): the search,
// the cursor of the winning kind and an XOR mark at its point. The mark is
// erased with CLsnap_erase_mark (before handlers run) and drawn again by
// the next move.
void CLsnap_track(Drawing* d, GraphicsStream* gs, DBpoint p);
void CLsnap_erase_mark(GraphicsStream* gs);
// A mode is left: the mark goes and the cursor the feedback replaced is
// forgotten (the new mode sets its own).
void CLsnap_mode_left(GraphicsStream* gs);
bool CLsnap_mark_shown();

// ---------------------------------------------------------------------------
// Placing.

// What a placement found: the commands read it.
struct CLplacement {
  DBpoint at{0, 0};          // the click in drawing coordinates
  EGpoint lu{0, 0};          // and in LU
  int kind_mask = 0;         // the kind that succeeded (+2048 with the grid); 0 none
  Genobj* element[2] = {};   // the element found (two for an intersection)
  Genobj* under = nullptr;   // the construction element under an object element (tangent, perpendicular)
  Char_pt* point = nullptr;  // the characteristic point the placement resolves into
  bool created = false;      // the placement made that point
  int flags = 0;             // CLplace_constraining
  int override_mask = 0;     // the palette's override taken by an upper-case letter
  bool grid = false;         // the grid was applied to the click
  bool refused = false;      // a command rejected the click
};

// Places a point for the kind of `letter` at `p` (the pointer as the mouse
// layer gave it). 1 placed, 0 not (the kind is off, or nothing is there).
int snap_place(Drawing* d, GraphicsStream* gs, DBpoint p, CLplacement* rec, int letter);
// The explicit kind only, or the SmartSnap letters in order; the first
// that places wins. 0 with the record's result cleared when none does.
int smart_place(Drawing* d, GraphicsStream* gs, DBpoint p, CLplacement* rec);

// Tests: the snap state as at start-up.
void CLreset_snap();
