// The main window: the menu bar, the drawing window with its scroll bars,
// the document line in the status bar, the idle work and the close. Menu
// items carry command ids; the shell's own commands run in FWdesktop, all
// others go to the command dispatcher.
#pragma once

#include <QElapsedTimer>
#include <QKeySequence>
#include <QMainWindow>
#include <QTimer>
#include <map>

#include "desktop.h"

class QLabel;
class QProgressBar;
class QScrollBar;
class QListWidget;
class QMenu;
class FWqt_drawing_window;
class FWqt_host;

// One menu item of the skeleton: command id and string id (0, 0 for a
// separator).
struct FWmenu_item {
  int command;
  int text;
};
struct FWmenu {
  int title;
  std::vector<FWmenu_item> items;
  bool debug_only = false;
};
// The menu bar, in order.
const std::vector<FWmenu>& FWmenu_bar();
// The window shortcut of an entry of the accelerator table.
struct CLaccelerator;
QKeySequence FWaccelerator_key(const CLaccelerator& accelerator);
// The scroll request (an EGsb_ code) of a scroll bar's action, -1 for none.
int FWscroll_request(int action);

class FWmain_window : public QMainWindow {
 public:
  FWmain_window(FWdesktop* desktop, FWqt_host* host);
  ~FWmain_window() override;

  FWqt_drawing_window* drawing_window() const { return drawing_window_; }
  QScrollBar* scroll_bar(int bar) const { return bar == 0 ? hscroll_ : vscroll_; }
  QLabel* document_line() const { return document_line_; }
  // The menu item of a command id, or none.
  QAction* action(int command) const;
  QListWidget* debug_window() const { return debug_window_; }
  // Closes without the questions (the program ends after -p, or a test).
  void close_at_once();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Mouse events of the drawing window go to the mouse layer.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_menus();
  void menu_hover(QAction* action);
  void idle();

  FWdesktop* desktop_;
  FWqt_host* host_;
  FWqt_drawing_window* drawing_window_ = nullptr;
  QScrollBar* hscroll_ = nullptr;
  QScrollBar* vscroll_ = nullptr;
  QLabel* document_line_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QListWidget* debug_window_ = nullptr;
  std::map<int, QAction*> actions_;
  QString prompt_before_menu_;
  bool in_menu_ = false;
  bool closing_at_once_ = false;
  bool closed_ = false;
  QTimer idle_timer_;
  QTimer auto_save_timer_;
  QElapsedTimer clock_;
};
