// The number separators of the user's locale, as the configuration gives
// them: equation texts, dimension texts and typed values use the decimal
// separator for input. The configuration layer stores the value read from
// fw.ini here; until then, and for an empty or unusable entry, it is ".".
#pragma once

// The decimal separator (one to three characters, never empty).
const char* EIdecimal_separator();
// Stores the configured separator. None, empty, longer than three
// characters, or made of digits, blanks or signs (which would make numbers
// ambiguous) restores the default ".".
void EIset_decimal_separator(const char* separator);
