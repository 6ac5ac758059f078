// Picking: the elements of a drawing near a point or crossing a box, found
// through an index built once and kept while the geometry stays as it was,
// so that a pick costs what is near the pointer rather than the size of the
// drawing.
//
// The index is the drawing's search tree of characteristic points, the
// horizontal and vertical construction lines sorted by their coordinate, a
// grid over the boxes of the bounded elements, and the few elements that
// have no box (angled construction lines). It is built on the first pick
// after CLpick_index_drop (every command that may change geometry drops it)
// or for another drawing.
#pragma once

#include <vector>

#include "DB/grelem.h"
#include "DB/records.h"

// The element types whose pick, distance, box and selection rules exist in
// the database; other types are not offered to the pointer yet.
bool CLpick_rules_exist(int type);

// The visible elements within `tol` (DBnear) of `p`, in no particular order.
// A dimension whose graphics (as the main window draws them: extension
// lines, dimension line, arrowheads, arcs, its text) pass within `tol` gives
// its text, which carries the selection to the dimension.
void CLpick_near(Drawing* d, DBpoint p, double tol, std::vector<Genobj*>* out);
// The same, visible or not (snapping to invisible elements decides for
// itself).
void CLpick_near_any(Drawing* d, DBpoint p, double tol, std::vector<Genobj*>* out);
// The visible elements that cross the box of corners c1 and c2
// (DBcrosses_box).
void CLpick_in_box(Drawing* d, DBpoint c1, DBpoint c2, std::vector<Genobj*>* out);
// Every visible element the pointer can pick (Select All).
void CLpick_all(Drawing* d, std::vector<Genobj*>* out);

// Builds the index for `d` when it is missing or stale. True when it was
// built just now: `selected` then holds every selected element (the
// selection layer's set starts again from it).
bool CLpick_index_ready(Drawing* d, std::vector<Genobj*>* selected);
// The geometry may have changed: the next pick builds the index anew.
void CLpick_index_drop();
// Frees the index, and the point tree it built when `d` is the drawing it
// was built for. The tree is a record chain of the drawing: it is freed
// before every command, so that nothing but picking ever sees it.
void CLpick_index_free(Drawing* d);
// Whether an index for `d` is built and current.
bool CLpick_index_current(Drawing* d);
