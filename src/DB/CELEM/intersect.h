// Points at intersections, and the snapping that creates them.
//
// A point made where elements cross is tied to them by constraints, so that
// it follows them: at the crossing of a horizontal and a vertical line the
// point's parameters simply become those lines' coordinates; anywhere else
// the point is solved onto both elements from where the user clicked.
// Snapping looks for the point the cursor means: an existing point, or a
// new point at the best crossing of the few most recent construction
// elements under the cursor, tried with undo recording suspended.
#pragma once

#include "DB/grelem.h"
#include "DB/records.h"

// How many of the construction elements under the cursor intersection
// snapping pairs: the most recently created ones.
constexpr int DBsnap_max_elements = 6;

// A characteristic point on one element or at the crossing of two, started
// at (x, y), with the constraints that keep it there; inserted. With two
// elements that a tangency constraint joins, the point is the tangent point.
// None, with no trace left, when the constraints cannot be made or solved;
// none for a point or an object circle alone.
Char_pt* DBcpt_at_intersection(Drawing* drawing, Genobj* e1, Genobj* e2, double x, double y);
// The tangent point of two elements joined by a tangency constraint
// (a construction circle and another construction element); false when they
// have none.
bool DBtangent_point(Genobj* e1, Genobj* e2, DBpoint* at);
// The tangency constraint that joins the two elements, or none.
Constraint* DBtangency_between(Drawing* drawing, Genobj* e1, Genobj* e2);

// The point the cursor at `point` means: the nearest characteristic point
// within `tol` (visible ones, or all with `settings.snap_to_invisible`;
// only those `filter` accepts and, with a `type`, only points tied to an
// element of that type), or, with `intersections`, a new point at the best
// crossing of the construction elements under the cursor when that lies
// closer. None when there is neither.
Char_pt* DBsnap_point(Drawing* drawing, DBpoint point, double tol, int intersections, int type, int (*filter)(Genobj*));

// The intersection-snapping bookkeeping: of the elements in `elements`, the
// `count` most recently created, oldest first (the list is consumed).
List* DBnewest_elements(List* elements, int count);
