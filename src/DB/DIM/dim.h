// Dimensions: graphic elements that show a measured value and, unless they
// are reference dimensions, drive the geometry through their constraint.
// This file holds creation of each kind, attaching the constraint and
// computing the value, the dimension text "[label] value [suffix]" (parse,
// commit, format), reference and constraining dimensions, the increment
// commands and the flip of direction on a negative value.
#pragma once

#include <string>

#include "DB/records.h"

// Modes of DBnew_linear_dimension.
enum : int {
  DBdim_mode_horizontal = 501,
  DBdim_mode_vertical = 502,
};

// Command ids of the increment commands.
enum : int {
  DBcmd_increment_dimension = 509,
  DBcmd_decrement_dimension = 510,
};

// Longest text of a dimension, and longest suffix (characters).
constexpr int DBdim_text_max = 100;
constexpr int DBdim_suffix_max = 100;

// A new dimension of two points (horizontal 501, vertical 502, else point
// to point), with its text element, constraint and value, not yet in the
// drawing (DBadd_dimension). None when it cannot be made.
Dimension* DBnew_linear_dimension(Drawing* drawing, Char_pt* p1, Char_pt* p2, int mode);
// Radius (type 14) or diameter (15) of a construction circle.
Dimension* DBnew_circle_dimension(Drawing* drawing, Ccircle* circle, int type);
// The angle at `vertex` from p1 to p2.
Dimension* DBnew_angle_dimension(Drawing* drawing, Char_pt* p1, Char_pt* vertex, Char_pt* p2);

// Links `constraint` (its slot a the value parameter) to the dimension,
// computes the value that satisfies it and makes the value constant; the
// dimension takes the drawing's default style. 1 done.
int DBattach_dimension_constraint(Dimension* dimension, Constraint* constraint, Drawing* drawing);

// Puts a new dimension and its text into the drawing and adds its
// constraint through the independence check: with `settings.default_ref`
// set, or when the check fails, it becomes a reference dimension. The text
// is formatted. 1 done, 0 not added (the dimension is freed).
int DBadd_dimension(Drawing* drawing, Dimension* dimension);

// The parts of a dimension text, positions from its start, -1 when absent.
struct DBdim_text_parts {
  int label_start = -1, label_length = 0;
  int value_start = -1, value_length = 0;
  int suffix_start = -1, suffix_length = 0;
  bool ref_marker = false;  // ends with " REF"
  double value = 0;
};
// Parses "[label] value [suffix]" of `length` characters. 0 or a message id
// (67, 68, 69, 183, 310, 312).
int DBparse_dimension_text(Dimension* dimension, const char* text, long length, DBdim_text_parts* parts);

// Commits a typed text: label, value and suffix changes, with a solve when
// the label or value changed. 0 on success (the text element holds the new
// text), else a message id with everything as before.
int DBset_dimension_text(Dim_text* text, const char* new_text);

// The text the dimension shows now: label, formatted value, suffix and the
// " REF" marker when shown.
std::string DBformat_dimension_text(Dimension* dimension);
// Replaces the text element's text with DBformat_dimension_text when it
// differs (undoable). 1 done.
int DBrefresh_dimension_text(Dimension* dimension, Drawing* drawing);
// Every dimension text of the drawing formatted again.
void DBformat_all_dimension_texts(Drawing* drawing);
// Once at start-up: after every successful solve, the text of each
// dimension whose value the solve moved shows the new value.
void DBinit_dimensions();

// Toggles the selected dimension between reference and constraining (with
// none selected only `settings.default_ref` flips). 1 toggled, 0 refused
// (reported).
int DBtoggle_ref(Drawing* drawing);
// The same for one dimension, without the selection test.
int DBtoggle_dimension_ref(Dimension* dimension, Drawing* drawing);

// Steps the selected constraining, unlabeled dimension by
// ±"dimension_increment" (or the DimensionIncrement setting) and solves.
// The solver's code; on failure the old value is back.
int DBincrement_dimension(Dimension* dimension, int direction, Drawing* drawing);

// A horizontal or vertical dimension given a value of the opposite sign
// measures the other way round: the value is negated and the residual's
// two measured arguments swapped. 1 when flipped.
int DBflip_dimension(Dimension* dimension, double new_value, Drawing* drawing);

// Whether the dimension's constraint still holds for its value (after a
// transform broke constraints). 1 consistent.
int DBcheck_dimension(Dimension* dimension, Drawing* drawing);

inline bool DBis_reference_dimension(const Dimension* d) {
  return d && d->constraint && d->constraint->constr_class == 0;
}
