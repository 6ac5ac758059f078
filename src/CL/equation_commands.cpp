// The Equation mode and Animate: see equation_commands.h.
#include "CL/equation_commands.h"

#include "CL/commands.h"
#include "CL/dialogs/equations_dialog.h"
#include "CL/modes.h"
#include "CL/mouse.h"
#include "CL/text_editor.h"
#include "CL/pick.h"
#include "CL/snap.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/solver.h"
#include "DB/delete.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/undo.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EI/ei.h"
#include "EI/memory.h"
#include "EI/message_ids.h"

namespace {

constexpr int kLow_memory = 175;  // "Low Memory condition -- cannot complete this operation."

void equation_press(Drawing* d, GraphicsStream* gs, EGpoint, EGpoint pt) {
  if (!EIglobal_memory_ok()) {
    EIwarning(kLow_memory);
    return;
  }
  CLrestart_undo();  // each equation is one undo step
  Equation* e = DBnew_equation(CLclick_point(gs, pt));
  if (!e) {
    EIwarning(kLow_memory);
    return;
  }
  if (!DBinsert(d, e)) {
    DBfree_genobj(e);
    return;
  }
  CLpick_index_drop();
  if (CLopen_text_edit(d, gs, e, pt)) {
    CLequations_changed(d);
    return;
  }
  // No editor: the empty equation does not stay, nor its step.
  DBdelete_element(d, e);
  DBend_undo();
  DBbegin_undo();
  CLpick_index_drop();
}

// Runs as the mode's end-of-mode handler and puts the arrow cursor back; `gs` may be null, in
// which case nothing is done.
void equation_end(Drawing*, GraphicsStream* gs) {
  if (gs) gs_set_cursor(gs, EGcursor_arrow);
}

}  // namespace

int CLequation_command(Drawing* d, GraphicsStream* gs) {
  // Returns -1 when set_mode refuses. The handlers below are installed only after set_mode
  // succeeds, so they go on the new mode's record.
  if (!set_mode(d, gs, CLcmd_equation)) return -1;
  snap_set(0, 1);
  CLset_button_down(equation_press);
  CLset_end_of_mode(equation_end);
  if (gs) gs_set_cursor(gs, EGcursor_arrow);
  EIprompt(CLhelp_text(CLcmd_equation));
  return 0;
}

int CLanimate_command(Drawing* d, GraphicsStream* gs) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  CLrestart_undo();
  const int code = DBapply_new_values(d);
  // A negative code means there was nothing to apply. It is returned without a warning and without
  // closing the undo step.
  if (code < 0) return DBeqmsg_no_new_equations;
  if (code != DBsolved) {
    // Maps the solver's result to the message that is both shown and returned. DBinterrupted gives
    // EImsg_interrupted, and any other failure gives DBeqmsg_no_solution.
    const int message = code == DBover_constrained ? static_cast<int>(DBeqmsg_overconstrains)
                        : code == DBinterrupted    ? static_cast<int>(EImsg_interrupted)
                                                   : static_cast<int>(DBeqmsg_no_solution);
    EIwarning(message);
    DBend_undo();
    DBbegin_undo();
    return message;
  }
  // A redraw is requested only when a stream is given, but the equations are refreshed either way.
  if (gs) gs_invalidate(gs, nullptr);
  CLequations_changed(d);
  return 0;
}
