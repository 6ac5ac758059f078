// The Attributes dialog's model and its report: see attributes_dialog.h.
#include "CL/dialogs/attributes_dialog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DB/DRAWING/drawing.h"
#include "DB/attribute.h"
#include "DB/grelem.h"
#include "DB/pending_hooks.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "EI/ei.h"

namespace {

constexpr int kNew_prefix = 30145;   // "Attribute "
constexpr int kDiffering = 30146;    // "***"
constexpr int kDuplicate = 4064;

// A null text from DBstring_text reads as the empty string, so the names and values copied into
// lines and the report never come from a null pointer.
const char* text_of(const String* s) {
  const char* t = DBstring_text(s);
  return t ? t : "";
}

// Walks the record's attribute chain from r->attributes and stops at the first link that is no
// longer live or is not an attribute.
template <class Fn>
void for_each_attribute(Genobj* r, Fn fn) {
  for (Genobj* a = r->attributes; a && DBis_live(a) && a->type == DBattribute;
       a = static_cast<Attribute*>(a)->next_attribute)
    fn(static_cast<Attribute*>(a));
}

// Rebuilds records and lines with the dialog's own drawing and mode after every change, so the
// list shows what the records now carry.
void reload(CLattributes_dialog& dialog) { CLattributes_load(dialog, dialog.drawing, dialog.of_elements); }

bool valid_index(const CLattributes_dialog& dialog, int index) {
  return index >= 0 && index < static_cast<int>(dialog.lines.size());
}

}  // namespace

bool CLattribute_element_qualifies(Drawing* d, Genobj* e) {
  if (!e || DBis_dim(e->type)) return false;
  if (e->type == DBchar_pt)
    return static_cast<Char_pt*>(e)->point_graphics && DBis_visible(d, e);
  return true;
}

bool CLattributes_elements_offered(Drawing* d) {
  if (!d) return false;
  for (Genobj* g = DBfirst_selected(d); g; g = DBnext_selected(d))
    if (CLattribute_element_qualifies(d, g)) return true;
  return false;
}

// Lines keep the order in which names are first met across the records. Once a value becomes
// "***", later carriers compare against that text and keep it: values 1, 2, 1 for one name end as
// "***".
void CLattributes_load(CLattributes_dialog& dialog, Drawing* d, bool of_elements) {
  dialog.drawing = d;
  dialog.records.clear();
  dialog.lines.clear();
  if (!d) return;
  if (of_elements)
    for (Genobj* g = DBfirst_selected(d); g; g = DBnext_selected(d))
      if (CLattribute_element_qualifies(d, g)) dialog.records.push_back(g);
  // Asking for elements while none qualifies falls back to the drawing record alone, and
  // of_elements records that fallback.
  dialog.of_elements = of_elements && !dialog.records.empty();
  if (!dialog.of_elements) dialog.records.assign(1, d);
  for (Genobj* r : dialog.records)
    for_each_attribute(r, [&](Attribute* a) {
      const char* name = text_of(a->name);
      const char* value = text_of(a->value);
      for (CLattribute_line& l : dialog.lines)
        if (l.name == name) {
          if (l.value != value) l.value = EIstring(kDiffering);
          // Leaves only the lambda; the walk goes on with the record's next attribute.
          return;
        }
      dialog.lines.push_back({name, value});
    });
}

// Only names that are the prefix followed by a number and nothing else count. For example,
// "Attribute 2", "Attribute 10" and "Attribute 3a" give largest 10 and the name "Attribute 11".
std::string CLattributes_new_name(const CLattributes_dialog& dialog) {
  const std::string prefix = EIstring(kNew_prefix);
  long largest = 0;
  for (const CLattribute_line& l : dialog.lines) {
    if (l.name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = l.name.c_str() + prefix.size();
    char* end = nullptr;
    long n = std::strtol(digits, &end, 10);
    if (end != digits && *end == '\0' && n > largest) largest = n;
  }
  return prefix + std::to_string(largest + 1);
}

std::string CLattributes_new(CLattributes_dialog& dialog) {
  std::string name = CLattributes_new_name(dialog);
  for (Genobj* r : dialog.records) DBset_attribute(r, name.c_str(), nullptr);
  if (dialog.drawing) dialog.drawing->settings.modified = 1;
  reload(dialog);
  return name;
}

int CLattributes_remove(CLattributes_dialog& dialog, int index) {
  if (!valid_index(dialog, index)) return 0;
  // The name is copied because reload clears and rebuilds lines.
  std::string name = dialog.lines[static_cast<size_t>(index)].name;
  for (Genobj* r : dialog.records) DBdelete_attribute(r, name.c_str());
  reload(dialog);
  return 1;
}

int CLattributes_move(CLattributes_dialog& dialog, int index, int where) {
  if (!valid_index(dialog, index)) return 0;
  std::string name = dialog.lines[static_cast<size_t>(index)].name;
  for (Genobj* r : dialog.records) DBmove_attribute(r, name.c_str(), where);
  reload(dialog);
  return 1;
}

int CLattributes_set(CLattributes_dialog& dialog, int index, const char* name, const char* value) {
  if (!valid_index(dialog, index) || !name) return 0;
  const std::string old = dialog.lines[static_cast<size_t>(index)].name;
  // Only other lines are compared, so keeping a line's own name while changing its value is
  // allowed.
  for (int i = 0; i < static_cast<int>(dialog.lines.size()); ++i)
    if (i != index && dialog.lines[static_cast<size_t>(i)].name == name) {
      EIwarning(kDuplicate);
      return kDuplicate;
    }
  for (Genobj* r : dialog.records) DBchange_attribute(r, old.c_str(), name, value ? value : "");
  reload(dialog);
  return 0;
}

// --- the report -----------------------------------------------------------------

CLreport_options CLreport_options_from(int settings) {
  // For example, 45 decodes as a 1 (clipboard), b (45>>1)&3 = 2 (space) and c 45>>3 = 5. A
  // separator code of 3 falls back to tab, and a negative width is clamped to 0.
  CLreport_options o;
  o.clipboard = (settings & 1) != 0;
  o.separator = (settings >> 1) & 3;
  if (o.separator > 2) o.separator = 0;
  o.max_width = settings >> 3;
  if (o.max_width < 0) o.max_width = 0;
  return o;
}

int CLreport_options_to(const CLreport_options& o) {
  // Inverts CLreport_options_from for a separator 0..2 and a width of 0 or more.
  return (o.clipboard ? 1 : 0) + 2 * o.separator + 8 * o.max_width;
}

std::string CLattributes_report(const CLattributes_dialog& dialog, const CLreport_options& o) {
  const char sep = o.separator == 1 ? ',' : o.separator == 2 ? ' ' : '\t';
  auto cut = [&](const std::string& s) {
    return o.max_width > 0 && s.size() > static_cast<size_t>(o.max_width) ? s.substr(0, static_cast<size_t>(o.max_width)) : s;
  };
  std::string out;
  // The rule counts the uncut name lengths plus one per separator: "Width" and "Colour" give 5+6+1
  // = 12 dashes.
  size_t rule = 0;
  for (size_t i = 0; i < dialog.lines.size(); ++i) {
    if (i) out += sep, ++rule;
    out += cut(dialog.lines[i].name);
    rule += dialog.lines[i].name.size();
  }
  out += "\r\n" + std::string(rule, '-') + "\r\n";
  for (Genobj* r : dialog.records) {
    // In Elements mode a record with no attributes gets no line. An attribute missing from a
    // record leaves its field empty between the separators.
    if (dialog.of_elements && !r->attributes) continue;
    for (size_t i = 0; i < dialog.lines.size(); ++i) {
      if (i) out += sep;
      if (Attribute* a = DBfind_attribute(r, dialog.lines[i].name.c_str())) out += cut(text_of(a->value));
    }
    out += "\r\n";
  }
  return out;
}

int CLattributes_write_report(CLattributes_dialog& dialog, const CLreport_options& o, const char* path) {
  // The options are stored before anything is written, so they are kept even when the write fails.
  if (dialog.drawing) DBset_int(&dialog.drawing->settings.attrib_report_settings, CLreport_options_to(o));
  std::string table = CLattributes_report(dialog, o);
  if (o.clipboard) {
    int r = EIclipboard_put_text(table.c_str());
    if (r < 0) return -1;
    if (r > 0) return 1;
    EIwarning(2012);
    return 0;
  }
  // errno is cleared first so that a failure which sets no error number, such as a null path,
  // reports 2000 + ENOENT.
  errno = 0;
  std::FILE* f = path ? std::fopen(path, "wb") : nullptr;
  bool ok = f && std::fwrite(table.data(), 1, table.size(), f) == table.size();
  // A failed close also counts as a failed write, because buffered data may be lost there.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    EIwarning(2000 + (errno ? errno : ENOENT));
    return 0;
  }
  return 1;
}
