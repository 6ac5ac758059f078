// Linear and angular unit codes of a drawing and the arithmetic between
// paper inches and drawing units. A drawing's lengths are in its own unit
// (`settings.unit`) and at its own scale; sheet sizes, tolerances given "on
// paper" and pen sizes are in paper inches.
#pragma once

struct Drawing;

// Linear unit codes (`settings.unit`).
enum : int {
  DBunit_inches = 1701,
  DBunit_feet = 1702,
  DBunit_millimetres = 1703,
  DBunit_centimetres = 1704,
  DBunit_metres = 1705,
};
// Angular unit codes (`settings.angle`).
enum : int {
  DBangle_degrees = 1706,
  DBangle_radians = 1707,
};

inline bool DBvalid_unit(int unit) { return unit >= DBunit_inches && unit <= DBunit_metres; }
inline bool DBvalid_angle_unit(int angle) { return angle == DBangle_degrees || angle == DBangle_radians; }

// Drawing units per inch of a linear unit code; any other code is an
// assertion and gives 1.0.
double units_per_inch(int unit);

// v paper inches in the drawing's units: v × units_per_inch(unit) / scale.
// A null drawing means the active one.
double paper_to_dwg(const Drawing* d, double v);
// v drawing units in paper inches: v × scale / units_per_inch(unit).
double dwg_to_paper(const Drawing* d, double v);
