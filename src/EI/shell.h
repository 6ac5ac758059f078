// The application shell's logic that needs no window: what happens around a
// message box (the open-box counters, the message deferred while printing,
// the release of the main drawing stream's output), help, the debug
// facility, the command line, the auto-save clock and the trace hook. The
// desktop host supplies the widgets; the tests drive this headless.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Around a box.

// Message boxes open now: the boxes shown by the core routine plus the
// depth of the wrapper routines. Non-zero means a box is open.
int EIboxes_open();
// The depth of the wrapper routines alone (the deferred message waits for 0).
int EIwrapper_depth();

// The program is printing: the main drawing stream draws on a context handed
// in from outside. Set by printing; boxes asked for by id meanwhile are
// deferred.
void EIset_printing(bool printing);
bool EIprinting();

// The graphics engine's part around a box: `end_all` ends the main stream's
// output as often as it was begun and returns the number of levels ended;
// `begin_again` begins it that often again. None installed: nothing to do.
void EIset_output_release(int (*end_all)(), void (*begin_again)(int levels));
// What the box routines call around a box.
int EIrelease_output();
void EIrestore_output(int levels);

// The message deferred while printing: its string id, 0 when none. The
// slot keeps the text as it was to be shown (with its arguments filled in).
int EIdeferred_message();
// The host's timer tick: shows the deferred message with EIwarning when no
// wrapper box is open. True when the slot is empty afterwards (the timer is
// to stop), false when it is to try again.
bool EIshow_deferred_message();
// Message box routines only: keeps `id` and its text in the slot (replacing
// an earlier one) and starts the host's timer; shows a deferred text as
// EIwarning does.
void EIdefer_message(int id, const std::string& text);
int EIwarning_deferred(int id, const std::string& text);
// Counter bookkeeping for the box routines (messages.cpp).
struct EIbox_count {
  explicit EIbox_count(bool wrapper);
  ~EIbox_count();
  EIbox_count(const EIbox_count&) = delete;
  EIbox_count& operator=(const EIbox_count&) = delete;
  bool wrapper;
};

// ---------------------------------------------------------------------------
// Help.

enum : int {
  EIhelp_using = 851,     // help on help (string 421)
  EIhelp_contents = 852,  // the program's help (string 420)
  EIhelp_quit = 854,      // the program closes
};
// Runs a help command. 1 when done; 0 when the help file is not found
// (after a beep and message 422) or the desktop would not show it.
int EIhelp(int command);
// Looks `name` up in the current directory, then along PATH. "" when not
// found, or for a name that is empty, longer than 12 characters or holds a
// '/'.
std::string EIfind_help_file(const std::string& name);
// Tests: forgets the paths found.
void EIreset_help();

// ---------------------------------------------------------------------------
// The debug facility (only with EnableDebug).

struct EIdebug {
  bool active = false;
  bool count_events = false;
  bool show_window = false;
  bool filter_on = false;
  std::vector<unsigned> filter_codes;  // at most EIdebug_max_filter_codes
  bool log_to_file = false;
  std::string file_name = "DEBUG.LOG";  // at most 63 characters
  std::deque<std::string> lines;        // the log window's lines, at most 100
};
constexpr size_t EIdebug_max_lines = 100;
constexpr size_t EIdebug_max_filter_codes = 16;
constexpr size_t EIdebug_max_filter_text = 32;
constexpr size_t EIdebug_max_file_name = 63;

// Sets up the facility from the settings (EnableDebug, AllAuxErrors);
// `program` names the log file when AllAuxErrors is present but empty.
// Returns false, and leaves the facility off, without EnableDebug.
bool EIdebug_setup(const char* program);
// The facility, or none when it is off.
EIdebug* EIdebug_state();
// Tests: switches the facility off again.
void EIdebug_reset();
// Appends a line to the log window (when shown) and the log file (when
// logging). 1, or 0 when the log file cannot be opened.
int EIdebug_log(const std::string& text);
// The filter codes typed in the control panel: the first 32 characters,
// split at blanks, commas and semicolons into numbers.
std::vector<unsigned> EIdebug_parse_filter(std::string_view text);
// "%u" joined by ",%u".
std::string EIdebug_filter_text(const std::vector<unsigned>& codes);
// The log window's title.
std::string EIdebug_window_title(const EIdebug& debug);

// ---------------------------------------------------------------------------
// The command line: options "s:aucim:zp" and a drawing name.

struct EIcommand_line {
  bool open_at_start = true;  // cleared by -c
  std::string macro_file;     // -m
  bool print_and_exit = false;  // -p
  bool undo_off = false;        // -u
  bool zoom_to_fit = false;     // -z
  std::string drawing;          // the drawing named, with ".fw" added when its name has no '.'
};
// Parses the arguments after the program name. Options may be grouped, may
// come before or after the drawing name, and "--" ends them; unknown ones
// are ignored. The drawing is the last argument that is neither an option
// nor an option's argument.
EIcommand_line EIparse_command_line(int argc, const char* const* argv);
// Adds ".fw" to a name whose last part has no '.'.
std::string EIdrawing_file_name(std::string_view name);
// The flags of the run, set by start-up.
EIcommand_line& EIcommand_line_in_use();

// ---------------------------------------------------------------------------
// Auto-save clock.

struct EIauto_save {
  int interval = 0;      // seconds, 0 off (EIauto_save_seconds)
  double last_save = 0;  // seconds
  // True when a save is due at `now`; then the last-save time becomes now.
  bool due(double now);
};

// ---------------------------------------------------------------------------
// The trace hook: each window of the shell calls it with its short name and
// the event first. It reads LogMessages once per run and records nothing.
void EItrace(const char* window, int event);
