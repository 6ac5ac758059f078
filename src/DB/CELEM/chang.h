// Changs: the direction records of construction lines. A chang holds the
// normal (a, b) of the line equation a·x + b·y + c = 0 as two parameters and
// is shared by every line parallel to it, so that turning one line turns all
// of its parallels.
//
// The horizontal chang (0, -1) and the vertical chang (-1, 0) exist at most
// once per drawing, with constant parameters; every other chang has variable
// parameters held at unit length by a norm constraint, and two changs known
// to be perpendicular are joined by a perpendicularity constraint. Exactly
// one chang of a drawing is current: the direction new lines take.
#pragma once

#include "DB/records.h"

// `flags` of a chang.
enum : uint32_t {
  DBchang_current = 2048,
  DBchang_not_current = 4096,
};

// The codes of DBspecial_chang.
enum : int {
  DBhor_chang_code = 302,
  DBver_chang_code = 303,
};

// A chang is horizontal when a is exactly 0 and b exactly 1 or -1, vertical
// when b is 0 and a is 1 or -1; in both cases only while neither parameter
// is variable.
bool DBchang_is_horizontal(const Chang* chang);
bool DBchang_is_vertical(const Chang* chang);

// The special changs, found by value among the drawing's changs, or created
// (constant parameters of kinds DBA and DBB, added to `changs`). None when
// memory is exhausted.
Chang* DBhor_chang(Drawing* drawing);
Chang* DBver_chang(Drawing* drawing);
// 302: the horizontal chang, 303: the vertical one, made current. Any other
// code is an assertion and gives none.
Chang* DBspecial_chang(Drawing* drawing, int code);

// The current chang; when none is, the horizontal chang, made current.
Chang* DBg_current_chang(Drawing* drawing);
// Marks every chang of the drawing not current and this one current
// (undoable writes, only where a flag changes).
void DBmake_current_chang(Drawing* drawing, Chang* chang);

// A chang with two new variable parameters (kind DBcoefficient) of values a
// and b, not yet in the drawing. With `normalize` its norm constraint is
// added to the drawing too; when that cannot be done the chang is not made.
// None, with nothing left behind, on failure.
Chang* DBnew_chang(Drawing* drawing, double a, double b, int normalize);
// Takes back a chang that an operation made moments ago: its norm
// constraint goes, the chang leaves the drawing when it is in it, and it is
// freed with its parameters. 0 when the norm constraint cannot be removed
// (the chang then stays as it is).
int DBdiscard_new_chang(Drawing* drawing, Chang* chang);
// The normalised chang of the direction (dx, dy): normal (-dy, dx) / length;
// a zero direction gives (0, -1).
Chang* DBchang_from_direction(Drawing* drawing, double dx, double dy);
// The unit normal DBchang_from_direction gives the direction (dx, dy).
void DBdirection_normal(double dx, double dy, double* a, double* b);

// The chang perpendicular to `chang`: the vertical chang for the horizontal
// one and the reverse; otherwise the other chang of the first
// perpendicularity constraint naming this one; none when there is none.
Chang* DBfind_perp_chang(Drawing* drawing, Chang* chang);
// A new normalised chang (b, -a) and the perpendicularity constraint between
// the two, both solved for the new chang's parameters. Not added to the
// drawing. None, with nothing left behind, when the constraints cannot be
// made or solved.
Chang* DBcreate_perp_chang(Drawing* drawing, Chang* chang);
// The found one, else the created one, added to the drawing.
Chang* DBfind_or_create_perp_chang(Drawing* drawing, Chang* chang);
// Every chang perpendicular to this one: the special perpendicular chang
// when this one is horizontal (|a| < 1e-6) or vertical (|b| < 1e-6) with
// constant parameters, then the partners of every perpendicularity
// constraint naming it.
List* DBperp_changs(Drawing* drawing, Chang* chang);

// The chang of a horizontal, vertical or angled construction line; none for
// any other record.
Chang* DBchang_of(Genobj* element);
