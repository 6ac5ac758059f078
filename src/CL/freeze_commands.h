// The freeze commands of the menu and the Fix command: which elements the
// user means (the selection), the command's undo step, the wait cursor and
// the messages. The freezing itself is the database's (DB/SOLVE/freeze.h).
#pragma once

#include "CL/commands.h"  // the command ids

struct Drawing;

// Freeze Selected (217), Freeze Unselected (219), Unfreeze Selected (218),
// Unfreeze All (216) on the active drawing (which `d` must be), one
// undoable step each. 1 when the command ran; 0 for another id, and for
// Unfreeze All when nothing is frozen.
int CLfreeze_command(Drawing* d, int command_id);

// Fix (309): the one selected characteristic point becomes fixed, or a
// fixed one is released, one undoable step. Another selection: message 32
// and 0. A fix that would over-determine the design is undone with message
// 432 and 0. 1 when done.
int CLfix_command(Drawing* d);
