// The writer of the record stream (see dwgfile.h): every record a save has
// chosen and numbered (save_numbering.h), or every record marked for the
// clipboard, written field by field under its field table. A reference is
// written as the number of its target, 0 for none or for a record that is
// not saved; a function field as the function's name. In binary form a
// record is put together in memory and handed to the stream at once.
// When the memory for the save's own numbering cannot be had, the index
// tables (whose pages are kept in reserve) number the records instead.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <unordered_map>

#include "DB/SOLVE/symbols.h"
#include "DB/dwgfile.h"
#include "DB/dwgfile_impl.h"
#include "DB/index_tables.h"
#include "DB/pending_hooks.h"
#include "DB/registry.h"
#include "DB/save_numbering.h"
#include "DB/string_record.h"
#include "DB/sweep.h"
#include "EI/ei.h"

using namespace fwfile;

namespace {

// Transient marks: never written, so that saving the same drawing twice
// gives the same bytes.
constexpr uint32_t kTransientMarks = DBmark_a | DBmark_b | DBmark_visited | DBmark_parity | DBmark_scratch |
                                     DBmark_200 | DBmark_400 | DBmark_800 | DBmark_1000 | DBmark_2000 |
                                     DBmark_4000;
// Failure codes raised inside the writer besides system error numbers.
constexpr int kFailInternal = -2;  // a record that cannot be written (its message is shown)

// A failed save of more records than this says there are too many (3001).
constexpr long kMaxRecords = 0x1000000;

// Names of the built-in functions, by their Function record and by their
// routines, from the global table; built when the first F field is met.
struct Function_names {
  bool built = false;
  std::unordered_map<const void*, const char*> by_record;
  std::unordered_map<uintptr_t, const char*> by_routine;

  void build() {
    built = true;
    const DBtype_info& fi = DBtype(DBfunction);
    long steps = 0;
    for (Genobj* g = *DBfunction_table(); g && DBis_live(g) && ++steps <= DBlive_count(); g = g->next) {
      if (g->type != DBsymbol) continue;
      auto* sym = static_cast<Symbol*>(g);
      if (!sym->value || !DBis_live(sym->value) || sym->value->type != DBfunction) continue;
      const char* name = DBsymbol_name(sym);
      by_record.emplace(sym->value, name);
      for (uint16_t k = 0; k < fi.field_count; ++k) {
        if (fi.fields[k].kind != DBkind::fptr) continue;
        auto routine = load<uintptr_t>(reinterpret_cast<char*>(sym->value) + fi.fields[k].offset);
        if (routine) by_routine.emplace(routine, name);
      }
    }
  }
};

// Turns references into record numbers: by the save numbering, or by the
// index tables.
struct Numbers {
  const Save_numbering* numbering = nullptr;
  long near = -1;  // position of the record being written

  uint32_t of(const Genobj* target) const {
    if (!target) return 0;
    if (numbering) return numbering->number_at(numbering->find(target, near));
    // A reference to a freed record is a fault of the database, never a
    // reason to read freed memory: it is written as none.
    long n = DBis_live(target) ? DBindex_of(target) : 0;
    return n > 0 ? static_cast<uint32_t>(n) : 0;
  }
};

// Writes records. In binary form a record is put together in memory and
// handed to the stream at once; its bytes are those of the typed primitives,
// which write the text form.
struct Writer {
  IOstream* s;
  int enc;
  Numbers numbers;
  Function_names names;
  std::vector<unsigned char> out;  // the record being put together (binary form)
  size_t used = 0;                 // bytes of it so far

  void ok(int r) {
    if (r != 1) EIraise(s->error ? s->error : EIO);
  }

  // Makes room for a whole record at once: the puts then only copy.
  void make_room(size_t n) {
    if (n > out.size()) out.resize(std::max<size_t>(2 * out.size(), n + 4096));
  }
  unsigned char* room(size_t n) {
    unsigned char* at = out.data() + used;
    used += n;
    return at;
  }
  template <class T>
  void put(T v) {
    IObyte_order(&v, sizeof v);
    std::memcpy(room(sizeof v), &v, sizeof v);
  }
  void put_int(int32_t v) {  // Int, Flag and Bool: the low 16 bits
    if (enc == IObinary) put(static_cast<int16_t>(static_cast<uint16_t>(v)));
    else ok(IOwrite_int(s, enc, v));
  }
  void put_flag(uint32_t v) {
    if (enc == IObinary) put(static_cast<uint16_t>(v));
    else ok(IOwrite_flag(s, enc, static_cast<int32_t>(v & 0xFFFFu)));
  }
  void put_bool(int32_t v) {
    if (enc == IObinary) put(static_cast<int16_t>(static_cast<uint16_t>(v)));
    else ok(IOwrite_bool(s, enc, v));
  }
  void put_long(int32_t v) {
    if (enc == IObinary) put(v);
    else ok(IOwrite_long(s, enc, v));
  }
  void put_float(double v) {
    if (enc == IObinary) put(v);
    else ok(IOwrite_float(s, enc, v));
  }
  void put_pointer(uint16_t v) {
    if (enc == IObinary) put(v);
    else ok(IOwrite_pointer(s, enc, v));
  }
  void put_number(uint32_t v) {
    if (enc == IObinary) put(v);
    else ok(IOwrite_record_number(s, enc, v));
  }
  void put_string(const char* text, long n) {
    if (enc != IObinary) {
      ok(IOwrite_string(s, enc, text, n));
      return;
    }
    put(static_cast<int16_t>(n));
    unsigned char* at = room(static_cast<size_t>(n) + 1);
    std::memcpy(at, text, static_cast<size_t>(n));
    at[n] = 0;
  }
  void put_function(const char* name) {
    if (enc == IObinary) put_string(name, static_cast<long>(std::strlen(name)));
    else ok(IOwrite_function(s, enc, name));
  }

  const char* function_name(const DBfield& f, const char* at) {
    if (!names.built) names.build();
    return checked_name(function_name_of(f, at));
  }
  // Names longer than a file may hold cannot be stored.
  static const char* checked_name(const char* name) {
    return FW_ASSERT(std::strlen(name) <= kMaxFunctionName) ? name : "";
  }
  const char* function_name_of(const DBfield& f, const char* at) {
    if (f.kind == DBkind::fptr) {
      auto routine = load<uintptr_t>(at);
      if (!routine) return "";
      auto it = names.by_routine.find(routine);
      if (FW_ASSERT(it != names.by_routine.end())) return it->second;
      return "";  // a routine of no built-in function cannot be stored
    }
    const void* record = load<const void*>(at);
    if (!record) return "";
    auto it = names.by_record.find(record);
    if (FW_ASSERT(it != names.by_record.end())) return it->second;
    return "";
  }

  void field(const Genobj* r, const DBfield& f, const char* at) {
    switch (f.letter) {
      case 'n': case 'i': case '[': put_int(load<int32_t>(at)); break;
      case 'b': put_bool(load<int32_t>(at)); break;
      case 'f': put_flag(load<uint32_t>(at)); break;
      case 'I': put_long(load<int32_t>(at)); break;
      case 'e': case 'g': put_float(load<double>(at)); break;
      case 'm': put_pointer(load<uint16_t>(at)); break;
      case 'z': put_pointer(0); break;
      case 'Z': put_number(0); break;
      case 'D': case 'P': case 'X': case 'p': case 'l': case 'L': put_number(numbers.of(load<const Genobj*>(at))); break;
      case 'F': put_function(function_name(f, at)); break;
      case 'S': {
        const auto* str = static_cast<const String*>(r);
        put_string(DBstring_text(str), string_text_length(str));
        break;
      }
      default:
        FW_ASSERT(false);  // a letter with no writer
        EIraise(kFailInternal);
    }
  }

  void record(const Genobj* r, uint32_t number) {
    const DBtype_info& ti = DBtype(r->type);
    const Layout& lay = layout_of(r->type);
    const char* base = reinterpret_cast<const char*>(r);
    long size_word = DBfile_size_word(r);
    long count = lay.count_field >= 0 ? load<int32_t>(base + ti.fields[lay.count_field].offset) : 0;
    // A record the file cannot hold: a group longer than its room, or a size
    // word or count beyond 16 bits.
    bool bad = size_word > 0xFFFF || count < 0 || count > INT16_MAX;
    if (lay.group_begin >= 0 && count > DBgroup_capacity(r)) bad = true;
    // A String's length word is its size word less the nominal size.
    if (r->type == DBstring && (static_cast<const String*>(r)->length < 0 || size_word - lay.nominal > INT16_MAX))
      bad = true;
    if (bad) {
      FW_DB_PROBLEM();
      EIraise(kFailInternal);
    }
    used = 0;
    if (enc == IObinary) {
      // At most 8 bytes a field, the characters of a string, and a name of
      // each function field.
      size_t bound = 4 + 8 * ti.field_count + static_cast<size_t>(8 * (lay.group_end - lay.group_begin) * count);
      if (r->type == DBstring) bound += static_cast<size_t>(string_text_length(static_cast<const String*>(r))) + 3;
      for (uint16_t k = 0; k < ti.field_count; ++k)
        if (ti.fields[k].letter == 'F') bound += 3 + kMaxFunctionName;
      make_room(bound);
    }
    put_number(number);
    for (uint16_t k = 0; k < ti.field_count; ++k) {
      const DBfield& f = ti.fields[k];
      if (f.in_group) {
        for (long e = 0; e < count; ++e) {
          const char* elem = base + ti.var_offset + e * ti.group_stride;
          for (int g = lay.group_begin; g < lay.group_end; ++g) field(r, ti.fields[g], elem + ti.fields[g].offset);
        }
        k = static_cast<uint16_t>(lay.group_end - 1);
        continue;
      }
      switch (k) {
        case 1: put_int(static_cast<int32_t>(size_word)); continue;
        case 2: put_flag(r->mflg & ~kTransientMarks); continue;
        default: break;
      }
      if (k == 8 && r->type == DBstring) {
        // The length word counts each line feed once more.
        put_int(static_cast<int32_t>(size_word - lay.nominal));
        continue;
      }
      field(r, f, base + f.offset);
    }
    if (enc == IObinary) ok(IOwrite_bytes(s, out.data(), static_cast<long>(used)));
    else ok(IOwrite_bytes(s, "\n", 1));
  }
};

// Writes the count and the chosen records of `numbering`. Raises on failure.
void write_numbered(IOstream* s, int enc, Save_numbering& numbering) {
  Writer w{s, enc, {&numbering, -1}, {}, {}, 0};
  w.ok(IOwrite_uns_long(s, enc, static_cast<uint32_t>(numbering.number())));
  try {
    for (long i = 0; i < numbering.size(); ++i) {
      uint32_t n = numbering.number_at(i);
      if (n == 0) continue;
      w.numbers.near = i;
      w.record(numbering.at(i), n);
    }
  } catch (const std::bad_alloc&) {
    EIraise(ENOMEM);
  }
}

// The same through the index tables, for the records marked 0x1.
void write_indexed(IOstream* s, int enc, long count) {
  if (!DBbuild_index_tables(count, 0)) EIraise(ENOMEM);
  struct Release {
    ~Release() { DBrelease_index_tables(); }
  } release;
  Writer w{s, enc, {}, {}, {}, 0};
  long n = DBindex_count();
  w.ok(IOwrite_uns_long(s, enc, static_cast<uint32_t>(n)));
  try {
    for (long i = 1; i <= n; ++i) w.record(DBrecord_at(i), static_cast<uint32_t>(i));
  } catch (const std::bad_alloc&) {
    EIraise(ENOMEM);
  }
}

// The messages of a failed save; the result to return.
int write_failed(int code, long count) {
  if (code == kFailInternal) return -1;
  if (count > kMaxRecords) {
    EIwarning(3001);
    return -1;
  }
  DBshow_file_error(code);
  return code;
}

// Clears the save marks a failed write may have left.
void clear_save_marks() {
  DBfor_each_genobj([](Genobj* r) { r->mflg &= ~(DBmark_a | DBmark_b); });
}

}  // namespace

int DBwrite_drawing(Drawing* d, IOstream* s, int encoding) {
  if (!FW_ASSERT(d && DBis_live(d) && s && (encoding == IObinary || encoding == IOtext))) return -1;
  long count = 0;
  int code = EItrap([&] {
    // Every reachable record takes the parity opposite to the drawing's old one.
    const bool parity = (d->mflg & DBmark_parity) == 0;
    bool unsaveable = false;
    Save_numbering numbering;
    if (save_path() != DBsave_path_index_tables && numbering.collect(DBmark_a | DBmark_b | DBmark_visited)) {
      count = numbering.reach(d, parity, &unsaveable);
      if (unsaveable) FW_DB_PROBLEM();
      write_numbered(s, encoding, numbering);
      return;
    }
    // Marks first: nothing may be taken for saved that this walk did not reach.
    DBfor_each_genobj([](Genobj* r) { r->mflg &= ~(DBmark_a | DBmark_b | DBmark_visited); });
    DBsweep_from(
        d,
        [&](Genobj* r) {
          if (parity) r->mflg |= DBmark_parity;
          else r->mflg &= ~DBmark_parity;
          if (!DBtype(r->type).format) {
            unsaveable = true;
            return;
          }
          r->mflg |= DBmark_a;
          ++count;
        },
        [](Genobj*) {});
    if (unsaveable) FW_DB_PROBLEM();
    write_indexed(s, encoding, count);
  });
  if (code == 0) return 0;
  clear_save_marks();
  return write_failed(code, count);
}

int DBwrite_marked_records(IOstream* s, int encoding) {
  if (!FW_ASSERT(s && (encoding == IObinary || encoding == IOtext))) return -1;
  long count = 0;
  int code = EItrap([&] {
    bool unsaveable = false;
    Save_numbering numbering;
    if (save_path() != DBsave_path_index_tables && numbering.collect(DBmark_b)) {
      count = numbering.marked(&unsaveable);
      if (unsaveable) FW_DB_PROBLEM();
      write_numbered(s, encoding, numbering);
      return;
    }
    DBfor_each_genobj([&](Genobj* r) {
      r->mflg &= ~DBmark_b;
      if (!(r->mflg & DBmark_a)) return;
      if (!DBtype(r->type).format) {
        unsaveable = true;
        r->mflg &= ~DBmark_a;
        return;
      }
      ++count;
    });
    if (unsaveable) FW_DB_PROBLEM();
    write_indexed(s, encoding, count);
  });
  if (code == 0) return 0;
  clear_save_marks();
  return write_failed(code, count);
}
