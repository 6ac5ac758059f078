// Construction elements: horizontal, vertical and angled construction lines
// and construction circles, the scaffolding that object geometry is drawn
// on. A line owns its position parameter and shares its direction (chang);
// a circle owns its radius and refers to its centre point.
//
// Here: creating them, their geometry as the rest of the program reads it,
// the intersection test with the drawing's tolerance, and the lookups of the
// construction elements near a position.
#pragma once

#include "DB/CONSTRNT/constr_types.h"
#include "DB/grelem.h"
#include "DB/records.h"

// Modes of DBcline_through.
enum : int {
  DBcline_current = 1,  // along the current chang
  DBcline_perp = 2,     // perpendicular to it
};

// ---------------------------------------------------------------------------
// Creation. Each new element is pending redraw as new and on the drawing's
// active layer, not yet in the drawing; none, with nothing left behind, when
// memory is exhausted.

// Horizontal line through the point (its `coord` a new variable y parameter
// with the point's y); its chang the horizontal chang, made current.
Hcline* DBnew_hcline(Drawing* drawing, Char_pt* point);
// Vertical line through the point; its chang the vertical chang.
Vcline* DBnew_vcline(Drawing* drawing, Char_pt* point);
// Angled line with `chang` through the point: `coord` a new variable
// DBcoefficient parameter of value -(a·x + b·y).
Ang_cline* DBnew_acline(Drawing* drawing, Char_pt* point, Chang* chang);
// Circle around the point: `radius` a new variable DBradius parameter of
// value |radius|.
Ccircle* DBnew_ccircle(Drawing* drawing, Char_pt* center, double radius);

// The construction line command's core: a line through the point along the
// current chang (DBcline_current) or perpendicular to it (DBcline_perp), an
// Hcline for the horizontal chang, a Vcline for the vertical one, an Acline
// otherwise; inserted. Message 110 when there is no current chang, 111 when
// no perpendicular chang is found or made; none then.
Cline* DBcline_through(Drawing* drawing, Char_pt* point, int mode);
// An angled line through both points: its chang from the direction p1 - p2,
// added and made current; the line through p1, inserted; both points put on
// it by constraints. None, with nothing left behind, when any of it cannot
// be done.
Ang_cline* DBcline_through_points(Drawing* drawing, Char_pt* p1, Char_pt* p2);
// A construction line through the point perpendicular to the element: a
// Vcline for an Hcline, an Hcline for a Vcline, an Acline on the
// perpendicular chang for an Acline, and for a construction circle the line
// through the point and the centre (the centre put on it); inserted. None
// when it cannot be made.
Cline* DBperpendicular_celem(Drawing* drawing, Genobj* element, Char_pt* point);

// ---------------------------------------------------------------------------
// Geometry.

// The line equation a·x + b·y + c = 0 of a construction line: (0, -1, y) for
// an Hcline, (-1, 0, x) for a Vcline, the chang's (a, b) and `coord` for an
// Acline. False for any other record.
bool DBcline_equation(const Genobj* line, double* a, double* b, double* c);
// A construction circle's centre and radius (the radius parameter's absolute
// value).
DBpoint DBccircle_center(const Ccircle* circle);
double DBccircle_radius(const Ccircle* circle);
// Distances from a point to a construction element's own geometry.
double DBcelem_distance(const Genobj* element, DBpoint point);

// 1 when the cross product a1·b2 - a2·b1 of the two lines' normals lies
// strictly between -1/360 and 1/360; 0 also for anything that is no line.
int DBnearly_parallel(const Genobj* l1, const Genobj* l2);
// The intersection test of two construction elements, with t = 2.5 × the
// active drawing's `settings.tolerance`: two horizontal or two vertical
// lines never meet; a horizontal or vertical line and any other line always
// do; two angled lines on the same chang never; a circle meets a horizontal
// (vertical) line when its radius exceeds the centre's distance in y (x),
// an angled line when radius + t reaches the line, another circle (around
// another centre point) when |r1 - r2| - t <= d <= r1 + r2 + t. Any other
// pair: message 4032 and 0.
int DBcelems_intersect(Genobj* e1, Genobj* e2);

// ---------------------------------------------------------------------------
// Construction elements near a position.

// The construction elements that are DBnear the point within `tol`, of type
// `type` only (0: any) and only those `filter` accepts (none: all), newest
// first.
List* DBcelems_near(Drawing* drawing, DBpoint point, double tol, int type, int (*filter)(Genobj*));
// Of those, the one with the smallest DBdistance, skipping invisible ones
// unless `settings.snap_to_invisible` is set and skipping the elements shown
// as feedback; none when there is none.
Celem* DBnearest_celem(Drawing* drawing, DBpoint point, double tol, int type, int (*filter)(Genobj*));
