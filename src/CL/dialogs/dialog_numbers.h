// Numbers in dialog texts, in the user's decimal separator. A dialog model's
// control is the text it holds.
#pragma once

#include <string>

// "%lg", the decimal point replaced by the user's separator.
void IOset_dialog_number(std::string* control, double value);
// Fixed notation with `precision` decimals while it fits 20 characters,
// else "%.*lg"; the point replaced by the user's separator.
void IOset_dialog_fixed(std::string* control, double value, int precision);
// The first 19 characters of the control as a number; `*valid` by
// IOis_number.
double IOget_dialog_number(const std::string& control, bool* valid);
// [-] digits [separator digits] [(e|E) [sign] digits], a digit before or
// after the separator; only the longest such prefix is judged.
bool IOis_number(const char* text);
// Skips to the first digit, '.' or '-', converts the number there and moves
// the cursor past the run of digits, points and minus signs. 0.0 when the
// text ends first.
double IOscan_number(const char** cursor);
