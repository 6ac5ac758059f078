// The debug control panel and the log window.
#include "debug_panel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "EI/ei.h"
#include "EI/shell.h"
#include "qt_host.h"

namespace {
// Looks the id up through EIstring and reads the result as UTF-8, so every label of the panel
// comes from the program's string table.
QString text_of(int id) { return QString::fromUtf8(EIstring(id)); }
}  // namespace

// The window belongs to `owner` and, as a Qt::Tool window, floats over it; it starts hidden, and
// accept() shows it only when debugging is switched on.
QListWidget* FWqt_make_debug_window(QWidget* owner) {
  auto* w = new QListWidget(owner);
  w->setWindowFlags(Qt::Tool);
  w->setGeometry(20, 40, 460, 140);
  w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  w->hide();
  return w;
}

FWqt_debug_panel::FWqt_debug_panel(QWidget* parent) : QDialog(parent) {
  setWindowTitle(text_of(30061));
  off = new QRadioButton(text_of(30062));
  on = new QRadioButton(text_of(30063));
  count_events = new QCheckBox(text_of(30064));
  show_window = new QCheckBox(text_of(30065));
  filter_on = new QCheckBox(text_of(30066));
  filter_codes = new QLineEdit;
  // The edits are capped at the facility's own limits, so whatever is typed fits what accept()
  // stores; accept() still cuts the file name to the same limit.
  filter_codes->setMaxLength(static_cast<int>(EIdebug_max_filter_text));
  log_to_file = new QCheckBox(text_of(30067));
  file_name = new QLineEdit;
  file_name->setMaxLength(static_cast<int>(EIdebug_max_file_name));
  auto* grid = new QGridLayout;
  grid->addWidget(off, 0, 0);
  grid->addWidget(on, 0, 1);
  grid->addWidget(count_events, 1, 0, 1, 2);
  grid->addWidget(show_window, 2, 0, 1, 2);
  grid->addWidget(filter_on, 3, 0);
  grid->addWidget(filter_codes, 3, 1);
  grid->addWidget(log_to_file, 4, 0);
  grid->addWidget(file_name, 4, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);

  // Without facility state only Off is checked, and update_enabled() below then disables every
  // other control.
  if (EIdebug* d = EIdebug_state()) {
    (d->active ? on : off)->setChecked(true);
    count_events->setChecked(d->count_events);
    show_window->setChecked(d->show_window);
    filter_on->setChecked(d->filter_on);
    filter_codes->setText(QString::fromStdString(EIdebug_filter_text(d->filter_codes)));
    log_to_file->setChecked(d->log_to_file);
    file_name->setText(QString::fromStdString(d->file_name));
  } else {
    off->setChecked(true);
  }
  // Only the two radio buttons and the two check boxes that govern enabling are watched; switching
  // between On and Off fires for both buttons, which just runs update_enabled() twice.
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(on), static_cast<QAbstractButton*>(off),
                             static_cast<QAbstractButton*>(filter_on), static_cast<QAbstractButton*>(log_to_file)})
    connect(b, &QAbstractButton::toggled, this, [this] { update_enabled(); });
  // Run once so that the enabled state matches the values just loaded before the dialog is shown.
  update_enabled();
}

void FWqt_debug_panel::update_enabled() {
  // For example, with On checked and the filter box unchecked, all four check boxes are enabled
  // but the filter edit is disabled.
  bool active = on->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(count_events), static_cast<QWidget*>(show_window),
                     static_cast<QWidget*>(filter_on), static_cast<QWidget*>(log_to_file)})
    w->setEnabled(active);
  filter_codes->setEnabled(active && filter_on->isChecked());
  file_name->setEnabled(active && log_to_file->isChecked());
}

void FWqt_debug_panel::accept() {
  EIdebug* d = EIdebug_state();
  if (d) {
    d->active = on->isChecked();
    d->count_events = count_events->isChecked();
    d->show_window = show_window->isChecked();
    d->filter_on = filter_on->isChecked();
    // The text is parsed into codes here; the constructor turns the codes back into text with
    // EIdebug_filter_text.
    d->filter_codes = EIdebug_parse_filter(filter_codes->text().toStdString());
    d->log_to_file = log_to_file->isChecked();
    // An empty name keeps the stored one, so clearing the edit never clears the facility's file
    // name.
    std::string name = file_name->text().toStdString().substr(0, EIdebug_max_file_name);
    if (!name.empty()) d->file_name = name;
    // With no log window set, OK only changes the facility's state.
    if (log_window) {
      if (d->active) {
        log_window->setWindowTitle(QString::fromStdString(EIdebug_window_title(*d)));
        log_window->show();
      } else {
        log_window->hide();
      }
    }
  }
  // The dialog closes even when there is no facility state to store into.
  QDialog::accept();
}
