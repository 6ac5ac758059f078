// The type registry: for each type code its debug name, its format array (the
// field-type string that drives saving, reading, copying, deep freeing and
// the reachability sweep) and a field table that pairs every letter of that
// string with the C++ member it describes.
//
// The field table is the one description of a record type: besides the
// member each letter stands for, it gives the field's name (the dump prints
// it), the record types a reference may point at and, for a chain or a list,
// what it may hold, and the part the reference plays in the walks of the
// program (a chain's head or link, a term's part, an owner). The file reader
// checks every reference of a file against it.
//
// The field tables are built at compile time (DB/registry.cpp): a table whose
// members disagree with their format string in number, kind or order does not
// compile, nor one with a saved reference to any record that does not say
// what it may point at. At start-up DBcheck_format_tables() compares them
// again, and the order of the format table is checked whenever a sweep meets
// a Drawing.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Sets of record types: bit t stands for type t.
constexpr uint64_t DBany_type = ~uint64_t{0};
constexpr uint64_t DBtype_bit(int t) { return uint64_t{1} << t; }
constexpr uint64_t DBtype_range(int lo, int hi) {
  uint64_t m = 0;
  for (int t = lo; t <= hi; ++t) m |= DBtype_bit(t);
  return m;
}

// The part a reference plays in the walks of the program. Walks that
// follow links, owners or the parts of a term trust that they end; the file
// reader refuses a file where one would not.
enum class DBwalk : uint8_t {
  none,
  head,  // the first record of a chain (L: through the members' header link;
         // else through the link field of the member's type). A record is a
         // member of one chain at most.
  link,  // the next record of the chain its record is on, or a branch of a
         // tree: never back to a record before it
  part,  // a part of its record's term (an expression's argument, a
         // parameter's definition, a region's member): never back to it
  owner, // the record that owns this one (a block's drawing, a region's
         // compound region): never back to it
};

// One letter of a format string with the member it describes.
struct DBfield {
  char letter;
  DBkind kind;
  DBwalk walk;        // for a reference
  bool required;      // a reference that is never none
  bool in_group;      // inside "( ... )": offset from the start of a group element
  uint32_t offset;    // else from the start of the record
  const char* name;   // the member's name, as the dump shows it; none for a spare
  uint64_t targets;   // a reference: the types it may point at; L: the types its chain may hold
  uint64_t holds;     // a reference to a List: the types its cells may hold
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

// True for the letters of the references between records.
inline bool DBis_ref_letter(char c) {
  return c == 'D' || c == 'P' || c == 'X' || c == 'p' || c == 'l' || c == 'L' || c == 'Z';
}

// Visits every reference field of a record (group elements included, up to
// the count field and never beyond the record's length), with the letter.
// The visitor gets the field's address.
void DBfor_each_ref_field(Genobj* r, UTfn_ref<void(char letter, Genobj** field)> visit);

// What a member of C++ type T holds (also used by the macro language's
// generated property table).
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
