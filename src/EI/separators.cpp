// The configured decimal separator (see separators.h).
#include "EI/separators.h"

#include <cctype>
#include <cstring>

namespace {
char g_decimal[4] = ".";
}

const char* EIdecimal_separator() { return g_decimal; }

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
