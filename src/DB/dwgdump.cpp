// A text dump of a drawing file (see dwgdump.h): the records are read with
// the file reader (so a dump shows only what a read accepts) and printed
// through their field tables, with the names below.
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

// --- field names ------------------------------------------------------------------
// The payload fields of each type in format order, blank-separated; "-" for
// a field with no name of its own.

#define LINE_INFO "line_info.weight line_info.style line_info.right_arrow line_info.left_arrow "
#define DIMENSION \
  "layer color constraint value dim_text elements label label_constraint dim_style.dim_vis dim_style.arrowhead_length"
#define TEXT_ELEM "layer color text x y box.top box.left box.bottom box.right font "
#define UNDO "next address valid old"

constexpr const char* kNames[DBtype_count] = {
    "",                                                                   // 0
    "layer color xparam yparam - fixed_point point_graphics",            // 1 Char pt
    "layer color " LINE_INFO "hidden chang coord",                       // 2 Hcline
    "layer color " LINE_INFO "hidden chang coord",                       // 3 Vcline
    "layer color " LINE_INFO "hidden chang coord",                       // 4 Acline
    "layer color " LINE_INFO "hidden radius center",                     // 5 CCircle
    "layer color " LINE_INFO "pt1 pt2 fillet1 fillet2",                  // 6 Oline
    "layer color " LINE_INFO "chamfer size line1 line2 center_x center_y end1_x end1_y end2_x end2_y",  // 7
    "layer color " LINE_INFO "pt1 pt2 ccircle",                          // 8 Oarc
    "layer color " LINE_INFO "fit_points npoints spline_type whats_vis point",  // 9 Spline
    "layer color " LINE_INFO "ccircle",                                  // 10 Ocircle
    DIMENSION, DIMENSION, DIMENSION, DIMENSION, DIMENSION, DIMENSION,     // 11..16
    DIMENSION, DIMENSION, DIMENSION, DIMENSION, DIMENSION, DIMENSION,     // 17..22
    TEXT_ELEM "ndigits",                                                 // 23 Text note
    TEXT_ELEM "dimension label_start value_start suffix_start ndigits",  // 24 Dim text
    TEXT_ELEM "object weak_ref",                                         // 25 Equation
    "value saved_value state kind defining_expression solver_link",     // 26 Param
    "params",                                                            // 27 Param set
    DIMENSION,                                                           // 28 Dimension
    "evaluator derivative arity code",                                   // 29 Function
    "arg_count function redirect arg",                                   // 30 Expression
    "residual element1 element2 element3 constr_type constr_class ring_link substituted_param",  // 31
    "name value symbol_class -",                                         // 32 Symbol
    "data",                                                              // 33 Environment
    "celems oelems dims cpts texts sixth",                               // 34 Grelem set
    // 35 Drawing
    "grelem_set blocks instances changs cursor constraints params undo_chain undo_on "
    "settings.max_iters settings.pick_tol settings.tolerance settings.inequality_tolerance settings.active_layer "
    "settings.object_line_info.weight settings.object_line_info.style settings.object_line_info.right_arrow "
    "settings.object_line_info.left_arrow settings.constr_line_info.weight settings.constr_line_info.style "
    "settings.constr_line_info.right_arrow settings.constr_line_info.left_arrow settings.modified settings.unit "
    "settings.angle settings.scale settings.scale_numerator settings.scale_denominator settings.pick_tol_flag "
    "settings.snap_to_invisible settings.dde_in settings.dde_out settings.dim_color settings.oline_color "
    "settings.cline_color settings.point_color settings.text_color settings.hatch_color settings.ghost_image_color "
    "settings.background_color settings.tracking_color settings.guideline_color settings.extra_color1 "
    "settings.extra_color2 settings.guideline_weight settings.guideline_style settings.ghost_image_line_weight "
    "settings.ghost_image_line_style settings.hatch_pattern settings.spline_type settings.spline_whats_vis "
    "settings.paste_text_mode settings.print_mode settings.ndigits settings.dim_text_color settings.equation_color "
    "settings.snap_enabled settings.grid_enabled settings.origin_enabled settings.units_per_snap_space_x "
    "settings.units_per_snap_space_y settings.spaces_per_grid_line_x settings.spaces_per_grid_line_y "
    "settings.grid_angle settings.default_ref settings.auto_create_clines settings.recalc "
    "settings.default_fillet_size settings.default_chamfer_size settings.attrib_report_settings "
    "settings.text_too_small settings.cursor_feedback_on settings.guidelines_on settings.hilight_cpts "
    "settings.hilight_celems settings.lock_on settings.frozen_flags - - settings.preview_selection "
    "variables visibility.grelem_vis visibility.layer_vis visibility.default_dim_style.dim_vis "
    "visibility.default_dim_style.arrowhead_length fonts regions top left dwg_to_gs_scale Dwg_xmin Dwg_xmax "
    "Dwg_ymin Dwg_ymax functions name iter_class iter_first parent cpt_tree block_members - block_edit1 "
    "block_edit2 drawing_through block_editing serial_counter - - -",
    "data next",                                                         // 36 List
    "length text",                                                       // 37 String
    "a b flags",                                                         // 38 Chang
    "",                                                                  // 39 Logic constr: never saved
    UNDO,                                                                // 40 Int_undo
    UNDO,                                                                // 41 Float_undo
    UNDO " kind owning",                                                 // 42 Ptr_undo
    UNDO " mask",                                                        // 43 Flag_undo
    UNDO,                                                                // 44 Long_undo
    "name size bold italic underline symbol_font handle next_font",      // 45 Font
    "",                                                                  // 46 Free genobj: never saved
    "layer color negative_area solid member_count member_cursor parent_region area moment_x moment_y centroid "
    "null_axis_1 null_axis_2 - hatched hatch_pattern member",            // 47 Region
    "layer color block a b c d tx ty saved_transform.0 saved_transform.1 saved_transform.2 saved_transform.3 "
    "saved_transform.4 saved_transform.5 saved_transform.6 saved_transform.7 scale_constraint members - - "
    "has_extents box_valid box.top box.left box.bottom box.right",      // 48 ML Inst block
    "name kind value - - next flags",                                    // 49 ML Symtab entry genobj
    "name kind handler - - next flags",                                  // 50 ML Symtab entry func
    "name kind value next flags",                                        // 51 ML Symtab entry data
    "capacity count word",                                               // 52 ML Code spurt
    "capacity depth kind handle value",                                  // 53 ML Eval stack
    "capacity depth symbol return_address first_arg nargs",             // 54 ML Subroutine stack
    "next_attribute name value",                                         // 55 Attribute
    "point split_x low high",                                            // 56 Range Tree
    "data adjacent partner link predecessors layer -",                   // 57 Node
};

#undef LINE_INFO
#undef DIMENSION
#undef TEXT_ELEM
#undef UNDO

constexpr const char* kHeaderNames[8] = {"type", "len", "mflg", "sel", "chg", "next", "attributes", "serial"};

const std::vector<std::vector<std::string>>& name_table() {
  static const auto table = [] {
    std::vector<std::vector<std::string>> t(DBtype_count);
    for (int code = 0; code < DBtype_count; ++code) {
      const char* p = kNames[code];
      while (*p) {
        const char* end = std::strchr(p, ' ');
        if (!end) end = p + std::strlen(p);
        t[code].emplace_back(p, end);
        p = *end ? end + 1 : end;
      }
    }
    return t;
  }();
  return table;
}

// --- values --------------------------------------------------------------------------

template <class T>
T load(const char* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string* out, const char* format, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n > 0) out->append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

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
  const void* value = load<const void*>(at);
  if (!value) return "";
  for (Genobj* g = *DBfunction_table(); g; g = g->next) {
    if (g->type != DBsymbol) continue;
    auto* sym = static_cast<Symbol*>(g);
    if (!sym->value || sym->value->type != DBfunction) continue;
    if (f.kind == DBkind::ref ? sym->value == value
                              : type == DBfunction &&
                                    load<const void*>(reinterpret_cast<char*>(sym->value) + f.offset) == value)
      return DBsymbol_name(sym);
  }
  return "?";
}

struct Dumper {
  std::string* out;
  std::unordered_map<const Genobj*, long> numbers;

  long number_of(const Genobj* r) const {
    auto it = numbers.find(r);
    return it == numbers.end() ? 0 : it->second;
  }

  // One field; `offset` is its place in the record's bytes in the file and
  // moves past it.
  void field(const Genobj* r, const DBfield& f, int k, const char* at, long element, long* offset) {
    const char* name = k < 8 ? kHeaderNames[k] : DBfield_name(r->type, k - 8);
    out->push_back(' ');
    if (name) out->append(name);
    else append(out, "f%ld", *offset);
    if (element >= 0) append(out, "[%ld]", element);
    out->push_back('=');
    long width = 0;
    switch (f.letter) {
      case 'n': case 'i': case 'b': case '[':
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
        width = 3 + static_cast<long>(fn.size());
        break;
      }
      case 'S': {
        const char* text = DBstring_text(static_cast<const String*>(r));
        size_t n = std::strlen(text);
        append_quoted(out, text, n);
        width = 3 + static_cast<long>(n);
        break;
      }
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
        if (f.letter == '[') count = load<int32_t>(base + f.offset);
        continue;
      }
      uint16_t end = k;
      while (end < ti.field_count && ti.fields[end].in_group) ++end;
      for (long e = 0; e < count; ++e) {
        const char* elem = base + ti.var_offset + e * ti.group_stride;
        for (uint16_t g = k; g < end; ++g) field(r, ti.fields[g], g, elem + ti.fields[g].offset, e, &offset);
      }
      k = static_cast<uint16_t>(end - 1);
    }
    out->push_back('\n');
  }
};

}  // namespace

const char* DBfield_name(int type, int index) {
  if (type < 0 || type >= DBtype_count || index < 0) return nullptr;
  const auto& names = name_table()[type];
  if (static_cast<size_t>(index) >= names.size() || names[index] == "-") return nullptr;
  return names[index].c_str();
}

int DBfield_name_count(int type) {
  if (type < 0 || type >= DBtype_count) return 0;
  return static_cast<int>(name_table()[type].size());
}

int DBdump_stream(IOstream* s, std::string* out) {
  if (!FW_ASSERT(s && out)) return -1;
  EIfile_header h;
  EIpreview p;
  int r = EIread_file_header(s, &h, &p);
  if (r != 0) {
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
  for (size_t i = 0; i < records.size(); ++i) d.numbers.emplace(records[i], static_cast<long>(i + 1));
  for (size_t i = 0; i < records.size(); ++i) d.record(records[i], static_cast<long>(i + 1));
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
