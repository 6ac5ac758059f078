// Characteristic points: the only carriers of positions. A point owns an x
// and a y parameter; lines, circles, arcs, splines, dimensions and texts
// refer to points, and constraints move them through the parameters.
//
// Every position the construction geometry reads goes through
// DBcpt_position, the one place where a block instance being drawn or picked
// will map its block's points (the block layer is not built yet: until then
// a position is the parameter values).
#pragma once

#include "DB/grelem.h"
#include "DB/records.h"

// A point at (x, y) with two new variable parameters (kinds DBxcoordinate and
// DBycoordinate) on `drawing`'s list, the drawing's point colour (an undoable
// write) and active layer, not fixed, pending redraw as new; not yet in the
// drawing. None, with nothing left behind, when memory is exhausted.
Char_pt* DBnew_cpt(Drawing* drawing, double x, double y);
// DBnew_cpt, then inserted into the drawing (DBinsert).
Char_pt* DBcreate_cpt(Drawing* drawing, double x, double y);
// Removes every constraint that refers to the point, takes the point and its
// two parameters out of the drawing and frees all three. 0, with nothing
// changed, when those constraints cannot be removed (the constraint layer is
// not available) or the point is not in the drawing.
int DBdelete_cpt(Drawing* drawing, Char_pt* point);

// The point's position.
DBpoint DBcpt_position(const Char_pt* point);

// The characteristic points that constraints tie to any of `elements`: for
// every constraint whose first reference is one of them and whose second is
// a point, or the reverse, that point, each once, in constraint order.
List* DBpoints_on(Drawing* drawing, List* elements);

// Takes a parameter just made for an element that could not be finished off
// the drawing's parameter list and frees it (its creation was recorded
// nowhere, so neither is this).
void DBdiscard_new_param(Drawing* drawing, Param* param);
