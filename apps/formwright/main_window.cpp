// The main window's widgets, menus, keys, idle work and close.
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>

#include "CL/commands.h"
#include "CL/modes.h"
#include "CL/mouse.h"
#include "EI/ei.h"
#include "EI/separators.h"
#include "EI/shell.h"
#include "EI/message_ids.h"
#include "CL/view.h"
#include "DB/records.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "debug_panel.h"
#include "dialog_runner.h"
#include "drawing_window.h"
#include "pending_hooks.h"
#include "qt_host.h"

namespace {
// Looks up a string id through EIstring and reads the bytes as UTF-8; every window title, menu
// text, dialog caption and file filter below goes through here.
QString text_of(int id) { return QString::fromUtf8(EIstring(id)); }
}  // namespace

// Maps a slider action to an EGsb_ request. Both jumps to an end become a thumb-position request,
// and the caller supplies the end value; any other action, such as SliderNoAction, gives -1, which
// the scroll-bar handler drops.
int FWscroll_request(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return EGsb_line_up;
    case QAbstractSlider::SliderSingleStepAdd: return EGsb_line_down;
    case QAbstractSlider::SliderPageStepSub: return EGsb_page_up;
    case QAbstractSlider::SliderPageStepAdd: return EGsb_page_down;
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderToMaximum: return EGsb_thumb_position;
    case QAbstractSlider::SliderMove: return EGsb_thumb_track;
    default: return -1;
  }
}

// Builds the portable text form "Ctrl+Alt+Shift+Key", with modifiers always in that order, and
// lets QKeySequence parse it. For example, key "S" with no modifiers becomes "Shift+S", and key
// "s" with control becomes "Ctrl+S". Shift is added for a capital only when no other modifier is
// set, so "S" with control gives "Ctrl+S".
QKeySequence FWaccelerator_key(const CLaccelerator& acc) {
  QString key = QString::fromLatin1(acc.key);
  int mods = acc.modifiers;
  // A capital letter alone is the letter with Shift.
  if (key.size() == 1 && key[0].isLetter()) {
    if (mods == 0 && key[0].isUpper()) mods = CLkey_shift;
    key = key.toUpper();
  }
  QString text;
  if (mods & CLkey_control) text += QStringLiteral("Ctrl+");
  if (mods & CLkey_alt) text += QStringLiteral("Alt+");
  if (mods & CLkey_shift) text += QStringLiteral("Shift+");
  return QKeySequence(text + key);
}

// Built once, on the first call, as a function-local static. Each pair is a command id and a
// string id, and {0, 0} is a separator. A menu's index in this vector is the popup number passed
// to update_menu, so reordering menus changes what each popup is told it is.
const std::vector<FWmenu>& FWmenu_bar() {
  static const std::vector<FWmenu> bar = {
      {30070, {{101, 30080}, {102, 30081}, {103, 30082}, {104, 30083}, {0, 0}, {115, 30086}, {108, 30087},
               {0, 0}, {106, 30084}, {107, 30085}, {0, 0}, {112, 11035}}},
      {30071, {{203, 180}, {0, 0}, {205, 30089}, {206, 30090}, {207, 30091}, {204, 30088}, {0, 0}, {202, 30092}}},
      {30072, {{601, 30093}, {602, 30094}, {603, 30095}, {604, 30096}, {605, 30097}, {613, 30098}, {0, 0},
               {612, 30099}}},
      {30073, {{302, 30100}, {303, 30101}, {306, 30102}, {304, 30103}, {305, 30104}, {421, 30105}}},
      {30074, {{401, 30106}, {404, 30107}, {418, 30108}, {423, 30109}, {415, 30110}, {405, 30111}, {406, 30112}}},
      {30075, {{501, 30113}, {502, 30114}, {503, 30115}, {504, 30116}, {505, 30117}, {506, 30118}}},
      {30076, {{701, 30418}, {708, 30419}, {709, 30420}, {0, 0}, {702, 30119}, {703, 30120}, {704, 30121}, {0, 0},
               {705, 30421}, {706, 30422}, {0, 0}, {710, 30423}, {712, 30424}}},
      {30077, {{801, 30122}, {806, 30123}, {810, 30124}, {0, 0}, {814, 30125}, {323, 30409}, {816, 30126}}},
      {30078, {{852, 30127}, {851, 30128}, {0, 0}, {853, 30129}}},
      {30079, {{CLcmd_debug_panel, 30068}, {0, 0}, {961, 30133}, {948, 30134}}, true},
  };
  return bar;
}

FWmain_window::FWmain_window(FWdesktop* desktop, FWqt_host* host) : desktop_(desktop), host_(host) {
  setWindowTitle(text_of(8));

  auto* central = new QWidget(this);
  auto* grid = new QGridLayout(central);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  drawing_window_ = new FWqt_drawing_window(central);
  vscroll_ = new QScrollBar(Qt::Vertical, central);
  hscroll_ = new QScrollBar(Qt::Horizontal, central);
  // Both bars share the fixed range 0 to 1000 and start at its middle; the ends sent on a jump
  // below use the same scale.
  for (QScrollBar* bar : {hscroll_, vscroll_}) {
    bar->setRange(0, 1000);
    bar->setValue(500);
    // 0 is horizontal and 1 is vertical, the same numbering scroll_bar() and CLscroll_command use.
    int which = bar == hscroll_ ? 0 : 1;
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, which](int action) {
      int request = FWscroll_request(action);
      if (request < 0) return;
      // A jump to an end sends the range limit 0 or 1000; every other action sends the slider's
      // current position.
      int thumb = action == QAbstractSlider::SliderToMinimum   ? 0
                  : action == QAbstractSlider::SliderToMaximum ? 1000
                                                               : bar->sliderPosition();
      CLscroll_command(desktop_->drawing(), desktop_->stream(), which, request, thumb);
    });
  }
  grid->addWidget(drawing_window_, 0, 0);
  grid->addWidget(vscroll_, 0, 1);
  grid->addWidget(hscroll_, 1, 0);
  setCentralWidget(central);
  // The drawing moves the thumb here. The blocker keeps that programmatic setValue from emitting
  // any of the bar's signals. The third argument is ignored.
  drawing_window_->on_scroll_pos = [this](int bar, int pos, bool) {
    QScrollBar* b = scroll_bar(bar == EGscroll_vertical ? 1 : 0);
    QSignalBlocker block(b);
    b->setValue(pos);
  };
  drawing_window_->installEventFilter(this);
  // The drawing is shown through the window's stream: a paint erases to the
  // drawing's background and starts the full redraw, which idle time
  // carries on.
  drawing_window_->background = [this] {
    Drawing* d = desktop_->drawing();
    int code = d ? d->settings.background_color : EGwhite;
    // A missing drawing, or a colour code outside EGblack..EGyellow, falls back to white.
    return EGcode_rgb(code >= EGblack && code <= EGyellow ? code : EGwhite);
  };
  drawing_window_->on_render = [this](const QRegion& area) {
    QRect box = area.boundingRect();
    // QRect's right() and bottom() are inclusive, while the device rect ends one past. For
    // example, a 5-pixel box starting at x 10 has right() 14 and is sent as 15.
    EGdevice_rect r{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
    CLwindow_painted(desktop_->drawing(), desktop_->stream(), &r);
    // The paint only starts the redraw, so the zero-interval idle timer is started to carry it on.
    if (!idle_timer_.isActive()) idle_timer_.start();
  };
  // The stream is freed by the destructor after it is detached from the desktop.
  desktop_->set_stream(CLcreate_drawing_stream(drawing_window_));

  document_line_ = new QLabel(this);
  document_line_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  document_line_->setMinimumWidth(200);
  progress_ = new QProgressBar(this);
  progress_->setMaximumWidth(160);
  progress_->setTextVisible(false);
  progress_->hide();
  statusBar()->addWidget(document_line_, 1);
  auto* coord_boxes = new QLabel(this);
  coord_boxes->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  coord_boxes->setMinimumWidth(220);
  statusBar()->addPermanentWidget(coord_boxes);
  host_->attach_coord_boxes(coord_boxes);
  statusBar()->addPermanentWidget(progress_);
  statusBar()->setSizeGripEnabled(true);

  // The debug log window exists only when EIdebug_state returns non-null; debug_window_ stays null
  // otherwise.
  if (EIdebug_state()) {
    debug_window_ = FWqt_make_debug_window(this);
    host_->set_debug_window(debug_window_);
  }
  build_menus();
  // The accelerator table: keys the menus carry already stay theirs (two
  // shortcuts on one key would both be ambiguous).
  for (const CLaccelerator& acc : CLaccelerators()) {
    QKeySequence key = FWaccelerator_key(acc);
    bool taken = false;
    // A key is checked against the menu shortcuts and against accelerator actions already added
    // here, so a key listed twice in the table keeps its first entry.
    for (const auto& [id, a] : actions_) taken |= a->shortcut() == key;
    for (QAction* a : actions()) taken |= a->shortcut() == key;
    if (taken) continue;
    auto* a = new QAction(this);
    a->setShortcut(key);
    a->setData(acc.command);
    int id = acc.command;
    connect(a, &QAction::triggered, this, [this, id] {
      desktop_->command(id);
      FWsync_dialogs();
    });
    addAction(a);
  }
  host_->attach(this, drawing_window_, document_line_, progress_);
  FWinstall_dialog_runner(this, host_);

  desktop_->on_title = [this](const std::string& t) { setWindowTitle(QString::fromStdString(t)); };
  desktop_->close_window = [this] { close(); };
  desktop_->dialog_open = [this] {
    // Reports true only while a modal widget other than this window is active.
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != this;
  };
  desktop_->show_debug_panel = [this] {
    FWqt_debug_panel panel(this);
    panel.log_window = debug_window_;
    panel.exec();
  };
  desktop_->choose_open_path = [this] {
    return QFileDialog::getOpenFileName(this, text_of(30130), QString(), text_of(30132)).toStdString();
  };
  desktop_->choose_save_path = [this](const std::string& current) {
    // An untitled drawing is proposed under the name it is shown with.
    QString proposed = current.empty() ? text_of(30135) + ".fw" : QString::fromStdString(current);
    return QFileDialog::getSaveFileName(this, text_of(30131), proposed, text_of(30132)).toStdString();
  };

  // clock_ supplies the seconds since construction that idle() hands to the desktop.
  clock_.start();
  // With interval 0 the idle timer fires on every pass of the event loop while work is pending.
  // The one-second timer calls idle() regardless, and idle() restarts the fast timer when work
  // appears.
  idle_timer_.setInterval(0);
  connect(&idle_timer_, &QTimer::timeout, this, [this] { idle(); });
  auto_save_timer_.setInterval(1000);
  connect(&auto_save_timer_, &QTimer::timeout, this, [this] { idle(); });
  auto_save_timer_.start();
}

FWmain_window::~FWmain_window() {
  FWremove_dialog_runner();
  // The desktop's stream pointer is cleared before the stream is freed, so the desktop never holds
  // a freed stream. The host is then detached from the widgets it was given.
  GraphicsStream* gs = desktop_->stream();
  desktop_->set_stream(nullptr);
  CLfree_drawing_stream(gs);
  host_->attach(nullptr, nullptr, nullptr, nullptr);
  host_->attach_coord_boxes(nullptr);
}

void FWmain_window::build_menus() {
  bool debug = EIdebug_state() != nullptr;
  for (const FWmenu& m : FWmenu_bar()) {
    // Debug-only menus are skipped without a debug state, but their index in FWmenu_bar still
    // counts.
    if (m.debug_only && !debug) continue;
    QMenu* menu = menuBar()->addMenu(text_of(m.title));
    for (const FWmenu_item& item : m.items) {
      if (item.command == 0) {
        menu->addSeparator();
        continue;
      }
      // "Text\tKey": the part after the tab is the item's shortcut.
      QString text = text_of(item.text);
      // "Open\tCtrl+O" gives the label "Open" and the key "Ctrl+O". A text without a tab gives an
      // empty key and no shortcut.
      QString key = text.section(QLatin1Char('\t'), 1);
      QAction* a = menu->addAction(text.section(QLatin1Char('\t'), 0, 0));
      if (!key.isEmpty()) a->setShortcut(QKeySequence(key));
      a->setData(item.command);
      int id = item.command;
      connect(a, &QAction::triggered, this, [this, id] {
        desktop_->command(id);
        FWsync_dialogs();
      });
      // If two items share a command id, the map keeps the later action.
      actions_[id] = a;
    }
    connect(menu, &QMenu::hovered, this, [this](QAction* a) { menu_hover(a); });
    connect(menu, &QMenu::aboutToShow, this, [this] {
      // The prompt is saved only when no menu is already open. Moving from one menu to the next
      // therefore keeps the original prompt rather than a hover help text, and aboutToHide
      // restores it.
      if (!in_menu_) prompt_before_menu_ = host_->document_line();
      in_menu_ = true;
    });
    // Items are greyed, checked and renamed by the drawing's state as the
    // popup opens.
    const int popup = static_cast<int>(&m - FWmenu_bar().data());
    connect(menu, &QMenu::aboutToShow, this, [this, menu, popup] {
      if (!desktop_->drawing()) return;
      std::vector<CLmenu_item_state> items;
      for (QAction* a : menu->actions())
        if (a->data().toInt() > 0) {
          CLmenu_item_state item;
          item.id = a->data().toInt();
          items.push_back(item);
        }
      update_menu(desktop_->drawing(), popup, &items);
      for (const CLmenu_item_state& item : items) {
        // Results are applied through the command map, so an id that maps to no action is skipped.
        QAction* a = action(item.id);
        if (!a) continue;
        a->setEnabled(item.enabled);
        // An item stays checkable once it has been checked, so clearing the check later still
        // shows an unchecked box.
        a->setCheckable(item.checked || a->isCheckable());
        a->setChecked(item.checked);
        // Replacement text loses anything after the tab; the shortcut set when the menu was built
        // stays.
        if (!item.text.empty()) a->setText(QString::fromUtf8(item.text.c_str()).section(QLatin1Char('\t'), 0, 0));
      }
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
      in_menu_ = false;
      host_->prompt(prompt_before_menu_.toStdString());
    });
  }
}

QAction* FWmain_window::action(int command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void FWmain_window::menu_hover(QAction* a) {
  // The item's help text; popups and separators carry no command.
  int id = a ? a->data().toInt() : 0;
  if (!in_menu_ || id <= 0) return;
  host_->prompt(EIstring(EImsg_help_text + id));
}

void FWmain_window::idle() {
  FWsync_dialogs();
  bool pending = desktop_->idle(clock_.elapsed() / 1000.0);
  // While the desktop reports pending work, the zero-interval timer keeps running; once nothing is
  // pending it stops, leaving only the one-second ticks.
  if (pending && !idle_timer_.isActive()) idle_timer_.start();
  if (!pending) idle_timer_.stop();
}

void FWmain_window::close_at_once() {
  closing_at_once_ = true;
  close();
}

// Every event of the main window is traced by type before normal handling.
bool FWmain_window::event(QEvent* event) {
  EItrace("xx_main", static_cast<int>(event->type()));
  return QMainWindow::event(event);
}

void FWmain_window::closeEvent(QCloseEvent* event) {
  // After a completed close, later close events are accepted without asking again or shutting down
  // twice.
  if (closed_) {
    event->accept();
    return;
  }
  // The desktop's questions can refuse the close; ignoring the event keeps the window open.
  if (!closing_at_once_ && !desktop_->close_questions()) {
    event->ignore();
    return;
  }
  closed_ = true;
  // Both timers stop before shut_down, so no idle pass runs during or after it.
  idle_timer_.stop();
  auto_save_timer_.stop();
  if (debug_window_) debug_window_->hide();
  desktop_->shut_down();
  event->accept();
}

void FWmain_window::keyPressEvent(QKeyEvent* event) {
  Drawing* d = desktop_->drawing();
  GraphicsStream* gs = desktop_->stream();
  // The step is static, so it is shared by every window and survives between key presses until a
  // non-repeat press resets it.
  static int arrow_step = 1;
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // Control with Page Up or Page Down scrolls the horizontal bar; without it, the vertical
      // bar.
      int bar = (event->modifiers() & Qt::ControlModifier) ? 0 : 1;
      int request = event->key() == Qt::Key_PageUp ? EGsb_page_up : EGsb_page_down;
      CLscroll_command(d, gs, bar, request, scroll_bar(bar)->value());
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // In a coordinate box Enter commits it; otherwise a click where the
      // pointer is.
      if (CLcoord_state().focus) coord_entry_commit(d, gs, (event->modifiers() & Qt::ControlModifier) != 0);
      else CLenter_key(d, gs);
      return;
    case Qt::Key_Tab: CLcoord_tab(d, gs); return;
    case Qt::Key_Backtab: CLcoord_next_mode(d, gs, false); return;
    case Qt::Key_Escape:
      if (CLcoord_state().focus) {
        CLcoord_escape(gs);
        return;
      }
      break;
    case Qt::Key_Backspace:
      if (CLcoord_state().focus) {
        CLcoord_type('\b');
        return;
      }
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // The pointer moves by a step that grows while the key repeats, and
      // stays inside the drawing window.
      arrow_step = event->isAutoRepeat() ? arrow_step + 1 : 1;
      QPoint at = drawing_window_->mapFromGlobal(QCursor::pos());
      int dx = event->key() == Qt::Key_Left ? -arrow_step : event->key() == Qt::Key_Right ? arrow_step : 0;
      int dy = event->key() == Qt::Key_Up ? -arrow_step : event->key() == Qt::Key_Down ? arrow_step : 0;
      at += QPoint(dx, dy);
      // std::max keeps the upper bound at 0 or more, so a zero-size window clamps to 0 instead of
      // giving std::clamp an upper bound below its lower one.
      at.setX(std::clamp(at.x(), 0, std::max(0, drawing_window_->width() - 1)));
      at.setY(std::clamp(at.y(), 0, std::max(0, drawing_window_->height() - 1)));
      QCursor::setPos(drawing_window_->mapToGlobal(at));
      return;
    }
    default: {
      // Digits, signs and the decimal separator start or continue a typed
      // coordinate.
      const QString text = event->text();
      // Only a single ASCII character typed without Control or Alt can reach the coordinate boxes.
      if (text.size() == 1 && text[0].unicode() < 128 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const int ch = text[0].toLatin1();
        const bool starts = (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == EIdecimal_separator()[0];
        // A digit, sign or decimal separator opens a typed coordinate. Other characters go to the
        // box only when it already has focus.
        if (starts || CLcoord_state().focus) {
          CLcoord_type(ch);
          return;
        }
      }
      break;
    }
  }
  // Keys not handled above go to QMainWindow's normal handling.
  QMainWindow::keyPressEvent(event);
}

bool FWmain_window::eventFilter(QObject* watched, QEvent* event) {
  if (watched != drawing_window_) return QMainWindow::eventFilter(watched, event);
  EItrace("dwg_win", static_cast<int>(event->type()));
  if (event->type() == QEvent::KeyPress) {
    // Tab belongs to the coordinate boxes, not to the focus chain.
    auto* k = static_cast<QKeyEvent*>(event);
    // Tab and Backtab are taken before the drawing window sees them, and returning true stops them
    // there.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
    return QMainWindow::eventFilter(watched, event);
  }
  // The button's message: left, right, middle for press, release and
  // double click (three apart), or a move.
  int base = 0;
  switch (event->type()) {
    case QEvent::MouseButtonPress: base = CLmsg_left_down; break;
    case QEvent::MouseButtonRelease: base = CLmsg_left_up; break;
    case QEvent::MouseButtonDblClick: base = CLmsg_left_double; break;
    case QEvent::MouseMove: base = CLmsg_move; break;
    default: return QMainWindow::eventFilter(watched, event);
  }
  auto* m = static_cast<QMouseEvent*>(event);
  int message = base;
  if (base != CLmsg_move) {
    if (m->button() == Qt::RightButton) message = base + 3;
    else if (m->button() == Qt::MiddleButton) message = base + 6;
    else if (m->button() != Qt::LeftButton) return false;
  }
  QPoint at = m->position().toPoint();
  // Only Shift and Control reach the mouse layer.
  int keys = ((m->modifiers() & Qt::ShiftModifier) ? CLmk_shift : 0) |
             ((m->modifiers() & Qt::ControlModifier) ? CLmk_control : 0);
  mouse_preprocess(desktop_->drawing(), desktop_->stream(), message, keys, CLpack_point(at.x(), at.y()));
  // Returning false lets the drawing window handle the mouse event as well.
  return false;
}
