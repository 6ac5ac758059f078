// The Equations window: see equations_window.h.
#include "equations_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "EG/prims.h"
#include "EI/ei.h"

namespace {
// The program string with this id, read as UTF-8.
QString text_of(int id) { return QString::fromUtf8(EIstring(id)); }
}  // namespace

FWequations_window::FWequations_window(QWidget* parent) : QDialog(parent) {
  setWindowTitle(text_of(30400));
  setModal(false);
  auto* grid = new QGridLayout(this);
  auto* label = new QLabel(text_of(30401), this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("equations_list"));
  list_->setMinimumSize(360, 200);
  label->setBuddy(list_);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("equations_edit"));
  // With auto-default off, focus never makes a button the default; only set_default chooses what
  // Enter presses. The object names let tests find each button.
  auto make = [this](int text, const char* name) {
    auto* b = new QPushButton(text_of(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  to_top_ = make(30402, "to_top");
  to_bottom_ = make(30403, "to_bottom");
  close_ = make(30404, "close");
  recalc_ = make(30405, "recalc");
  new_ = make(30406, "new");
  delete_ = make(30407, "delete");
  find_ = make(30408, "find");
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {recalc_, new_, delete_, find_, to_top_, to_bottom_}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  grid->addWidget(label, 0, 0);
  grid->addWidget(list_, 1, 0);
  grid->addWidget(edit_, 2, 0);
  grid->addLayout(buttons, 1, 1, 2, 1);

  // Row changes made by sync() itself and row -1 never reach the model; a user's choice goes to
  // the model, then the window shows what the model made of it.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (syncing_ || row < 0) return;
    CLequations_select(model_, row);
    sync();
  });
  // textEdited fires only for the user's typing, not for setText in sync(), so a sync does not
  // feed back into the model.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    CLequations_edit_changed(model_, text.toStdString());
    sync();
  });
  // Enter in the edit box presses the default button (the dialog's own
  // handling): Recalc while a text waits, else Close.
  connect(recalc_, &QPushButton::clicked, this, [this] {
    // Recalc and Delete go through after_change, which also redraws the drawing's window; the
    // other buttons only resync.
    CLequations_recalc(model_);
    after_change();
  });
  connect(new_, &QPushButton::clicked, this, [this] {
    CLequations_new(model_);
    sync();
    edit_->setFocus();
  });
  connect(delete_, &QPushButton::clicked, this, [this] {
    CLequations_delete(model_);
    after_change();
  });
  connect(find_, &QPushButton::clicked, this, [this] {
    CLequations_find(model_);
    sync();
  });
  connect(to_top_, &QPushButton::clicked, this, [this] {
    CLequations_to_top(model_);
    sync();
  });
  connect(to_bottom_, &QPushButton::clicked, this, [this] {
    CLequations_to_bottom(model_);
    sync();
  });
  connect(close_, &QPushButton::clicked, this, [this] { close(); });
}

FWequations_window::~FWequations_window() { CLequations_close(model_); }

QPushButton* FWequations_window::button(int control) const {
  switch (control) {
    case CLeqdlg_to_top: return to_top_;
    case CLeqdlg_to_bottom: return to_bottom_;
    case CLeqdlg_close: return close_;
    case CLeqdlg_recalc: return recalc_;
    case CLeqdlg_new: return new_;
    case CLeqdlg_delete: return delete_;
    case CLeqdlg_find: return find_;
    default: return nullptr;
  }
}

void FWequations_window::open_on(Drawing* drawing, GraphicsStream* stream) {
  stream_ = stream;
  // The model is reopened when the window was hidden or the drawing differs; a visible window on
  // the same drawing only resyncs and is raised.
  if (!isVisible() || model_.drawing != drawing) CLequations_open(model_, drawing);
  sync();
  show();
  raise();
  activateWindow();
}

void FWequations_window::sync() {
  syncing_ = true;
  {
    QSignalBlocker block(list_);
    // The list is rebuilt only when its lines differ: a rebuild loses the
    // scroll position.
    bool same = list_->count() == static_cast<int>(model_.entries.size());
    // Example: three lines matching three entries' texts keep the list; one changed or added entry
    // rebuilds the whole list.
    for (int i = 0; same && i < list_->count(); ++i)
      same = list_->item(i)->text().toStdString() == model_.entries[static_cast<size_t>(i)].text;
    if (!same) {
      list_->clear();
      for (const CLequation_entry& e : model_.entries) list_->addItem(QString::fromStdString(e.text));
    }
    // A selected index of -1 sets no current row, and any selection left over is cleared.
    list_->setCurrentRow(model_.selected);
    if (model_.selected < 0) list_->clearSelection();
  }
  // The edit text is replaced only when it differs, so text the user is typing is not reset on
  // every sync.
  if (edit_->text().toStdString() != model_.edit) edit_->setText(QString::fromStdString(model_.edit));
  recalc_->setEnabled(model_.recalc_enabled);
  set_default(model_.default_button);
  syncing_ = false;
}

void FWequations_window::after_change() {
  if (stream_) gs_invalidate(stream_, nullptr);
  sync();
}

// At most one of Recalc and Close is default, as the model chooses.
void FWequations_window::set_default(int control) {
  recalc_->setDefault(control == CLeqdlg_recalc);
  close_->setDefault(control == CLeqdlg_close);
}

// Closing by the title bar frees the model too; the destructor closes it once more later.
void FWequations_window::closeEvent(QCloseEvent* event) {
  CLequations_close(model_);
  QDialog::closeEvent(event);
}

// Escape closes the window too, and frees its list.
void FWequations_window::reject() {
  CLequations_close(model_);
  QDialog::reject();
}
