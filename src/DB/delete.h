// Deleting and copying by mark and sweep over the record graph.
//
// A record never goes alone: the walks here read every record through its
// type's field table (DB/registry.h) and decide what must go with the
// selection (deletion) or come with it (copy closure). Removals are recorded
// as undo events that own the removed records, so an undo puts back
// everything a delete took, constraints, orphan points and directions
// included.
//
// Marks (header `mflg`), valid only inside one pass:
//   0x1  to delete (copy closure: to copy)
//   0x2  a suspect: reachable, not yet shown to be needed (copy: shared)
//   0x4  visited by the current walk
//   0x10 chains walked by the rescue walk
//   0x80, 0x200  orphan-point bookkeeping on characteristic points
#pragma once

#include "DB/records.h"
#include "UT/fn_ref.h"

// Keep classes: how a suspect may be reached and become alive.
enum : int {
  DBkeep_any = 1,         // through anything
  DBkeep_ref = 2,         // through P, p or X, not by chain membership alone
  DBkeep_strong_or_chain = 3,  // through P, p or a chain, not X
  DBkeep_strong = 4,      // through P or p only
  DBkeep_never = 5,       // never present in a drawing
  DBkeep_by_constraint = 6,
};
// The keep class of a record type, and of a constraint type.
int DBkeep_class_of_type(int type);
int DBkeep_class_of_constraint_type(int constr_type);
// The class that decides for one record (a constraint's by its type, a
// region's by its first boundary element).
int DBkeep_class(const Genobj* record);

// The flag that a box selection or Select All took characteristic points
// with the elements; the next pick selection clears it. While it is clear,
// deleting elements keeps the points they were built on unless something
// else lets them go.
void DBset_selection_included_points(bool on);
bool DBselection_included_points();

// Deletes the selection and everything that depends on it. The callback, if
// any, sees each record that is being deleted before any of them is removed;
// it must not start another delete. 1 when done, 0 when refused (a delete
// already running, no drawing). The Delete command around it, with its
// checks and messages: CL/delete_command.h.
int DBdelete_selected(Drawing* drawing, UTfn_ref<void(Genobj*)> callback);
int DBdelete_selected(Drawing* drawing);
// Deselects everything, selects `element` and deletes the selection.
int DBdelete_element(Drawing* drawing, Genobj* element);
// Deletes what nothing needs any more.
int DBcollect(Drawing* drawing);
// The pass itself, on marks the caller set: 0x1 on the records to delete,
// 0x2 on every record reachable from the drawing.
int DBdelete_pass(Drawing* drawing);

// Marks with 0x1 the selection and everything that must be copied with it;
// 0x2 marks the records of block definitions that copies keep referring to
// (with `share_blocks`). The record copier (DB/copy.h) then copies them.
void DBmark_copy_closure(Drawing* drawing, int share_blocks);

// Gives the points of every visible object line and arc, the fit and
// control points of every visible spline and the members of every visible
// block instance the layer of their element. Not recorded for undo.
void DBpropagate_layers(Drawing* drawing);
// The layer goes into every selected element and selected hatched region
// (undoable), and sub-elements follow (DBpropagate_layers). 1 done, 0 for a
// layer outside 1..32. The command around it: CL/delete_command.h.
int DBmove_selection_to_layer(Drawing* drawing, int layer);
