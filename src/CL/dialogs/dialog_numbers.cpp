// Numbers in dialog texts (see dialog_numbers.h).
#include "CL/dialogs/dialog_numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EI/ei.h"
#include "EI/separators.h"

namespace {

// `text` with its first `from` replaced by `to`.
std::string replace_first(const std::string& text, const char* from, const char* to) {
  size_t at = text.find(from);
  if (at == std::string::npos) return text;
  std::string out;
  out.append(text, 0, at);
  out.append(to);
  out.append(text, at + std::strlen(from), std::string::npos);
  return out;
}

// Replaces the first '.' by the user's separator.
std::string with_user_separator(const std::string& text) { return replace_first(text, ".", EIdecimal_separator()); }

}  // namespace

// Output is "%lg" with six significant digits, so 1234567.0 becomes "1.23457e+06" before the point
// is swapped for the user's separator.
void IOset_dialog_number(std::string* control, double value) {
  if (!FW_ASSERT(control != nullptr)) return;
  char text[64];
  std::snprintf(text, sizeof text, "%lg", value);
  *control = with_user_separator(text);
}

void IOset_dialog_fixed(std::string* control, double value, int precision) {
  if (!FW_ASSERT(control != nullptr)) return;
  // Precisions outside 0..17 are clamped rather than refused.
  if (precision < 0) precision = 0;
  if (precision > 17) precision = 17;
  // The limit leaves room for sign, point and decimals. With precision 2 it is 10^15 - 1, so at
  // most 15 integer digits, '.', 2 decimals and '-' make 19 characters. At precision 17 it is 10^0
  // - 1 = 0, so every value goes to %lg.
  char text[64];
  // Fixed notation only while it fits the 20-character field.
  if (std::fabs(value) < std::pow(10.0, 20 - precision - 3) - 1)
    std::snprintf(text, sizeof text, "%.*lf", precision, value);
  else
    std::snprintf(text, sizeof text, "%.*lg", precision, value);
  *control = with_user_separator(text);
}

double IOget_dialog_number(const std::string& control, bool* valid) {
  // Only the first 19 characters count, for both the validity check and the value; strtod stops at
  // the first character it cannot read.
  std::string text = control.substr(0, 19);
  if (valid) *valid = IOis_number(text.c_str());
  return std::strtod(replace_first(text, EIdecimal_separator(), ".").c_str(), nullptr);
}

bool IOis_number(const char* text) {
  if (!text) return false;
  auto digits = [](const char*& p) {
    int n = 0;
    while (*p >= '0' && *p <= '9') ++p, ++n;
    return n;
  };
  const char* p = text;
  if (*p == '-') ++p;
  int before = digits(p);
  int after = 0;
  const char* sep = EIdecimal_separator();
  size_t seplen = std::strlen(sep);
  // The separator may be several characters, and it must match whole, right after the integer
  // digits.
  if (std::strncmp(p, sep, seplen) == 0) {
    p += seplen;
    after = digits(p);
  }
  // A digit is needed on at least one side of the separator: a lone sign or a lone separator
  // fails, while digits on only one side pass.
  if (before + after == 0) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (digits(p) == 0) return false;
  }
  return true;
}

double IOscan_number(const char** cursor) {
  if (!FW_ASSERT(cursor && *cursor)) return 0.0;
  const char* p = *cursor;
  auto starts = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; };
  while (*p && !starts(*p)) ++p;
  if (!*p) {
    *cursor = p;
    return 0.0;
  }
  // Example: at "x=-1.5,2" the skip stops at '-', strtod reads -1.5 and the cursor is left on ',';
  // the next call skips ',' and reads 2.
  double v = std::strtod(p, nullptr);
  while (starts(*p)) ++p;
  *cursor = p;
  return v;
}
