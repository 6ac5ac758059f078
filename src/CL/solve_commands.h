// The commands that solve the drawing as a whole: Recalc, which switches
// automatic solving on and off, and Calculate, which solves once; their
// messages are the user's side of the solver (DB/SOLVE/solver.h).
#pragma once

#include "CL/commands.h"  // the command ids

struct Drawing;

// Recalc (816): toggles the recalc flag. Turning it on solves (Shift held:
// a plain solve; otherwise with constraint checking); on failure the flag
// goes back to 0, the feedback hook shows the conflicts and the message is
// 90 (interrupted), 905 (out of memory), 4058 (Shift held) or 4049. On
// success substitution runs over every constraint and the feedback hook
// hears of it. Returns the solver's code.
int CLrecalc_command(Drawing* d, bool shift_held);
// What the Recalc command shows after it ran: a failure the conflict flags,
// a success the drawing solved. None by default.
void CLset_recalc_feedback_hook(void (*hook)(Drawing* d, int result));

// Calculate (815): solves now; a failure shows 90 (interrupted), 905 (out
// of memory) or 4049. Returns the solver's code.
int CLcalculate_command(Drawing* d);
