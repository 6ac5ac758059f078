/*
 * Acts as a host with no screen. Each message box, input box, system error, beep and prompt is
 * appended to events_, which count, beeps, last_id and last_text then query. Boxes take button
 * answers from answers_ and input boxes take text from text_answers_, oldest first, and fall back
 * to defaults when those queues are empty. The editor_ methods act like an edit control on the
 * editor state and report each change to the program through EIeditor_changed.
 */
#include "headless_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int FWheadless_host::message_box(int id, const std::string& text, int style) {
  events_.push_back({Event::box, id, text, style});
  if (echo_to_stderr) std::fprintf(stderr, "message %d: %s\n", id, text.c_str());
  // A queued answer is used before the default.
  if (!answers_.empty()) {
    int a = answers_.front();
    answers_.pop_front();
    return a;
  }
  // Yes for the Yes/No button sets, OK otherwise.
  int buttons = style & 0xF;
  return (buttons == 3 || buttons == 4) ? EIbutton_yes : EIbutton_ok;
}

bool FWheadless_host::input_box(const std::string& title, const std::string& prompt, std::string* text) {
  (void)title;
  events_.push_back({Event::box, 0, prompt, EIstyle_ok_cancel});
  if (echo_to_stderr) std::fprintf(stderr, "message %d: %s\n", 0, prompt.c_str());
  // A refused input box returns before text_answers_ is read, so its queued text stays for the
  // next box.
  if (!answers_.empty()) {
    int a = answers_.front();
    answers_.pop_front();
    if (a == EIbutton_cancel || a == EIbutton_no || a == EIbutton_abort) return false;
  }
  if (!text_answers_.empty()) {
    if (text) *text = text_answers_.front();
    text_answers_.pop_front();
  }
  return true;
}

void FWheadless_host::system_error(int id, const std::string& text) {
  events_.push_back({Event::system_error, id, text, EIstyle_stop});
  if (echo_to_stderr) std::fprintf(stderr, "message %d: %s\n", id, text.c_str());
}

void FWheadless_host::beep() { events_.push_back({Event::beep, 0, {}, 0}); }

void FWheadless_host::prompt(const std::string& text) { events_.push_back({Event::prompt, 0, text, 0}); }

// std::_Exit runs no destructors or atexit handlers, so the streams are flushed by hand first.
void FWheadless_host::exit_program(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

// Beeps and prompts are ignored here; only boxes and system errors count.
int FWheadless_host::count(int id) const {
  int n = 0;
  for (const auto& e : events_)
    if ((e.kind == Event::box || e.kind == Event::system_error) && e.id == id) ++n;
  return n;
}

int FWheadless_host::beeps() const {
  int n = 0;
  for (const auto& e : events_) n += e.kind == Event::beep;
  return n;
}

// Returns the newest box or system error, or 0 if there is none.
int FWheadless_host::last_id() const {
  for (auto it = events_.rbegin(); it != events_.rend(); ++it)
    if (it->kind == Event::box || it->kind == Event::system_error) return it->id;
  return 0;
}

std::string FWheadless_host::last_text() const {
  for (auto it = events_.rbegin(); it != events_.rend(); ++it)
    if (it->kind == Event::box || it->kind == Event::system_error) return it->text;
  return {};
}

bool FWheadless_host::clipboard_get(const std::string& format, std::string* bytes) {
  auto it = clipboard.find(format);
  if (it == clipboard.end()) return false;
  if (bytes) *bytes = it->second;
  return true;
}

// A full selection means the insert replaces the text. Text past the limit is dropped. For
// example, with limit 5, text "abc" and "def" inserted: room is 2, the text becomes "abcde", and
// the change is reported before the limit.
void FWheadless_host::editor_insert(const std::string& text) {
  std::string next = editor.all_selected ? std::string() : editor.text;
  editor.all_selected = false;
  size_t room = next.size() < static_cast<size_t>(editor.limit) ? editor.limit - next.size() : 0;
  bool refused = text.size() > room;
  // Keeps the old text so EIedit_undo can swap it back.
  editor.before = editor.text;
  editor.text = next + text.substr(0, std::min(room, text.size()));
  if (editor.text != editor.before) EIeditor_changed();
  if (refused) EIeditor_limit_reached();
}

void FWheadless_host::editor_request(int request) {
  switch (request) {
    case EIedit_undo:
      // Swapping makes a second undo act as a redo.
      std::swap(editor.text, editor.before);
      EIeditor_changed();
      break;
    case EIedit_clear:
    case EIedit_cut:
      // Clear and cut work only on a full selection.
      if (!editor.all_selected) break;
      if (request == EIedit_cut) clipboard_put_text(editor.text);
      editor.before = editor.text;
      editor.text.clear();
      editor.all_selected = false;
      EIeditor_changed();
      break;
    case EIedit_copy:
      if (editor.all_selected) clipboard_put_text(editor.text);
      break;
    case EIedit_paste:
      if (auto it = clipboard.find("text"); it != clipboard.end()) editor_insert(it->second);
      break;
    default: break;
  }
}

void FWheadless_host::editor_type(const std::string& chars) {
  for (size_t i = 0; i < chars.size(); ++i) {
    // A CR LF pair goes in as one insert, so the limit keeps or drops both characters together.
    if (chars[i] == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') {
      editor_insert("\r\n");
      ++i;
    } else {
      editor_insert(std::string(1, chars[i]));
    }
  }
}

void FWheadless_host::editor_key(int key, int modifiers) {
  // If the program handles the key, the control does nothing with it.
  if (EIeditor_key(key, modifiers)) return;
  if (key == EIkey_backspace && !editor.text.empty()) {
    editor.before = editor.text;
    if (editor.all_selected) editor.text.clear();
    else editor.text.pop_back();
    editor.all_selected = false;
    EIeditor_changed();
  }
  if (key == EIkey_enter) editor_insert("\r\n");  // what the control does with a key the program leaves
}

FWheadless_host& FWheadless() {
  // Every caller shares this one instance, so its events and queues persist between callers.
  static FWheadless_host h;
  return h;
}
