// The in-place text editor's control on the desktop: one QPlainTextEdit, a
// child of the drawing window, laid over the text being typed and reused
// for notes, dimension texts and equations. It shows the program its keys
// before its own handling (EIeditor_key), refuses characters beyond the
// length limit (EIeditor_limit_reached) and tells every change
// (EIeditor_changed). Its text goes out with CR LF between lines.
#pragma once

#include <QPlainTextEdit>
#include <string>

class FWqt_text_editor : public QPlainTextEdit {
 public:
  explicit FWqt_text_editor(QWidget* drawing_window);

  std::string program_text() const;
  // Replaces the text without telling a change; the caret goes to the end.
  void set_program_text(const std::string& text);
  // Inserts at the caret (replacing the selection) within the limit.
  void insert_program_text(const std::string& text);
  void set_limit(int chars) { limit_ = chars; }
  int limit() const { return limit_; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // Characters of the program's form (a line break counts as CR LF).
  static long program_length(const QString& text);
  // How many more characters fit, the selection being replaced.
  long room() const;
  // Inserts `text` cut to the room left; beeps through the program when cut.
  void insert_limited(const QString& text);
  int limit_ = 30000;
  bool silent_ = false;
};

// The EIkey_ code and EIkey_ modifiers of a key event (EIkey_other for keys
// the program does not filter).
int FWqt_editor_key(int qt_key);
int FWqt_editor_modifiers(Qt::KeyboardModifiers modifiers);
