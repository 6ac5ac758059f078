// Object elements: the visible outline of a design. Object lines run between
// two characteristic points, object arcs lie on a construction circle between
// two points on it, object circles trace a construction circle; none of them
// owns a parameter, so their geometry follows the points and circles the
// solver moves. Fillets and chamfers round or cut the corner of two object
// lines; their geometry is derived from the lines and stored as numbers,
// recomputed after every solve, move and undo.
//
// Sections:
//   creation            DBnew_oline, DBnew_oarc, DBnew_ocircle, DBnew_fillet
//   fillets             sharing, attaching, finding, deleting, recomputing,
//                       the default sizes and the fillet command's core
//   generic operations  the object-element rules behind DBdistance, DBnear,
//                       DBcrosses_box, DBselect and DBgrelem_extents
#pragma once

#include "DB/grelem.h"
#include "DB/records.h"

// Command ids of the fillet and chamfer commands.
enum : int {
  DBcmd_fillet = 407,
  DBcmd_chamfer = 408,
};

// Start-up: fillets are recomputed after every solve and every undo or redo.
// Safe to call more than once.
void DBinit_oelems();

// ---------------------------------------------------------------------------
// Creation. The new element is pending redraw as new and in no drawing; the
// caller inserts it (DBinsert). None when memory is exhausted.

Oline* DBnew_oline(Char_pt* pt1, Char_pt* pt2);
// The arc runs counter-clockwise from pt2 to pt1 on the circle; equal end
// points are an assertion (the arc is made all the same). With `attach`
// each end point that no constraint ties to the circle yet is put on it by a
// go-through constraint (added to the drawing, recorded for undo).
Oarc* DBnew_oarc(Drawing* drawing, Ccircle* ccircle, Char_pt* pt1, Char_pt* pt2, int attach);
Ocircle* DBnew_ocircle(Drawing* drawing, Ccircle* ccircle);
// A fillet (chamfer 0) or chamfer (1) record of the two lines, not attached
// to them and with no geometry yet.
Fillet* DBnew_fillet(Oline* line1, Oline* line2, int chamfer, double size);

// ---------------------------------------------------------------------------
// Fillets.

// The end point the two lines share: line1's pt1 when it is an end of line2,
// else its pt2 when it is, else none.
Char_pt* DBshared_point(Oline* line1, Oline* line2);
// On each line, the fillet field of the end at `corner` becomes `fillet`
// (undoable). A line with no end at `corner` is an assertion and is left.
void DBattach_fillet(Drawing* drawing, Oline* line1, Oline* line2, Char_pt* corner, Fillet* fillet);
// The fillet referenced from an end of both lines, or none. Anything but two
// object lines is an assertion.
Fillet* DBfillet_between(Drawing* drawing, Genobj* line1, Genobj* line2);
// Clears both lines' references to the fillet (undoable; a line that does not
// reference it is an assertion), removes it from the drawing and frees it
// (the free waits while the undo chain keeps it).
void DBdelete_fillet(Drawing* drawing, Fillet* fillet);
// Recomputes the fillet's stored centre and ends from its lines (undoable
// writes of the values that change). A size the lines cannot take collapses
// it: centre and both ends at the corner.
void DBupdate_fillet(Drawing* drawing, Fillet* fillet);
// DBupdate_fillet for every fillet among the drawing's object elements.
void DBupdate_all_fillets(Drawing* drawing);
// The default fillet and chamfer sizes for a linear unit (1701 inches .. 1705
// metres), written undoably; an unknown unit is an assertion and takes the
// inch sizes.
void DBdefault_fillet_sizes(Drawing* drawing, int unit);
// 1 when the two construction lines are a horizontal and a vertical line, or
// their changs are joined by a perpendicularity constraint; 0 otherwise.
int DBlines_perpendicular(Drawing* drawing, Genobj* l1, Genobj* l2);

// The fillet command's core (ids 407 and 408): the fillet between the two
// lines, reused or made and inserted, becomes a fillet or a chamfer of the
// given size (undoable writes), is attached at the lines' shared corner and
// recomputed. None (after an assertion) when the lines share no end point
// or are no object lines, and when memory is exhausted.
Fillet* DBfillet_corner(Drawing* drawing, Oline* line1, Oline* line2, int chamfer, double size);
// The same with the drawing's default size of the kind the command id asks
// for (408 chamfer, any other fillet).
Fillet* DBfillet_command_core(Drawing* drawing, Oline* line1, Oline* line2, int command_id);

// Of the fillet's two ends, the one lying on `line` (the first found within
// 1e-4 / `settings.scale` of the segment), where the line's drawing is
// trimmed. False when neither end lies on it.
bool DBfillet_end_on_line(Drawing* drawing, const Fillet* fillet, const Oline* line, DBpoint* end);

// ---------------------------------------------------------------------------
// Generic operations (dispatched from DB/grelem.cpp).

// The distance from p to the segment a-b (to the nearer end point when p lies
// beyond an end).
double DBsegment_distance(DBpoint a, DBpoint b, DBpoint p);
// The arc sector test: p lies in the sector of the arc that runs
// counter-clockwise from `end` to `start` around `centre`.
bool DBin_arc_sector(DBpoint centre, DBpoint start, DBpoint end, DBpoint p);

// Distance, pick test and box test of object lines, arcs and circles; a
// fillet is never near, never in a box and measures DBfar_away.
double DBoelem_distance(Genobj* element, DBpoint point);
int DBoelem_near(Genobj* element, DBpoint point, double tol);
int DBoelem_crosses_box(Genobj* element, double x0, double y0, double x1, double y1);
// The selection propagation of object lines and arcs: a selection selects
// both end points, a deselection deselects each end point that is selected.
void DBoelem_select_ends(Genobj* element, int on);
// Widens the box by the element's extent. 1 when it added something.
int DBoelem_extents(Genobj* element, DBbox* box);

// The visible (or, with `settings.snap_to_invisible`, any) object line nearest
// to the point within `settings.pick_tol`; none when there is none.
Oline* DBnearest_oline(Drawing* drawing, DBpoint point);
