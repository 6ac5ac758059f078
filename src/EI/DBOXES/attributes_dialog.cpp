// The Attributes dialog's model and its report: see attributes_dialog.h.
#include "EI/DBOXES/attributes_dialog.h"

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

const char* text_of(const String* s) {
  const char* t = DBstring_text(s);
  return t ? t : "";
}

template <class Fn>
void for_each_attribute(Genobj* r, Fn fn) {
  for (Genobj* a = r->attributes; a && DBis_live(a) && a->type == DBattribute;
       a = static_cast<Attribute*>(a)->next_attribute)
    fn(static_cast<Attribute*>(a));
}

// Rebuilds the records and lines from the current selection with the mode in force, so every edit
// below shows what the records now hold rather than a patched copy of the list.
void reload(EIattributes_dialog& dialog) { EIattributes_load(dialog, dialog.drawing, dialog.of_elements); }

bool valid_index(const EIattributes_dialog& dialog, int index) {
  return index >= 0 && index < static_cast<int>(dialog.lines.size());
}

}  // namespace

// A null element and every dimension are refused; a characteristic point needs point graphics and
// visibility; any other element qualifies.
bool EIattribute_element_qualifies(Drawing* d, Genobj* e) {
  if (!e || DBis_dim(e->type)) return false;
  if (e->type == DBchar_pt)
    return static_cast<Char_pt*>(e)->point_graphics && DBis_visible(d, e);
  return true;
}

bool EIattributes_elements_offered(Drawing* d) {
  if (!d) return false;
  for (Genobj* g = DBfirst_selected(d); g; g = DBnext_selected(d))
    if (EIattribute_element_qualifies(d, g)) return true;
  return false;
}

// Lines merge by name across records in the order first met: if one element has a name with value
// "steel" and another has it with "wood", one line results, and its value becomes the differing
// text. The lambda's return only skips to the next attribute.
void EIattributes_load(EIattributes_dialog& dialog, Drawing* d, bool of_elements) {
  dialog.drawing = d;
  dialog.records.clear();
  dialog.lines.clear();
  if (!d) return;
  if (of_elements)
    for (Genobj* g = DBfirst_selected(d); g; g = DBnext_selected(d))
      if (EIattribute_element_qualifies(d, g)) dialog.records.push_back(g);
  // Asking for elements when none qualifies falls back to the drawing record alone, and
  // `of_elements` records that fallback for later reloads.
  dialog.of_elements = of_elements && !dialog.records.empty();
  if (!dialog.of_elements) dialog.records.assign(1, d);
  for (Genobj* r : dialog.records)
    for_each_attribute(r, [&](Attribute* a) {
      const char* name = text_of(a->name);
      const char* value = text_of(a->value);
      for (EIattribute_line& l : dialog.lines)
        if (l.name == name) {
          if (l.value != value) l.value = EIstring(kDiffering);
          return;
        }
      dialog.lines.push_back({name, value});
    });
}

// Only names that are the prefix followed by a whole number count: with the prefix then "2", "10"
// and "x", "x" is skipped because strtol reads no digit, the largest is 10, and the result is the
// prefix plus "11".
std::string EIattributes_new_name(const EIattributes_dialog& dialog) {
  const std::string prefix = EIstring(kNew_prefix);
  long largest = 0;
  for (const EIattribute_line& l : dialog.lines) {
    if (l.name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = l.name.c_str() + prefix.size();
    char* end = nullptr;
    long n = std::strtol(digits, &end, 10);
    if (end != digits && *end == '\0' && n > largest) largest = n;
  }
  return prefix + std::to_string(largest + 1);
}

std::string EIattributes_new(EIattributes_dialog& dialog) {
  std::string name = EIattributes_new_name(dialog);
  for (Genobj* r : dialog.records) DBset_attribute(r, name.c_str(), nullptr);
  if (dialog.drawing) dialog.drawing->settings.modified = 1;
  reload(dialog);
  return name;
}

int EIattributes_remove(EIattributes_dialog& dialog, int index) {
  if (!valid_index(dialog, index)) return 0;
  // The name is copied because reload clears `lines` before the loop's work is seen.
  std::string name = dialog.lines[static_cast<size_t>(index)].name;
  for (Genobj* r : dialog.records) DBdelete_attribute(r, name.c_str());
  reload(dialog);
  return 1;
}

int EIattributes_move(EIattributes_dialog& dialog, int index, int where) {
  if (!valid_index(dialog, index)) return 0;
  std::string name = dialog.lines[static_cast<size_t>(index)].name;
  for (Genobj* r : dialog.records) DBmove_attribute(r, name.c_str(), where);
  reload(dialog);
  return 1;
}

int EIattributes_set(EIattributes_dialog& dialog, int index, const char* name, const char* value) {
  if (!valid_index(dialog, index) || !name) return 0;
  const std::string old = dialog.lines[static_cast<size_t>(index)].name;
  // The edited line itself is skipped, so keeping the name and changing only the value passes the
  // check.
  for (int i = 0; i < static_cast<int>(dialog.lines.size()); ++i)
    if (i != index && dialog.lines[static_cast<size_t>(i)].name == name) {
      EIwarning(kDuplicate);
      return kDuplicate;
    }
  // A null value is stored as the empty text.
  for (Genobj* r : dialog.records) DBchange_attribute(r, old.c_str(), name, value ? value : "");
  reload(dialog);
  return 0;
}

// --- the report -----------------------------------------------------------------

EIreport_options EIreport_options_from(int settings) {
  // Example: 45 = 1 + 2·2 + 8·5 gives the clipboard, a space separator and width 5; a separator
  // field of 3 falls back to 0 (tab), and a negative setting yields width 0.
  EIreport_options o;
  o.clipboard = (settings & 1) != 0;
  o.separator = (settings >> 1) & 3;
  if (o.separator > 2) o.separator = 0;
  o.max_width = settings >> 3;
  if (o.max_width < 0) o.max_width = 0;
  return o;
}

int EIreport_options_to(const EIreport_options& o) {
  // Packs the fields in the same layout that EIreport_options_from reads, so in-range options
  // survive a round trip.
  return (o.clipboard ? 1 : 0) + 2 * o.separator + 8 * o.max_width;
}

std::string EIattributes_report(const EIattributes_dialog& dialog, const EIreport_options& o) {
  const char sep = o.separator == 1 ? ',' : o.separator == 2 ? ' ' : '\t';
  auto cut = [&](const std::string& s) {
    return o.max_width > 0 && s.size() > static_cast<size_t>(o.max_width) ? s.substr(0, static_cast<size_t>(o.max_width)) : s;
  };
  std::string out;
  // The rule's length adds the full name lengths plus one per separator, whatever `cut` trims:
  // names "A" and "Bc" give 4 dashes.
  size_t rule = 0;
  for (size_t i = 0; i < dialog.lines.size(); ++i) {
    if (i) out += sep, ++rule;
    out += cut(dialog.lines[i].name);
    rule += dialog.lines[i].name.size();
  }
  out += "\r\n" + std::string(rule, '-') + "\r\n";
  for (Genobj* r : dialog.records) {
    // In element mode an element with no attributes gets no row; a record lacking one name leaves
    // an empty cell between separators.
    if (dialog.of_elements && !r->attributes) continue;
    for (size_t i = 0; i < dialog.lines.size(); ++i) {
      if (i) out += sep;
      if (Attribute* a = DBfind_attribute(r, dialog.lines[i].name.c_str())) out += cut(text_of(a->value));
    }
    out += "\r\n";
  }
  return out;
}

int EIattributes_write_report(EIattributes_dialog& dialog, const EIreport_options& o, const char* path) {
  // The options are stored before writing, so they are kept even when the write then fails.
  if (dialog.drawing) DBset_int(&dialog.drawing->settings.attrib_report_settings, EIreport_options_to(o));
  std::string table = EIattributes_report(dialog, o);
  if (o.clipboard) {
    int r = EIclipboard_put_text(table.c_str());
    if (r < 0) return -1;
    if (r > 0) return 1;
    EIwarning(2012);
    return 0;
  }
  // errno is cleared so a failure that sets none, such as a null path, reports ENOENT instead of a
  // stale number.
  errno = 0;
  std::FILE* f = path ? std::fopen(path, "wb") : nullptr;
  bool ok = f && std::fwrite(table.data(), 1, table.size(), f) == table.size();
  // A failing fclose also counts as a failed write, since buffered data may not have reached the
  // file.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    EIwarning(2000 + (errno ? errno : ENOENT));
    return 0;
  }
  return 1;
}
