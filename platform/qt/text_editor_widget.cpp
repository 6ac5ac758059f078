// The in-place text editor's control: see text_editor_widget.h.
#include "text_editor_widget.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>

#include "EI/ei.h"

// Only the keys the program filters get their own code, with Return and Enter both counting as
// enter; every other key is EIkey_other, which event() and keyPressEvent() leave to the control.
int FWqt_editor_key(int qt_key) {
  switch (qt_key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return EIkey_enter;
    case Qt::Key_Escape: return EIkey_escape;
    case Qt::Key_Insert: return EIkey_insert;
    case Qt::Key_F3: return EIkey_f3;
    case Qt::Key_Backspace: return EIkey_backspace;
    default: return EIkey_other;
  }
}

// Only Shift, Control and Alt become the program's bits; other modifiers are dropped.
int FWqt_editor_modifiers(Qt::KeyboardModifiers m) {
  return ((m & Qt::ShiftModifier) ? EIkey_shift : 0) | ((m & Qt::ControlModifier) ? EIkey_control : 0) |
         ((m & Qt::AltModifier) ? EIkey_alt : 0);
}

FWqt_text_editor::FWqt_text_editor(QWidget* drawing_window) : QPlainTextEdit(drawing_window) {
  setObjectName(QStringLiteral("fw_text_editor"));
  // Scrolls with the caret instead of wrapping or showing bars: the
  // program grows the control to the text.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  document()->setDocumentMargin(1);
  hide();
  // silent_ lets set_program_text() replace the text without the program hearing of a change.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!silent_) EIeditor_changed();
  });
}

std::string FWqt_text_editor::program_text() const {
  QString t = toPlainText();
  // Qt keeps lines split by LF, and the program's form needs CR LF, so "a\nb" goes out as
  // "a\r\nb".
  t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return t.toStdString();
}

void FWqt_text_editor::set_program_text(const std::string& text) {
  QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // CR LF has to be replaced first, or it would become two line breaks; then a lone CR is a break
  // too, so "a\rb" and "a\r\nb" both become "a\nb".
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  silent_ = true;
  setPlainText(t);
  moveCursor(QTextCursor::End);
  silent_ = false;
}

void FWqt_text_editor::insert_program_text(const std::string& text) {
  QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  insert_limited(t);
}

// A line break counts twice, as CR LF: "ab\ncd" is 5 characters plus 1 break, so 6.
long FWqt_text_editor::program_length(const QString& text) { return text.size() + text.count(QLatin1Char('\n')); }

long FWqt_text_editor::room() const {
  const QTextCursor c = textCursor();
  const QString all = toPlainText();
  // selectedText() joins lines with the paragraph separator, which must become LF before counting;
  // the selection is given back because the insertion replaces it.
  const long selected = program_length(c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
  // Example: limit 10, text 8 long, 2 of it selected: 10 - (8 - 2) = 4.
  return limit_ - (program_length(all) - selected);
}

void FWqt_text_editor::insert_limited(const QString& text) {
  long left = room();
  QString fits;
  for (QChar ch : text) {
    const long need = ch == QLatin1Char('\n') ? 2 : 1;
    // The first character that does not fit ends the copy, so nothing after it is inserted even if
    // it would fit.
    if (need > left) break;
    fits += ch;
    left -= need;
  }
  if (!fits.isEmpty()) insertPlainText(fits);
  // Any cut is reported, including when nothing fitted at all.
  if (fits.size() < text.size()) EIeditor_limit_reached();
}

bool FWqt_text_editor::event(QEvent* e) {
  // The keys the program filters are the editor's, not the window's
  // shortcuts.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (FWqt_editor_key(k->key()) != EIkey_other) {
      e->accept();
      return true;
    }
  }
  return QPlainTextEdit::event(e);
}

void FWqt_text_editor::keyPressEvent(QKeyEvent* e) {
  const int key = FWqt_editor_key(e->key());
  // The program sees a filtered key first; when it takes it, the control does nothing more.
  if (key != EIkey_other && EIeditor_key(key, FWqt_editor_modifiers(e->modifiers()))) {
    e->accept();
    return;
  }
  if (key == EIkey_enter) {
    insert_limited(QStringLiteral("\n"));  // a line break the program left to the control
    e->accept();
    return;
  }
  const QString typed = e->text();
  // Printable text typed without Control or Alt goes through the limit; other keys, such as arrows
  // and Delete, reach the base control unchanged.
  const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                         !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (printable) {
    insert_limited(typed);
    e->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

void FWqt_text_editor::insertFromMimeData(const QMimeData* source) {
  if (source && source->hasText()) insert_limited(source->text());
}
