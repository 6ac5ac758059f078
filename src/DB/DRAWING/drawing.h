// The drawing: the root record of a design (also a block definition), its
// creation with the defaults, the active drawing, putting records into and
// taking them out of its chains, and the iterators over its contents.
//
// Sections:
//   creation and freeing   DBnew_drawing, DBnew_block_drawing, DBfree_drawing
//   the active drawing     DBactive_drawing, DBset_active_drawing
//   adding and removing    DBadd, DBinsert, DBremove, DBremove_and_free
//   iterators              DBfirst_x / DBnext_x for each class
#pragma once

#include "DB/records.h"

// ---------------------------------------------------------------------------
// Creation and freeing.

// Sheet extents of a new drawing, paper inches.
constexpr double DBdefault_dwg_xmin = -34.0;
constexpr double DBdefault_dwg_xmax = 34.0;
constexpr double DBdefault_dwg_ymin = -22.0;
constexpr double DBdefault_dwg_ymax = 22.0;

// A drawing with every default, in the linear and angular units of strings
// 3607 and 3608. The new drawing is active while it is built (its records
// take their serial numbers from it); the previous active drawing is then
// restored. Undo chain empty, recording off. None when memory is exhausted.
Drawing* DBnew_drawing();
// The same in the given units (linear 1701..1705, angular 1706..1707; other
// codes are assertions and give inches and degrees).
Drawing* DBnew_drawing_with_units(int unit, int angle);
// A block definition: settings, visibility, the view and sheet fields and the
// serial counter copied from `parent`, its own grelem set and default font,
// the name as a String, then added to `parent`. None when memory is
// exhausted.
Drawing* DBnew_block_drawing(const char* name, Drawing* parent);
// Frees the drawing with every record it owns: every record reachable from
// it, its block definitions, its undo chain with the records that chain owns,
// and the owned node chains; then empties the spare-node pool. A block
// definition is first taken out of its parent's `blocks`.
void DBfree_drawing(Drawing* d);

// The drawing that a record of the block definition `d` belongs to at the
// top: `d` itself for a root drawing.
Drawing* DBroot_drawing(Drawing* d);

// ---------------------------------------------------------------------------
// The active drawing: the database works on it unless a drawing is passed.

Drawing* DBactive_drawing();
void DBset_active_drawing(Drawing* d);

// ---------------------------------------------------------------------------
// Adding and removing records. Each returns 1 on success; a record of a type
// the drawing cannot hold gives message 4032 and 0. Additions and removals
// are recorded as undo events (constraints record their own).

// Puts a record into the drawing unchanged: a graphic element on its class
// chain (pending-redraw state 1, `modified` set), other records by type.
int DBadd(Drawing* d, Genobj* r);
// Adds an element that a command created, first giving it the drawing's
// defaults (layer, colour, line attributes) through undoable writes. A fit
// spline whose fit constraints cannot be built is not added (0).
int DBinsert(Drawing* d, Genobj* r);
// Takes a record out of the drawing without freeing it. 0 also when the
// record is not in the chain it belongs to (an assertion).
int DBremove(Drawing* d, Genobj* r);
// Drops the constraints that refer to the record, removes it and frees it
// (the free waits while an undo record owns it). A record that cannot be
// removed is not freed.
void DBremove_and_free(Genobj* r, Drawing* d);

// ---------------------------------------------------------------------------
// Iterators. Each "first" restarts its walk; one walk of a kind per drawing
// at a time. The record just returned may be taken out of its chain before
// the next call.

// Every graphic record, class by class: construction elements, object
// elements, dimensions, texts, regions, block instances, points; newest
// first within a class.
Genobj* DBfirst_grelem(Drawing* d);
Genobj* DBnext_grelem(Drawing* d);
// The same, only records whose `sel` is above 0.
Genobj* DBfirst_selected(Drawing* d);
Genobj* DBnext_selected(Drawing* d);

Celem* DBfirst_celem(Drawing* d);
Celem* DBnext_celem(Drawing* d);
Line_grelem* DBfirst_oelem(Drawing* d);
Line_grelem* DBnext_oelem(Drawing* d);
Dimension* DBfirst_dim(Drawing* d);
Dimension* DBnext_dim(Drawing* d);
Char_pt* DBfirst_cpt(Drawing* d);
Char_pt* DBnext_cpt(Drawing* d);
Text_elem* DBfirst_text(Drawing* d);
Text_elem* DBnext_text(Drawing* d);
Region* DBfirst_region(Drawing* d);
Region* DBnext_region(Drawing* d);
Inst_block* DBfirst_instance(Drawing* d);
Inst_block* DBnext_instance(Drawing* d);
Chang* DBfirst_chang(Drawing* d);
Chang* DBnext_chang(Drawing* d);
Constraint* DBfirst_constraint(Drawing* d);
Constraint* DBnext_constraint(Drawing* d);
Param* DBfirst_param(Drawing* d);
Param* DBnext_param(Drawing* d);
// Block definitions of the root drawing of `d` (of the active drawing when
// `d` is none).
Drawing* DBfirst_block(Drawing* d);
Drawing* DBnext_block(Drawing* d);
