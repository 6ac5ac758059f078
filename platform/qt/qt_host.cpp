// The desktop host's boxes, document line, cursors, Pause key, progress,
// timer and help.
#include "qt_host.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "EI/shell.h"

// Unpacks a style word into three four-bit fields: bits 0–3 choose the button set, bits 4–7 the
// icon and bits 8–11 the default button's index. For example, 0x123 gives set 3 (Yes/No/Cancel),
// icon 2 (Question) and default index 1 (No). Higher bits are ignored.
FWqt_box_style FWqt_style_of(int style) {
  FWqt_box_style s;
  s.buttons = style & 0xF;
  s.icon = (style >> 4) & 0xF;
  s.default_button = (style >> 8) & 0xF;
  return s;
}

// CRLF must be replaced before lone CR; in the other order each CRLF would become two line breaks.
QString FWqt_text(const std::string& text) {
  QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

namespace {

QString title() { return QString::fromUtf8(EIstring(5)); }

// Codes outside 1–4, including 0, show no icon.
QMessageBox::Icon icon_of(int icon) {
  switch (icon) {
    case 1: return QMessageBox::Critical;
    case 2: return QMessageBox::Question;
    case 3: return QMessageBox::Warning;
    case 4: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// The buttons of a set in their order, with the program's code of each.
struct Button {
  QMessageBox::StandardButton qt;
  int code;
};
// The order of each list matters, because the style's default index counts into it. Set 0 and any
// set not listed give a lone OK.
std::vector<Button> buttons_of(int set) {
  switch (set) {
    case 1: return {{QMessageBox::Ok, EIbutton_ok}, {QMessageBox::Cancel, EIbutton_cancel}};
    case 2: return {{QMessageBox::Abort, EIbutton_abort}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}};
    case 3:
      return {{QMessageBox::Yes, EIbutton_yes}, {QMessageBox::No, EIbutton_no}, {QMessageBox::Cancel, EIbutton_cancel}};
    case 4: return {{QMessageBox::Yes, EIbutton_yes}, {QMessageBox::No, EIbutton_no}};
    case 5: return {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, EIbutton_cancel}};
    default: return {{QMessageBox::Ok, EIbutton_ok}};
  }
}

}  // namespace

// While a modal box runs, every enabled modeless dialog is disabled and the drawing window shows a
// wait cursor. On destruction only the dialogs it disabled are enabled again.
struct FWqt_host::Box_guard {
  explicit Box_guard(FWqt_host* h) : host(h) {
    for (auto& d : host->modeless_)
      if (d && d->isEnabled()) {
        d->setEnabled(false);
        disabled.push_back(d);
      }
    if (host->drawing_window_) {
      // WA_SetCursor tells whether the window had a cursor of its own. If not, the destructor
      // unsets the cursor instead of pinning the inherited one.
      had_cursor = host->drawing_window_->testAttribute(Qt::WA_SetCursor);
      cursor = host->drawing_window_->cursor();
      host->drawing_window_->setCursor(Qt::WaitCursor);
    }
  }
  ~Box_guard() {
    // A QPointer becomes null if its dialog was deleted while the box was up, so each one is
    // checked.
    for (auto& d : disabled)
      if (d) d->setEnabled(true);
    if (host->drawing_window_) {
      if (had_cursor) host->drawing_window_->setCursor(cursor);
      else host->drawing_window_->unsetCursor();
    }
  }
  FWqt_host* host;
  std::vector<QPointer<QWidget>> disabled;
  bool had_cursor = false;
  QCursor cursor;
};

FWqt_host::FWqt_host() {
  message_timer_.setInterval(1000);
  // The deferred message is retried on each tick until EIshow_deferred_message reports that it was
  // shown.
  connect(&message_timer_, &QTimer::timeout, this, [this] {
    if (EIshow_deferred_message()) message_timer_.stop();
  });
  // The filter is application-wide, so a Pause press in any window is noted. Without a
  // QApplication no filter is installed and pause_pending never reports one.
  if (qApp) qApp->installEventFilter(this);
}

FWqt_host::~FWqt_host() {
  if (qApp) qApp->removeEventFilter(this);
}

void FWqt_host::attach(QWidget* main_window, QWidget* drawing_window, QLabel* document_line, QProgressBar* progress) {
  main_window_ = main_window;
  drawing_window_ = drawing_window;
  document_line_ = document_line;
  progress_ = progress;
  // A prompt given before attach is kept in last_prompt_ and shown now.
  if (document_line_) document_line_->setText(last_prompt_);
}

void FWqt_host::coord_boxes(const std::string& label1, const std::string& text1, const std::string& label2,
                            const std::string& text2, int focus) {
  // Nothing is shown until the label exists. For example, labels "X " and "Y", texts "12" and "5"
  // with focus 1 give "X: 12|   Y: 5".
  if (!coord_boxes_) return;
  // The box with the focus shows a caret after its text.
  auto box = [&](const std::string& label, const std::string& text, bool focused) {
    return FWqt_text(label).trimmed() + QStringLiteral(": ") + FWqt_text(text) +
           (focused ? QStringLiteral("|") : QString());
  };
  coord_boxes_->setText(box(label1, text1, focus == 1) + QStringLiteral("   ") + box(label2, text2, focus == 2));
}

void FWqt_host::add_modeless(QWidget* dialog) { modeless_.emplace_back(dialog); }

QWidget* FWqt_host::owner() const {
  // The active window is preferred, so a box raised from a dialog opens over that dialog.
  if (QWidget* active = QApplication::activeWindow()) return active;
  return main_window_;  // may be none: the box is shown without an owner
}

int FWqt_host::message_box(int id, const std::string& text, int style) {
  (void)id;
  Box_guard guard(this);
  FWqt_box_style s = FWqt_style_of(style);
  QMessageBox box(icon_of(s.icon), title(), FWqt_text(text), QMessageBox::NoButton, owner());
  box.setWindowModality(Qt::ApplicationModal);
  std::vector<Button> buttons = buttons_of(s.buttons);
  for (const Button& b : buttons) box.addButton(b.qt);
  // A default index outside the set falls back to the first button; index 5 on Yes/No picks Yes.
  size_t def = static_cast<size_t>(s.default_button) < buttons.size() ? static_cast<size_t>(s.default_button) : 0;
  box.setDefaultButton(buttons[def].qt);
  // Closing the box is Cancel where there is one, else the last button.
  box.setEscapeButton(buttons.back().qt);
  for (const Button& b : buttons)
    if (b.qt == QMessageBox::Cancel) box.setEscapeButton(b.qt);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const Button& b : buttons)
    if (clicked && clicked == box.button(b.qt)) return b.code;
  // This is reached when no button was clicked or the clicked one matches none in the set.
  return EIbutton_cancel;
}

void FWqt_host::system_error(int id, const std::string& text) {
  (void)id;
  // The title is cut to 19 characters. No Box_guard is used, so modeless dialogs stay enabled.
  QMessageBox box(QMessageBox::Critical, title().left(19), FWqt_text(text), QMessageBox::Ok,
                  main_window_ ? main_window_.data() : nullptr);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void FWqt_host::beep() {
  ++beeps_;
  QApplication::beep();
}

void FWqt_host::prompt(const std::string& text) {
  last_prompt_ = FWqt_text(text);
  if (document_line_) {
    document_line_->setText(last_prompt_);
    // Long operations prompt without returning to the event loop.
    document_line_->repaint();
  }
}

QString FWqt_host::document_line() const { return last_prompt_; }

void FWqt_host::wait_cursor(bool on) {
  // Qt stacks override cursors, so each call with true needs one matching call with false.
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

bool FWqt_host::eventFilter(QObject* watched, QEvent* event) {
  // The key is only noted; the base result is returned, so the event still reaches its target.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Pause) pause_ = true;
  return QObject::eventFilter(watched, event);
}

bool FWqt_host::pause_pending() {
  // Qt offers no look into its queue that does not dispatch; the key press
  // is noted by the filter when it arrives and taken here.
  bool pending = pause_;
  // Reading clears the flag, so a press is reported once. Several presses between two checks count
  // as one.
  pause_ = false;
  return pending;
}

void FWqt_host::progress_step() {
  ++progress_steps_;
  if (!progress_) return;
  progress_->setVisible(true);
  progress_->setRange(0, 100);
  // No total is known, so the bar counts 0 to 100 and wraps: step 101 shows 0 and step 150 shows
  // 49.
  progress_->setValue(static_cast<int>(progress_steps_ % 101));
  progress_->repaint();
}

void FWqt_host::exit_program(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no destructors or atexit handlers, so the standard streams are flushed by hand
  // first.
  std::_Exit(code);
}

bool FWqt_host::input_box(const std::string& box_title, const std::string& prompt_text, std::string* text) {
  Box_guard guard(this);
  bool ok = false;
  QString answer = QInputDialog::getText(owner(), FWqt_text(box_title), FWqt_text(prompt_text), QLineEdit::Normal,
                                         text ? QString::fromStdString(*text) : QString(), &ok);
  if (ok && text) *text = answer.toStdString();
  return ok;
}

int FWqt_host::choice(int id, const std::string& text, const std::string& first, const std::string& second) {
  (void)id;
  Box_guard guard(this);
  QMessageBox box(QMessageBox::Warning, title(), FWqt_text(text), QMessageBox::NoButton, owner());
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* one = box.addButton(FWqt_text(first), QMessageBox::AcceptRole);
  QPushButton* two = box.addButton(FWqt_text(second), QMessageBox::RejectRole);
  box.setDefaultButton(one);
  box.setEscapeButton(two);
  box.exec();
  // Any close other than the first button, including Escape, returns 2.
  return box.clickedButton() == one ? 1 : 2;
}

void FWqt_host::message_timer(int ms) {
  if (ms <= 0) message_timer_.stop();
  else message_timer_.start(ms);
}

bool FWqt_host::show_help(const std::string& path, int request) {
  // An outside viewer closes by itself; there is nothing to ask it.
  if (request == 2) return true;
  // The desktop's handler for the file's type, started with the path as
  // its argument; no shell is involved.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void FWqt_host::debug_log_changed() {
  EIdebug* d = EIdebug_state();
  if (!debug_window_ || !d) return;
  // The whole list is rebuilt from the log, and the last row is selected so the newest line is in
  // view.
  debug_window_->clear();
  for (const std::string& line : d->lines) debug_window_->addItem(QString::fromStdString(line));
  if (debug_window_->count() > 0) debug_window_->setCurrentRow(debug_window_->count() - 1);
}

void FWqt_dialog_warning(QWidget* dialog, int id) {
  // The dialog cannot take input while the warning is up; afterwards it gets activation and focus
  // back.
  if (dialog) dialog->setEnabled(false);
  EIwarning(id);
  if (!dialog) return;
  dialog->setEnabled(true);
  dialog->activateWindow();
  dialog->setFocus();
}

// ---------------------------------------------------------------------------
// The clipboard's named formats and the in-place editor.

namespace {
// A named clipboard format as a MIME type of its own.
QString mime_of(const std::string& format) {
  // The name is lowercased, so format names that differ only in case share one MIME type.
  return QStringLiteral("application/x-formwright-") + QString::fromStdString(format).toLower();
}
}  // namespace

bool FWqt_host::clipboard_get(const std::string& format, std::string* bytes) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasFormat(mime_of(format))) return false;
  const QByteArray b = data->data(mime_of(format));
  // bytes may be null to test only whether the format is present.
  if (bytes) bytes->assign(b.constData(), static_cast<size_t>(b.size()));
  return true;
}

bool FWqt_host::clipboard_is_ours() { return QGuiApplication::clipboard()->ownsClipboard(); }

bool FWqt_host::editor_create() {
  if (editor_) return true;
  if (!drawing_window_) return false;
  // The editor is made once, as a child of the drawing window. It fails only before attach.
  editor_ = new FWqt_text_editor(drawing_window_);
  return true;
}

void FWqt_host::editor_move(int left, int top, int width, int height, bool redraw) {
  if (!editor_) return;
  // Without redraw, updates are held off while the geometry changes. Sizes are clamped to at least
  // 1 pixel.
  if (!redraw) editor_->setUpdatesEnabled(false);
  editor_->setGeometry(left, top, std::max(width, 1), std::max(height, 1));
  if (!redraw) editor_->setUpdatesEnabled(true);
}

void FWqt_host::editor_show(bool on) {
  if (!editor_) return;
  if (on) {
    editor_->show();
    editor_->raise();
    return;
  }
  // Focus must be read before hide, because hiding a focused widget moves the focus elsewhere.
  const bool had_focus = editor_->hasFocus();
  editor_->hide();
  // The keys go back to the drawing.
  if (had_focus && drawing_window_) drawing_window_->setFocus();
}

std::string FWqt_host::editor_text() { return editor_ ? editor_->program_text() : std::string(); }

void FWqt_host::editor_set_text(const std::string& text) {
  if (editor_) editor_->set_program_text(text);
}

void FWqt_host::editor_insert(const std::string& text) {
  if (editor_) editor_->insert_program_text(text);
}

void FWqt_host::editor_set_limit(int chars) {
  if (editor_) editor_->set_limit(chars);
}

void FWqt_host::editor_focus() {
  if (editor_) editor_->setFocus();
}

bool FWqt_host::editor_has_focus() { return editor_ && editor_->isVisible() && editor_->hasFocus(); }

void FWqt_host::editor_click(int x, int y, bool up) {
  if (!editor_) return;
  QWidget* target = editor_->viewport();
  // x and y are in the editor's coordinates and are mapped into its viewport, which takes the
  // mouse events. With up false only the press is sent, so the button stays held for a drag.
  const QPointF at = target->mapFrom(editor_, QPoint(x, y));
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  if (!up) return;
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

void FWqt_host::editor_request(int request) {
  if (!editor_) return;
  switch (request) {
    case EIedit_undo: editor_->undo(); break;
    // Clear deletes the selection without touching the clipboard, unlike cut.
    case EIedit_clear: editor_->textCursor().removeSelectedText(); break;
    case EIedit_cut: editor_->cut(); break;
    case EIedit_copy: editor_->copy(); break;
    case EIedit_paste: editor_->paste(); break;
    default: break;
  }
}
