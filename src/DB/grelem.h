// Graphic elements: what every element of a drawing can be asked, whatever
// its type. Each operation is one dispatcher that switches on the type code
// and hands over to the type's own rule: selection (the `sel` count), the
// visibility test against the layer and class masks, the pick test, the
// distance to a point, the box test and the extents.
//
// Types whose rules belong to elements not built yet (splines,
// regions, block instances) report the database problem
// 4032 in the operations whose rule lives with them, rather than guessing.
#pragma once

#include "DB/records.h"

// A position in drawing coordinates.
struct DBpoint {
  double x;
  double y;
};

// A bounding box in drawing coordinates; an empty box has its minima above
// its maxima (DBempty_box).
struct DBbox {
  double xmin;
  double ymin;
  double xmax;
  double ymax;
};

// The distance of elements that have none, and the bounds of an empty box.
constexpr double DBfar_away = 9.9e10;
constexpr DBbox DBempty_box{DBfar_away, DBfar_away, -DBfar_away, -DBfar_away};

// ---------------------------------------------------------------------------
// Selection.

// `on` 1 adds one to the element's selection count, 0 takes one off; when the
// count falls to 0 the `chg` hint 0x1000 (redraw unselected) is set, and a
// count that would fall below 0 is an assertion and stays 0. The active
// drawing is marked modified. A construction circle passes the change to
// its centre (a deselection only while the centre is selected). Returns 1,
// or 0 for a record that is no graphic element (message 4032).
int DBselect(Genobj* element, int on);
// Takes the element's selection count down to 0 through DBselect, so that
// every deselection propagates.
void DBdeselect_grelem(Genobj* element, Drawing* drawing);
inline bool DBis_selected(const Genobj* element) { return element && element->sel > 0; }
// How many graphic records of `drawing` are selected, of one type (0: any).
long DBselection_count(Drawing* drawing, int type);

// ---------------------------------------------------------------------------
// Visibility.

// The visibility test: sets the element's not-visible mark (`chg` 0x20), then
// checks in order the never-visible mark (`mflg` 0x20), the class masks of
// `visibility.grelem_vis` (construction elements 1, equations 2, text notes
// 4, dimensions 32 with their own style bit 16), the user's `hidden` of a
// construction element, a fillet's two lines, and finally the layer in
// `visibility.layer_vis`. When all pass the element is marked visible (0x40,
// the not-visible mark cleared) and 1 is returned.
int DBis_visible(Drawing* drawing, Genobj* element);

// ---------------------------------------------------------------------------
// Picking and measuring.

// 1 when the element lies closer than `tol` (>= 0) to the point. Fillets and
// dimensions are never near; an object circle is near where its
// construction circle is.
int DBnear(Genobj* element, DBpoint point, double tol);
// The distance from the point to the element: Euclidean for a point, to the
// line for a construction line, to the circumference for a construction
// circle; DBfar_away for records that have no distance.
double DBdistance(Drawing* drawing, Genobj* element, DBpoint point);
// The box selection test against the box spanned by two corners: a point
// strictly inside; a horizontal (vertical) line strictly between the box's y
// (x) bounds; an angled line when two opposite corners lie on different
// sides of it or on it; a construction circle when its circumference passes
// through the box. Fillets and dimensions never.
int DBcrosses_box(Drawing* drawing, Genobj* element, DBpoint c1, DBpoint c2);

// ---------------------------------------------------------------------------
// Extents.

// The element classes of a drawing, numbered as the all-elements walk takes
// them; DBall_classes asks for every class.
enum : int {
  DBall_classes = 0,
  DBclass_celems = 1,
  DBclass_oelems = 2,
  DBclass_dims = 3,
  DBclass_texts = 4,
  DBclass_regions = 5,
  DBclass_instances = 6,
  DBclass_cpts = 7,
};
// The chain of one element class of `d` (its first record), in the
// all-elements walk's order; none for an unknown class.
Genobj* DBclass_chain(Drawing* d, int element_class);

// Widens `box` by the element's own extent: a point's position, a circle's
// centre ± radius. Construction lines are unbounded and add nothing. 1 when
// the element added something.
int DBgrelem_extents(Drawing* drawing, Genobj* element, DBbox* box);
// The bounding box of the elements of one class (or of all), only the
// selected ones or only the visible ones when asked. `box` starts empty
// (DBempty_box); 1 when some element contributed.
int DBextents(Drawing* drawing, int selected_only, int visible_only, int element_class, DBbox* box);
