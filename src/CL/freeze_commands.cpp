// The freeze commands and Fix (see freeze_commands.h).
#include "CL/freeze_commands.h"

#include "CL/commands.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/freeze.h"
#include "DB/undo.h"
#include "EI/ei.h"

namespace {

bool selected(const Genobj* e) { return e->sel > 0; }
bool unselected(const Genobj* e) { return e->sel <= 0; }

}  // namespace

int CLfreeze_command(Drawing* d, int command_id) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  if (command_id < CLcmd_unfreeze_all || command_id > CLcmd_freeze_unselected) return 0;
  if (command_id == CLcmd_unfreeze_all && !DBhas_frozen_items(d)) return 0;
  CLrestart_undo();
  EIwait_scope wait;
  switch (command_id) {
    case CLcmd_unfreeze_all: DBunfreeze_all(d); break;
    case CLcmd_freeze_selected: DBfreeze_elements(d, selected, true); break;
    case CLcmd_freeze_unselected: DBfreeze_elements(d, unselected, true); break;
    case CLcmd_unfreeze_selected: DBfreeze_elements(d, selected, false); break;
  }
  return 1;
}

int CLfix_command(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  Char_pt* point = nullptr;
  int points = 0;
  for (Genobj* e = DBfirst_selected(d); e; e = DBnext_selected(d)) {
    if (e->type != DBchar_pt) continue;
    point = static_cast<Char_pt*>(e);
    ++points;
  }
  if (points != 1) {
    EIwarning(32);
    return 0;
  }
  CLrestart_undo();
  EIwait_scope wait;
  if (point->fixed_point) {
    DBset_fixed_point(d, point, false);
    return 1;
  }
  if (DBset_fixed_point(d, point, true)) return 1;

  // Over-determined: back to how it was.
  if (DBundo_available(d)) {
    DBundo(d);
    CLrestart_undo();
  } else {
    // Nothing recorded (no-undo option, or memory ran out): the fix is
    // taken back and the levels recomputed from the old state.
    DBset_fixed_point(d, point, false);
  }
  EIwarning(432);
  return 0;
}
