// Unit factors and the paper <-> drawing length conversions.
#include "DB/DRAWING/units.h"

#include <cmath>

#include "DB/context.h"
#include "DB/records.h"
#include "EI/ei.h"

double units_per_inch(int unit) {
  switch (unit) {
    case DBunit_inches: return 1.0;
    case DBunit_feet: return 1.0 / 12.0;
    case DBunit_millimetres: return 25.4;
    case DBunit_centimetres: return 2.54;
    case DBunit_metres: return 0.0254;
    default:
      FW_ASSERT(false);
      return 1.0;
  }
}

namespace {

// The unit factor and scale of a drawing. A scale that cannot divide (zero,
// or not finite, as only a damaged file can hold) is reported and taken as 1
// rather than spreading infinities through every length.
void factors(const Drawing* d, double* per_inch, double* scale) {
  if (!d) d = DBctx().active_drawing;
  if (!FW_ASSERT(d != nullptr)) {
    *per_inch = 1.0;
    *scale = 1.0;
    return;
  }
  *per_inch = units_per_inch(d->settings.unit);
  double s = d->settings.scale;
  *scale = FW_ASSERT(s != 0.0 && std::isfinite(s)) ? s : 1.0;
}

}  // namespace

double paper_to_dwg(const Drawing* d, double v) {
  double k, s;
  factors(d, &k, &s);
  return v * k / s;
}

double dwg_to_paper(const Drawing* d, double v) {
  double k, s;
  factors(d, &k, &s);
  return v * s / k;
}
