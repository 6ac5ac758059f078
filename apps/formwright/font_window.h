// The font dialog on the desktop (commands 701, 708, 709, 711): the face
// list from the system's fonts (and the program's symbol face), the sizes
// the face offers, the three styles, "Change Selected" and "Set Default",
// over the dialog's model (CL/dialogs/font_dialog.h).
#pragma once

#include <QDialog>

#include "CL/dialogs/font_dialog.h"

class QCheckBox;
class QComboBox;
class QListWidget;

class FWfont_window : public QDialog {
 public:
  FWfont_window(QWidget* parent, Drawing* drawing, GraphicsStream* stream, int command);

  CLfont_dialog& model() { return model_; }
  QListWidget* faces() const { return faces_; }
  QComboBox* size() const { return size_; }

  void accept() override;

 private:
  void show_sizes();

  CLfont_dialog model_;
  GraphicsStream* stream_;
  QListWidget* faces_ = nullptr;
  QComboBox* size_ = nullptr;
  QCheckBox* bold_ = nullptr;
  QCheckBox* italic_ = nullptr;
  QCheckBox* underline_ = nullptr;
  QCheckBox* change_selected_ = nullptr;
  QCheckBox* set_default_ = nullptr;
};
