// Transforming elements: move, rotate, scale and mirror a set of elements by
// one similarity transform. Geometry lives in parameters, so a transform
// writes new values into the parameters of the chosen elements; the rest of
// the drawing then either follows through the constraints (solved with the
// transformed parameters held), or, in break mode, the ties between the set
// and the rest are released first.
//
// Sections:
//   the transform       DBtransform and its arithmetic
//   the set             DBmark_transform_set
//   element functions   DBtransform_element, DBtranslate_element
//   apply and solve     DBapply_transform, DBmove_selection
#pragma once

#include "DB/grelem.h"
#include "DB/records.h"

// A point (x, y) maps to (m0·x + m1·y + m4, m2·x + m3·y + m5); m6 is the
// length factor √(m0² + m1²) and m7 its inverse, filled in with the linear
// part.
struct DBtransform {
  double m[8];
};

DBtransform DBidentity_transform();
// Sets the linear part and with it m6 and m7.
void DBset_linear_part(DBtransform* t, double m0, double m1, double m2, double m3);
DBtransform DBtranslation(double dx, double dy);
// The similarities the commands build: a turn by `angle` radians
// counter-clockwise about a centre, a uniform scaling about an invariant
// point, a reflection across the line through two points (distinct).
DBtransform DBrotation_about(DBpoint centre, double angle);
DBtransform DBscaling_about(DBpoint centre, double factor);
DBtransform DBreflection_across(DBpoint p1, DBpoint p2);
DBpoint DBapply_to_point(const DBtransform& t, DBpoint p);
// Subtracts the translation and multiplies by the inverse linear part.
DBpoint DBinverse_map_point(const DBtransform& t, DBpoint p);
// A∘B: B first, then A.
DBtransform DBcompose_transforms(const DBtransform& a, const DBtransform& b);

// ---------------------------------------------------------------------------
// Marks of one operation (`mflg`).
enum : uint32_t {
  DBxf_in_set = 0x800,        // element: in the transform set; parameter: frozen by the user before
  DBxf_was_frozen = 0x2000,   // parameter: frozen by propagation before; constraint: frozen before
  DBxf_written = 0x20,        // parameter: written; constraint: its substitution to be offered again
  DBxf_conflict = 0x80,       // parameters and constraints: the conflict marking's
};

// Kinds of DBapply_transform.
enum : int {
  DBxf_move = 1,
  DBxf_rotate = 2,
  DBxf_scale = 4,
  DBxf_mirror = 8,
};

// Flags of DBapply_transform.
enum : int {
  DBxf_no_solve = 1,    // the transformed elements move alone
  DBxf_break = 2,       // ties between the set and the rest are released first, the result checked after
  DBxf_no_follow = 4,   // parameters defined by others are not written
};

// Sets mark 0x800 on the transform set and clears it from every other
// graphic element: the selected points, construction elements (a circle with
// its centre), texts, regions and instances; the selected object elements
// with what carries their geometry (end points, construction circles and
// their centres, control and fit points); every object arc whose circle is in
// the set, with the circle's centre and its end points. Returns the number of
// elements in the set.
long DBmark_transform_set(Drawing* drawing);

// The element functions: write the element's new parameter values, computed
// from the parameters' saved values, through the operation's writing rule.
// 0, or 2 when a parameter that cannot move would have to.
typedef int (*DBelement_function)(Genobj* element, const DBtransform* t, Drawing* drawing);
int DBtransform_element(Genobj* element, const DBtransform* t, Drawing* drawing);
// The same for a pure translation (only m4 and m5 are read).
int DBtranslate_element(Genobj* element, const DBtransform* t, Drawing* drawing);

// Outside DBapply_transform (a copy being placed by a duplicate command) the
// element functions read the current values and write each parameter that
// can move undoably.

// The apply-and-solve procedure over the marked set: 1 success (the drawing
// solved, every changed value recorded for undo), 0 failure (the drawing
// exactly as before; constraints the procedure froze carry the conflict mark
// 0x80; in break mode the command's undo chain has been undone and a new one
// begun).
int DBapply_transform(int flags, int kind, DBelement_function fn, const DBtransform* t, Drawing* drawing);

// The drag move: marks the set from the selection and translates it by
// (dx, dy). When that fails and nothing is frozen or fixed, the whole drawing
// is translated instead. 1 moved, 0 not.
int DBmove_selection(Drawing* drawing, double dx, double dy);
