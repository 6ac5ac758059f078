// The environment interface: everything the program asks of its host.
//
// fw_core never talks to a window system or the terminal directly. A host
// (the Qt desktop program, or the headless host of the tests and the
// command-line tool) implements EIhost and installs it with EIset_host()
// before anything else runs. Around that interface this header offers the
// program's message routines (boxes by string id, the system-error box used
// by assertions, the beep, the document line), the string table, the
// failure trap and the assertion macros.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <initializer_list>

// ---------------------------------------------------------------------------
// String table: every user-visible text, by number (resources/strings.txt).

// Text of message `id`, or "" when the table has no such entry.
const char* EIstring(int id);
bool EIstring_exists(int id);

// One argument of a formatted message. The table's texts use printf-style
// conversions (%s, %d, %ld, %u, %f, %g ...); EIformat substitutes them
// in order with these values, converting by the argument's own kind, so a
// mismatch between a text and its caller can never read a wrong type.
struct EIarg {
  enum Kind { integer, real, text } kind;
  long long i = 0;
  double d = 0;
  std::string s;
  EIarg(int v) : kind(integer), i(v) {}
  EIarg(long v) : kind(integer), i(v) {}
  EIarg(long long v) : kind(integer), i(v) {}
  EIarg(unsigned v) : kind(integer), i(v) {}
  EIarg(unsigned long v) : kind(integer), i(static_cast<long long>(v)) {}
  EIarg(double v) : kind(real), d(v) {}
  EIarg(const char* v) : kind(text), s(v ? v : "") {}
  EIarg(std::string v) : kind(text), s(std::move(v)) {}
  EIarg(std::string_view v) : kind(text), s(v) {}
};
std::string EIformat_text(std::string_view format, std::initializer_list<EIarg> args);
std::string EIformat(int id, std::initializer_list<EIarg> args);

// ---------------------------------------------------------------------------
// Message-box styles (the platform's style words) and the program's answers.

enum : int {
  EIstyle_ok = 0,
  EIstyle_stop = 16,                       // OK, stop icon
  EIstyle_warning = 48,                    // OK, exclamation
  EIstyle_ok_cancel = 49,                  // OK and Cancel, exclamation
  EIstyle_yes_no_cancel = 35,              // Yes, No and Cancel, question
  EIstyle_yes_no = 36,                     // Yes and No, question
  EIstyle_yes_no_default_no = 292,         // Yes and No, No is the default
  EIstyle_warning_system = 4144,           // OK, exclamation, system-modal
  EIstyle_ok_cancel_system = 4145,
  EIstyle_yes_no_system = 4132,
  EIstyle_yes_no_cancel_system = 4131,
};

// Raw button answers a host returns from a box.
enum : int {
  EIbutton_ok = 1,
  EIbutton_cancel = 2,
  EIbutton_abort = 3,
  EIbutton_yes = 6,
  EIbutton_no = 7,
};

// The program's answer codes: 1 OK or Yes, 0 Cancel or Abort, 2 No.
enum : int { EIanswer_cancel = 0, EIanswer_ok = 1, EIanswer_no = 2 };

// ---------------------------------------------------------------------------
// The host.

class EIhost {
 public:
  virtual ~EIhost() = default;
  // Shows a box and returns the button pressed (EIbutton_...). `id` is the
  // string id the text came from, 0 for a ready-made text.
  virtual int message_box(int id, const std::string& text, int style) = 0;
  // The stop box of system errors (assertions, database problems); `id` as
  // for message_box.
  virtual void system_error(int id, const std::string& text) = 0;
  virtual void beep() = 0;
  // The document line: prompts, progress and short notices.
  virtual void prompt(const std::string& text) = 0;
  // The wait cursor on (true) or back to the previous cursor (false).
  virtual void wait_cursor(bool on) = 0;
  // A stop request (the Pause key) is waiting; it is taken. Never dispatches
  // other events.
  virtual bool pause_pending() = 0;
  // Advances the progress indicator of a long operation by one step.
  virtual void progress_step() = 0;
  // Ends the program at once with `code` (an unarmed failure trap).
  [[noreturn]] virtual void exit_program(int code) = 0;
  // An input box titled `title`, `prompt` above an edit field that starts
  // with `*text`: true with the typed text in `*text` for OK, false for
  // Cancel. A host without one answers OK with the text as it was.
  virtual bool input_box(const std::string& title, const std::string& prompt, std::string* text) {
    (void)title;
    (void)prompt;
    (void)text;
    return true;
  }
  // The two-button choice box: `text` with buttons named `first` and
  // `second`; 1 for the first button, 2 for the second (and for closing the
  // box). A host without one asks an OK/Cancel box.
  virtual int choice(int id, const std::string& text, const std::string& first, const std::string& second) {
    (void)first;
    (void)second;
    return message_box(id, text, EIstyle_ok_cancel) == EIbutton_ok ? 1 : 2;
  }
  // The timer that shows a message deferred while printing: started (or
  // restarted) to call EIshow_deferred_message every `ms` milliseconds, or
  // stopped with 0. A host without timers never shows it.
  virtual void message_timer(int ms) { (void)ms; }
  // Shows the help file `path`: `request` 3 its contents, 4 help on help,
  // 2 asks the viewer to quit. True when the desktop took the request.
  virtual bool show_help(const std::string& path, int request) {
    (void)path;
    (void)request;
    return false;
  }
  // A line was added to the debug log (the log window shows EIdebug_lines).
  virtual void debug_log_changed() {}
  // The document line's two coordinate boxes: each label and text, and
  // which box has the focus (0 none, 1 the first, 2 the second).
  virtual void coord_boxes(const std::string& label1, const std::string& text1, const std::string& label2,
                           const std::string& text2, int focus) {
    (void)label1;
    (void)text1;
    (void)label2;
    (void)text2;
    (void)focus;
  }
  // An edit box of the host (the in-place text editor, the document line's
  // boxes) has the focus and takes command `id` (203 undo, 204 clear, 205
  // cut, 206 copy, 207 paste, 208 paste link). True when a box took it;
  // false when no box has the focus.
  virtual bool edit_box_command(int id) {
    (void)id;
    return false;
  }
  // Puts `text` on the clipboard as plain text: 1 put, 0 when the clipboard
  // cannot take it, -1 when this host has no clipboard.
  virtual int clipboard_put_text(const std::string& text) {
    (void)text;
    return -1;
  }
  // The bytes of the clipboard's named format (e.g. "Link"): true with them,
  // false when the clipboard holds no such format.
  virtual bool clipboard_get(const std::string& format, std::string* bytes) {
    (void)format;
    (void)bytes;
    return false;
  }
  // This program put what the clipboard holds.
  virtual bool clipboard_is_ours() { return false; }

  // --- The in-place text editor: one multi-line edit control, a child of
  // the drawing window, laid over the text being typed. Its text uses CR LF
  // between lines both ways. Rectangles are device pixels of the drawing
  // window. A host without one answers false to editor_create, and no edit
  // starts. The control tells the program of its keys and changes through
  // EIeditor_key, EIeditor_changed and EIeditor_limit_reached (below).
  virtual bool editor_create() { return false; }
  // Moves and sizes it; `redraw` false: the host need not repaint during the move.
  virtual void editor_move(int left, int top, int width, int height, bool redraw) {
    (void)left;
    (void)top;
    (void)width;
    (void)height;
    (void)redraw;
  }
  virtual void editor_show(bool on) { (void)on; }
  virtual std::string editor_text() { return {}; }
  // Replaces the whole text (the caret goes to its end; no change is told).
  virtual void editor_set_text(const std::string& text) { (void)text; }
  // Inserts at the caret, replacing the selection, within the length limit.
  virtual void editor_insert(const std::string& text) { (void)text; }
  // At most `chars` characters can be typed.
  virtual void editor_set_limit(int chars) { (void)chars; }
  virtual void editor_focus() {}
  virtual bool editor_has_focus() { return false; }
  // A left click at (x, y) relative to the control (`up` also releases).
  virtual void editor_click(int x, int y, bool up) {
    (void)x;
    (void)y;
    (void)up;
  }
  // The control's own undo, clear, cut, copy or paste (EIedit_...).
  virtual void editor_request(int request) { (void)request; }
};

// Installs the host; returns the previous one. fw_core keeps no ownership.
EIhost* EIset_host(EIhost* host);
EIhost* EIget_host();
// The host's coordinate boxes (see EIhost::coord_boxes).
inline void EIcoord_boxes(const std::string& label1, const std::string& text1, const std::string& label2,
                          const std::string& text2, int focus) {
  if (EIhost* h = EIget_host()) h->coord_boxes(label1, text1, label2, text2, focus);
}
// The host's input box (see EIhost::input_box).
inline bool EIinput_box(const std::string& title, const std::string& prompt, std::string* text) {
  EIhost* h = EIget_host();
  return h ? h->input_box(title, prompt, text) : true;
}
// The host's clipboard (see EIhost::clipboard_put_text).
inline int EIclipboard_put_text(const char* text) {
  EIhost* h = EIget_host();
  return h ? h->clipboard_put_text(text ? text : "") : -1;
}
// The host's edit boxes (see EIhost::edit_box_command): 1 when a box took
// command `id`, 0 when no box has the focus.
inline int EIedit_box_command(int id) {
  EIhost* h = EIget_host();
  return h && h->edit_box_command(id) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The in-place text editor's traffic with the program.

// Requests of EIhost::editor_request.
enum : int { EIedit_undo = 1, EIedit_clear = 2, EIedit_cut = 3, EIedit_copy = 4, EIedit_paste = 5 };
// Keys the editor shows the program before its own handling, and their
// modifiers.
enum : int { EIkey_other = 0, EIkey_enter = 1, EIkey_escape = 2, EIkey_insert = 3, EIkey_f3 = 4, EIkey_backspace = 5 };
enum : int { EIkey_shift = 1, EIkey_control = 2, EIkey_alt = 4 };
// What the program answers (the command layer installs it at start-up).
struct EIeditor_handler {
  // 1 when the program took the key (the control does nothing with it).
  int (*key)(int key, int modifiers) = nullptr;
  // The text changed (typed, pasted, undone).
  void (*changed)() = nullptr;
  // A character was refused at the length limit.
  void (*limit_reached)() = nullptr;
  // The control ran out of space for the text.
  void (*out_of_space)() = nullptr;
};
void EIset_editor_handler(const EIeditor_handler& handler);
int EIeditor_key(int key, int modifiers);
void EIeditor_changed();
void EIeditor_limit_reached();
void EIeditor_out_of_space();

// ---------------------------------------------------------------------------
// Messages.

// Core box: shows `text` titled with string 5; returns the program's answer.
int EImessage_text(const std::string& text, int style);
// Box by string id; -1 when it is deferred because the program is printing
// (EI/shell.h: the message appears once printing is over).
int EImessage(int id, int style);
// Box by string id with its conversions filled in (EIformat); deferred as
// EImessage is.
int EImessage_format(int id, int style, std::initializer_list<EIarg> args);
// The common refusal box (OK, exclamation).
int EIwarning(int id);
int EIok_cancel(int id);
int EIyes_no(int id);
int EIyes_no_cancel(int id);
int EIyes_no_default_no(int id);
// The system-modal forms (OK with exclamation; OK and Cancel; Yes and No;
// Yes, No and Cancel), by id or with a ready text.
int EIwarning_system(int id);
int EIwarning_system_text(const std::string& text);
int EIok_cancel_system_text(const std::string& text);
int EIyes_no_system_text(const std::string& text);
int EIyes_no_cancel_system_text(const std::string& text);
// The two-button choice box: message `id` with buttons named by strings
// `first_id` and `second_id`; 1 for the first button, 2 otherwise.
int EIchoice(int id, int first_id, int second_id);
// Start-up failed: beep, then string `id` in a stop box.
void EIstartup_failure(int id);
// Stop box with a ready text.
void EIsystem_error(const std::string& text);
void EIbeep();
// The document line.
void EIprompt(const std::string& text);
// Wait cursor for a long operation; calls nest.
void EIwait_cursor(bool on);
// The wait cursor for the life of a scope, on every exit path.
class EIwait_scope {
 public:
  EIwait_scope() { EIwait_cursor(true); }
  ~EIwait_scope() { EIwait_cursor(false); }
  EIwait_scope(const EIwait_scope&) = delete;
  EIwait_scope& operator=(const EIwait_scope&) = delete;
};
// 1 when the user asked to stop a long operation (the Pause key).
int EIpause_pending();
void EIprogress_step();

// Failed internal check: message 4011 with the source file and line; the
// program goes on.
void EIassert(bool condition, const char* file, int line);
// A walk met a type it cannot handle: beep and message 4032.
void EIdb_problem(const char* file, int line);

// Base name of a source path, as the messages show it.
const char* EIsource_name(const char* path);

// FW_ASSERT(c) reports a failed check and yields its truth, so a check whose
// failure would make the next statement crash reads
//   if (!FW_ASSERT(p != nullptr)) return 0;
#define FW_ASSERT(c) \
  (static_cast<bool>(c) ? true : (EIassert(false, __FILE__, __LINE__), false))
#define FW_DB_PROBLEM() EIdb_problem(__FILE__, __LINE__)

// ---------------------------------------------------------------------------
// Failure trap: one process-wide return point for failures deep inside an
// operation (a short write, a failed allocation, a corrupt record).

// The one exception type of the trap; nothing else crosses module borders.
struct EIfailure {
  int code;
};

// Raises the trap with `code`. Unarmed, it ends the program with `code` as
// the exit code (through the host).
[[noreturn]] void EIraise(int code);
bool EItrap_armed();

// Runs `body` with the trap armed. Returns 0 when it finished, or the code
// it was raised with; the caller reports and cleans up.
template <class Body>
int EItrap(Body&& body) {
  extern int EItrap_depth;
  ++EItrap_depth;
  try {
    body();
  } catch (const EIfailure& f) {
    --EItrap_depth;
    return f.code == 0 ? -1 : f.code;
  } catch (...) {
    --EItrap_depth;
    throw;
  }
  --EItrap_depth;
  return 0;
}
