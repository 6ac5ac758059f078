// Recalc and Calculate (see solve_commands.h).
#include "CL/solve_commands.h"

#include "DB/CONSTRNT/constr_types.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/solver.h"
#include "EI/ei.h"
#include "EI/message_ids.h"

namespace {

// Recalc's feedback hook; null until CLset_recalc_feedback_hook installs one, so both calls check
// it first.
void (*g_recalc_feedback)(Drawing*, int) = nullptr;

}  // namespace

int CLrecalc_command(Drawing* d, bool shift_held) {
  if (!FW_ASSERT(d != nullptr)) return DBno_solution;
  // A second Recalc only switches automatic solving off, without solving, and reports success.
  if (d->settings.recalc) {
    d->settings.recalc = 0;
    return DBsolved;
  }
  d->settings.recalc = 1;
  DBsolve_report report;
  const int result = shift_held ? DBsolve_drawing(d, &report) : DBsolve_with_checking(d, 2, &report);
  if (result != DBsolved) {
    // The hook hears the failure while the recalc flag is still 1; the flag is cleared only after
    // it returns.
    if (g_recalc_feedback) g_recalc_feedback(d, result);
    d->settings.recalc = 0;
    if (result == DBinterrupted) EIwarning(EImsg_interrupted);
    else if (report.out_of_memory) EIwarning(EImsg_solve_out_of_memory);
    else EIwarning(shift_held ? 4058 : 4049);
    return result;
  }
  // Substitution runs only on success, before the hook hears of it.
  DBsubstitute_all(d);
  if (g_recalc_feedback) g_recalc_feedback(d, result);
  return result;
}

void CLset_recalc_feedback_hook(void (*hook)(Drawing*, int)) { g_recalc_feedback = hook; }

int CLcalculate_command(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return DBno_solution;
  DBsolve_report report;
  // Calculate solves once, leaving the recalc flag as it is and never calling the feedback hook.
  const int result = DBrecalc_mode(d, CN_RECALC_CALC_NOW, &report);
  if (result == DBinterrupted) EIwarning(EImsg_interrupted);
  else if (result != DBsolved) EIwarning(report.out_of_memory ? EImsg_solve_out_of_memory : 4049);
  return result;
}
