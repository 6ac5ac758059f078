// The property table: the record field behind each property number (the
// PN_ constants of the macro language), with the record types it applies
// to, and the macro defaults that the find-or-create commands apply.
//
// The table and the property numbers (the PN_ constants and
// MLproperty_count, in the generated ml_property_numbers.h) are made at
// build time from resources/ml_properties.tsv (ml_properties.cmake); the
// compiler takes each field's position and kind from the record structs and
// checks them against the kind the row names.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "CC/MACRO/ml_property_numbers.h"
#include "DB/registry.h"

// Kinds of a property's value.
enum : int {
  MLprop_int = 1,     // an integer field (a signed or unsigned 32-bit word)
  MLprop_double = 2,
  MLprop_mask = 3,    // a 32-bit mask
  MLprop_handle = 5,  // a reference to a record
};

struct MLproperty {
  int number;
  const char* name;     // the PN_ name
  int kind;             // MLprop_...
  uint32_t offset;      // the field's position in the record
  DBkind storage;       // how the field is held
  int handle_type;      // a handle field's record type (0: any)
  uint64_t types;       // bit t: applies to record type t
  const char* field;    // record-->member, the library script's comment
};

// Records 0 .. MLproperty_count - 1; record 0 is empty.
extern const MLproperty MLproperty_table[];
// The library script's PN_ lines ("PN_COLOR = 1\t# Ang_cline-->color\n"...).
extern const char MLproperty_library_lines[];

// The property of that number, or none.
const MLproperty* MLproperty_entry(int number);
// Its PN_ name ("" for none): what the macro export writes.
const char* MLproperty_name(int number);
// Whether the property applies to records of `type`; the Dimension bit also
// admits the dimension types 11 to 22, which carry the same fields.
bool MLproperty_applies(const MLproperty& p, int type);

// The macro defaults (set_default), forgotten before each run.
void MLclear_defaults();
// The export's record of the last value written per property.
struct MLexport_default {
  bool force = true;
  double number = 0;
  const void* handle = nullptr;
};
MLexport_default& MLexport_state(int number);

// --- compile-time helpers of the generated table --------------------------------

consteval uint64_t MLtype_mask(const char* ranges) {
  uint64_t mask = 0;
  int first = 0, value = 0;
  bool in_range = false;
  for (const char* c = ranges;; ++c) {
    if (*c >= '0' && *c <= '9') {
      value = value * 10 + (*c - '0');
      continue;
    }
    if (*c == '-') {
      first = value;
      value = 0;
      in_range = true;
      continue;
    }
    int from = in_range ? first : value;
    for (int t = from; t <= value; ++t) mask |= uint64_t{1} << t;
    value = 0;
    in_range = false;
    if (*c == 0) break;
  }
  return mask;
}

consteval bool MLkind_fits(int kind, DBkind storage) {
  switch (kind) {
    case MLprop_int: return storage == DBkind::i32 || storage == DBkind::u32;
    case MLprop_double: return storage == DBkind::f64;
    case MLprop_mask: return storage == DBkind::u32;
    case MLprop_handle: return storage == DBkind::ref;
    default: return false;
  }
}

struct Param;
struct Font;
struct Dim_text;
template <class T>
consteval int MLhandle_target() {
  if constexpr (std::is_same_v<T, Param*>) return 26;
  else if constexpr (std::is_same_v<T, Font*>) return 45;
  else if constexpr (std::is_same_v<T, Dim_text*>) return 24;
  else return 0;
}
