// The low-memory command gate: asked by the dispatcher before each command.
// Save, Print, Select, Undo and Delete (and a few view commands) always pass,
// so that work can be saved when memory runs out.
#include "DB/gate.h"

#include "EI/ei.h"
#include "EI/memory.h"
#include "EI/message_ids.h"
#include "DB/index_tables.h"

namespace {
bool always_allowed(int id) {
  switch (id) {
    case 101: case 103: case 104: case 106: case 112:
    case 201: case 202: case 203: case 204:
    case 601: case 602: case 603: case 604: case 605:
    case 609: case 610: case 613: case 701:
      return true;
    default:
      return false;
  }
}
}  // namespace

int DBcommand_allowed(int command_id) {
  if (always_allowed(command_id)) return 1;
  if (DBlive_count() > DBmax_live_records || DBreservation_failed()) {
    EIwarning(3000);
    DBset_reservation_failed(false);  // the next adjustment tries again
    return 0;
  }
  if (!EIenough_memory_default()) {
    EIbeep();
    EIwarning(EImsg_low_memory_gate);
    return 0;
  }
  if (DBlow_memory() && !DBretake_reserve()) {
    EIbeep();
    EIwarning(EImsg_low_memory_gate);
    EIbeep();
    return 0;
  }
  return 1;
}
