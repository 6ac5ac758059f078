// A text dump of a drawing file (see dwgdump.h): the records are read with
// the file reader (so a dump shows only what a read accepts) and printed
// through their field tables, under the names the tables give.
#include "DB/dwgdump.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "DB/SOLVE/symbols.h"
#include "DB/dwgfile.h"
#include "DB/records.h"
#include "DB/registry.h"
#include "DB/string_record.h"
#include "EI/ei.h"

namespace {

// --- values --------------------------------------------------------------------------

template <class T>
T load(const char* at) {
  // Copies the bytes instead of casting the pointer, so a value can be read at any offset in a
  // record's bytes, whatever its alignment.
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 128-byte buffer and appends only what fit. A result longer than 127 characters is
// cut to its first 127, and an empty result or a formatting error (negative n) appends nothing.
void append(std::string* out, const char* format, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n > 0) out->append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// Quote, backslash, newline, carriage return and tab get their C escapes. Every other byte below
// 32 or from 127 up becomes \xNN in two lowercase hex digits, so a text never breaks its record's
// line.
void append_quoted(std::string* out, const char* text, size_t n) {
  out->push_back('"');
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (c < 32 || c >= 127) append(out, "\\x%02x", c);
        else out->push_back(static_cast<char>(c));
    }
  }
  out->push_back('"');
}

// The name under which an F field is stored.
std::string function_name(int type, const DBfield& f, const char* at) {
  // The stored value is a pointer: null gives an empty name, and a pointer that no function symbol
  // matches gives "?".
  const void* value = load<const void*>(at);
  if (!value) return "";
  for (Genobj* g = *DBfunction_table(); g; g = g->next) {
    if (g->type != DBsymbol) continue;
    auto* sym = static_cast<Symbol*>(g);
    if (!sym->value || sym->value->type != DBfunction) continue;
    // For a ref field, the symbol's own function record is compared with the value. Otherwise a
    // match needs the dumped record to be a function itself, and the pointer at the same offset
    // inside the symbol's function record is compared.
    if (f.kind == DBkind::ref ? sym->value == value
                              : type == DBfunction &&
                                    load<const void*>(reinterpret_cast<char*>(sym->value) + f.offset) == value)
      return DBsymbol_name(sym);
  }
  return "?";
}

// Prints records one line each. `numbers` must hold every record's number before the first line is
// printed, because a reference may point to a record later in the file.
struct Dumper {
  std::string* out;
  std::unordered_map<const Genobj*, long> numbers;

  long number_of(const Genobj* r) const {
    auto it = numbers.find(r);
    // A pointer that is not in the map, null included, prints as #0.
    return it == numbers.end() ? 0 : it->second;
  }

  // One field; `offset` is its place in the record's bytes in the file and
  // moves past it.
  void field(const Genobj* r, const DBfield& f, int k, const char* at, long element, long* offset) {
    const char* name = f.name;
    out->push_back(' ');
    // A field with no name is named by its byte offset in the file record, for example f6 when 6
    // bytes of fields come before it.
    if (name) out->append(name);
    else append(out, "f%ld", *offset);
    if (element >= 0) append(out, "[%ld]", element);
    out->push_back('=');
    long width = 0;
    switch (f.letter) {
      case 'n': case 'i': case 'b': case '[':
        // Field 1 of every type is printed as the size word the writer computes, not as the value
        // held in memory.
        if (k == 1) append(out, "%ld", DBfile_size_word(r));
        else append(out, "%" PRId32, load<int32_t>(at));
        width = 2;
        break;
      case 'f':
        append(out, "0x%" PRIx32, load<uint32_t>(at));
        width = 2;
        break;
      case 'I':
        if (f.kind == DBkind::u32) append(out, "0x%" PRIx32, load<uint32_t>(at));
        else append(out, "%" PRId32, load<int32_t>(at));
        width = 4;
        break;
      case 'e': case 'g':
        append(out, "%.17g", load<double>(at));
        width = 8;
        break;
      case 'm':
        append(out, "%u", static_cast<unsigned>(load<uint16_t>(at)));
        width = 2;
        break;
      case 'z':
        out->append("0");
        width = 2;
        break;
      case 'Z':
        out->append("#0");
        width = 4;
        break;
      case 'D': case 'P': case 'X': case 'p': case 'l': case 'L':
        append(out, "#%ld", number_of(load<const Genobj*>(at)));
        width = 4;
        break;
      case 'F': {
        std::string fn = function_name(r->type, f, at);
        append_quoted(out, fn.data(), fn.size());
        // A function name moves the offset by its length plus 3; for example, "sin" moves it by 6.
        width = 3 + static_cast<long>(fn.size());
        break;
      }
      case 'S': {
        // The text is taken from the whole record viewed as a String, not from `at`.
        const char* text = DBstring_text(static_cast<const String*>(r));
        size_t n = std::strlen(text);
        append_quoted(out, text, n);
        width = 3 + static_cast<long>(n);
        break;
      }
      // An unknown letter prints ? and leaves the offset where it was.
      default:
        out->append("?");
    }
    *offset += width;
  }

  void record(const Genobj* r, long number) {
    const DBtype_info& ti = DBtype(r->type);
    append(out, "%ld ", number);
    out->append(ti.debug_name);
    const char* base = reinterpret_cast<const char*>(r);
    long offset = 0;
    long count = 0;
    for (uint16_t k = 0; k < ti.field_count; ++k) {
      const DBfield& f = ti.fields[k];
      if (!f.in_group) {
        field(r, f, k, base + f.offset, -1, &offset);
        // The group that follows takes its element count from the last [ field before it.
        if (f.letter == '[') count = load<int32_t>(base + f.offset);
        continue;
      }
      // Finds the run of consecutive in-group fields that starts at k; the whole run is printed
      // once per element.
      uint16_t end = k;
      while (end < ti.field_count && ti.fields[end].in_group) ++end;
      for (long e = 0; e < count; ++e) {
        // Elements lie after the fixed part, `group_stride` bytes apart. With count 2 and group
        // fields a and b, the line reads a[0]= b[0]= a[1]= b[1]=.
        const char* elem = base + ti.var_offset + e * ti.group_stride;
        for (uint16_t g = k; g < end; ++g) field(r, ti.fields[g], g, elem + ti.fields[g].offset, e, &offset);
      }
      // Resumes after the run: the loop's ++k lands on end.
      k = static_cast<uint16_t>(end - 1);
    }
    out->push_back('\n');
  }
};

}  // namespace

int DBdump_stream(IOstream* s, std::string* out) {
  if (!FW_ASSERT(s && out)) return -1;
  EIfile_header h;
  EIpreview p;
  int r = EIread_file_header(s, &h, &p);
  if (r != 0) {
    // A wrong magic (-2) shows 98; any other header failure shows 2050.
    EIwarning(r == -2 ? 98 : 2050);
    return -1;
  }
  if (int id = DBfile_version_message(h.version, false)) {
    EIwarning(id);
    return -1;
  }
  if (h.encoding != IObinary && h.encoding != IOtext) {
    EIwarning(2050);
    return -1;
  }
  std::vector<Genobj*> records;
  if (DBread_records(s, h.encoding, &records) != 0) return -1;

  std::string& o = *out;
  // The magic is printed as a literal because the header read has already matched it.
  o.append("header magic=\">BKM<\"");
  append(&o, " version=%d word1=%d word4=%d encoding=%d word_ffff=%d", h.version, h.word1, h.word4, h.encoding,
         h.word_ffff);
  o.append(" title=");
  append_quoted(&o, p.title.data(), p.title.size());
  o.append(" comments=");
  append_quoted(&o, p.comments.data(), p.comments.size());
  if (p.has_picture)
    append(&o, " picture_bytes=%zu mapping_mode=%d x_extent=%d y_extent=%d", p.picture.size(), p.mapping_mode,
           p.x_extent, p.y_extent);
  append(&o, " records=%zu\n", records.size());

  Dumper d{out, {}};
  // Numbers are 1-based in file order, so #0 is left for a null or unknown reference.
  for (size_t i = 0; i < records.size(); ++i) d.numbers.emplace(records[i], static_cast<long>(i + 1));
  for (size_t i = 0; i < records.size(); ++i) d.record(records[i], static_cast<long>(i + 1));
  // The records read for the dump are freed once every line has been printed.
  for (Genobj* g : records) DBfree_genobj(g);
  return 0;
}

int DBdump_file(const char* path, std::string* out) {
  if (!FW_ASSERT(path && out)) return -1;
  IOstream s;
  if (!IOopen_file(&s, path, IOread)) {
    if (s.error) DBshow_file_error(s.error);
    else EIwarning(98);
    return -1;
  }
  int r = DBdump_stream(&s, out);
  IOclose(&s);
  return r;
}
