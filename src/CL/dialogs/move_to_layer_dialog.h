// The Move to Layer dialog's model (menu "&Move to Layer..."), without
// widgets: the layer to move the selection to, offered as the drawing's
// active layer, checked to lie in 1..32, and what OK does.
#pragma once

struct Drawing;

struct CLmove_to_layer_dialog {
  Drawing* drawing = nullptr;
  int layer = 1;
};

// Opening: the drawing's active layer (1 when it lies outside 1..32).
void CLmove_to_layer_load(CLmove_to_layer_dialog& dialog, Drawing* drawing);
// OK: the selected elements and hatched regions go to the layer, their
// points and members follow, the selection is cleared. 1 done; 0 for a
// layer outside 1..32 (a beep, the dialog stays).
int CLmove_to_layer_ok(CLmove_to_layer_dialog& dialog);
