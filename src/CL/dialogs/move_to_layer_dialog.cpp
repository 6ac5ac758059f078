// The Move to Layer dialog's model: see move_to_layer_dialog.h.
#include "CL/dialogs/move_to_layer_dialog.h"

#include "CL/delete_command.h"
#include "DB/records.h"
#include "EI/ei.h"

void CLmove_to_layer_load(CLmove_to_layer_dialog& dialog, Drawing* drawing) {
  dialog.drawing = drawing;
  int active = drawing ? drawing->settings.active_layer : 1;
  // Example: an active layer of 0 or 33 opens on layer 1, as does a null drawing.
  dialog.layer = active >= 1 && active <= 32 ? active : 1;
}

int CLmove_to_layer_ok(CLmove_to_layer_dialog& dialog) {
  // A null drawing or a failed command both beep and keep the dialog open.
  if (!dialog.drawing || !CLmove_to_layer_command(dialog.drawing, dialog.layer)) {
    EIbeep();
    return 0;
  }
  return 1;
}
