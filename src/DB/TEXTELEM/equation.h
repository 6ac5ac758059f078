// Equations: texts typed on the drawing that relate labels, variables,
// numbers and remote references, each becoming one constraint of the
// drawing, or defining a user function, or asking for a warning or a beep
// after every solve.
//
// Sections:
//   the language     DBparse_equation: the lexer and the parser
//                    (eq_lexer.cpp, eq_parser.cpp) and the trees built from
//                    a parse
//   constraints      DBequation_constraint_type, DBcommit_equation
//   user functions   DBdefine_function, DBexpand_function,
//                    DBremove_function, DBreparse_dependents
//   Animate          DBapply_new_values
//   elements         DBnew_equation, the equation list of a drawing
//
// An equation text is outside input (typed, pasted, read from a file or a
// macro): every length is checked, nesting is bounded by a count of its own
// (never by the machine stack) and every error ends in a message id and a
// position in the text.
#pragma once

#include <string>
#include <vector>

#include "DB/grelem.h"
#include "DB/records.h"

// Parse modes.
enum : int {
  DBeq_plain = 0,    // typed or edited
  DBeq_pasted = 1,   // pasted from the clipboard
  DBeq_reparse = 2,  // again, after a function it calls was redefined
};

// The parser's token codes (what the grammar tables call them).
enum : int {
  DBeqtok_end = 0,
  DBeqtok_name = 257,
  DBeqtok_number = 258,
  DBeqtok_define = 259,
  DBeqtok_warn_or_beep = 261,
  DBeqtok_if = 262,
  DBeqtok_then = 263,
  DBeqtok_else = 264,
  DBeqtok_or = 265,
  DBeqtok_and = 266,
  DBeqtok_not = 267,
  DBeqtok_ge = 268,
  DBeqtok_le = 269,
  DBeqtok_ne = 270,
  DBeqtok_separator = 272,
};

// Limits of the language.
constexpr int DBeq_stack_limit = 150;           // the parser's stack: deeper nesting is refused
constexpr long DBeq_max_text = 100000;          // longer texts are refused (63 at the limit)
constexpr int DBeq_max_function_depth = 64;     // nesting of a user function's body
constexpr long DBeq_max_function_nodes = 500;   // nodes of a body walked or copied

// Messages of the equation parser and its users.
enum : int {
  DBeqmsg_no_memory = 52,          // "There may not be enough global memory ..."
  DBeqmsg_cannot_understand = 63,  // "Cannot understand equation."
  DBeqmsg_no_such_function = 64,   // "No such function."
  DBeqmsg_overconstrains = 65,     // "This equation would overconstrain the design."
  DBeqmsg_no_solution = 66,        // "No solution for this equation could be found."
  DBeqmsg_function_called = 300,   // "Cannot delete a function that is called."
  DBeqmsg_bad_function_name = 302,
  DBeqmsg_function_name_used = 303,
  DBeqmsg_function_too_complex = 305,
  DBeqmsg_wrong_argument_count = 306,
  DBeqmsg_definitions_looped = 308,
  DBeqmsg_variable_name_too_long = 310,
  DBeqmsg_function_name_too_long = 311,
  DBeqmsg_no_new_equations = 369,  // "There are no 'new_' equations in the design."
  DBeqmsg_frozen = 4070,           // "Cannot edit a frozen equation."
  DBeqmsg_syntax_error = 30015,    // "syntax error": the parser's own reason
  DBeqmsg_stack_overflow = 30016,  // "yacc stack overflow": the parser's own reason
};

// ---------------------------------------------------------------------------
// The language.

// One token: its code, its text (a name keeps its letter case; a quoted
// string loses its quotes; a brace group keeps its braces), and where it
// starts. `error` is set for an unterminated string or brace group and for
// a character no token starts with.
struct DBeq_token {
  int code = DBeqtok_end;
  std::string text;
  long position = 0;
  bool error = false;
};

// The tokens of `text` up to and including the end (or the first error),
// with the configured decimal and list separators. For tests and tools.
std::vector<DBeq_token> DBequation_tokens(const char* text);

// What a parse gives.
struct DBequation_parse {
  // The residual of a constraint (an Expression or a Param) built from the
  // text; for a definition, the new function Symbol (`definition` set), on
  // the drawing's user-functions table (hiding an old one of the same name
  // while the edit is tried).
  Genobj* result = nullptr;
  bool definition = false;
  int message = 0;    // 0, or the message id of the error
  long position = 0;  // offset in the text where the error was found
  int reason = 0;     // the parser's own reason (DBeqmsg_syntax_error or DBeqmsg_stack_overflow) or 0
};

// Parses `text` into trees of `drawing`. On success the new names are
// virgin labels of the variables table (DBcommit_virgin_labels accepts
// them). On failure everything the parse created is gone again (names,
// numbers, a function symbol) and `message` says why: 63 by default, 52
// when memory ran out, or the message of a name or function (64, 302, 303,
// 305, 306, 310, 311). A redefinition of `replacing` (a user function the
// edited equation defines) is allowed to take that function's name.
// Returns `message`.
int DBparse_equation(const char* text, int mode, Drawing* drawing, DBequation_parse* out,
                     Symbol* replacing = nullptr);

// Whether the text defines a function: it starts with the "define" keyword
// (string 4061) followed by white space, or it contains ":=".
bool DBequation_is_definition(const char* text);

// ---------------------------------------------------------------------------
// Constraints.

// The constraint type of an equation's text: beep/warn → post-solve, if →
// conditional, a '>' → greater than, a '<' → less than, else an equation.
int DBequation_constraint_type(const char* text);

// Commits `new_text` as the meaning of `equation` (which is in the active
// drawing): the old constraint or definition gives way to the new one if
// the drawing can be solved with it. 0 when accepted (or the text is
// unchanged); otherwise the message id, and the drawing is as it was (the
// old constraint or function in force again, no new name left). The
// element's text is the caller's to replace. `*error_position` (when given)
// receives the position of a parse error. Frozen equations give 4070.
int DBcommit_equation(Equation* equation, const char* new_text, int mode, long* error_position = nullptr);

// The position in the text of the last refused commit's parse error (0
// when it was no parse error), for the editor's caret.
long DBlast_equation_error_position();

// ---------------------------------------------------------------------------
// User functions.

// A user function `name` (lower-cased) with the formal parameters (kind-11
// parameters, position in their value) and the body: a new class-4 symbol
// pushed on the drawing's user-functions table. None with `*message` 302
// for an invalid or remote name, 311 for one of 82 characters or more, 303
// for the name of a built-in function or of a user function other than
// `replacing`, 305 for a body nested deeper than 64 levels or with more
// than 500 nodes in the walk, 52 when memory ran out.
Symbol* DBdefine_function(const char* name, const std::vector<Param*>& formals, Genobj* body, Drawing* drawing,
                          int* message, Symbol* replacing = nullptr);

// The body of the user function copied with each formal parameter replaced
// by the argument of its position (extra arguments are ignored). None with
// `*message` 305 when the copy would exceed 500 nodes, 306 when the body
// uses a position beyond the arguments, 52 when memory ran out.
Genobj* DBexpand_function(Symbol* function, const std::vector<Genobj*>& arguments, int* message);

// Whether an equation element other than `except` (and, with
// `skip_selected`, other than the selected ones) calls the function: its
// text holds the name as a whole word (in any letter case).
bool DBfunction_is_called(Drawing* drawing, const Symbol* function, const Equation* except,
                          bool skip_selected = false);
// The function an equation element defines, or none.
Symbol* DBequation_function(const Equation* equation);

// Removes the function the equation defines (undoable): refused with
// message 300 (shown) while another equation calls it. True when removed
// or when the equation defines none.
bool DBremove_function(Equation* equation, Drawing* drawing);

// Re-parses every other equation that calls the function `equation`
// defines, and in turn those that call a function so redefined. 0 when
// every dependent took its new meaning, else the message (308 when a
// definition depends on itself); nothing is solved here. For the commit:
// see DBcommit_equation, which calls it inside its own trial.
int DBreparse_dependents(Equation* equation, Drawing* drawing);

// ---------------------------------------------------------------------------
// Animate (command 954).

// Holds each variable n for which a variable "new_n" exists at new_n's
// value (and each "old_n" at n's current value) while the drawing is
// solved, then takes the temporary constraints away again. With no "new_"
// variable: a beep and 369. Returns the solver's code (0 solved), or -1
// when there is nothing to apply. Messages of a failed solve are the
// caller's (65/66/90/905 as for equations).
int DBapply_new_values(Drawing* drawing);

// ---------------------------------------------------------------------------
// Elements.

// A new equation element (not inserted) at `position` with an empty text,
// the active drawing's first font and its equation colour. None when
// memory ran out.
Equation* DBnew_equation(DBpoint position);

// An equation text between the file's form of separators ("." and ",")
// and the user's decimal and list separators.
std::string DBequation_text_from_file(const char* text);
std::string DBequation_text_to_file(const char* text);

// The equation elements of the drawing ordered by the top of their text
// boxes (higher first), then by their left edges (larger first), in
// logical units of the drawing's view.
std::vector<Equation*> DBequation_list(Drawing* drawing);
