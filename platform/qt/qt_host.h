// The desktop host: the environment interface over Qt 6 Widgets.
//
// Message boxes are QMessageBoxes with the program's button sets and
// icons, answered with the program's button codes; the choice box is a
// message box with two named buttons; the document line is a label of the
// main window's status bar; the wait cursor is the application's override
// cursor; the Pause key is noted by an application event filter and taken
// by the poll, which itself never dispatches events.
//
// The main window hands in its parts with attach(); until then (and in the
// tests) boxes are shown without an owner.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "EI/ei.h"
#include "text_editor_widget.h"

// The button set, icon and default button of a message-box style word.
struct FWqt_box_style {
  int buttons = 0;  // 0 OK, 1 OK Cancel, 2 Abort Retry Ignore, 3 Yes No Cancel, 4 Yes No, 5 Retry Cancel
  int icon = 0;     // 0 none, 1 stop, 2 question, 3 exclamation, 4 information
  int default_button = 0;  // 0 the first, 1 the second, 2 the third
};
FWqt_box_style FWqt_style_of(int style);
// A string-table text as a widget shows it: "\r\n" and "\r" become line breaks.
QString FWqt_text(const std::string& text);

class FWqt_host : public QObject, public EIhost {
  Q_OBJECT
 public:
  FWqt_host();
  ~FWqt_host() override;

  // The main window's parts (any may be none).
  void attach(QWidget* main_window, QWidget* drawing_window, QLabel* document_line, QProgressBar* progress);
  // The document line's coordinate boxes, shown as one label (none: hidden).
  void attach_coord_boxes(QLabel* boxes) { coord_boxes_ = boxes; }
  // Modeless dialogs are disabled while a box is open.
  void add_modeless(QWidget* dialog);

  int message_box(int id, const std::string& text, int style) override;
  void system_error(int id, const std::string& text) override;
  void beep() override;
  void prompt(const std::string& text) override;
  void wait_cursor(bool on) override;
  bool pause_pending() override;
  void progress_step() override;
  [[noreturn]] void exit_program(int code) override;
  bool input_box(const std::string& title, const std::string& prompt, std::string* text) override;
  int choice(int id, const std::string& text, const std::string& first, const std::string& second) override;
  void message_timer(int ms) override;
  bool show_help(const std::string& path, int request) override;
  void debug_log_changed() override;
  void coord_boxes(const std::string& label1, const std::string& text1, const std::string& label2,
                   const std::string& text2, int focus) override;
  bool clipboard_get(const std::string& format, std::string* bytes) override;
  bool clipboard_is_ours() override;
  // The in-place editor (a FWqt_text_editor, child of the drawing window).
  bool editor_create() override;
  void editor_move(int left, int top, int width, int height, bool redraw) override;
  void editor_show(bool on) override;
  std::string editor_text() override;
  void editor_set_text(const std::string& text) override;
  void editor_insert(const std::string& text) override;
  void editor_set_limit(int chars) override;
  void editor_focus() override;
  bool editor_has_focus() override;
  void editor_click(int x, int y, bool up) override;
  void editor_request(int request) override;
  // The editor control, none before its first use.
  FWqt_text_editor* text_editor() const { return editor_; }

  // The debug facility's log window (created by the shell with EnableDebug).
  void set_debug_window(QListWidget* window) { debug_window_ = window; }
  // What the document line shows now.
  QString document_line() const;
  // Tests: a Pause key press as the event filter would note it, and the
  // count of beeps.
  void note_pause() { pause_ = true; }
  int beeps() const { return beeps_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* owner() const;
  // Around every box: disable the modeless dialogs, a wait cursor over the
  // drawing window; undone by the returned object's destructor.
  struct Box_guard;

  QPointer<QWidget> main_window_;
  QPointer<QWidget> drawing_window_;
  QPointer<QLabel> document_line_;
  QPointer<QLabel> coord_boxes_;
  QPointer<QProgressBar> progress_;
  QPointer<QListWidget> debug_window_;
  QPointer<FWqt_text_editor> editor_;
  std::vector<QPointer<QWidget>> modeless_;
  QTimer message_timer_;
  QString last_prompt_;
  bool pause_ = false;
  int beeps_ = 0;
  long progress_steps_ = 0;
};

// A dialog rejects a field: the dialog is disabled while warning `id` is
// shown, then enabled and given the focus again.
void FWqt_dialog_warning(QWidget* dialog, int id);
