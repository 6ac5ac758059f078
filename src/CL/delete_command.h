// The user's side of Delete and of Move to Layer: what the selection must
// be, the command's messages, and the fresh undo chain each starts, so that
// one Undo takes back exactly this command. The work itself is the
// database's (DB/delete.h).
#pragma once

struct Drawing;

// The Delete command on the selection: refuses with message 437 while a
// selected element is frozen or a fixed point; otherwise the previous
// command's undo chain gives way to this one's and the selection is
// deleted. 1 deleted, 0 refused or nothing selected.
int CLdelete_command(Drawing* drawing);
// Move to Layer: refuses a layer outside 1..32 (0, nothing changes);
// otherwise starts a fresh undo chain, moves the selected elements and
// hatched regions to the layer with what hangs on them, and clears the
// selection. 1 done.
int CLmove_to_layer_command(Drawing* drawing, int layer);
