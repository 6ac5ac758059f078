// The number separators of the user's locale, as the configuration gives
// them (keys sDecimal and sList of fw.ini): equation texts, dimension texts
// and typed values use them for input and display, and the drawing file
// stores "." and ",". The configuration layer stores the values read at
// start-up here; until then, and for an empty or unusable entry, they are
// "." and ",".
#pragma once

// The decimal separator (one to three characters, never empty).
const char* EIdecimal_separator();
// Stores the configured separator. None, empty, longer than three
// characters, or made of digits, blanks or signs (which would make numbers
// ambiguous) restores the default ".".
void EIset_decimal_separator(const char* separator);

// The list separator (one character, never empty).
const char* EIlist_separator();
// Stores the configured list separator. Anything but one character that is
// no digit, blank, sign or letter restores the default ","; so does the
// decimal separator itself (an argument list could not be told from a
// number), which gives ";" when the decimal separator is ",". Set the
// decimal separator first.
void EIset_list_separator(const char* separator);
