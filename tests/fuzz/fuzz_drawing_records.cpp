// Fuzzes the drawing reader with edits that know the records. A custom
// mutator parses a drawing file into its records, field by field under the
// field tables, and edits it the way a corrupt file is corrupt: a reference
// pointed at another record of any type, at its own record or past the last
// one; a chain closed into a loop; a count or a length changed, with or
// without the bytes it counts; a type code swapped; a record duplicated or
// dropped. Byte mutations of libFuzzer remain for what does not parse.
//
// Whatever the reader accepts must be a sound drawing for the program's
// work: the consistency checks run on it, the solver solves it, it saves,
// the save reads back to a drawing equal field by field that saves to the
// same bytes, and freeing it leaves no record behind. The same bytes go
// through the header-less record stream and the dump. Any internal assertion
// (4011) or database problem (4032) along the way counts as a failure.
//
// Seeds: the example drawings and the drawings the test macros make
// (tests/fuzz/make_record_seeds.sh writes them).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DB/context.h"
#include "DB/registry.h"
#include "drawing_target.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

using fuzz_drawing::Bytes;

// --- a drawing file as records ------------------------------------------------------

// A field of a record, where its bytes are in the record's bytes.
struct Field {
  char letter;
  size_t at;
  size_t width;
  int index;  // in the field table
};

struct Record {
  int type = 0;
  Bytes bytes;  // the fields, without the record number
  std::vector<Field> fields;
};

struct Drawing_file {
  Bytes head;  // up to the record count
  uint32_t count = 0;
  std::vector<Record> records;
  Bytes tail;  // what follows the last record that parses
};

uint32_t get(const Bytes& b, size_t at, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}
void put(Bytes& b, size_t at, size_t width, uint32_t v) {
  for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

size_t file_width(char letter) {
  switch (letter) {
    case 'n': case 'i': case 'f': case 'b': case 'm': case 'z': case '[': return 2;
    case 'D': case 'I': case 'L': case 'P': case 'X': case 'Z': case 'l': case 'p': return 4;
    case 'e': case 'g': return 8;
    default: return 0;
  }
}

bool is_reference(char c) { return DBis_ref_letter(c); }

// One record at `at` (after its number); false when it does not parse.
bool parse_record(const unsigned char* data, size_t size, size_t& at, Record& r) {
  if (at + 2 > size) return false;
  const int type = static_cast<int16_t>(data[at] | data[at + 1] << 8);
  if (type <= 0 || type >= DBtype_count || !DBtype(type).format) return false;
  const DBtype_info& ti = DBtype(type);
  const size_t start = at;
  long count = 0;
  auto one = [&](const DBfield& f, int k) {
    size_t width = file_width(f.letter);
    if (f.letter == 'F' || f.letter == 'S') {
      if (at + 2 > size) return false;
      width = 2 + static_cast<size_t>(data[at] | data[at + 1] << 8) + 1;
    }
    if (at + width > size) return false;
    r.fields.push_back(Field{f.letter, at - start, width, k});
    if (f.letter == '[') count = static_cast<int16_t>(data[at] | data[at + 1] << 8);
    at += width;
    return true;
  };
  for (int k = 0; k < ti.field_count; ++k) {
    if (!ti.fields[k].in_group) {
      if (!one(ti.fields[k], k)) return false;
      continue;
    }
    int end = k;
    while (end < ti.field_count && ti.fields[end].in_group) ++end;
    if (count < 0 || count > 4096) return false;
    for (long e = 0; e < count; ++e)
      for (int g = k; g < end; ++g)
        if (!one(ti.fields[g], g)) return false;
    k = end - 1;
  }
  r.type = type;
  r.bytes.assign(data + start, data + at);
  return true;
}

// A binary drawing file into records; false when even its header does not
// parse (the text form is left to the byte mutations).
bool parse(const unsigned char* data, size_t size, Drawing_file& f) {
  size_t at = 271;
  if (size < at + 4 || std::memcmp(data, ">BKM<", 5) != 0) return false;
  if (get(Bytes(data + 11, data + 13), 0, 2) != 2) return false;  // binary records only
  if (data[5] == 5 && data[6] == 0) {
    if (size < at + 10) return false;
    uint32_t m = get(Bytes(data + at, data + at + 4), 0, 4);
    if (m > size - at - 10) return false;
    at += 10 + m;
  }
  if (size < at + 4) return false;
  f.head.assign(data, data + at);
  f.count = get(Bytes(data + at, data + at + 4), 0, 4);
  at += 4;
  while (at + 4 <= size) {
    size_t here = at;
    if (get(Bytes(data + at, data + at + 4), 0, 4) == 0) break;
    at += 4;
    Record r;
    if (!parse_record(data, size, at, r)) {
      at = here;
      break;
    }
    f.records.push_back(std::move(r));
  }
  f.tail.assign(data + at, data + size);
  return !f.records.empty();
}

Bytes serialize(const Drawing_file& f) {
  Bytes out = f.head;
  out.resize(out.size() + 4);
  put(out, out.size() - 4, 4, f.count);
  for (size_t i = 0; i < f.records.size(); ++i) {
    out.resize(out.size() + 4);
    put(out, out.size() - 4, 4, static_cast<uint32_t>(i + 1));
    out.insert(out.end(), f.records[i].bytes.begin(), f.records[i].bytes.end());
  }
  out.insert(out.end(), f.tail.begin(), f.tail.end());
  return out;
}

// --- edits that know the records ------------------------------------------------------

struct Editor {
  Drawing_file& f;
  std::mt19937& rng;

  size_t below(size_t n) { return n ? rng() % n : 0; }
  Record& any_record() { return f.records[below(f.records.size())]; }
  uint32_t n() const { return static_cast<uint32_t>(f.records.size()); }

  // A reference field of a record, or none.
  Field* reference_of(Record& r) {
    std::vector<Field*> refs;
    for (Field& x : r.fields)
      if (is_reference(x.letter)) refs.push_back(&x);
    return refs.empty() ? nullptr : refs[below(refs.size())];
  }
  uint32_t number_of(const Record& r) const { return static_cast<uint32_t>(&r - f.records.data()) + 1; }
  uint32_t reference(const Record& r, const Field& x) const { return get(r.bytes, x.at, 4); }
  void set_reference(Record& r, const Field& x, uint32_t v) { put(r.bytes, x.at, 4, v); }

  // A record number of any kind: another record, this one, none, past the
  // last, absurd; or a record of a chosen type.
  uint32_t some_number(const Record& self) {
    switch (below(7)) {
      case 0: return number_of(self);
      case 1: return 0;
      case 2: return n() + 1 + static_cast<uint32_t>(below(3));
      case 3: return 0xFFFFFFFFu;
      case 4: {
        const int type = 1 + static_cast<int>(below(DBtype_count - 1));
        for (size_t tries = 0; tries < 8; ++tries) {
          Record& r = any_record();
          if (r.type == type) return number_of(r);
        }
        return 1 + static_cast<uint32_t>(below(n()));
      }
      default: return 1 + static_cast<uint32_t>(below(n()));
    }
  }

  void retarget() {
    Record& r = any_record();
    if (Field* x = reference_of(r)) set_reference(r, *x, some_number(r));
  }

  // A record that leads to another is led back to from it: a loop of two,
  // or of one.
  void close_loop() {
    Record& r = any_record();
    Field* x = reference_of(r);
    if (!x) return;
    uint32_t t = reference(r, *x);
    if (t == 0 || t > n() || below(4) == 0) {
      set_reference(r, *x, number_of(r));
      return;
    }
    Record& target = f.records[t - 1];
    // Prefer a field of the same name (a chain's link leads on through the
    // same field of the next member).
    Field* back = nullptr;
    for (Field& y : target.fields)
      if (y.index == x->index && target.type == r.type) back = &y;
    if (!back || below(3) == 0) back = reference_of(target);
    if (back) set_reference(target, *back, number_of(r));
  }

  // The record count, a group's count, a String's length word or a size
  // word: off by a little or by a lot; or a group grown or shrunk by an
  // element with its count and size word kept in step.
  void recount() {
    switch (below(4)) {
      case 0:
        f.count = below(2) ? f.count + static_cast<uint32_t>(below(3)) - 1 : static_cast<uint32_t>(rng());
        return;
      case 1: {
        Record& r = any_record();
        Field* x = nullptr;
        for (Field& y : r.fields)
          if (y.letter == '[' || (r.type == DBstring && y.index == 8) || y.index == 1) x = &y;
        if (!x) return;
        int32_t v = static_cast<int16_t>(get(r.bytes, x->at, 2));
        const int32_t changes[] = {v + 1, v - 1, 0, -1, 0x7FFF, static_cast<int32_t>(rng() & 0xFFFF)};
        put(r.bytes, x->at, 2, static_cast<uint32_t>(changes[below(6)]));
        return;
      }
      default:
        regroup();
    }
  }

  void regroup() {
    Record& r = any_record();
    const DBtype_info& ti = DBtype(r.type);
    Field* count = nullptr;
    for (Field& y : r.fields)
      if (y.letter == '[') count = &y;
    if (!count) return;
    // The group's fields are the last ones; one element is their run.
    int first = -1;
    for (int k = 0; k < ti.field_count; ++k)
      if (ti.fields[k].in_group && first < 0) first = k;
    size_t element = 0;
    for (int k = first; k < ti.field_count; ++k) element += file_width(ti.fields[k].letter);
    const int32_t c = static_cast<int16_t>(get(r.bytes, count->at, 2));
    const bool grow = c <= 0 || below(2);
    if (!grow && r.bytes.size() < element) return;
    if (grow) {
      Bytes more(element, 0);
      if (c > 0) more.assign(r.bytes.end() - static_cast<long>(element), r.bytes.end());
      r.bytes.insert(r.bytes.end(), more.begin(), more.end());
    } else {
      r.bytes.resize(r.bytes.size() - element);
    }
    put(r.bytes, count->at, 2, static_cast<uint32_t>(c + (grow ? 1 : -1)));
    const int32_t size_word = static_cast<int16_t>(get(r.bytes, 2, 2));
    put(r.bytes, 2, 2, static_cast<uint32_t>(size_word + (grow ? 1 : -1) * static_cast<int32_t>(element)));
    r.fields.clear();  // no longer to be trusted for further edits
  }

  // Another type code: a type of the same layout (the construction lines,
  // the dimensions, the undo records), or any.
  void retype() {
    Record& r = any_record();
    int t = r.type;
    if (below(2)) {
      if (t >= DBhcline && t <= DBacline) t = DBhcline + static_cast<int>(below(3));
      else if ((t >= DBhdim && t <= DBparallel_dim) || t == DBdimension) t = DBhdim + static_cast<int>(below(13));
      else if (t >= DBint_undo && t <= DBlong_undo) t = DBint_undo + static_cast<int>(below(5));
      else t = static_cast<int>(below(DBtype_count + 2));
      if (t == DBparallel_dim + 1) t = DBdimension;
    } else {
      t = static_cast<int>(below(DBtype_count + 2));
    }
    put(r.bytes, 0, 2, static_cast<uint32_t>(t));
  }

  // Moves every reference at or beyond `from` by `by`; references to a
  // dropped record become `dropped`.
  void renumber(uint32_t from, int by, uint32_t dropped) {
    for (Record& r : f.records)
      for (Field& x : r.fields) {
        if (!is_reference(x.letter)) continue;
        uint32_t v = reference(r, x);
        if (v == 0 || v > n() + 1 || v < from) continue;
        if (by < 0 && v == from) set_reference(r, x, dropped);
        else set_reference(r, x, static_cast<uint32_t>(static_cast<int64_t>(v) + by));
      }
  }

  void duplicate() {
    if (f.records.size() > 20000) return;
    const size_t i = below(f.records.size());
    Record copy = f.records[i];
    const size_t at = below(2) ? f.records.size() : i + 1;
    if (at < f.records.size()) renumber(static_cast<uint32_t>(at + 1), 1, 0);
    f.records.insert(f.records.begin() + static_cast<long>(at), std::move(copy));
    if (below(2)) ++f.count;
    // Sometimes a reference is moved over to the copy.
    if (below(2)) {
      Record& r = any_record();
      if (Field* x = reference_of(r)) set_reference(r, *x, static_cast<uint32_t>(at + 1));
    }
  }

  void drop() {
    if (f.records.size() < 2) return;
    const size_t i = below(f.records.size());
    // References to it: none, or left to point at whatever takes its number.
    if (below(2)) renumber(static_cast<uint32_t>(i + 1), -1, 0);
    f.records.erase(f.records.begin() + static_cast<long>(i));
    if (below(2)) --f.count;
  }

  void edit() {
    switch (below(8)) {
      case 0: case 1: retarget(); break;
      case 2: case 3: close_loop(); break;
      case 4: recount(); break;
      case 5: retype(); break;
      case 6: duplicate(); break;
      default: drop(); break;
    }
  }
};

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  fuzz_drawing::start();
  std::mt19937 rng(seed);
  Drawing_file f;
  if (rng() % 8 == 0 || !parse(data, size, f)) return LLVMFuzzerMutate(data, size, max_size);
  Editor e{f, rng};
  for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0 && !f.records.empty(); --edits) e.edit();
  Bytes out = serialize(f);
  if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_drawing::run(data, size, /*solve=*/true);
}
