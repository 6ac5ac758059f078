// Message numbers of the string table that several modules show, by name,
// so that a change of number happens in one place. Messages one module
// alone shows keep their number at the call, beside the text's meaning.
#pragma once

enum EImsg : int {
  EImsg_not_implemented = 40,       // "This command is not yet implemented."
  EImsg_low_memory_gate = 54,       // only Save, Print, Select, Undo and Delete
  EImsg_drawing_too_big = 87,       // "Drawing too big to fit in memory."
  EImsg_interrupted = 90,           // "Calculation interrupted."
  EImsg_not_a_drawing = 98,         // "This is not a Formwright file."
  EImsg_not_added_parallel = 126,   // over-constrained or unsolvable parallel/perpendicular
  EImsg_show_related = 273,         // "  Show related constraints?" after a refusal
  EImsg_no_solution = 430,          // "No solution found.  Constraint was not added."
  EImsg_over_constrained = 431,     // "System would be overconstrained.  Constraint was not added."
  EImsg_solve_out_of_memory = 905,  // "Not enough memory to solve constraints."
  EImsg_file_error = 2000,          // 2000 + the system's error number
  EImsg_corrupt_drawing = 2050,     // "Drawing has been corrupted- Cannot read."
  EImsg_default_font = 4005,        // the default font's face name
  EImsg_assertion = 4011,           // "A system error occurred in file %s at line %d. ..."
  EImsg_db_problem = 4032,          // "A database problem occurred in file %s at line %d. ..."
  EImsg_help_text = 12000,          // 12000 + a command id: the command's prompt-line help
};
