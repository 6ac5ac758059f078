// Delete and Move to Layer as commands: see delete_command.h.
#include "CL/delete_command.h"

#include "CL/commands.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/SOLVE/freeze.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/delete.h"
#include "EI/ei.h"

namespace {

constexpr int kVerb_delete = 30144;  // the verb of message 437

}  // namespace

int CLdelete_command(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  if (!DBfirst_selected(d)) return 0;
  if (DBrefuse_frozen_selection(d, EIstring(kVerb_delete))) return 0;
  // A function that an equation left standing still calls stays.
  for (Genobj* g = DBfirst_selected(d); g; g = DBnext_selected(d)) {
    if (g->type != DBequation) continue;
    auto* e = static_cast<Equation*>(g);
    if (Symbol* f = DBequation_function(e); f && DBfunction_is_called(d, f, e, true)) {
      EIwarning(DBeqmsg_function_called);
      return 0;
    }
  }
  CLrestart_undo();
  return DBdelete_selected(d);
}

int CLmove_to_layer_command(Drawing* d, int layer) {
  if (!FW_ASSERT(d != nullptr) || layer < 1 || layer > 32) return 0;
  CLrestart_undo();
  if (!DBmove_selection_to_layer(d, layer)) return 0;
  DBdeselect_all(d);
  return 1;
}
