// The headless host: runs the program without a window. It records every
// message, system error, beep and prompt so that tests can assert on them,
// answers questions from a queue of scripted answers (default: OK, Yes), and
// can echo each message to standard error as "message N: text".
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "EI/ei.h"

class FWheadless_host : public EIhost {
 public:
  struct Event {
    enum Kind { box, system_error, beep, prompt } kind;
    int id = 0;  // string id, 0 for a ready-made text
    std::string text;
    int style = 0;
  };

  int message_box(int id, const std::string& text, int style) override;
  void system_error(int id, const std::string& text) override;
  void beep() override;
  void prompt(const std::string& text) override;
  void wait_cursor(bool on) override { wait_cursor_on = on; }
  // The Pause key: pressed after `pause_after` more polls (-1: never).
  bool pause_pending() override {
    if (pause_after < 0) return false;
    if (pause_after == 0) {
      pause_after = -1;
      return true;
    }
    --pause_after;
    return false;
  }
  void progress_step() override { ++progress_steps; }
  [[noreturn]] void exit_program(int code) override;
  // Recorded as a box showing the prompt; answered from the scripted answers
  // (Cancel cancels) and the scripted texts, by default OK and the text given.
  bool input_box(const std::string& title, const std::string& prompt, std::string* text) override;
  // The document line's coordinate boxes as last shown.
  void coord_boxes(const std::string& label1, const std::string& text1, const std::string& label2,
                   const std::string& text2, int focus) override {
    coord_labels[0] = label1;
    coord_labels[1] = label2;
    coord_texts[0] = text1;
    coord_texts[1] = text2;
    coord_focus = focus;
  }
  std::string coord_labels[2];
  std::string coord_texts[2];
  int coord_focus = 0;

  // The clipboard: named formats with their bytes ("text" for plain text).
  int clipboard_put_text(const std::string& text) override {
    clipboard["text"] = text;
    clipboard_ours = true;
    return 1;
  }
  bool clipboard_get(const std::string& format, std::string* bytes) override;
  bool clipboard_is_ours() override { return clipboard_ours; }
  std::map<std::string, std::string> clipboard;
  bool clipboard_ours = false;

  // The in-place editor: a text with the caret at its end (or all of it
  // selected), a length limit, the rectangle it was placed at, and one
  // level of undo. Tests type into it as a user would: each character
  // within the limit goes in and is told as a change; a character over it
  // is refused and told as such.
  struct Editor {
    bool created = false;
    bool shown = false;
    bool focused = false;
    int left = 0, top = 0, width = 0, height = 0;
    int moves = 0;
    std::string text;
    std::string before;  // what the control's undo gives back
    bool all_selected = false;
    int limit = 30000;
    int click_x = 0, click_y = 0;
  } editor;
  bool editor_create() override {
    editor.created = editor_available;
    return editor_available;
  }
  void editor_move(int left, int top, int width, int height, bool) override {
    editor.left = left;
    editor.top = top;
    editor.width = width;
    editor.height = height;
    ++editor.moves;
  }
  void editor_show(bool on) override {
    editor.shown = on;
    if (!on) editor.focused = false;
  }
  std::string editor_text() override { return editor.text; }
  void editor_set_text(const std::string& text) override {
    editor.text = editor.before = text;
    editor.all_selected = false;
  }
  void editor_insert(const std::string& text) override;
  void editor_set_limit(int chars) override { editor.limit = chars; }
  void editor_focus() override { editor.focused = editor.shown; }
  bool editor_has_focus() override { return editor.focused; }
  void editor_click(int x, int y, bool) override {
    editor.click_x = x;
    editor.click_y = y;
    editor.all_selected = false;
  }
  void editor_request(int request) override;
  // A host without an editor (false): no edit starts.
  bool editor_available = true;
  // Typing: each character as a key press (CR LF as one line break).
  void editor_type(const std::string& chars);
  // A key the editor filters (EIkey_...) with EIkey_ modifiers; a key the
  // program leaves alone does what the control does with it (Backspace
  // takes the last character back).
  void editor_key(int key, int modifiers = 0);
  // Selects the whole text (Delete, Cut and typing then replace it).
  void editor_select_all() { editor.all_selected = true; }

  // Scripted answers (EIbutton_...), used in order; when the queue is empty a
  // box is answered with its default: Yes for questions, OK otherwise.
  void push_answer(int button) { answers_.push_back(button); }
  // Scripted texts typed into input boxes, used in order.
  void push_text_answer(std::string text) { text_answers_.push_back(std::move(text)); }

  const std::vector<Event>& events() const { return events_; }
  void clear() {
    events_.clear();
    answers_.clear();
    text_answers_.clear();
    pause_after = -1;
    progress_steps = 0;
    const bool created = editor.created;
    editor = Editor{};
    editor.created = created;
    editor_available = true;
    clipboard.clear();
    clipboard_ours = false;
  }
  // How many boxes or system errors showed string `id`.
  int count(int id) const;
  int beeps() const;
  // The id of the last box or system error, 0 when none.
  int last_id() const;
  std::string last_text() const;

  bool echo_to_stderr = false;
  bool wait_cursor_on = false;
  long pause_after = -1;
  long progress_steps = 0;

 private:
  std::vector<Event> events_;
  std::deque<int> answers_;
  std::deque<std::string> text_answers_;
};

// The host installed by the test main and the command-line tool.
FWheadless_host& FWheadless();
