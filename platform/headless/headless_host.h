// The headless host: runs the program without a window. It records every
// message, system error, beep and prompt so that tests can assert on them,
// answers questions from a queue of scripted answers (default: OK, Yes), and
// can echo each message to standard error as "message N: text".
#pragma once

#include <deque>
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
