// The native drawing file (see dwgfile.h).
//
// Sections:
//   reference targets   which record types each reference field and chain
//                       may hold, from the members' own C++ types
//   layouts             file widths, size words
//   header              magic, words, title and comments, picture
//   writer              the numbering of a save (records found by address,
//                       never by touching freed memory) and the record stream
//   reader              records into scratch space, then the checks of every
//                       reference as it is resolved, then the walk that drops
//                       what the root does not reach
//   whole files, separators, messages
//
// The reader trusts nothing it reads: every count, length, size word, record
// number, function name and reference target is checked against the file
// and the record layouts before anything is allocated or copied, and any
// violation is corrupt data (2050) after which every record read is freed.
#include "DB/dwgfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "DB/SOLVE/symbols.h"
#include "DB/context.h"
#include "DB/file_replace.h"
#include "DB/index_tables.h"
#include "DB/pending_hooks.h"
#include "DB/registry.h"
#include "DB/string_record.h"
#include "DB/sweep.h"
#include "EI/ei.h"
#include "EI/memory.h"
#include "EI/separators.h"
#include "DB/lists.h"

namespace {

// --- reference targets -----------------------------------------------------------
// A reference member's C++ type says what the code that follows it expects;
// a file that points it elsewhere would make that code read a record as
// something it is not.

constexpr uint64_t bit(int t) { return uint64_t{1} << t; }
constexpr uint64_t range(int lo, int hi) {
  uint64_t m = 0;
  for (int t = lo; t <= hi; ++t) m |= bit(t);
  return m;
}
constexpr uint64_t kAnyType = ~uint64_t{0};

template <class T>
constexpr uint64_t codes_of() {
  if constexpr (std::is_same_v<T, Genobj>) return kAnyType;
  else if constexpr (std::is_same_v<T, Char_pt>) return bit(DBchar_pt);
  else if constexpr (std::is_same_v<T, Ang_cline>) return bit(DBacline);
  else if constexpr (std::is_same_v<T, Ccircle>) return bit(DBccircle);
  else if constexpr (std::is_same_v<T, Oline>) return bit(DBoline);
  else if constexpr (std::is_same_v<T, Fillet>) return bit(DBfillet);
  else if constexpr (std::is_same_v<T, Dimension>) return range(DBhdim, DBparallel_dim) | bit(DBdimension);
  else if constexpr (std::is_same_v<T, Dim_text>) return bit(DBdim_text);
  else if constexpr (std::is_same_v<T, Param>) return bit(DBparam);
  else if constexpr (std::is_same_v<T, Constraint>) return bit(DBconstraint);
  else if constexpr (std::is_same_v<T, Symbol>) return bit(DBsymbol);
  else if constexpr (std::is_same_v<T, Grelem_set>) return bit(DBgrelem_set);
  else if constexpr (std::is_same_v<T, Drawing>) return bit(DBdrawing);
  else if constexpr (std::is_same_v<T, List>) return bit(DBlist);
  else if constexpr (std::is_same_v<T, String>) return bit(DBstring);
  else if constexpr (std::is_same_v<T, Chang>) return bit(DBchang);
  else if constexpr (std::is_same_v<T, Undo_record>) return range(DBint_undo, DBlong_undo);
  else if constexpr (std::is_same_v<T, Font>) return bit(DBfont);
  else if constexpr (std::is_same_v<T, Region>) return bit(DBregion);
  else if constexpr (std::is_same_v<T, ML_symtab_genobj>) return bit(DBml_symtab_genobj);
  else if constexpr (std::is_same_v<T, Attribute>) return bit(DBattribute);
  else if constexpr (std::is_same_v<T, Range_tree>) return bit(DBrange_tree);
  else if constexpr (std::is_same_v<T, Node>) return bit(DBnode);
  else static_assert(DBalways_false<T>::value, "a reference member of a record type the file checks do not know");
}

struct Target_rule {
  int lo, hi;        // the type codes the rule applies to
  uint32_t offset;   // of the member, in the record or in a group element
  bool in_group;
  uint64_t targets;  // a reference's target types, or a chain's member types
};

#define TARGET(lo, hi, T, m) \
  Target_rule{lo, hi, static_cast<uint32_t>(offsetof(T, m)), false, codes_of<std::remove_pointer_t<decltype(T::m)>>()}
#define GROUP_TARGET(lo, hi, E, m) \
  Target_rule{lo, hi, static_cast<uint32_t>(offsetof(E, m)), true, codes_of<std::remove_pointer_t<decltype(E::m)>>()}
#define CHAIN(lo, hi, T, m, members) Target_rule{lo, hi, static_cast<uint32_t>(offsetof(T, m)), false, members}

const Target_rule kTargetRules[] = {
    CHAIN(1, 57, Genobj, attributes, bit(DBattribute)),
    TARGET(DBchar_pt, DBchar_pt, Char_pt, xparam),
    TARGET(DBchar_pt, DBchar_pt, Char_pt, yparam),
    TARGET(DBhcline, DBacline, Cline, chang),
    TARGET(DBhcline, DBacline, Cline, coord),
    TARGET(DBccircle, DBccircle, Ccircle, radius),
    TARGET(DBccircle, DBccircle, Ccircle, center),
    TARGET(DBoline, DBoline, Oline, pt1),
    TARGET(DBoline, DBoline, Oline, pt2),
    TARGET(DBoline, DBoline, Oline, fillet1),
    TARGET(DBoline, DBoline, Oline, fillet2),
    TARGET(DBfillet, DBfillet, Fillet, line1),
    TARGET(DBfillet, DBfillet, Fillet, line2),
    TARGET(DBoarc, DBoarc, Oarc, pt1),
    TARGET(DBoarc, DBoarc, Oarc, pt2),
    TARGET(DBoarc, DBoarc, Oarc, ccircle),
    TARGET(DBspline, DBspline, Spline, fit_points),
    GROUP_TARGET(DBspline, DBspline, Spline_point, point),
    TARGET(DBocircle, DBocircle, Ocircle, ccircle),
    TARGET(DBhdim, DBparallel_dim, Dimension, constraint),
    TARGET(DBhdim, DBparallel_dim, Dimension, value),
    TARGET(DBhdim, DBparallel_dim, Dimension, dim_text),
    TARGET(DBhdim, DBparallel_dim, Dimension, elements),
    TARGET(DBhdim, DBparallel_dim, Dimension, label),
    TARGET(DBhdim, DBparallel_dim, Dimension, label_constraint),
    TARGET(DBdimension, DBdimension, Dimension, constraint),
    TARGET(DBdimension, DBdimension, Dimension, value),
    TARGET(DBdimension, DBdimension, Dimension, dim_text),
    TARGET(DBdimension, DBdimension, Dimension, elements),
    TARGET(DBdimension, DBdimension, Dimension, label),
    TARGET(DBdimension, DBdimension, Dimension, label_constraint),
    TARGET(DBtext_note, DBequation, Text_elem, text),
    TARGET(DBtext_note, DBequation, Text_elem, font),
    TARGET(DBdim_text, DBdim_text, Dim_text, dimension),
    CHAIN(DBparam_set, DBparam_set, Param_set, params, bit(DBparam)),
    TARGET(DBconstraint, DBconstraint, Constraint, ring_link),
    TARGET(DBconstraint, DBconstraint, Constraint, substituted_param),
    TARGET(DBsymbol, DBsymbol, Symbol, name),
    CHAIN(DBgrelem_set, DBgrelem_set, Grelem_set, celems, range(DBhcline, DBccircle)),
    CHAIN(DBgrelem_set, DBgrelem_set, Grelem_set, oelems, range(DBoline, DBocircle)),
    CHAIN(DBgrelem_set, DBgrelem_set, Grelem_set, dims, range(DBhdim, DBparallel_dim)),
    CHAIN(DBgrelem_set, DBgrelem_set, Grelem_set, cpts, bit(DBchar_pt)),
    CHAIN(DBgrelem_set, DBgrelem_set, Grelem_set, texts, range(DBtext_note, DBequation)),
    TARGET(DBdrawing, DBdrawing, Drawing, grelem_set),
    CHAIN(DBdrawing, DBdrawing, Drawing, blocks, bit(DBdrawing)),
    CHAIN(DBdrawing, DBdrawing, Drawing, instances, bit(DBinst_block)),
    CHAIN(DBdrawing, DBdrawing, Drawing, changs, bit(DBchang)),
    CHAIN(DBdrawing, DBdrawing, Drawing, constraints, bit(DBconstraint)),
    CHAIN(DBdrawing, DBdrawing, Drawing, params, bit(DBparam)),
    CHAIN(DBdrawing, DBdrawing, Drawing, variables, bit(DBsymbol)),
    CHAIN(DBdrawing, DBdrawing, Drawing, regions, bit(DBregion)),
    CHAIN(DBdrawing, DBdrawing, Drawing, functions, bit(DBsymbol)),
    TARGET(DBdrawing, DBdrawing, Drawing, fonts),
    TARGET(DBdrawing, DBdrawing, Drawing, name),
    TARGET(DBdrawing, DBdrawing, Drawing, parent),
    TARGET(DBdrawing, DBdrawing, Drawing, cpt_tree),
    TARGET(DBdrawing, DBdrawing, Drawing, block_members),
    TARGET(DBlist, DBlist, List, next),
    TARGET(DBchang, DBchang, Chang, a),
    TARGET(DBchang, DBchang, Chang, b),
    TARGET(DBint_undo, DBlong_undo, Undo_record, next),
    TARGET(DBfont, DBfont, Font, name),
    TARGET(DBfont, DBfont, Font, next_font),
    TARGET(DBregion, DBregion, Region, parent_region),
    TARGET(DBregion, DBregion, Region, centroid),
    TARGET(DBregion, DBregion, Region, null_axis_1),
    TARGET(DBregion, DBregion, Region, null_axis_2),
    TARGET(DBinst_block, DBinst_block, Inst_block, block),
    TARGET(DBinst_block, DBinst_block, Inst_block, a),
    TARGET(DBinst_block, DBinst_block, Inst_block, b),
    TARGET(DBinst_block, DBinst_block, Inst_block, c),
    TARGET(DBinst_block, DBinst_block, Inst_block, d),
    TARGET(DBinst_block, DBinst_block, Inst_block, tx),
    TARGET(DBinst_block, DBinst_block, Inst_block, ty),
    TARGET(DBinst_block, DBinst_block, Inst_block, scale_constraint),
    TARGET(DBinst_block, DBinst_block, Inst_block, members),
    TARGET(DBml_symtab_genobj, DBml_symtab_genobj, ML_symtab_genobj, name),
    TARGET(DBml_symtab_func, DBml_symtab_func, ML_symtab_func, name),
    TARGET(DBml_symtab_data, DBml_symtab_data, ML_symtab_data, name),
    GROUP_TARGET(DBml_sub_stack, DBml_sub_stack, ML_call_frame, symbol),
    TARGET(DBattribute, DBattribute, Attribute, next_attribute),
    TARGET(DBattribute, DBattribute, Attribute, name),
    TARGET(DBattribute, DBattribute, Attribute, value),
    TARGET(DBrange_tree, DBrange_tree, Range_tree, point),
    TARGET(DBrange_tree, DBrange_tree, Range_tree, low),
    TARGET(DBrange_tree, DBrange_tree, Range_tree, high),
    TARGET(DBnode, DBnode, Node, adjacent),
    TARGET(DBnode, DBnode, Node, partner),
    TARGET(DBnode, DBnode, Node, link),
    TARGET(DBnode, DBnode, Node, predecessors),
};

#undef TARGET
#undef GROUP_TARGET
#undef CHAIN

bool is_ref_letter(char c) { return c == 'D' || c == 'P' || c == 'X' || c == 'p' || c == 'l' || c == 'L' || c == 'Z'; }

// Per type, the targets of each field (by field index), built once.
const std::vector<uint64_t>& targets_of(int type) {
  static const auto table = [] {
    std::vector<std::vector<uint64_t>> t(DBtype_count);
    for (int code = 0; code < DBtype_count; ++code) {
      const DBtype_info& ti = DBtype(code);
      t[code].assign(ti.field_count, kAnyType);
      if (!ti.fields) continue;  // never in a file
      for (const Target_rule& r : kTargetRules) {
        if (code < r.lo || code > r.hi) continue;
        bool found = false;
        for (uint16_t k = 0; k < ti.field_count; ++k) {
          const DBfield& f = ti.fields[k];
          if (f.offset == r.offset && f.in_group == r.in_group && is_ref_letter(f.letter)) {
            t[code][k] = r.targets;
            found = true;
          }
        }
        FW_ASSERT(found);  // a rule that names no reference field of its type
      }
    }
    return t;
  }();
  return table[(type >= 0 && type < DBtype_count) ? type : 0];
}

// --- layouts ----------------------------------------------------------------------

int file_width(char letter) {
  switch (letter) {
    case 'n': case 'i': case 'f': case 'b': case 'm': case 'z': case '[': return 2;
    case 'D': case 'I': case 'L': case 'P': case 'X': case 'Z': case 'l': case 'p': return 4;
    case 'e': case 'g': return 8;
    default: return 0;  // F and S have their own lengths; A, 8 and groups nothing
  }
}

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

const Layout& layout_of(int type) {
  static const auto table = [] {
    std::vector<Layout> t(DBtype_count);
    for (int code = 0; code < DBtype_count; ++code) {
      const DBtype_info& ti = DBtype(code);
      Layout& l = t[code];
      l.nominal = DBnominal_file_size(code);
      for (uint16_t k = 0; k < ti.field_count; ++k) {
        const DBfield& f = ti.fields[k];
        if (f.letter == '[') l.count_field = k;
        if (f.in_group) {
          if (l.group_begin < 0) l.group_begin = k;
          l.group_end = k + 1;
          l.element_width += file_width(f.letter);
        }
        if (is_ref_letter(f.letter)) (f.in_group ? l.group_refs : l.refs).push_back(k);
      }
    }
    return t;
  }();
  return table[(type >= 0 && type < DBtype_count) ? type : 0];
}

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

long line_feeds(const char* text, long n) {
  long k = 0;
  for (long i = 0; i < n; ++i) k += text[i] == '\n';
  return k;
}

// The characters of a String record that a save writes: its text, never
// beyond its capacity or its record.
long string_text_length(const String* s) {
  long room = s->len - static_cast<long>(DBtype(DBstring).var_offset);
  long cap = s->length < 0 ? 0 : std::min<long>(s->length, room > 0 ? room : 0);
  return static_cast<long>(strnlen(DBstring_text(s), static_cast<size_t>(cap)));
}

// Transient marks: never written, so that saving the same drawing twice
// gives the same bytes.
constexpr uint32_t kTransientMarks = DBmark_a | DBmark_b | DBmark_visited | DBmark_parity | DBmark_scratch |
                                     DBmark_200 | DBmark_400 | DBmark_800 | DBmark_1000 | DBmark_2000 |
                                     DBmark_4000;
// The marks a record just read never carries (save marks and the parity).
constexpr uint32_t kClearedOnRead = DBmark_a | DBmark_b | DBmark_parity;

// The longest function name a file holds (the reader's buffer).
constexpr size_t kMaxFunctionName = 255;

// Failure codes raised inside the writer besides system error numbers.
constexpr int kFailInternal = -2;  // a record that cannot be written (its message is shown)
constexpr int kFailMemory = 87;    // raised by the reader

constexpr char kMagic[5] = {'>', 'B', 'K', 'M', '<'};
constexpr long kMaxRecords = 0x1000000;

}  // namespace

long DBfile_size_word(const Genobj* r) {
  if (!r) return 0;
  const Layout& l = layout_of(r->type);
  if (r->type == DBstring) {
    const auto* s = static_cast<const String*>(r);
    long n = string_text_length(s);
    return l.nominal + s->length + line_feeds(DBstring_text(s), n);
  }
  if (l.count_field >= 0) {
    int32_t count = load<int32_t>(reinterpret_cast<const char*>(r) + DBtype(r->type).fields[l.count_field].offset);
    return l.nominal + count * l.element_width;
  }
  return l.nominal;
}

uint64_t DBref_targets(int type, int field_index) {
  const auto& t = targets_of(type);
  return field_index >= 0 && static_cast<size_t>(field_index) < t.size() ? t[field_index] : kAnyType;
}

// --- header ----------------------------------------------------------------------

int EIwrite_file_header(IOstream* s, int encoding, int version, const EIpreview* preview) {
  EIpreview none;
  if (!preview) preview = &none;
  if (!IOwrite_bytes(s, kMagic, sizeof kMagic)) return -1;
  for (int w : {version, 1, 4, encoding, -1})
    if (IOwrite_int(s, IObinary, w) != 1) return -1;
  for (const std::string* text : {&preview->title, &preview->comments}) {
    char field[EIpreview_field] = {};
    if (version == DBfile_version) {
      std::memcpy(field, text->data(), std::min<size_t>(text->size(), EIpreview_field));
    } else {
      // Byte 0 stays NUL; the first 127 characters follow.
      std::memcpy(field + 1, text->data(), std::min<size_t>(text->size(), EIpreview_field - 1));
    }
    // A title with a NUL inside ends there, as any C text would.
    if (!IOwrite_bytes(s, field, sizeof field)) return -1;
  }
  if (version != DBfile_version) return 0;
  const auto& bits = preview->picture;
  if (!FW_ASSERT(bits.size() <= UINT32_MAX)) return -1;
  if (IOwrite_uns_long(s, IObinary, static_cast<uint32_t>(bits.size())) != 1) return -1;
  for (int w : {preview->mapping_mode, preview->x_extent, preview->y_extent})
    if (IOwrite_int(s, IObinary, w) != 1) return -1;
  if (!bits.empty() && !IOwrite_bytes(s, bits.data(), static_cast<long>(bits.size()))) return -1;
  return 0;
}

int EIread_file_header(IOstream* s, EIfile_header* header, EIpreview* preview) {
  char magic[sizeof kMagic];
  if (IOread_bytes(s, magic, sizeof magic) != 0) return -2;
  if (std::memcmp(magic, kMagic, sizeof magic) != 0) return -2;
  EIfile_header h;
  for (int* w : {&h.version, &h.word1, &h.word4, &h.encoding, &h.word_ffff}) {
    int32_t v;
    if (IOread_int(s, IObinary, &v) != 0) return -1;
    *w = v;
  }
  char fields[2][EIpreview_field];
  for (auto& f : fields)
    if (IOread_bytes(s, f, sizeof f) != 0) return -1;
  EIpreview p;
  for (int i = 0; i < 2; ++i) {
    std::string& text = i == 0 ? p.title : p.comments;
    const char* f = fields[i];
    if (h.version == DBfile_version) text.assign(f, strnlen(f, EIpreview_field));
    else if (f[0] == '\0') text.assign(f + 1, strnlen(f + 1, EIpreview_field - 1));
  }
  if (h.version == DBfile_version) {
    uint32_t m;
    int32_t mode, x, y;
    if (IOread_uns_long(s, IObinary, &m) != 0 || IOread_int(s, IObinary, &mode) != 0 ||
        IOread_int(s, IObinary, &x) != 0 || IOread_int(s, IObinary, &y) != 0)
      return -1;
    // The picture must be there before room is taken for it.
    long size = IOsize(s);
    if (size >= 0 && static_cast<unsigned long>(m) > static_cast<unsigned long>(size - IOposition(s))) return -1;
    std::vector<unsigned char> bits;
    try {
      bits.resize(m);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    if (m > 0 && IOread_bytes(s, bits.data(), static_cast<long>(m)) != 0) return -1;
    p.has_picture = true;
    p.mapping_mode = mode;
    p.x_extent = x;
    p.y_extent = y;
    p.picture = std::move(bits);
  }
  if (header) *header = h;
  if (preview) *preview = std::move(p);
  return 0;
}

int DBfile_version_message(int version, bool block_file) {
  if (version == DBfile_version || version == DBfile_version_no_picture) return 0;
  if (block_file && (version == 0 || version == 1)) return 0;
  return version > DBfile_version ? 172 : 132;
}

// --- writer ------------------------------------------------------------------------

namespace {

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

// Tests choose the way a save numbers its records (DBtest_save_path).
int g_save_path = DBsave_path_usual;

// The numbering of a save. Normally every live record is listed by address:
// a record and those it refers to were made about the same time and lie
// close together, so a reference is found by a short search from the
// record that holds it, in a compact array, and no target's memory is read
// before it is known to be a live record. When the memory for that list
// cannot be had, the index tables serve instead: their pages are kept in
// reserve so that a save never fails for its own bookkeeping.
//
// The arrays are kept from one save to the next (about 40 bytes a record),
// so that saving a large drawing again does not take and fault in fresh
// memory each time; they shrink when the store has shrunk to a quarter.
class Save_numbering {
 public:
  // Lists every live record, in allocation order and by address, and clears
  // the marks `clear` of all. False when the memory for the lists cannot be
  // had.
  bool collect(uint32_t clear) {
    Arrays& m = memory();
    try {
      const size_t n = static_cast<size_t>(DBlive_count());
      if (m.records.capacity() > 4 * n + 4096) m = Arrays{};
      m.records.clear();
      m.seq.clear();
      m.records.reserve(n);
      m.seq.reserve(n);
      DBfor_each_genobj([&](Genobj* r) {
        if (r->mflg & clear) r->mflg &= ~clear;
        m.records.push_back(r);
        m.seq.push_back(DBsequence_of(r));
      });
      // The pool is newest first, unless it was sorted for index tables and
      // has grown since.
      if (!std::is_sorted(m.seq.begin(), m.seq.end())) {
        std::reverse(m.records.begin(), m.records.end());
        std::reverse(m.seq.begin(), m.seq.end());
        if (!std::is_sorted(m.seq.begin(), m.seq.end())) {
          std::vector<std::pair<uint64_t, Genobj*>> pairs(m.records.size());
          for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = {m.seq[i], m.records[i]};
          std::sort(pairs.begin(), pairs.end());
          for (size_t i = 0; i < pairs.size(); ++i) m.records[i] = pairs[i].second;
        }
      }
      sort_by_address();
      m.number.assign(m.records.size(), 0);
    } catch (const std::bad_alloc&) {
      m = Arrays{};
      return false;
    }
    return true;
  }

  long size() const { return static_cast<long>(memory().records.size()); }
  // The record at a position of the allocation order.
  Genobj* at(long i) const { return memory().records[static_cast<size_t>(i)]; }

  // Position (in allocation order) of `target` among the live records,
  // searched by address outwards from the record at position `near`; -1
  // when it is none of them. The target's memory is never touched.
  long find(const Genobj* target, long near) const {
    const Arrays& m = memory();
    const long n = size();
    if (!target || n == 0) return -1;
    const uintptr_t key = reinterpret_cast<uintptr_t>(target);
    if (!m.slots.empty()) {
      const uintptr_t chunk = (key >> kChunkBits) - m.first_chunk;
      if (chunk >= m.blocks.size() || m.blocks[chunk] == 0) return -1;
      const uintptr_t slot = (key & ((uintptr_t{1} << kChunkBits) - 1)) >> m.shift;
      long i = static_cast<long>(m.slots[(static_cast<size_t>(m.blocks[chunk] - 1) << (kChunkBits - m.shift)) + slot]) - 1;
      return i >= 0 && m.records[static_cast<size_t>(i)] == target ? i : -1;
    }
    const uintptr_t* addr = m.addresses.data();
    long finger = near >= 0 && near < n ? static_cast<long>(m.rank[static_cast<size_t>(near)]) : n / 2;
    long lo, hi;  // the key, if present, lies within [lo, hi)
    if (key < addr[finger]) {
      long step = 1;
      while (finger - step >= 0 && key < addr[finger - step]) step *= 2;
      lo = std::max(0L, finger - step);
      hi = finger - step / 2;
    } else {
      long step = 1;
      while (finger + step < n && key >= addr[finger + step]) step *= 2;
      lo = finger + step / 2;
      hi = std::min(n, finger + step);
    }
    while (lo < hi) {  // the last address not above the key
      long mid = lo + (hi - lo) / 2;
      if (addr[mid] <= key) lo = mid + 1;
      else hi = mid;
    }
    if (lo == 0 || addr[lo - 1] != key) return -1;
    return static_cast<long>(m.positions[static_cast<size_t>(lo - 1)]);
  }

  // Chooses every record reachable from `root` through D, P, X and p fields
  // and L chains, and gives each the new parity. Returns how many.
  //
  // The records are taken up in allocation order, which is close to their
  // order in memory, so that the walk reads memory mostly forwards; a
  // record reached behind the cursor is taken up at once.
  long reach(Genobj* root, bool parity, bool* unsaveable) {
    std::vector<uint32_t>& number = memory().number;
    std::vector<long> behind;
    long count = 0, cursor = 0;
    auto visit = [&](long j) {
      if (j < 0 || number[static_cast<size_t>(j)] != 0) return;
      number[static_cast<size_t>(j)] = kChosen;
      if (j < cursor) behind.push_back(j);
    };
    auto take_up = [&](long i) {
      Genobj* r = at(i);
      if (parity) r->mflg |= DBmark_parity;
      else r->mflg &= ~DBmark_parity;
      if (!DBtype(r->type).format) {
        // Types 39 and 46 have no format: never saved, references to them
        // are written as 0.
        number[static_cast<size_t>(i)] = kUnsaveable;
        *unsaveable = true;
        return;
      }
      ++count;
      if (r->type == DBdrawing) DBcheck_format_tables();
      for_each_ref(static_cast<const Genobj*>(r), [&](int, char letter, const char* at) {
        Genobj* t = load<Genobj*>(at);
        if (!t) return;
        switch (letter) {
          case 'D': case 'P': case 'X': case 'p':
            visit(find(t, i));
            break;
          case 'L':
            walk_chain(t, i, visit);
            break;
          default:
            break;  // l and Z are not followed
        }
      });
    };
    long first = find(root, -1);
    if (first < 0) return 0;
    number[static_cast<size_t>(first)] = kChosen;
    for (cursor = first; cursor < size(); ++cursor) {
      if (number[static_cast<size_t>(cursor)] != kChosen) continue;
      take_up(cursor);
      while (!behind.empty()) {
        long j = behind.back();
        behind.pop_back();
        take_up(j);
      }
    }
    return count;
  }

  // Every member of a chain, even one reached before through a reference;
  // a chain longer than the pool is a loop, which only a corrupt database
  // holds.
  template <class Visit>
  void walk_chain(const Genobj* head, long near, Visit& visit) {
    long steps = 0;
    for (const Genobj* m = head; m; m = m->next) {
      long j = find(m, near);
      if (j < 0) return;  // a freed record: the chain cannot be followed
      if (++steps > size()) {
        FW_DB_PROBLEM();
        return;
      }
      // Members were mostly made one after the other, newest first: fetch
      // the records made a little before while this one is looked at, so
      // that the walk does not wait for each member in turn.
      for (long k = 4; k <= 12 && j - k >= 0; ++k) __builtin_prefetch(&at(j - k)->next);
      visit(j);
      near = j;
    }
  }

  // Chooses the records marked 0x1 (the clipboard's and block files'
  // selection) and clears the marks. Returns how many.
  long marked(bool* unsaveable) {
    std::vector<uint32_t>& number = memory().number;
    long count = 0;
    for (long i = 0; i < size(); ++i) {
      Genobj* r = at(i);
      bool chosen = (r->mflg & DBmark_a) != 0;
      r->mflg &= ~(DBmark_a | DBmark_b);
      if (!chosen) continue;
      if (!DBtype(r->type).format) {
        *unsaveable = true;
        continue;
      }
      number[static_cast<size_t>(i)] = kChosen;
      ++count;
    }
    return count;
  }

  // Numbers the chosen records in allocation order, the order they are
  // written in; returns how many.
  long number() {
    std::vector<uint32_t>& number = memory().number;
    uint32_t next = 0;
    for (uint32_t& n : number) n = n == kChosen ? ++next : 0;
    return next;
  }

  // The record number of the record at a position; 0 for none.
  uint32_t number_at(long i) const { return i < 0 ? 0 : memory().number[static_cast<size_t>(i)]; }

 private:
  static constexpr uint32_t kChosen = UINT32_MAX - 1;
  static constexpr uint32_t kUnsaveable = UINT32_MAX;

  struct Arrays {
    std::vector<Genobj*> records;    // allocation order
    std::vector<uint64_t> seq;       // their sequence numbers, while collecting
    std::vector<uintptr_t> addresses;  // address order
    std::vector<uint32_t> positions;   // allocation position of each address
    std::vector<uintptr_t> spare_addresses;
    std::vector<uint32_t> spare_positions;
    std::vector<uint32_t> rank;      // allocation position -> address position
    std::vector<uint32_t> number;    // by allocation position: 0, kChosen, kUnsaveable; then the numbers
    // Or, while the records lie close enough together, a slot per possible
    // record address (allocation position + 1, 0 for none), in blocks for
    // the chunks of memory that hold records.
    std::vector<uint32_t> slots;
    std::vector<uint32_t> blocks;  // by chunk from first_chunk: block + 1, 0 for none
    uintptr_t first_chunk = 0;
    unsigned shift = 0;
  };
  static constexpr unsigned kChunkBits = 18;  // 256 KiB of memory a block
  static Arrays& memory() {
    static Arrays m;
    return m;
  }

  // Records lie at least 64 bytes apart (a record with the pool's and the
  // heap's headers), so a slot per 64 bytes holds one at most; a slot
  // claimed twice means a finer grain. False when the slots would take much
  // more memory than the records need (or a clash remains).
  bool fill_slots() {
    Arrays& m = memory();
    const size_t n = m.records.size();
    m.slots.clear();
    m.blocks.clear();
    if (n == 0) return false;
    uintptr_t lo = UINTPTR_MAX, hi = 0, any = 0;
    for (Genobj* r : m.records) {
      uintptr_t a = reinterpret_cast<uintptr_t>(r);
      lo = std::min(lo, a);
      hi = std::max(hi, a);
      any |= a;
    }
    // The chunks between the lowest and the highest record, and a block for
    // each that holds one.
    m.first_chunk = lo >> kChunkBits;
    const uintptr_t chunk_span = (hi >> kChunkBits) - m.first_chunk + 1;
    const bool forced = g_save_path == DBsave_path_slots;
    if (chunk_span > (uintptr_t{1} << 24) || (chunk_span > 4 * n + 4096 && !forced)) return false;  // thinly spread
    m.blocks.assign(static_cast<size_t>(chunk_span), 0);
    uint32_t used = 0;
    for (Genobj* r : m.records) {
      uint32_t& b = m.blocks[(reinterpret_cast<uintptr_t>(r) >> kChunkBits) - m.first_chunk];
      if (b == 0) b = ++used;
    }
    const unsigned low = any ? std::min(static_cast<unsigned>(__builtin_ctzl(any)), kChunkBits) : 0;
    for (unsigned shift : {std::max(low, 6u), low}) {
      const size_t per_block = size_t{1} << (kChunkBits - shift);
      const size_t total = used * per_block;
      if (total > (size_t{1} << 30) || (total > 16 * n + 4096 && !forced)) break;
      m.shift = shift;
      m.slots.assign(total, 0);
      bool clash = false;
      for (size_t i = 0; i < n && !clash; ++i) {
        uintptr_t a = reinterpret_cast<uintptr_t>(m.records[i]);
        size_t at = (static_cast<size_t>(m.blocks[(a >> kChunkBits) - m.first_chunk] - 1) << (kChunkBits - shift)) +
                    ((a & ((uintptr_t{1} << kChunkBits) - 1)) >> shift);
        clash = m.slots[at] != 0;
        m.slots[at] = static_cast<uint32_t>(i + 1);
      }
      if (!clash) return true;
    }
    m.slots.clear();
    m.blocks.clear();
    return false;
  }

  // The lookup by address: a slot per possible record address while the
  // chunks of memory that hold records are not much more than the records
  // fill (the usual case); otherwise a radix sort by address, 11 bits at a
  // time above the alignment every record has, skipping the high bits all
  // addresses share. Linear in the number of records either way.
  void sort_by_address() {
    Arrays& m = memory();
    const size_t n = m.records.size();
    if (g_save_path != DBsave_path_sorted && fill_slots()) return;
    m.addresses.resize(n);
    m.positions.resize(n);
    m.spare_addresses.resize(n);
    m.spare_positions.resize(n);
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (size_t i = 0; i < n; ++i) {
      uintptr_t a = reinterpret_cast<uintptr_t>(m.records[i]);
      m.addresses[i] = a;
      m.positions[i] = static_cast<uint32_t>(i);
      lo = std::min(lo, a);
      hi = std::max(hi, a);
    }
    constexpr unsigned kDigit = 11;
    constexpr size_t kBuckets = size_t{1} << kDigit;
    size_t counts[kBuckets + 1];
    // Bits that no address sets above the lowest (the alignment) sort nothing.
    uintptr_t any = 0;
    for (uintptr_t a : m.addresses) any |= a - lo;
    const unsigned low = any ? static_cast<unsigned>(__builtin_ctzl(any)) : 0;
    if (!std::is_sorted(m.addresses.begin(), m.addresses.end())) {
      for (unsigned shift = low; shift < 64 && ((hi - lo) >> shift) != 0; shift += kDigit) {
        std::fill(std::begin(counts), std::end(counts), 0);
        auto digit = [&](uintptr_t a) { return ((a - lo) >> shift) & (kBuckets - 1); };
        for (uintptr_t a : m.addresses) ++counts[digit(a) + 1];
        for (size_t b = 0; b < kBuckets; ++b) counts[b + 1] += counts[b];
        for (size_t i = 0; i < n; ++i) {
          size_t to = counts[digit(m.addresses[i])]++;
          m.spare_addresses[to] = m.addresses[i];
          m.spare_positions[to] = m.positions[i];
        }
        m.addresses.swap(m.spare_addresses);
        m.positions.swap(m.spare_positions);
      }
    }
    m.rank.resize(n);
    for (size_t j = 0; j < n; ++j) m.rank[m.positions[j]] = static_cast<uint32_t>(j);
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

void DBtest_save_path(int path) { g_save_path = path; }

int DBwrite_drawing(Drawing* d, IOstream* s, int encoding) {
  if (!FW_ASSERT(d && DBis_live(d) && s && (encoding == IObinary || encoding == IOtext))) return -1;
  long count = 0;
  int code = EItrap([&] {
    // Every reachable record takes the parity opposite to the drawing's old one.
    const bool parity = (d->mflg & DBmark_parity) == 0;
    bool unsaveable = false;
    Save_numbering numbering;
    if (g_save_path != DBsave_path_index_tables && numbering.collect(DBmark_a | DBmark_b | DBmark_visited)) {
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
    if (g_save_path != DBsave_path_index_tables && numbering.collect(DBmark_b)) {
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

// --- reader ----------------------------------------------------------------------------

namespace {

// Scratch space for the fixed part of a record being read, aligned for
// every member and as large as the largest record struct.
struct Scratch {
  std::vector<max_align_t> words;
  char* bytes(size_t n) {
    size_t need = (n + sizeof(max_align_t) - 1) / sizeof(max_align_t);
    if (words.size() < need) words.resize(need);
    return reinterpret_cast<char*>(words.data());
  }
};

struct Reader {
  IOstream* s = nullptr;
  int enc = IObinary;
  long file_size = -1;     // -1 when the stream cannot tell
  uint32_t announced = 0;  // the record count of the stream
  std::vector<Genobj*> table;
  Scratch scratch;
  std::vector<char> text;  // characters of a String being read
  std::unordered_map<std::string, Function*> functions;
  Drawing* root_record = nullptr;
  // By record (number - 1): the type and the header link's number, so that
  // chains are checked and walked without touching the records; and the
  // references a save's walk follows (a chain's head with kChainEdge).
  std::vector<uint8_t> types;
  std::vector<uint32_t> nexts;
  std::vector<uint32_t> edge_begin;
  std::vector<uint32_t> edges;
  static constexpr uint32_t kChainEdge = 0x80000000u;

  [[noreturn]] static void corrupt() { EIraise(DBfail_corrupt); }
  static void need(int r) {
    if (r != 0) corrupt();
  }
  long remaining() const { return file_size < 0 ? LONG_MAX : file_size - IOposition(s); }

  Genobj* allocate(int type, long length) {
    if (length < 0) corrupt();
    Genobj* r = DBnew_genobj(type, length);
    if (!r) EIraise(kFailMemory);
    table.push_back(r);  // reserved: never throws
    // The pool keeps a reserve; a read that eats into it stops here rather
    // than leave the program nothing to work with.
    if (table.size() % 128 == 0 && !EIglobal_memory_ok()) EIraise(kFailMemory);
    return r;
  }

  Function* lookup(const char* name) {
    auto it = functions.find(name);
    if (it != functions.end()) return it->second;
    Function* f = DBlookup_function(name);
    functions.emplace(name, f);
    return f;
  }

  void function_field(int type, const DBfield& f, char* at) {
    char name[256];
    need(IOread_function_name(s, enc, name, sizeof name));
    if (!name[0]) {
      store<void*>(at, nullptr);
      return;
    }
    // An unknown name would leave a function none that every evaluation
    // takes for granted.
    Function* fn = lookup(name);
    if (!fn || fn->type != DBfunction) corrupt();
    if (f.kind == DBkind::ref) {
      store<void*>(at, fn);
      return;
    }
    // A routine of a Function record: the same routine of the named one.
    if (type != DBfunction) corrupt();
    std::memcpy(at, reinterpret_cast<char*>(fn) + f.offset, sizeof(void*));
  }

  void field(int type, const DBfield& f, char* at) {
    switch (f.letter) {
      case 'n': case 'i': case '[': {
        int32_t v;
        need(IOread_int(s, enc, &v));
        store(at, v);
        break;
      }
      case 'b': {
        int32_t v;
        need(IOread_bool(s, enc, &v));
        store(at, v);
        break;
      }
      case 'f': {
        int32_t v;
        need(IOread_flag(s, enc, &v));
        store(at, static_cast<uint32_t>(v) & 0xFFFFu);  // a flag word is its low 16 bits
        break;
      }
      case 'I': {
        int32_t v;
        need(IOread_long(s, enc, &v));
        store(at, v);
        break;
      }
      case 'e': case 'g': {
        double v;
        need(IOread_float(s, enc, &v));
        store(at, v);
        break;
      }
      case 'm': {
        uint32_t v;
        need(IOread_pointer(s, enc, &v));
        store(at, static_cast<uint16_t>(v));
        break;
      }
      case 'z': {
        uint32_t v;
        need(IOread_pointer(s, enc, &v));
        store<void*>(at, nullptr);
        break;
      }
      case 'Z': {
        uint32_t v;
        need(IOread_gen_obj(s, enc, &v));
        store<void*>(at, nullptr);
        break;
      }
      case 'D': case 'P': case 'X': case 'p': case 'l': case 'L': {
        // The number stands in the field until every record is read.
        uint32_t v;
        need(IOread_gen_obj(s, enc, &v));
        store(at, static_cast<uintptr_t>(v));
        break;
      }
      case 'F':
        function_field(type, f, at);
        break;
      default:
        corrupt();  // a letter without a reader
    }
  }

  // One record; false at the end of the stream.
  bool record() {
    uint32_t number;
    if (IOread_gen_obj(s, enc, &number) != 0 || number == 0) return false;
    if (table.size() >= announced || number != table.size() + 1) corrupt();

    int32_t type, size_word, mflg, sel, chg, serial;
    uint32_t next, attributes;
    need(IOread_int(s, enc, &type));
    need(IOread_int(s, enc, &size_word));
    need(IOread_flag(s, enc, &mflg));
    need(IOread_int(s, enc, &sel));
    need(IOread_flag(s, enc, &chg));
    need(IOread_gen_obj(s, enc, &next));
    need(IOread_gen_obj(s, enc, &attributes));
    need(IOread_long(s, enc, &serial));
    if (!DBvalid_type(type, 0, 0) || !DBtype(type).format) corrupt();
    size_word &= 0xFFFF;

    const DBtype_info& ti = DBtype(type);
    const Layout& lay = layout_of(type);
    if (lay.group_begin < 0 && type != DBstring && size_word != lay.nominal) corrupt();
    char* fixed = scratch.bytes(ti.fixed_size);
    std::memset(fixed, 0, ti.fixed_size);
    char* base = fixed;
    Genobj* rec = nullptr;
    // The fixed part read so far moves into the record once it is made.
    auto make = [&](long length) {
      rec = allocate(type, length);
      std::memcpy(reinterpret_cast<char*>(rec) + sizeof(Genobj), fixed + sizeof(Genobj),
                  ti.fixed_size - sizeof(Genobj));
      base = reinterpret_cast<char*>(rec);
    };

    int32_t count = 0;
    for (uint16_t k = 8; k < ti.field_count; ++k) {
      const DBfield& f = ti.fields[k];
      if (f.in_group) {
        // The count, the size word and the bytes left must agree before the
        // room for the group is taken.
        if (count < 0 || size_word != lay.nominal + count * lay.element_width ||
            count * lay.element_width > remaining())
          corrupt();
        make(DBvariable_length(type, count));
        for (long e = 0; e < count; ++e) {
          char* elem = base + ti.var_offset + e * ti.group_stride;
          for (int g = lay.group_begin; g < lay.group_end; ++g) field(type, ti.fields[g], elem + ti.fields[g].offset);
        }
        k = static_cast<uint16_t>(lay.group_end - 1);
        continue;
      }
      if (f.letter == 'S') {
        string_text(type, size_word, base, [&](long length) { make(length); });
        continue;
      }
      field(type, f, base + f.offset);
      if (f.letter == '[') count = load<int32_t>(base + f.offset);
    }
    if (!rec) make(ti.fixed_size);

    rec->mflg = static_cast<uint32_t>(mflg) & 0xFFFFu & ~kClearedOnRead;
    rec->sel = sel;
    rec->chg = static_cast<uint32_t>(chg) & 0xFFFFu;
    store(&rec->next, static_cast<uintptr_t>(next));
    store(&rec->attributes, static_cast<uintptr_t>(attributes));
    rec->serial = serial;
    types.push_back(static_cast<uint8_t>(type));
    nexts.push_back(next);

    if (enc == IOtext) {
      char rest[8];
      need(IOread_line_quiet(s, rest, sizeof rest));
    }
    return true;
  }

  // The S field of a String: the record's capacity comes from its length
  // word, which counts each line feed of the text once more.
  template <class Make>
  void string_text(int type, int32_t size_word, char*& base, Make make) {
    if (type != DBstring) corrupt();  // no other type holds characters
    long limit = std::min<long>(INT16_MAX + 1L, remaining() > 0 ? remaining() : 1);
    if (text.size() < static_cast<size_t>(INT16_MAX) + 1) text.resize(INT16_MAX + 1);
    long n;
    need(IOread_string(s, enc, text.data(), limit, &n));
    int32_t word = load<int32_t>(base + offsetof(String, length));
    long capacity = word - line_feeds(text.data(), n);
    if (word < 0 || capacity < n || size_word != layout_of(DBstring).nominal + word) corrupt();
    make(DBvariable_length(DBstring, capacity));
    auto* str = reinterpret_cast<String*>(base);
    str->length = static_cast<int32_t>(capacity);
    std::memcpy(DBstring_chars(str), text.data(), static_cast<size_t>(n));
  }

  // Every reference number must name a record read, of a type its field
  // may hold; chains must end and hold the types they may, and a record is
  // a member of one chain at most. Each reference is resolved as it passes;
  // with `walk`, the ones a save's walk follows are kept for keep_reachable.
  void resolve_references(bool walk) {
    const uint32_t n = static_cast<uint32_t>(table.size());
    std::vector<char> chained(n, 0);
    if (walk) {
      edge_begin.reserve(n + 1);
      edges.reserve(2 * static_cast<size_t>(n));
    }
    for (uint32_t i = 0; i < n; ++i) {
      Genobj* r = table[i];
      const auto& allowed = targets_of(r->type);
      if (walk) edge_begin.push_back(static_cast<uint32_t>(edges.size()));
      for_each_ref(r, [&](int k, char letter, char* at) {
        uintptr_t number = load<uintptr_t>(at);
        if (number == 0) return;
        if (number > n) corrupt();
        if (letter == 'L') {
          for (uint32_t m = static_cast<uint32_t>(number); m; m = nexts[m - 1]) {
            if (m > n || chained[m - 1]) corrupt();  // beyond the records, a loop, or a record on two chains
            chained[m - 1] = 1;
            if (!(allowed[k] & bit(types[m - 1]))) corrupt();
          }
          if (walk) edges.push_back(static_cast<uint32_t>(number) | kChainEdge);
        } else {
          if (!(allowed[k] & bit(types[number - 1]))) corrupt();
          if (walk && (letter == 'D' || letter == 'P' || letter == 'X' || letter == 'p'))
            edges.push_back(static_cast<uint32_t>(number));
        }
        store<Genobj*>(at, table[number - 1]);
      });
    }
    if (walk) edge_begin.push_back(static_cast<uint32_t>(edges.size()));
  }

  // With `drawing`, chooses the root (the first drawing, passed over while
  // it is a block member) and drops what it does not reach, together with
  // the references to that.
  void read_all(bool drawing) {
    need(IOread_uns_long(s, enc, &announced));
    // Every record takes at least its number and its header.
    if (file_size >= 0 && announced > static_cast<unsigned long>(remaining()) / 26) corrupt();
    table.reserve(announced);
    types.reserve(announced);
    nexts.reserve(announced);
    while (record()) {
    }
    resolve_references(drawing);
    if (drawing) keep_reachable(choose_root());
  }

  long choose_root() {
    long root = -1;
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i]->type != DBdrawing) continue;
      if (root < 0 || (table[static_cast<size_t>(root)]->chg & DBchg_block_member)) root = static_cast<long>(i);
    }
    // A stream without a drawing, or whose drawing belongs to another, is no
    // drawing file.
    if (root < 0 || static_cast<Drawing*>(table[static_cast<size_t>(root)])->parent) corrupt();
    root_record = static_cast<Drawing*>(table[static_cast<size_t>(root)]);
    return root;
  }

  // The walk of a save over the references kept by resolve_references.
  // Whatever it does not reach is freed, and references to it become none.
  void keep_reachable(long root) {
    const size_t n = table.size();
    std::vector<char> reached(n, 0);
    std::vector<uint32_t> stack{static_cast<uint32_t>(root)};
    reached[static_cast<size_t>(root)] = 1;
    size_t count = 1;
    auto visit = [&](uint32_t number) {
      if (reached[number - 1]) return;
      reached[number - 1] = 1;
      ++count;
      stack.push_back(number - 1);
    };
    while (!stack.empty()) {
      uint32_t i = stack.back();
      stack.pop_back();
      if (types[i] == DBdrawing) DBcheck_format_tables();
      for (uint32_t e = edge_begin[i]; e < edge_begin[i + 1]; ++e) {
        uint32_t t = edges[e];
        if (!(t & kChainEdge)) {
          visit(t);
          continue;
        }
        for (uint32_t m = t & ~kChainEdge; m; m = nexts[m - 1]) visit(m);
      }
    }
    if (count == n) return;
    for (size_t i = 0; i < n; ++i)
      if (reached[i]) table[i]->mflg |= DBmark_visited;
    for (size_t i = 0; i < n; ++i) {
      if (!reached[i]) continue;
      for_each_ref(table[i], [&](int, char, char* at) {
        Genobj* t = load<Genobj*>(at);
        if (t && !(t->mflg & DBmark_visited)) store<Genobj*>(at, nullptr);
      });
    }
    for (size_t i = 0; i < n; ++i) {
      if (reached[i]) {
        table[i]->mflg &= ~DBmark_visited;
        continue;
      }
      DBfree_genobj(table[i]);
      table[i] = nullptr;
    }
  }

  void free_all() {
    for (Genobj* r : table)
      if (r) DBfree_genobj(r);
    table.clear();
  }
};

// The active drawing gives new records their serial numbers and parity; a
// record read keeps the ones of its file.
struct No_active_drawing {
  Drawing* saved = DBctx().active_drawing;
  No_active_drawing() { DBctx().active_drawing = nullptr; }
  ~No_active_drawing() { DBctx().active_drawing = DBis_live(saved) ? saved : nullptr; }
};

// Reads the whole stream into `rd.table`; 0, or the message shown and every
// record freed.
int read_stream(Reader& rd, bool drawing) {
  No_active_drawing quiet;
  int code = EItrap([&] { rd.read_all(drawing); });
  if (code == 0) return 0;
  rd.free_all();
  EIwarning(code == kFailMemory ? 87 : 2050);
  return -1;
}

Reader make_reader(IOstream* s, int enc) {
  Reader rd;
  rd.s = s;
  rd.enc = enc;
  long size = IOsize(s);
  rd.file_size = size >= 0 ? size : -1;
  return rd;
}

}  // namespace

int DBread_records(IOstream* s, int encoding, std::vector<Genobj*>* records) {
  if (!FW_ASSERT(s && records && (encoding == IObinary || encoding == IOtext))) return -1;
  Reader rd = make_reader(s, encoding);
  if (read_stream(rd, false) != 0) return -1;
  *records = std::move(rd.table);
  return 0;
}

List* DBread_object_list(IOstream* s, int encoding, int* failed) {
  if (failed) *failed = 0;
  std::vector<Genobj*> records;
  if (DBread_records(s, encoding, &records) != 0) {
    if (failed) *failed = 1;
    return nullptr;
  }
  List* list = nullptr;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    List* node = UTcons(*it, list);
    if (!node) {
      UTfree_list(list);
      for (Genobj* r : records) DBfree_genobj(r);
      EIwarning(87);
      if (failed) *failed = 1;
      return nullptr;
    }
    list = node;
  }
  return list;
}

Drawing* DBread_drawing(IOstream* s, int encoding) {
  if (!FW_ASSERT(s && (encoding == IObinary || encoding == IOtext))) return nullptr;
  Reader rd = make_reader(s, encoding);
  if (read_stream(rd, true) != 0) return nullptr;
  return rd.root_record;
}

// --- whole files -----------------------------------------------------------------------

int DBsave_drawing(Drawing* d, IOstream* s, const EIpreview* preview) {
  if (!FW_ASSERT(d && s)) return -1;
  EIpreview none;
  if (!preview) preview = &none;
  int version = preview->has_picture ? DBfile_version : DBfile_version_no_picture;
  if (EIwrite_file_header(s, IObinary, version, preview) != 0) {
    EIwarning(153);
    return s->error ? s->error : -1;
  }
  return DBwrite_drawing(d, s, IObinary);
}

Drawing* DBopen_drawing(IOstream* s, EIpreview* preview) {
  if (!FW_ASSERT(s != nullptr)) return nullptr;
  EIfile_header h;
  EIpreview p;
  int r = EIread_file_header(s, &h, &p);
  if (r == -2) {
    EIwarning(98);
    return nullptr;
  }
  if (r != 0) {
    EIwarning(2050);
    return nullptr;
  }
  if (int id = DBfile_version_message(h.version, false)) {
    EIwarning(id);
    return nullptr;
  }
  if (h.encoding != IObinary && h.encoding != IOtext) {
    EIwarning(2050);
    return nullptr;
  }
  Drawing* d = DBread_drawing(s, h.encoding);
  if (!d) return nullptr;
  if (h.version == DBfile_version_no_picture) {
    int32_t& sel = d->settings.preview_selection;
    if (sel < 0 || sel > 3) sel = 3;
  }
  DBconvert_equation_texts(d, 0);
  if (preview) *preview = std::move(p);
  return d;
}

void DBapply_preview_selection(const Drawing* d, EIpreview* preview) {
  if (!d || !preview) return;
  if (d->settings.preview_selection == 0) return;  // the stored picture stays
  // 1 and 2 draw a new picture with the graphics engine; until it exists no
  // picture is stored. 3 (and anything else) stores none.
  preview->has_picture = false;
  preview->picture.clear();
  preview->mapping_mode = EIpreview_no_mapping;
  preview->x_extent = 0;
  preview->y_extent = 0;
}

int DBsave_drawing_file(Drawing* d, const char* path, EIpreview* preview, bool make_backup) {
  if (!FW_ASSERT(d && path)) return -1;
  EIpreview none;
  if (!preview) preview = &none;
  DBapply_preview_selection(d, preview);
  // Never written in place: a failed save leaves the old file as it was.
  return DBreplace_file(path, make_backup, [&](IOstream* s) {
    DBconvert_equation_texts(d, 1);
    int result = DBsave_drawing(d, s, preview);
    DBconvert_equation_texts(d, 0);
    return result;
  });
}

Drawing* DBopen_drawing_file(const char* path, EIpreview* preview) {
  if (!FW_ASSERT(path != nullptr)) return nullptr;
  IOstream s;
  if (!IOopen_file(&s, path, IOread)) {
    if (s.error) DBshow_file_error(s.error);
    else EIwarning(98);  // an empty file
    return nullptr;
  }
  Drawing* d = DBopen_drawing(&s, preview);
  IOclose(&s);
  return d;
}

// --- separators ---------------------------------------------------------------------------

void DBconvert_equation_texts(Drawing* d, int to_file) {
  if (!d) return;
  const char* dec = EIdecimal_separator();
  const char* list = EIlist_separator();
  if (std::strlen(dec) != 1 || std::strlen(list) != 1) return;
  if (dec[0] == '.' && list[0] == ',') return;
  std::vector<String*> texts;
  DBsweep(d, [&](Genobj* r) {
    if (r->type != DBequation) return;
    String* t = static_cast<Equation*>(r)->text;
    if (t && DBis_live(t) && t->type == DBstring) texts.push_back(t);
  });
  auto replace = [](String* t, char from, char to) {
    for (char* c = DBstring_chars(t); *c; ++c)
      if (*c == from) *c = to;
  };
  for (String* t : texts) {
    if (to_file) {
      replace(t, dec[0], '.');
      replace(t, list[0], ',');
    } else {
      replace(t, ',', list[0]);
      replace(t, '.', dec[0]);
    }
  }
}

// --- messages --------------------------------------------------------------------------------

namespace {
constexpr int kMsgNoEntry = 30004;      // "File i/o error -- ENOENT"
constexpr int kMsgOtherError = 30005;   // "File i/o error -- %s"
}  // namespace

int DBfile_error_message(int e) {
  if (e == 1 || (e >= 3 && e <= 36)) return 2000 + e;
  if (e == ENOENT) return kMsgNoEntry;
  return kMsgOtherError;
}

void DBshow_file_error(int e) {
  int id = DBfile_error_message(e);
  if (id != kMsgOtherError) {
    EIwarning(id);
    return;
  }
  const char* name = e > 0 ? strerrorname_np(e) : nullptr;
  std::string text = name ? name : ("error " + std::to_string(e));
  EImessage_format(id, EIstyle_warning, {text});
}
