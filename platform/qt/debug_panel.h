// The debug facility's widgets (present only with EnableDebug): the log
// window, an owned list of the last hundred log lines, and the control
// panel that switches debugging and its log window, filter and file.
#pragma once

#include <QDialog>
#include <QListWidget>

class QCheckBox;
class QLineEdit;
class QRadioButton;

// The log window: an owned tool window at (20, 40), 460 x 140, hidden.
QListWidget* FWqt_make_debug_window(QWidget* owner);

class FWqt_debug_panel : public QDialog {
 public:
  explicit FWqt_debug_panel(QWidget* parent);
  // OK stores the controls in the facility and shows or hides the log
  // window with its title; Cancel changes nothing.
  void accept() override;
  // Off disables the other controls; the filter and file edits follow
  // their check boxes.
  void update_enabled();

  QRadioButton* off;
  QRadioButton* on;
  QCheckBox* count_events;
  QCheckBox* show_window;
  QCheckBox* filter_on;
  QLineEdit* filter_codes;
  QCheckBox* log_to_file;
  QLineEdit* file_name;
  QListWidget* log_window = nullptr;
};
