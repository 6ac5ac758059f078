// The Equations dialog on the desktop: a modeless window over the dialog's
// model (CL/dialogs/equations_dialog.h). The window only shows the model
// and hands it the user's actions; what they do is the model's.
#pragma once

#include <QDialog>

#include "CL/dialogs/equations_dialog.h"

class QLineEdit;
class QListWidget;
class QPushButton;
struct GraphicsStream;

class FWequations_window : public QDialog {
 public:
  explicit FWequations_window(QWidget* parent);
  ~FWequations_window() override;

  // Opens on `drawing` (or raises the open window); the drawing's window is
  // redrawn through `stream` after a change.
  void open_on(Drawing* drawing, GraphicsStream* stream);
  // Shows what the model holds now (after a change the rest of the program
  // made while the window is open).
  void sync();

  CLequations_dialog& model() { return model_; }
  QListWidget* list() const { return list_; }
  QLineEdit* edit() const { return edit_; }
  QPushButton* button(int control) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void after_change();
  void set_default(int control);

  CLequations_dialog model_;
  GraphicsStream* stream_ = nullptr;
  QListWidget* list_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QPushButton* to_top_ = nullptr;
  QPushButton* to_bottom_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* recalc_ = nullptr;
  QPushButton* new_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* find_ = nullptr;
  bool syncing_ = false;
};
