// The in-place text editor's keys and notifications, passed from the host's
// edit control to the handler the command layer installs at start-up.
#include "EI/ei.h"

namespace {
EIeditor_handler g_handler;
}  // namespace

void EIset_editor_handler(const EIeditor_handler& handler) { g_handler = handler; }

int EIeditor_key(int key, int modifiers) { return g_handler.key ? g_handler.key(key, modifiers) : 0; }

void EIeditor_changed() {
  if (g_handler.changed) g_handler.changed();
}

void EIeditor_limit_reached() {
  if (g_handler.limit_reached) g_handler.limit_reached();
  else EIbeep();
}

void EIeditor_out_of_space() {
  if (g_handler.out_of_space) g_handler.out_of_space();
}
