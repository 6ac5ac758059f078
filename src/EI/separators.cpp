// The configured decimal separator (see separators.h).
#include "EI/separators.h"

#include <cctype>
#include <cstring>

namespace {
char g_decimal[4] = ".";
}

const char* EIdecimal_separator() { return g_decimal; }

// Resets to "." first, so null, empty or over-long input, or any digit, space, sign or control
// byte, leaves the default. Copying n + 1 bytes keeps the terminator within the four-byte array.
void EIset_decimal_separator(const char* separator) {
  std::strcpy(g_decimal, ".");
  if (!separator) return;
  size_t n = std::strlen(separator);
  if (n == 0 || n > 3) return;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(separator[i]);
    if (std::isdigit(c) || std::isspace(c) || c == '+' || c == '-' || c < 32) return;
  }
  std::memcpy(g_decimal, separator, n + 1);
}

namespace {
char g_list[2] = ",";
}

const char* EIlist_separator() { return g_list; }

// Accepts one printable ASCII punctuation byte, then keeps it apart from the decimal separator: a
// list "," becomes ";" and a list ";" becomes ",".
void EIset_list_separator(const char* separator) {
  g_list[0] = ',';
  if (separator && std::strlen(separator) == 1) {
    unsigned char c = static_cast<unsigned char>(separator[0]);
    if (!std::isalnum(c) && !std::isspace(c) && c != '+' && c != '-' && c >= 32 && c < 127) g_list[0] = separator[0];
  }
  if (std::strcmp(g_list, g_decimal) == 0) g_list[0] = g_list[0] == ',' ? ';' : ',';
  // The default "," can still meet a decimal "," here.
  if (std::strcmp(g_list, g_decimal) == 0) g_list[0] = ';';
}
