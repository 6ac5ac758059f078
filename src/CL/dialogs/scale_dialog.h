// The Scale dialog (dialog 1700): the drawing's linear and angular units and
// its scale. This is the dialog's model: its fields, what they show on
// opening, the checks of OK and what OK writes; the host draws the controls
// and hands the typed values in.
#pragma once

#include <string>

struct Drawing;
struct GraphicsStream;

// Control ids. The unit radios carry the unit codes themselves: 1701
// "&Inches" .. 1705 "Me&ters" (group "&Linear Units"), 1706 "&Degrees" and
// 1707 "&Radians" (group "&Angular Units").
enum : int {
  CLscale_dialog_id = 1700,
  CLscale_numerator_edit = 1708,    // "&Scale = " numerator
  CLscale_denominator_edit = 1709,  // "/" denominator "of actual size."
};

// Scale parts the dialog accepts.
constexpr long CLscale_part_min = 1;
constexpr long CLscale_part_max = 1000;

struct CLscale_dialog {
  int unit = 0;             // the checked linear-unit radio
  int angle = 0;            // the checked angular-unit radio
  std::string numerator;    // edit 1708
  std::string denominator;  // edit 1709
  // Set by OK when the design was converted or rescaled: the host drops its
  // cached picture and repaints the whole window.
  bool design_changed = false;
};

// The dialog as it opens: the drawing's units, and the scale's numerator and
// denominator rounded to integers.
CLscale_dialog CLscale_dialog_open(const Drawing* d);

// OK. Checks both scale parts (integers 1..1000, else a beep and message
// 4025), converts the design when a unit changed, rescales it when the scale
// changed, stores the parts; then keeps the solution tolerance the same on
// paper and discards the undo chain (whatever happened before). Returns 1
// when the dialog closes, 0 when it stays open.
int CLscale_dialog_ok(CLscale_dialog& dlg, Drawing* d, GraphicsStream* view);

// Reads the text of a dialog edit as a signed decimal integer: blanks around
// it, an optional sign, then digits only. False when it is no such number or
// does not fit.
bool CLread_dialog_int(const std::string& text, long* value);
