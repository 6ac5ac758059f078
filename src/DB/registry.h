// The type registry: for each type code its debug name, its format array (the
// field-type string that drives saving, reading, copying, deep freeing and
// the reachability sweep) and a field table that pairs every letter of that
// string with the C++ member it describes.
//
// The field tables are built at compile time (DB/registry.cpp): a table whose
// members disagree with their format string in number, kind or order does not
// compile. At start-up DBcheck_format_tables() compares them again, and the
// order of the format table is checked whenever a sweep meets a Drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "DB/genobj.h"

// What a member holds in memory.
enum class DBkind : uint8_t {
  i32,     // int32_t
  u32,     // uint32_t
  f64,     // double
  u16,     // uint16_t
  ref,     // pointer to a record
  fptr,    // pointer to a function
  handle,  // pointer to something that is no record
  chars,   // characters inline in the variable part
};

// One letter of a format string with the member it describes.
struct DBfield {
  char letter;
  DBkind kind;
  bool in_group;    // inside "( ... )": offset from the start of a group element
  uint32_t offset;  // else from the start of the record
};

struct DBtype_info {
  int code;
  const char* debug_name;
  const char* format;      // none for types that are never saved
  uint32_t fixed_size;     // sizeof the record struct
  uint32_t var_offset;     // where the variable part starts (variable types)
  uint32_t group_stride;   // bytes per group element, 0 when no group
  const DBfield* fields;   // the paired letters, header included
  uint16_t field_count;
  bool variable;
};

// Registry entry of a type code; code 0 for an invalid code.
const DBtype_info& DBtype(int code);
const char* DBdebug_name(int code);

// Checks the format table's order (entry t carries code t) and that every
// field table agrees with its format string. The first failing check shows
// message 103, later ones 156. Returns 1 when all is well.
int DBcheck_format_tables();
// Tests only: exchange two entries of the runtime format table, to show that
// the order check notices.
void DBtest_swap_format_entries(int a, int b);
void DBtest_reset_format_check();

// Nominal sizes of a type (file and memory), as the native file defines them.
long DBnominal_file_size(int code);
long DBnominal_memory_size(int code);

// In-memory length of a variable-length record with `count` group elements
// (for String: characters, without the terminator). -1 when the count is
// negative or would make the record absurdly long.
long DBvariable_length(int code, long count);
// Start of the variable part of a record.
inline char* DBvariable_part(Genobj* r) {
  return reinterpret_cast<char*>(r) + DBtype(r->type).var_offset;
}
// Number of group elements the record's length leaves room for.
long DBgroup_capacity(const Genobj* r);

// Visits every reference field of a record (group elements included, up to
// the count field and never beyond the record's length), with the letter.
// The visitor gets the field's address.
void DBfor_each_ref_field(Genobj* r, UTfn_ref<void(char letter, Genobj** field)> visit);

// ---------------------------------------------------------------------------
// Compile-time pairing (used by registry.cpp).

template <class T>
struct DBalways_false : std::false_type {};

template <class T>
consteval DBkind DBkind_of() {
  if constexpr (std::is_same_v<T, int32_t>) return DBkind::i32;
  else if constexpr (std::is_same_v<T, uint32_t>) return DBkind::u32;
  else if constexpr (std::is_same_v<T, double>) return DBkind::f64;
  else if constexpr (std::is_same_v<T, uint16_t>) return DBkind::u16;
  else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) return DBkind::fptr;
  else if constexpr (std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>> &&
                     std::is_base_of_v<Genobj, std::remove_pointer_t<T>>)
    return DBkind::ref;
  else if constexpr (std::is_pointer_v<T>) return DBkind::handle;
  else static_assert(DBalways_false<T>::value, "record member of a kind no format letter describes");
}

struct DBmember {
  DBkind kind;
  uint32_t offset;
  uint8_t where;  // 0 fixed part, 1 group element, 2 inline characters
};

consteval bool DBletter_accepts(char letter, DBkind k) {
  switch (letter) {
    case 'n': case 'i': case 'b': case '[': return k == DBkind::i32;
    case 'f': return k == DBkind::u32;
    case 'I': return k == DBkind::i32 || k == DBkind::u32;
    case 'e': case 'g': return k == DBkind::f64;
    case 'm': return k == DBkind::u16;
    case 'D': case 'P': case 'X': case 'p': case 'l': case 'L': case 'Z': return k == DBkind::ref;
    case 'F': return k == DBkind::fptr || k == DBkind::ref;
    case 'z': return k == DBkind::handle;
    case 'S': return k == DBkind::chars;
    default: return false;
  }
}

// Letters that describe a member (the others: 'A' and '8' alignment, groups).
consteval bool DBletter_has_member(char c) { return c != 'A' && c != '8' && c != '(' && c != ')'; }

consteval size_t DBmember_letters(std::string_view fmt) {
  size_t n = 0;
  for (char c : fmt) n += DBletter_has_member(c);
  return n;
}

void DBfield_table_error(const char*);  // never defined: a call is a compile error

// Pairs the letters of `fmt` with the header members and then `m`, in order.
template <size_t N, size_t M>
consteval std::array<DBfield, N> DBpair_fields(std::string_view fmt, const DBmember (&m)[M]) {
  constexpr DBmember header[] = {
      {DBkind::i32, offsetof(Genobj, type), 0},   {DBkind::i32, offsetof(Genobj, len), 0},
      {DBkind::u32, offsetof(Genobj, mflg), 0},   {DBkind::i32, offsetof(Genobj, sel), 0},
      {DBkind::u32, offsetof(Genobj, chg), 0},    {DBkind::ref, offsetof(Genobj, next), 0},
      {DBkind::ref, offsetof(Genobj, attributes), 0}, {DBkind::i32, offsetof(Genobj, serial), 0},
  };
  if (fmt.substr(0, 9) != "nififAlPI") DBfield_table_error("format does not begin with the header");
  if (DBmember_letters(fmt) != N || N != M + 8) DBfield_table_error("member count differs from the format");
  std::array<DBfield, N> out{};
  size_t k = 0;
  bool group = false, had_group = false;
  uint32_t last_fixed = 0, last_group = 0;
  bool first_group = true;
  for (char c : fmt) {
    if (c == '(') {
      if (group || had_group) DBfield_table_error("nested or second group");
      group = had_group = true;
      continue;
    }
    if (c == ')') {
      if (!group) DBfield_table_error("unbalanced group");
      group = false;
      continue;
    }
    if (!DBletter_has_member(c)) continue;
    const DBmember& d = k < 8 ? header[k] : m[k - 8];
    if (!DBletter_accepts(c, d.kind)) DBfield_table_error("member kind does not fit its letter");
    if (c == 'S') {
      if (d.where != 2) DBfield_table_error("S must be inline characters");
    } else if ((d.where == 1) != group) {
      DBfield_table_error("group member outside its group, or the reverse");
    }
    if (d.where == 1) {
      if (!first_group && d.offset <= last_group) DBfield_table_error("group members out of order");
      last_group = d.offset;
      first_group = false;
    } else if (d.where == 0) {
      if (k > 0 && d.offset <= last_fixed) DBfield_table_error("members out of order");
      last_fixed = d.offset;
    }
    out[k] = DBfield{c, d.kind, d.where == 1, d.offset};
    ++k;
  }
  if (group) DBfield_table_error("unterminated group");
  return out;
}

#define FWF(T, m) DBmember{DBkind_of<decltype(T::m)>(), static_cast<uint32_t>(offsetof(T, m)), 0}
#define FWG(E, m) DBmember{DBkind_of<decltype(E::m)>(), static_cast<uint32_t>(offsetof(E, m)), 1}
#define FWCHARS DBmember{DBkind::chars, 0, 2}
