// Property access by number: set_field, get_field, set_default, and the
// defaults the find-or-create commands apply.
//
// Every access checks the property number and that the property applies to
// the record's type, so that a macro can never read or write outside a
// record; a handle written into a field must be a record of the field's
// type. Writes go through the undoable writes. A few properties act through
// the database rather than by a plain write (a fixed point, the units, the
// active layer), and values that would make later arithmetic fail (a layer
// outside 1..32, a zero scale or snap spacing) are refused.
#include <cmath>
#include <string>

#include "CC/MACRO/ml_internal.h"
#include "CC/MACRO/ml_properties.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/DRAWING/units.h"
#include "DB/SOLVE/freeze.h"
#include "DB/undo.h"

namespace {

struct Default {
  bool set = false;
  MLvalue value{};
};
Default g_defaults[MLproperty_count];
MLexport_default g_export[MLproperty_count];

// The properties applied by DEFAULTS, per record type, in order.
constexpr int point_list[] = {PN_LAYER, PN_COLOR, PN_FIXED_POINT, PN_POINT_GRAPHICS, 0};
constexpr int celem_list[] = {PN_LAYER, PN_COLOR, PN_LINE_INFO_WEIGHT, PN_LINE_INFO_STYLE,
                              PN_LINE_INFO_R_ARR, PN_LINE_INFO_L_ARR, PN_HIDDEN, 0};
constexpr int oelem_list[] = {PN_LAYER, PN_COLOR, PN_LINE_INFO_WEIGHT, PN_LINE_INFO_STYLE,
                              PN_LINE_INFO_R_ARR, PN_LINE_INFO_L_ARR, 0};
constexpr int spline_list[] = {PN_LAYER, PN_COLOR, PN_LINE_INFO_WEIGHT, PN_LINE_INFO_STYLE,
                               PN_LINE_INFO_R_ARR, PN_LINE_INFO_L_ARR, PN_WHATS_VIS, 0};
constexpr int dim_list[] = {PN_LAYER, PN_COLOR, PN_DIM_STYLE_VIS, PN_DIM_STYLE_LEN, 0};
constexpr int text_note_list[] = {PN_LAYER, PN_COLOR, PN_FONT, PN_TEXT_NDIGITS, 0};
constexpr int dim_text_list[] = {PN_LAYER, PN_COLOR, PN_FONT, PN_DIM_NDIGITS, 0};
constexpr int equation_list[] = {PN_LAYER, PN_COLOR, PN_FONT, 0};
constexpr int region_list[] = {PN_LAYER, PN_COLOR, PN_HATCHED, PN_HATCH_PATTERN, 0};
constexpr int no_list[] = {0};

const int* default_list(int type) {
  switch (type) {
    case DBchar_pt: return point_list;
    case DBhcline: case DBvcline: case DBacline: case DBccircle: return celem_list;
    case DBoline: case DBfillet: case DBoarc: case DBocircle: return oelem_list;
    case DBspline: return spline_list;
    case DBtext_note: return text_note_list;
    case DBdim_text: return dim_text_list;
    case DBequation: return equation_list;
    case DBregion: return region_list;
    case DBdimension: return dim_list;
    default: return DBis_dim(type) ? dim_list : no_list;
  }
}

std::string number_text(long n) { return std::to_string(n); }

// The number's integer (truncated toward zero) wrapped to 32 bits.
uint32_t word_of(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::trunc(v);
  if (v >= 9.2e18 || v <= -9.2e18) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(v));
}

MLvalue read_field(Genobj* r, const MLproperty& p) {
  char* at = reinterpret_cast<char*>(r) + p.offset;
  switch (p.storage) {
    case DBkind::i32: return MLnumber(*reinterpret_cast<int32_t*>(at));
    case DBkind::u32: return MLnumber(*reinterpret_cast<uint32_t*>(at));
    case DBkind::f64: return MLnumber(*reinterpret_cast<double*>(at));
    case DBkind::ref: return MLhandle(*reinterpret_cast<Genobj**>(at));
    default: return MLnumber(0);
  }
}

// A value for property `p` must be of its kind; a handle of the field's type.
void check_value(const MLproperty& p, const MLvalue& v) {
  if (p.kind == MLprop_handle) {
    if (v.kind != MLkind_handle || !v.handle) MLfatal(MLmsg_bad_data_type);
    MLcheck_live(v.handle);
    if (p.handle_type && v.handle->type != p.handle_type) MLfatal(MLmsg_bad_data_type);
  } else if (v.kind != MLkind_number) {
    MLfatal(MLmsg_bad_data_type);
  }
}

// Values the database cannot take for these properties.
void check_range(const MLproperty& p, const MLvalue& v) {
  if (p.kind == MLprop_handle) return;
  double x = v.value;
  bool ok = std::isfinite(x);
  long n = ok && std::fabs(x) < 2e9 ? static_cast<long>(std::trunc(x)) : 0;
  switch (p.number) {
    case PN_LAYER:
    case PN_STNGS_ACTIVE_LAYER: ok = ok && n >= 1 && n <= DBmax_layer; break;
    case PN_STNGS_UNIT: ok = ok && DBvalid_unit(static_cast<int>(n)); break;
    case PN_STNGS_ANGLE: ok = ok && DBvalid_angle_unit(static_cast<int>(n)); break;
    case PN_STNGS_PICK_TOL_FLAG: ok = ok && n >= DBpick_tol_small && n <= DBpick_tol_large; break;
    case PN_STNGS_SPACES_PER_GRID_LINE_X:
    case PN_STNGS_SPACES_PER_GRID_LINE_Y: ok = ok && n >= 1; break;
    case PN_STNGS_UNITS_PER_SNAP_SPACE_X:
    case PN_STNGS_UNITS_PER_SNAP_SPACE_Y:
    case PN_DWG_TO_GS_SCALE: ok = ok && x != 0; break;
    default: break;
  }
  if (!ok) MLfatal(MLmsg_property_value, p.name);
}

void note_changed(Genobj* r) {
  bool graphic = DBis_grelem(r->type) || r->type == DBdimension || r->type == DBregion || r->type == DBinst_block;
  if (graphic && (r->chg & DBchg_redraw_mask) == 0) r->chg |= DBchg_changed;
}

void write_field(Genobj* r, const MLproperty& p, const MLvalue& v) {
  check_value(p, v);
  check_range(p, v);
  char* at = reinterpret_cast<char*>(r) + p.offset;
  if (r->type == DBdrawing) {
    auto* d = static_cast<Drawing*>(r);
    switch (p.number) {
      case PN_STNGS_UNIT: DBset_unit(d, static_cast<int>(word_of(v.value))); return;
      case PN_STNGS_ANGLE: DBset_angle(d, static_cast<int>(word_of(v.value))); return;
      case PN_STNGS_ACTIVE_LAYER: DBset_active_layer(d, static_cast<int>(word_of(v.value))); return;
      case PN_STNGS_PICK_TOL_FLAG: DBset_pick_tol_flag(d, nullptr, word_of(v.value)); return;
      default: break;
    }
  }
  if (p.number == PN_XPARAM || p.number == PN_YPARAM) {
    // A point's coordinates are its own parameters: binding it to another
    // record's would leave its own behind and let two owners free one.
    if (v.handle != *reinterpret_cast<Genobj**>(at)) MLfatal(MLmsg_property_value, p.name);
    return;
  }
  if (p.number == PN_FIXED_POINT) {
    DBset_flags(reinterpret_cast<uint32_t*>(at), v.value != 0 ? 1u : 0u, ~0u);
    MLfreeze_changed(DBactive_drawing());
    note_changed(r);
    return;
  }
  switch (p.storage) {
    case DBkind::i32: DBset_int(reinterpret_cast<int32_t*>(at), static_cast<int32_t>(word_of(v.value))); break;
    case DBkind::u32: DBset_long(reinterpret_cast<uint32_t*>(at), word_of(v.value)); break;
    case DBkind::f64: DBset_double(reinterpret_cast<double*>(at), v.value); break;
    case DBkind::ref: DBset_ref(reinterpret_cast<Genobj**>(at), v.handle); break;
    default: return;
  }
  note_changed(r);
}

// The object argument: a record, or the number 0 for the active drawing.
Genobj* pop_object() {
  MLvalue v = MLpop();
  if (v.kind == MLkind_number) {
    if (v.value != 0) MLfatal(MLmsg_bad_data_type);
    Drawing* d = DBactive_drawing();
    if (!d) MLfatal(MLmsg_null_pointer);
    return d;
  }
  if (v.kind != MLkind_handle) MLfatal(MLmsg_bad_data_type);
  if (!v.handle) MLfatal(MLmsg_null_pointer);
  return MLcheck_live(v.handle);
}

// The property of a number argument, or none after the warning.
const MLproperty* property_for(long number, const Genobj* record) {
  const MLproperty* p = MLproperty_entry(static_cast<int>(number));
  if (!p) {
    MLwarning(MLmsg_invalid_property, number_text(number));
    return nullptr;
  }
  if (record && !MLproperty_applies(*p, record->type)) {
    MLwarning(MLmsg_invalid_property, p->name);
    return nullptr;
  }
  return p;
}

}  // namespace

const MLproperty* MLproperty_entry(int number) {
  return number >= 1 && number < MLproperty_count ? &MLproperty_table[number] : nullptr;
}

const char* MLproperty_name(int number) {
  const MLproperty* p = MLproperty_entry(number);
  return p ? p->name : "";
}

bool MLproperty_applies(const MLproperty& p, int type) {
  if (type < 0 || type >= 64) return false;
  if ((p.types >> type) & 1) return true;
  return DBis_dim(type) && ((p.types >> DBdimension) & 1);
}

void MLclear_defaults() {
  for (Default& d : g_defaults) d = Default{};
}

MLexport_default& MLexport_state(int number) {
  static MLexport_default none;
  if (number < 0 || number >= MLproperty_count) return none;
  return g_export[number];
}

void MLapply_defaults(Genobj* element) {
  if (!element) MLfatal(MLmsg_bad_default_pointer);
  for (const int* pn = default_list(element->type); *pn; ++pn) {
    const Default& d = g_defaults[*pn];
    if (!d.set) continue;
    const MLproperty* p = MLproperty_entry(*pn);
    if (p && MLproperty_applies(*p, element->type)) write_field(element, *p, d.value);
  }
}

// --- the built-ins ------------------------------------------------------------------------

// set_field(object or 0, property, value): the value
void MLbi_set_field() {
  MLvalue value = MLpop();
  long number = MLpop_int();
  Genobj* r = pop_object();
  if (const MLproperty* p = property_for(number, r)) write_field(r, *p, value);
  MLpush(value);
}

// get_field(object or 0, property): the value
void MLbi_get_field() {
  long number = MLpop_int();
  Genobj* r = pop_object();
  const MLproperty* p = property_for(number, r);
  MLpush(p ? read_field(r, *p) : MLnumber(0));
}

// set_default(property, value): the value
void MLbi_set_default() {
  MLvalue value = MLpop();
  long number = MLpop_int();
  if (const MLproperty* p = property_for(number, nullptr)) {
    check_value(*p, value);
    check_range(*p, value);
    g_defaults[p->number] = Default{true, value};
  }
  MLpush(value);
}
