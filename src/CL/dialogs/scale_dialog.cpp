// The Scale dialog's model: opening values, the OK checks and the writes.
// The unit and scale conversions themselves run in the settings conversions.
#include "CL/dialogs/scale_dialog.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "DB/DRAWING/settings.h"
#include "DB/DRAWING/units.h"
#include "DB/DIM/dim.h"
#include "DB/pending_hooks.h"
#include "DB/records.h"
#include "DB/undo.h"
#include "EI/ei.h"

namespace {

std::string rounded(double v) {
  // Non-finite values and magnitudes above 1e9 leave the edit empty. Otherwise lround rounds
  // halves away from zero, so 2.5 gives "3".
  if (!std::isfinite(v) || std::fabs(v) > 1e9) return "";
  return std::to_string(std::lround(v));
}

bool valid_part(bool parsed, long v) { return parsed && v >= CLscale_part_min && v <= CLscale_part_max; }

}  // namespace

bool CLread_dialog_int(const std::string& text, long* value) {
  size_t i = 0, n = text.size();
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // The sign is consumed before the digits, so "-" alone then fails the digit check below.
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t digits = i;
  long long v = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
    v = v * 10 + (text[i++] - '0');
    // The magnitude is checked after each digit, so any value above INT_MAX fails, negative or
    // not, before long conversion.
    if (v > INT_MAX) return false;
  }
  if (i == digits) return false;
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // Trailing blanks are allowed; "12 3" or "12a" fail here.
  if (i != n) return false;
  *value = static_cast<long>(negative ? -v : v);
  return true;
}

CLscale_dialog CLscale_dialog_open(const Drawing* d) {
  CLscale_dialog dlg;
  if (!FW_ASSERT(d != nullptr)) return dlg;
  dlg.unit = d->settings.unit;
  dlg.angle = d->settings.angle;
  dlg.numerator = rounded(d->settings.scale_numerator);
  dlg.denominator = rounded(d->settings.scale_denominator);
  return dlg;
}

int CLscale_dialog_ok(CLscale_dialog& dlg, Drawing* d, GraphicsStream* view) {
  dlg.design_changed = false;
  if (!FW_ASSERT(d != nullptr)) return 0;
  Drawing_settings& s = d->settings;

  // The tolerance is kept on paper: the larger of its two readings under the
  // old unit and scale, taken back under the new ones at the end.
  double t = s.tolerance;
  // Example: a tolerance of 0.01 whose paper reading is 0.05 gives m = 0.05, which is taken back
  // through paper_to_dwg at the end.
  double m = std::max(t, dwg_to_paper(d, t));

  int closes = 0;
  long n = 0, den = 0;
  bool n_ok = CLread_dialog_int(dlg.numerator, &n);
  bool den_ok = CLread_dialog_int(dlg.denominator, &den);
  if (!valid_part(n_ok, n) || !valid_part(den_ok, den)) {
    EIbeep();
    EIwarning(4025);
  } else {
    bool units_ok = true;
    if (dlg.unit != s.unit || dlg.angle != s.angle) {
      // Zero is passed for the part that did not change; the old linear unit goes along as well.
      units_ok = units_change(d, view, dlg.unit != s.unit ? dlg.unit : 0, s.unit, dlg.angle != s.angle ? dlg.angle : 0);
      dlg.design_changed = units_ok;
    }
    if (units_ok) {
      double scale = static_cast<double>(n) / static_cast<double>(den);
      // Differences under 1e-6 skip the rescale but still store the parts. For example, 1/3
      // against a stored 0.333333 stores 1 and 3 without rescaling.
      bool rescale = std::fabs(scale - s.scale) >= 1e-6;
      if (!rescale || scale_change(d, view, scale)) {
        DBset_scale_numerator(d, static_cast<double>(n));
        DBset_scale_denominator(d, static_cast<double>(den));
        // When the rescale fails, the dialog stays open, yet a unit conversion that succeeded
        // still counts as a design change.
        dlg.design_changed = dlg.design_changed || rescale;
        closes = 1;
      }
    }
  }

  if (dlg.design_changed) {
    DBformat_all_dimension_texts(d);
    s.modified = 1;
  }
  // The tolerance and the end of the undo chain are handled on every path, including refused scale
  // parts.
  s.tolerance = std::min(paper_to_dwg(d, m), m);
  // The conversions cannot be undone afterwards.
  DBend_undo();
  return closes;
}
