// The Variables dialog's model (menu "  &Variables...", dialog "Variables"),
// without widgets: the list of the drawing's named variables with their
// values, Set and Unset of a typed value, Recalc, which solves the drawing
// with the set variables held at their typed values and then lets them go
// free again, and Reset All.
//
// The list holds every variables-table symbol whose value is a parameter and
// whose name does not start with "new_" (string 4044; those are the Animate
// command's), sorted by name; each line reads "%c %s = %.*lf" (or "%.*lg"
// when the fixed notation would take more than 20 characters), marked '*'
// once Set, with `settings.ndigits` decimals, at most 9.
#pragma once

#include <string>
#include <vector>

#include "DB/records.h"

struct CLvariable_line {
  Symbol* symbol = nullptr;
  Param* param = nullptr;
  std::string name;
  bool set = false;    // marked '*': Recalc holds it at `typed`
  double typed = 0.0;  // the value Set took
  std::string text;    // the line as the list shows it
};

struct CLvariables_dialog {
  Drawing* drawing = nullptr;
  std::vector<CLvariable_line> lines;
};

// One line of the list.
std::string CLvariables_line_text(char mark, const char* name, double value, int ndigits);

// Opening the dialog, and Reset All: the list read again from the drawing's
// parameters, nothing Set.
void CLvariables_load(CLvariables_dialog& dialog, Drawing* drawing);
inline void CLvariables_reset_all(CLvariables_dialog& dialog) { CLvariables_load(dialog, dialog.drawing); }

// The line of `name`, or -1. Names compare as symbol names do (remote
// references without regard to letter case).
int CLvariables_find(const CLvariables_dialog& dialog, const char* name);

// Set: `text` is "name = value" as typed (a leading '*' and blanks, as a
// copied line has them, are skipped; the value takes the configured decimal
// separator or '.'). 0 when the line now shows the typed value with '*';
// otherwise the message shown: 351 when name or value cannot be read, 354
// when no line has that name, 4071 when the variable is frozen by the user.
int CLvariables_set(CLvariables_dialog& dialog, const char* text);

// Unset: the line `index` shows the parameter's current value again, without
// '*'. 0 for an index outside the list, else 1.
int CLvariables_unset(CLvariables_dialog& dialog, int index);

// Recalc, one undoable change: every line that is Set is held at its typed
// value by a temporary constant and equality while the drawing is solved;
// then these are removed again without undo, so the variables keep their new
// values but stay free. Returns the solver's code (0 solved); on failure the
// drawing is as it was and message 353 (over-constrained), 90 (interrupted),
// 905 (out of memory) or 350 (anything else, also when constraints cannot be
// built yet) is shown. On success the list is read again.
int CLvariables_recalc(CLvariables_dialog& dialog);
