// The shell's window-free logic: box counters, the deferred message, help
// lookup, the debug facility, the command line, auto-save timing, tracing.
#include "EI/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "EI/config.h"
#include "EI/ei.h"

// ---------------------------------------------------------------------------
// Around a box.

namespace {
// Changed only by EIbox_count's constructor and destructor, so each count equals the number of
// EIbox_count objects of that kind now alive.
int g_core_boxes = 0;
int g_wrapper_depth = 0;
bool g_printing = false;
// Installed together by EIset_output_release; while either is null, the release and restore calls
// do nothing.
int (*g_end_all)() = nullptr;
void (*g_begin_again)(int) = nullptr;
// Zero marks the slot empty. The text is kept beside the id, so the message shows with the
// arguments it had when it was deferred.
int g_deferred_id = 0;
std::string g_deferred_text;
}  // namespace

int EIboxes_open() { return g_core_boxes + g_wrapper_depth; }
int EIwrapper_depth() { return g_wrapper_depth; }

// The destructor reads the same wrapper flag, so each object decrements the counter it
// incremented. Copying is deleted, so no second destructor runs for one increment.
EIbox_count::EIbox_count(bool w) : wrapper(w) { ++(wrapper ? g_wrapper_depth : g_core_boxes); }
EIbox_count::~EIbox_count() { --(wrapper ? g_wrapper_depth : g_core_boxes); }

void EIset_printing(bool printing) { g_printing = printing; }
bool EIprinting() { return g_printing; }

void EIset_output_release(int (*end_all)(), void (*begin_again)(int)) {
  g_end_all = end_all;
  g_begin_again = begin_again;
}
// Returns 0 without an installed routine, and EIrestore_output then ignores it. A release that
// ended 2 levels gives 2, and restoring with 2 begins the output twice.
int EIrelease_output() { return g_end_all ? g_end_all() : 0; }
void EIrestore_output(int levels) {
  if (g_begin_again && levels > 0) g_begin_again(levels);
}

int EIdeferred_message() { return g_deferred_id; }

// A second call before the tick overwrites the first, so only the latest message is shown. The
// host's timer is started with 1000 on each call.
void EIdefer_message(int id, const std::string& text) {
  g_deferred_id = id;
  g_deferred_text = text;
  if (EIhost* h = EIget_host()) h->message_timer(1000);
}

// An empty slot gives true, so the timer stops. An open wrapper box gives false, so the same
// message waits for a later tick.
bool EIshow_deferred_message() {
  if (g_deferred_id == 0 || g_wrapper_depth > 0) return g_deferred_id == 0;
  // Taken out before the box, so that a message deferred while it is open
  // stays for the next tick.
  int id = g_deferred_id;
  std::string text = std::move(g_deferred_text);
  g_deferred_id = 0;
  if (EIwarning_deferred(id, text) == -1) return false;  // still printing: deferred again
  // Showing the message may itself defer a new one and refill the slot; the timer then keeps
  // running for it.
  if (g_deferred_id != 0) return false;
  // The slot is empty now, so the timer is stopped with 0.
  if (EIhost* h = EIget_host()) h->message_timer(0);
  return true;
}

// ---------------------------------------------------------------------------
// Help.

namespace {
// Found paths stay cached per slot until EIreset_help: index 0 belongs to EIhelp_contents, index 1
// to EIhelp_using.
std::string g_help_path[2];  // 0 the program's help, 1 help on help
bool g_help_opened[2] = {false, false};

// stat follows links, and only regular files count, so a directory bearing the help file's name is
// passed over.
bool regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string EIfind_help_file(const std::string& name) {
  if (name.empty() || name.size() > 12 || name.find('/') != std::string::npos) return {};
  auto joined = [&](std::string_view dir) {
    std::string full(dir);
    full += '/';
    full += name;
    return full;
  };
  char cwd[4096];
  // When the working directory cannot be read (longer than the buffer, for example), the search
  // goes on along PATH.
  if (::getcwd(cwd, sizeof cwd) && regular_file(joined(cwd))) return joined(cwd);
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  // With PATH "/usr/bin::/bin" the candidates are /usr/bin/name, ./name and /bin/name, in that
  // order; the first regular file wins.
  while (true) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (dir.empty()) dir = ".";  // an empty entry is the current directory
    std::string full = joined(dir);
    if (regular_file(full)) return full;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

void EIreset_help() {
  for (int i = 0; i < 2; ++i) {
    g_help_path[i].clear();
    g_help_opened[i] = false;
  }
}

int EIhelp(int command) {
  EIhost* host = EIget_host();
  // Only the helps opened in this run are closed, each with mode 2. Then all paths and flags are
  // forgotten.
  if (command == EIhelp_quit) {
    for (int i = 0; i < 2; ++i)
      if (g_help_opened[i] && host) host->show_help(g_help_path[i], 2);
    EIreset_help();
    return 1;
  }
  if (command != EIhelp_using && command != EIhelp_contents) return 0;
  int which = command == EIhelp_contents ? 0 : 1;
  // A failed lookup leaves the path empty, so the next request searches again rather than
  // remembering the failure.
  if (g_help_path[which].empty()) g_help_path[which] = EIfind_help_file(EIstring(which == 0 ? 420 : 421));
  if (g_help_path[which].empty()) {
    EIbeep();
    EIwarning(422);
    return 0;
  }
  if (!host || !host->show_help(g_help_path[which], which == 0 ? 3 : 4)) {
    EIbeep();
    EIwarning(30058);
    return 0;
  }
  // Marked so that EIhelp_quit later closes this help.
  g_help_opened[which] = true;
  return 1;
}

// ---------------------------------------------------------------------------
// Debug facility.

namespace {
std::unique_ptr<EIdebug> g_debug;
}

bool EIdebug_setup(const char* program) {
  // Dropped first, so a repeated call starts from a fresh facility, and a false return leaves no
  // facility behind.
  g_debug.reset();
  const EIsettings& s = EIsettings_in_use();
  if (!s.enable_debug) return false;
  g_debug = std::make_unique<EIdebug>();
  if (s.all_aux_errors_present) {
    g_debug->active = true;
    g_debug->log_to_file = true;
    g_debug->file_name = s.all_aux_errors.substr(0, EIdebug_max_file_name);
  }
  // Still empty only when AllAuxErrors is present but empty, because otherwise the default name
  // stays. "/usr/local/bin/fw" gives "fw.LOG", and a program name ending in '/' gives
  // "formwright.LOG".
  if (g_debug->file_name.empty()) {
    std::string base = program ? program : "formwright";
    size_t slash = base.rfind('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    if (base.empty()) base = "formwright";
    g_debug->file_name = (base + ".LOG").substr(0, EIdebug_max_file_name);
  }
  return true;
}

EIdebug* EIdebug_state() { return g_debug.get(); }
void EIdebug_reset() { g_debug.reset(); }

int EIdebug_log(const std::string& text) {
  EIdebug* d = g_debug.get();
  // An absent or inactive facility counts as success, so callers need not test for it.
  if (!d || !d->active) return 1;
  if (d->show_window) {
    // The window keeps the newest 100 lines, dropping the oldest first.
    d->lines.push_back(text);
    while (d->lines.size() > EIdebug_max_lines) d->lines.pop_front();
    if (EIhost* h = EIget_host()) h->debug_log_changed();
  }
  if (d->log_to_file) {
    // The file is opened and closed for each line in append mode, with CR LF after the text.
    // fclose stands first in the test below, so it runs even after a failed write.
    std::FILE* f = std::fopen(d->file_name.c_str(), "ab");
    if (!f) return 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fwrite("\r\n", 1, 2, f) == 2;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return 0;
  }
  return 1;
}

std::vector<unsigned> EIdebug_parse_filter(std::string_view text) {
  text = text.substr(0, EIdebug_max_filter_text);
  std::vector<unsigned> codes;
  size_t i = 0;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; };
  // "12, 7;;x 70000 3" gives 12, 7 and 3: "x" does not parse and 70000 exceeds 16 bits. Collection
  // stops after 16 codes.
  while (i < text.size() && codes.size() < EIdebug_max_filter_codes) {
    while (i < text.size() && separator(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !separator(text[i])) ++i;
    if (start == i) break;
    unsigned v = 0;
    auto [end, ec] = std::from_chars(text.data() + start, text.data() + i, v);
    // A code is a 16-bit number; anything else is not a code.
    if (ec == std::errc() && end == text.data() + i && v <= 0xFFFF) codes.push_back(v);
  }
  return codes;
}

std::string EIdebug_filter_text(const std::vector<unsigned>& codes) {
  std::string out;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(codes[i]);
  }
  return out;
}

std::string EIdebug_window_title(const EIdebug& d) {
  // The codes appear in the title only while the filter is on and holds at least one code.
  if (d.filter_on && !d.filter_codes.empty())
    return EIformat(30059, {d.file_name, EIdebug_filter_text(d.filter_codes)});
  return EIformat(30060, {d.file_name});
}

// ---------------------------------------------------------------------------
// Command line.

std::string EIdrawing_file_name(std::string_view name) {
  // "plans/house" becomes "plans/house.fw". "v1.2/house" also gets ".fw", since only the part
  // after the last '/' is checked. "plans/" stays as it is.
  std::string out(name);
  if (out.empty()) return out;
  size_t slash = out.rfind('/');
  std::string_view base = std::string_view(out).substr(slash == std::string::npos ? 0 : slash + 1);
  if (!base.empty() && base.find('.') == std::string_view::npos) out += ".fw";
  return out;
}

EIcommand_line EIparse_command_line(int argc, const char* const* argv) {
  EIcommand_line cl;
  bool options = true;
  const char* drawing = nullptr;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg) continue;
    // After "--" every argument is taken as a drawing. A lone "-" names no drawing and sets
    // nothing, since its letter loop is empty.
    if (!options || arg[0] != '-') {
      drawing = arg;
      continue;
    }
    if (arg[1] == '-' && arg[2] == '\0') {
      options = false;
      continue;
    }
    for (const char* c = arg + 1; *c; ++c) {
      // The value of -s is consumed and dropped; -m keeps only a non-empty value. "-um macros.txt"
      // turns undo off and takes macros.txt, while "-mfile" takes "file". A letter ending the last
      // argument gets no value.
      if (*c == 's' || *c == 'm') {
        // The rest of the word, or the next argument, is the option's.
        const char* value = c[1] ? c + 1 : (i + 1 < argc ? argv[++i] : nullptr);
        if (*c == 'm' && value && value[0]) cl.macro_file = value;
        break;
      }
      switch (*c) {
        case 'c': cl.open_at_start = false; break;
        case 'p': cl.print_and_exit = true; break;
        case 'u': cl.undo_off = true; break;
        case 'z': cl.zoom_to_fit = true; break;
        default: break;  // a and i, and unknown letters: ignored
      }
    }
  }
  // Only the last drawing named counts.
  if (drawing) cl.drawing = EIdrawing_file_name(drawing);
  return cl;
}

EIcommand_line& EIcommand_line_in_use() {
  static EIcommand_line cl;
  return cl;
}

// ---------------------------------------------------------------------------
// Auto-save clock.

bool EIauto_save::due(double now) {
  // With interval 300 and last_save 1000, a save is due from now = 1300. last_save takes now
  // itself, so a late tick causes no run of catch-up saves.
  if (interval <= 0 || now < last_save + interval) return false;
  last_save = now;
  return true;
}

// ---------------------------------------------------------------------------
// Trace hook.

void EItrace(const char* window, int event) {
  static int log_messages = -1;
  // -1 means not read yet, so the setting is read on the first call only.
  if (log_messages < 0) log_messages = EIsettings_in_use().log_messages != 0;
  (void)window;
  (void)event;
}
