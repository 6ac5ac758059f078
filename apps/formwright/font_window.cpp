// The font dialog: see font_window.h.
#include "font_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "EI/ei.h"

namespace {
QString text_of(int id) { return QString::fromUtf8(EIstring(id)); }
}  // namespace

FWfont_window::FWfont_window(QWidget* parent, Drawing* drawing, GraphicsStream* stream, int command)
    : QDialog(parent), stream_(stream) {
  // The model is loaded before the widgets are built, since each widget starts from its values.
  CLfont_dialog_load(model_, drawing, command);
  setWindowTitle(text_of(30410));
  auto* grid = new QGridLayout(this);

  faces_ = new QListWidget(this);
  faces_->setObjectName(QStringLiteral("font_faces"));
  // The symbol face and the drawing's current face are added when the system lacks them, then the
  // list is sorted case-insensitively, so the current face can always be selected.
  QStringList families = QFontDatabase::families();
  const QString symbol = text_of(376);  // the program's own symbol face
  if (!families.contains(symbol)) families.append(symbol);
  if (!model_.face.empty() && !families.contains(QString::fromStdString(model_.face)))
    families.append(QString::fromStdString(model_.face));
  families.sort(Qt::CaseInsensitive);
  faces_->addItems(families);
  const auto found = faces_->findItems(QString::fromStdString(model_.face), Qt::MatchExactly);
  // With an empty face no row is selected.
  if (!found.isEmpty()) faces_->setCurrentItem(found.front());
  auto* face_label = new QLabel(text_of(30411), this);
  face_label->setBuddy(faces_);

  size_ = new QComboBox(this);
  size_->setObjectName(QStringLiteral("font_size"));
  size_->setEditable(true);
  auto* size_label = new QLabel(text_of(30412), this);
  size_label->setBuddy(size_);
  // Nothing is typed yet, so the size box starts with the model's size.
  show_sizes();

  bold_ = new QCheckBox(text_of(30413), this);
  italic_ = new QCheckBox(text_of(30414), this);
  underline_ = new QCheckBox(text_of(30415), this);
  change_selected_ = new QCheckBox(text_of(30416), this);
  set_default_ = new QCheckBox(text_of(30417), this);
  bold_->setChecked(model_.bold);
  italic_->setChecked(model_.italic);
  underline_->setChecked(model_.underline);
  change_selected_->setChecked(model_.change_selected);
  change_selected_->setEnabled(model_.change_selected_enabled);
  set_default_->setChecked(model_.set_default);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  grid->addWidget(face_label, 0, 0);
  grid->addWidget(faces_, 1, 0, 6, 1);
  grid->addWidget(size_label, 0, 1);
  grid->addWidget(size_, 1, 1);
  grid->addWidget(bold_, 2, 1);
  grid->addWidget(italic_, 3, 1);
  grid->addWidget(underline_, 4, 1);
  grid->addWidget(change_selected_, 5, 1);
  grid->addWidget(set_default_, 6, 1);
  grid->addWidget(buttons, 7, 0, 1, 2);

  // Choosing a face tells the model, which supplies that face's sizes; empty texts are ignored.
  connect(faces_, &QListWidget::currentTextChanged, this, [this](const QString& face) {
    if (face.isEmpty()) return;
    CLfont_dialog_set_face(model_, face.toStdString());
    show_sizes();
  });
  // Focus starts where the model says, on the size box or else the face list.
  if (model_.focus == CLfont_dialog::size_box) size_->setFocus();
  else faces_->setFocus();
}

// The sizes are refilled while keeping what the user typed: a typed "13" stays even when the new
// face offers only 10, 12 and 14; an empty box shows the model's size.
void FWfont_window::show_sizes() {
  const QString typed = size_->currentText();
  size_->clear();
  for (int s : model_.sizes) size_->addItem(QString::number(s));
  size_->setEditText(typed.isEmpty() ? QString::number(model_.size) : typed);
}

void FWfont_window::accept() {
  bool ok = false;
  // A size that is not a whole number becomes 0 for the model to judge: " 12 " gives 12, "12.5"
  // gives 0.
  const int size = size_->currentText().trimmed().toInt(&ok);
  model_.size = ok ? size : 0;
  // The check boxes reach the model only here, on OK; Cancel leaves it as loaded.
  model_.bold = bold_->isChecked();
  model_.italic = italic_->isChecked();
  model_.underline = underline_->isChecked();
  model_.change_selected = change_selected_->isChecked();
  model_.set_default = set_default_->isChecked();
  // A refused choice beeps and the dialog stays.
  if (CLfont_dialog_ok(model_, stream_)) QDialog::accept();
}
