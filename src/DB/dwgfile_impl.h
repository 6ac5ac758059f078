// What the writer and the reader of the native drawing file share, and no
// other module sees: the file layout of each record type (derived once from
// its field table), loads and stores of members at any alignment, the walk
// over a record's reference fields, and a String's text as a save writes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "DB/records.h"
#include "DB/registry.h"

namespace fwfile {

// File bytes of a field of `letter`: 0 for F and S, which have their own
// lengths, and for A, 8 and the group marks.
int file_width(char letter);

// What the reader and writer need of a type beyond its field table.
struct Layout {
  long nominal = 0;        // nominal file size
  long element_width = 0;  // file bytes of one group element
  int count_field = -1;    // index of the '[' field
  int group_begin = -1;    // first and one past the last group field
  int group_end = -1;
  std::vector<uint16_t> refs;        // the reference fields outside the group
  std::vector<uint16_t> group_refs;  // and inside it
};

// The layout of a type, built once for all types.
const Layout& layout_of(int type);

template <class T>
T load(const void* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
template <class T>
void store(void* at, T v) {
  std::memcpy(at, &v, sizeof v);
}

// Visits the reference fields of a record (`visit(field index, letter,
// address)`), those of its group elements included, never beyond its room.
template <class R, class Visit>
void for_each_ref(R* r, Visit&& visit) {
  using Byte = std::conditional_t<std::is_const_v<R>, const char, char>;
  const DBtype_info& ti = DBtype(r->type);
  const Layout& lay = layout_of(r->type);
  Byte* base = reinterpret_cast<Byte*>(r);
  for (uint16_t k : lay.refs) visit(k, ti.fields[k].letter, base + ti.fields[k].offset);
  if (lay.group_refs.empty()) return;
  long count = std::min<long>(load<int32_t>(base + ti.fields[lay.count_field].offset), DBgroup_capacity(r));
  for (long e = 0; e < count; ++e) {
    Byte* elem = base + ti.var_offset + e * ti.group_stride;
    for (uint16_t k : lay.group_refs) visit(k, ti.fields[k].letter, elem + ti.fields[k].offset);
  }
}

// Line feeds among the first `n` characters of `text`.
long line_feeds(const char* text, long n);

// The characters of a String record that a save writes: its text, never
// beyond its capacity or its record.
long string_text_length(const String* s);

// The longest function name a file holds (the reader's buffer).
constexpr size_t kMaxFunctionName = 255;

}  // namespace fwfile
