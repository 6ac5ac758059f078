// fw.ini: the INI reader and writer, the typed reads and the settings.
#include "EI/config.h"

#include <sys/stat.h>

#include <cmath>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "EI/ei.h"
#include "EI/separators.h"

namespace {

// Compares names ASCII case-insensitively: only 'A' to 'Z' are folded, so "Formwright" matches
// "FORMWRIGHT", but any other byte, including non-ASCII, must match exactly. Names of different
// byte lengths never match.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The byte-order mark some editors put first.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// '\r' counts as a blank so that a CR left before a line end is trimmed with the spaces.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool quoted(std::string_view v) {
  // Matching means both ends hold the same quote character and at least two characters are
  // present. A lone `"` is not quoted, and neither is `'x"`.
  return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

bool has_control(std::string_view s) {
  for (char c : s)
    if (c == '\n' || c == '\r' || c == '\0') return true;
  return false;
}

// A name may not start a comment or a section, or hold '=' or ']'.
bool valid_name(std::string_view name) {
  // The 255 limit and the rule against line breaks mirror what parse() accepts, so a name written
  // by set() reads back as the same name.
  if (name.empty() || name.size() > EIini_max_name || has_control(name)) return false;
  // A name with outer blanks would be trimmed on the next parse and would then no longer match
  // what was set.
  if (name != trim(name)) return false;
  if (name.front() == ';' || name.front() == '#' || name.front() == '[') return false;
  return name.find('=') == std::string_view::npos && name.find(']') == std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// EIini

// file    -> { line ('\n' | "\r\n") }
// line    -> '[' name ']' | key '=' value | ( ';' | '#' ) text | blank
void EIini::parse(std::string_view text) {
  // Clearing first makes parse({}) give an empty configuration. EIconfig_load relies on this
  // before it tries the file.
  lines_.clear();
  // Only one mark, and only at offset 0, is removed. text() adds a second mark when a first line
  // really starts with one.
  if (text.substr(0, 3) == kBom) text.remove_prefix(3);
  std::string current;
  size_t pos = 0;
  while (pos < text.size()) {
    // A final line without '\n' ends at the text's end. A trailing '\n' adds no empty line,
    // because pos then equals the size: "a\n" gives one line and "a\n\n" gives two.
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    Line line;
    line.raw = std::string(raw);  // the whole file is bounded
    // Lines of every kind record the current section. set() relies on this to find the end of a
    // section.
    line.section = current;
    std::string_view t = trim(raw);
    // Overlong lines, blanks, comments and lines holding NUL stay as kind other. Their raw text is
    // written back unchanged.
    if (raw.size() > EIini_max_line || t.empty() || t.front() == ';' || t.front() == '#' ||
        t.find('\0') != std::string_view::npos) {
      // kept as it is, no value
    } else if (t.front() == '[') {
      size_t close = t.find(']');
      // Text after the first ']' is ignored. "[ Formwright ] x" opens "Formwright" and is
      // rewritten as "[Formwright]". A line "[]", or one with no ']', stays other.
      std::string_view name = close == std::string_view::npos ? std::string_view{} : trim(t.substr(1, close - 1));
      if (!name.empty() && name.size() <= EIini_max_name) {
        line.kind = Line::heading;
        line.section = current = std::string(name);
      }
    } else if (size_t eq = t.find('='); eq != std::string_view::npos) {
      // The key ends at the first '=', so the value may itself hold '=': "a=b=c" gives key "a" and
      // value "b=c". A line like "=5" has an empty key and stays other.
      std::string_view key = trim(t.substr(0, eq));
      std::string_view value = trim(t.substr(eq + 1));
      // A value in matching quotes is the text between them.
      if (quoted(value)) value = value.substr(1, value.size() - 2);
      if (!key.empty() && key.size() <= EIini_max_name) {
        line.kind = Line::entry;
        line.key = std::string(key);
        line.value = std::string(value);
      }
    }
    lines_.push_back(std::move(line));
  }
}

std::string EIini::text() const {
  std::string out;
  for (const Line& l : lines_) {
    switch (l.kind) {
      // Headings and entries are rebuilt rather than copied from raw text, so "key = v" comes back
      // as "key=v".
      case Line::heading: out += "[" + l.section + "]"; break;
      case Line::entry:
        // Quotes keep a value's own blanks and quotes when it is read again.
        if (l.value != trim(l.value) || quoted(l.value)) out += l.key + "=\"" + l.value + "\"";
        else out += l.key + "=" + l.value;
        break;
      case Line::other: out += l.raw; break;
    }
    // Every line, the last one included, ends with '\n', so CR LF files are written with LF.
    out += '\n';
  }
  // A first line that itself begins with the mark keeps it behind one more.
  if (out.compare(0, 3, kBom) == 0) out.insert(0, kBom);
  return out;
}

const std::string* EIini::get(std::string_view section, std::string_view key) const {
  // This is a linear scan, and the first match wins, so a duplicate key later in the file is never
  // seen. The pointer lasts only until the next parse, set or assignment of this object.
  for (const Line& l : lines_)
    if (l.kind == Line::entry && same_name(l.section, section) && same_name(l.key, key)) return &l.value;
  return nullptr;
}

bool EIini::set(std::string_view section, std::string_view key, std::string_view value) {
  // Capping the value at half a line keeps the written line short enough to survive the next
  // parse. With a 255-byte key, '=', two quotes and 2048 bytes of value, the line is well under
  // 4096.
  if (!valid_name(section) || !valid_name(key) || has_control(value) || value.size() > EIini_max_line / 2)
    return false;
  size_t insert_at = lines_.size();
  bool section_found = false;
  // insert_at moves past each heading or entry of the section once its heading has been seen.
  // Comments and blanks do not move it, so with "[A]", "x=1", ";c" a new key lands after "x=1" and
  // before ";c".
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& l = lines_[i];
    // Only the value changes; the key keeps its spelling from the file.
    if (l.kind == Line::entry && same_name(l.section, section) && same_name(l.key, key)) {
      l.value = std::string(value);
      return true;
    }
    if (l.kind == Line::heading && same_name(l.section, section)) section_found = true;
    if (section_found && same_name(l.section, section) && (l.kind == Line::entry || l.kind == Line::heading))
      insert_at = i + 1;
  }
  Line entry;
  entry.kind = Line::entry;
  entry.key = std::string(key);
  entry.value = std::string(value);
  if (section_found) {
    // The preceding line belongs to the section, so the new entry copies the section's spelling as
    // written in the file.
    entry.section = lines_[insert_at - 1].section;
    lines_.insert(lines_.begin() + static_cast<long>(insert_at), std::move(entry));
    return true;
  }
  // With no heading in the file, the section and its key are appended at the end.
  Line head;
  head.kind = Line::heading;
  head.section = std::string(section);
  entry.section = head.section;
  lines_.push_back(std::move(head));
  lines_.push_back(std::move(entry));
  return true;
}

// ---------------------------------------------------------------------------
// The file.

namespace {
// This is the process-wide configuration. EIconfig, EIconfig_load, EIconfig_write and the typed
// reads all share it.
EIini g_config;
}

EIini& EIconfig() { return g_config; }

// For example, XDG_CONFIG_HOME=/tmp/x gives /tmp/x/formwright/fw.ini, and a relative value falls
// back to HOME, giving $HOME/.config/formwright/fw.ini.
std::string EIconfig_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') base = xdg;  // a relative value is to be ignored
  else if (const char* home = std::getenv("HOME"); home && home[0]) base = std::string(home) + "/.config";
  else return {};
  return base + "/formwright/fw.ini";
}

void EIconfig_load() {
  // The configuration is emptied first, so a missing path or an unreadable file leaves an empty
  // configuration rather than stale values.
  g_config.parse({});
  std::string path = EIconfig_path();
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  // At most EIini_max_file bytes are read. The buffer is then shrunk to the count actually read,
  // so a larger file is cut off and its cut line parsed as it stands.
  std::string text(EIini_max_file, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  g_config.parse(text);
}

int EIconfig_write(const char* section, const char* key, const char* value) {
  if (!section || !key || !value) return 0;
  // The change is made on a copy, and g_config takes it only after the file has been replaced. Any
  // failure leaves memory and disk agreeing.
  EIini changed = g_config;
  if (!changed.set(section, key, value)) return 0;
  std::string path = EIconfig_path();
  if (path.empty()) return 0;
  // Both the formwright directory and its parent (the base directory) are created. mkdir results
  // are ignored, because an existing directory is fine and a real failure shows up at fopen.
  std::string dir = path.substr(0, path.rfind('/'));
  std::string parent = dir.substr(0, dir.rfind('/'));
  ::mkdir(parent.c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  // Writing a sibling file and renaming it over fw.ini means a failed write never leaves a
  // half-written configuration in place.
  std::string temp = path + ".new";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return 0;
  std::string text = changed.text();
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose can fail while flushing buffered data, so its result counts toward success.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return 0;
  }
  g_config = std::move(changed);
  return 1;
}

// ---------------------------------------------------------------------------
// Typed reads.

namespace {

// The value as read_setting sees it: present or the default, at most 320
// characters.
bool setting_text(const char* section, const char* key, const char* default_text, std::string* out) {
  // A null section or key reads as absent. The result reports presence only, not whether the text
  // converts.
  const std::string* v = (section && key) ? g_config.get(section, key) : nullptr;
  *out = v ? *v : std::string(default_text ? default_text : "");
  // The 320-character cut applies to the default as well.
  if (out->size() > EIsetting_max_text) out->resize(EIsetting_max_text);
  return v != nullptr;
}

// The leading integer of `text` (after blanks), clamped to int.
bool leading_int(std::string_view text, int* value) {
  // The leading '+' is removed because from_chars refuses it. Parsing stops at the first
  // non-digit, so "12px" gives 12, while "px" fails.
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) {
    *value = (!text.empty() && text.front() == '-') ? INT_MIN : INT_MAX;
    return true;
  }
  if (ec != std::errc()) return false;
  (void)end;
  *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return true;
}

bool leading_double(std::string_view text, double* value) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  (void)end;
  // Unlike integers, an out-of-range double fails rather than clamping. "inf" and "nan" parse but
  // are refused as not finite; "3.5s" gives 3.5.
  if (ec != std::errc() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace

int read_setting(const char* section, const char* key, char type, const char* default_text, int* destination) {
  if (!FW_ASSERT(destination != nullptr && (type == 'i' || type == 'n' || type == 'I'))) return 0;
  std::string text;
  bool present = setting_text(section, key, default_text, &text);
  int v = 0;
  // The fallback runs from the file's text to the default text to 0. "PreviewWait=abc" gives 250
  // and still returns 1, because the key is present.
  if (!leading_int(text, &v) && !leading_int(default_text ? default_text : "", &v)) v = 0;
  *destination = v;
  return present ? 1 : 0;
}

int read_setting(const char* section, const char* key, char type, const char* default_text, double* destination) {
  if (!FW_ASSERT(destination != nullptr && type == 'e')) return 0;
  std::string text;
  bool present = setting_text(section, key, default_text, &text);
  double v = 0;
  if (!leading_double(text, &v) && !leading_double(default_text ? default_text : "", &v)) v = 0;
  *destination = v;
  return present ? 1 : 0;
}

int read_setting(const char* section, const char* key, char type, const char* default_text,
                 std::string* destination) {
  if (!FW_ASSERT(destination != nullptr && type == 'S')) return 0;
  return setting_text(section, key, default_text, destination) ? 1 : 0;
}

int EIread_int(const char* section, const char* key, int default_value) {
  const std::string* v = (section && key) ? g_config.get(section, key) : nullptr;
  int value = default_value;
  // leading_int leaves value untouched when it fails, so the default stays.
  if (v && !leading_int(std::string_view(*v).substr(0, EIsetting_max_text), &value)) value = default_value;
  return value;
}

// ---------------------------------------------------------------------------
// Settings.

std::string EIvalid_smart_snap(std::string_view value) {
  // The length is counted in bytes and the letter test is case-sensitive. "pioct" is kept, while
  // "PIOC" or "PIOCT" become "PIOCN".
  if (value.size() != 5 || value.find_first_of("TRS") != std::string_view::npos) return "PIOCN";
  return std::string(value);
}

int EIauto_save_seconds(int value) {
  // For example, -5 gives 0, 30 gives 60, and 90 stays 90.
  if (value <= 0) return 0;
  return value < 60 ? 60 : value;
}

void EIread_settings(EIsettings* s) {
  const char* F = EIsection;
  // Every read writes its destination, the default when the key is absent or unreadable. The
  // exceptions are recent_files, which is appended to, and the values fixed up after their reads.
  read_setting(F, "EnableDebug", 'i', "0", &s->enable_debug);
  read_setting(F, "UseCtl3d", 'i', "1", &s->use_ctl3d);
  read_setting(F, "WindowSize", 'S', "*", &s->window_size);
  read_setting(F, "IconSize", 'i', "0", &s->icon_size);
  read_setting(F, "HatchStyle", 'i', "1", &s->hatch_style);
  read_setting(F, "PrintHatchStyle", 'i', "1", &s->print_hatch_style);
  read_setting(F, "SmartSnap", 'S', "PIOCN", &s->smart_snap);
  s->smart_snap = EIvalid_smart_snap(s->smart_snap);
  read_setting(F, "PreviewWait", 'i', "250", &s->preview_wait);
  read_setting(F, "IconPopupWait", 'i', "250", &s->icon_popup_wait);
  read_setting(F, "IconPopupMoveThreshold", 'i', "4", &s->icon_popup_move_threshold);
  read_setting(F, "UpclickVsDragThreshold", 'i', "20", &s->upclick_vs_drag_threshold);
  read_setting(F, "FWXDocLine", 'i', "0", &s->fwx_doc_line);
  read_setting(F, "IGESOutCustomLineStyle", 'i', "0", &s->iges_out_custom_line_style);
  read_setting(F, "IGESOutNurbs", 'i', "-1", &s->iges_out_nurbs);
  // A resolution below 1 would divide a span into no segments at all.
  read_setting(F, "SplineDisplayResolution", 'i', "10", &s->spline_display_resolution);
  if (s->spline_display_resolution < 1) s->spline_display_resolution = 1;
  read_setting(F, "SplinePrintResolution", 'i', "10", &s->spline_print_resolution);
  if (s->spline_print_resolution < 1) s->spline_print_resolution = 1;
  read_setting(F, "DimensionIncrement", 'e', "1.0", &s->dimension_increment);
  read_setting(F, "BreakConstraints", 'i', "1", &s->break_constraints);
  read_setting(F, "PreSelect", 'i', "0", &s->pre_select);
  read_setting(F, "EditBorder", 'i', "0", &s->edit_border);
  s->recent_files.clear();
  // Empty entries are skipped, so with only RecentFile1 and RecentFile3 set, the list holds two
  // names in that order.
  for (int i = 1; i <= 4; ++i) {
    std::string name;
    std::string key = "RecentFile" + std::to_string(i);
    read_setting(F, key.c_str(), 'S', "", &name);
    if (!name.empty()) s->recent_files.push_back(name);
  }
  // EIread_int with default 0 means an absent or non-numeric value switches auto-save off.
  s->auto_save_interval = EIauto_save_seconds(EIread_int(F, "AutoSaveInterval", 0));
  read_setting(F, "KeepImportFWX", 'i', "0", &s->keep_import_fwx);
  read_setting(F, "DecrementalGraphics", 'i', "0", &s->decremental_graphics);
  read_setting(F, "DXFOutWidthFactor", 'e', "0.40", &s->dxf_out_width_factor);
  read_setting(F, "DDEtimeout", 'e', "3.5", &s->dde_timeout);
  s->plot_line_width = EIread_int(F, "PlotLineWidth", 0);
  read_setting(F, "LogMessages", 'i', "1", &s->log_messages);
  // The presence flag comes from read_setting's return value, separately from the text, which is
  // empty either way when the key is absent.
  s->all_aux_errors_present = read_setting(F, "AllAuxErrors", 'S', "", &s->all_aux_errors) == 1;
  read_setting(F, "AlternateImporter", 'S', "", &s->alternate_importer);
  read_setting(F, "AlternateExtension", 'S', "", &s->alternate_extension);
  read_setting(F, "AlternateCommand", 'S', "CONVFW", &s->alternate_command);
  read_setting(F, "AlternateArgs", 'S', "-x --", &s->alternate_args);
  read_setting(F, "AlternateOptions", 'S', "", &s->alternate_options);
  read_setting(F, "sDecimal", 'S', ".", &s->decimal_separator);
  read_setting(F, "sList", 'S', ",", &s->list_separator);
}

EIsettings& EIsettings_in_use() {
  // The settings are a single function-local object, constructed on first use.
  static EIsettings settings;
  return settings;
}

void EIapply_settings() {
  EIconfig_load();
  EIsettings& s = EIsettings_in_use();
  // Resetting to defaults before reading clears the recent files and the presence flag left by an
  // earlier call.
  s = EIsettings{};
  EIread_settings(&s);
  EIset_decimal_separator(s.decimal_separator.c_str());
  EIset_list_separator(s.list_separator.c_str());
}

void EIwrite_start_defaults() {
  // The check uses the configuration in memory, so EIconfig_load must have run first. A failed
  // write is ignored.
  if (!EIconfig().get(EIsection, "make_backup")) EIconfig_write(EIsection, "make_backup", "0");
}

// ---------------------------------------------------------------------------
// WindowSize

bool EIwindow_placement(std::string_view value, int desktop_w, int desktop_h, int min_w, int min_h,
                        EIwindow_place* place) {
  int n[4];
  int count = 0;
  size_t i = 0;
  auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
  // Runs of commas, spaces and tabs count as one separator, so "10,,20 30\t40" gives four numbers.
  while (i < value.size()) {
    while (i < value.size() && separator(value[i])) ++i;
    if (i == value.size()) break;
    size_t start = i;
    while (i < value.size() && !separator(value[i])) ++i;
    std::string_view word = value.substr(start, i - start);
    int v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // Each word must be a whole int. "*", a '+' sign, a trailing letter or a fifth number makes
    // the whole value false.
    if (ec != std::errc() || end != word.data() + word.size() || count == 4) return false;
    n[count++] = v;
  }
  if (count != 4 || !place) return false;
  // Wide arithmetic: the numbers come from a file.
  long long w = static_cast<long long>(desktop_w) - n[0] - n[1];
  long long h = static_cast<long long>(desktop_h) - n[2] - n[3];
  place->x = n[0];
  place->y = n[1];
  place->width = static_cast<int>(w < min_w ? min_w : w > desktop_w ? desktop_w : w);
  place->height = static_cast<int>(h < min_h ? min_h : h > desktop_h ? desktop_h : h);
  return true;
}
