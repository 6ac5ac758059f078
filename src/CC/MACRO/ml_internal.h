// What the files of the macro language share: the token kinds, the symbol
// table, the code blocks and the instruction set, the machine (value stack,
// call frames), the input, and the diagnostics.
//
// Working structures: symbols and call frames are plain C++ structures; the
// code blocks (the main block of 750 words, each user function's body,
// handle arrays) are "ML Code spurt" records and the value stack is the "ML
// Eval stack" record, so that handles held by the machine stay visible to the
// database's walks. Values are stack entries: a number, a handle (a database
// record), or, only between the two words of an assignment or an
// evaluation, a reference to a symbol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DB/records.h"
#include "UT/fn_ref.h"

// ---------------------------------------------------------------------------
// Token kinds (also the kinds of symbols).

enum : int {
  MLtok_end = 0,
  MLtok_eol = 10,
  MLtok_number = 257,
  MLtok_string = 258,
  MLtok_print = 259,
  MLtok_name = 260,
  MLtok_mathfn = 261,
  MLtok_command0 = 262,  // .. MLtok_command0 + 9: a built-in of 0 .. 9 arguments
  MLtok_undefined = 272,
  MLtok_while = 273,
  MLtok_if = 274,
  MLtok_else = 275,
  MLtok_funcname = 276,
  MLtok_procname = 277,
  MLtok_return = 278,
  MLtok_func = 279,
  MLtok_proc = 280,
  MLtok_read = 281,
  MLtok_int = 282,
  MLtok_double = 283,
  MLtok_handle = 284,
  MLtok_arg = 285,
  MLtok_or = 286,
  MLtok_and = 287,
  MLtok_bitor = 288,
  MLtok_bitand = 290,
  MLtok_eq = 291,
  MLtok_ne = 292,
  MLtok_gt = 293,
  MLtok_ge = 294,
  MLtok_lt = 295,
  MLtok_le = 296,
  MLtok_shl = 297,
  MLtok_shr = 298,
  MLtok_not = 300,
  MLtok_bitnot = 301,
};
inline bool MLis_command(int kind) { return kind >= MLtok_command0 && kind <= MLtok_command0 + 9; }

// ---------------------------------------------------------------------------
// Values.

using MLvalue = ML_eval_entry;
enum : int32_t {
  MLkind_number = 0,
  MLkind_handle = 1,
  MLkind_symbol = 2,  // internal: push_symbol's reference, consumed by the next word
};
inline MLvalue MLnumber(double v) { return MLvalue{MLkind_number, nullptr, v}; }
inline MLvalue MLhandle(Genobj* h) { return MLvalue{MLkind_handle, h, 0.0}; }

// ---------------------------------------------------------------------------
// Built-ins.

struct MLbuiltin {
  const char* name;
  int kind;                 // MLtok_mathfn or MLtok_command0 + argument count
  void (*handler)();        // commands: pops the arguments, pushes one result
  double (*math)(double);   // math functions
};
// The built-in being run (for the diagnostics that name it).
extern const MLbuiltin* MLcurrent_builtin;
// The table of every built-in, ending with a null name.
const MLbuiltin* MLbuiltins();
// The math function `int`, which shares its name with the keyword.
const MLbuiltin* MLint_function();

// ---------------------------------------------------------------------------
// Symbols. A table of 256 buckets; names compare exactly.

struct MLsymbol {
  MLsymbol* next = nullptr;        // the bucket's chain, the temporaries or a body's constants
  std::string name;                // empty for unnamed constants
  int kind = 0;                    // a token kind
  int flags = 0;                   // 2 × scoping level + 1 when made outside a definition
  MLvalue value{};                 // variables and constants
  Genobj* owned = nullptr;         // the record this symbol owns: a string's text, a string copy, an array
  ML_code_spurt* body = nullptr;   // FUNCNAME and PROCNAME
  MLsymbol* constants = nullptr;   // the constants the body's code uses (owned with the body)
  const MLbuiltin* builtin = nullptr;
  long refs = 0;                   // operand references from function bodies
};

constexpr int MLbuckets = 256;
unsigned MLhash(const char* name, size_t length);
// The symbol named so, or none.
MLsymbol* MLlookup(const char* name, size_t length);
// A new symbol of that name and kind at the head of its bucket.
MLsymbol* MLinstall(const char* name, size_t length, int kind);
// New unnamed constants: outside a definition on the temporaries, inside
// one on the constants of the body being defined.
MLsymbol* MLnew_number_constant(double v);
MLsymbol* MLnew_string_constant(String* text);
// Frees the temporaries (after each item, and when a run is abandoned).
void MLfree_temporaries();
// Frees the constants made since the current definition began (a
// definition abandoned half-way).
void MLfree_pending_constants();
// The body being defined is complete: `symbol` gets the code and the
// pending constants; its earlier body goes.
void MLdefine_body(MLsymbol* symbol, ML_code_spurt* body);
// A name becomes FUNCNAME or PROCNAME: its value goes.
void MLmake_subroutine_name(MLsymbol* symbol, int kind);
// Releases what a variable owns and leaves its value empty.
void MLrelease_value(MLsymbol* s);
// The assignment's store: a number or a handle (a string the macro made is
// copied, so that the variable's string outlives the item that made it).
void MLstore_variable(MLsymbol* s, const MLvalue& v);
// purge_symbols: variables and names not yet assigned whose level is at
// least `level`. Names the code still refers to lose their value instead.
void MLpurge_symbols(int level);
// Visits every symbol of the table.
extern MLsymbol* MLtable[MLbuckets];
template <class F>
void MLfor_each_symbol(F&& f) {
  for (MLsymbol* head : MLtable)
    for (MLsymbol* s = head; s; s = s->next) f(s);
}
// Frees every symbol.
void MLfree_symbols();

// Strings and arrays the macro made: their records, known to the machine.
bool MLis_macro_string(const Genobj* r);
bool MLis_array(const Genobj* r);
String* MLnew_macro_string(const char* text, size_t length);
void MLfree_macro_record(Genobj* r);
// A handle array (a code-spurt record) or a number array (a String record
// of 8 bytes per element) of `n` elements; none when out of memory.
Genobj* MLnew_array(bool handles, long n);
long MLarray_length(const Genobj* array);
// The text of a string argument (a String record that is no array); none
// for anything else.
const char* MLstring_text(const Genobj* r);
// What a handle array or a macro list is to hold: a string the macro made
// (a constant of the item, or a variable's own) is copied into a kept
// string, which lives while something holds it (see MLbuiltins_end_run);
// anything else is itself.
Genobj* MLkeep_value(Genobj* h);
bool MLis_kept(const Genobj* r);
// The kept strings, as a list one may free from.
std::vector<Genobj*> MLkept_strings();
// Visits every record the macro language holds (the sweep's roots).
void MLfor_each_record(UTfn_ref<void(Genobj*)> visit);

// ---------------------------------------------------------------------------
// Code. An instruction word is the instruction's number (below 256) or the
// address of a built-in's table entry; operands follow their word. Branch
// targets are word positions from the start of their block.

using MLword = Genobj*;
// The instruction set, one line per instruction: its name, the number of
// operand words after it, and its effect. The instruction numbers (MLop_...)
// and the table of names and operand counts (ml_code.cpp) are both made from
// this list.
#define ML_INSTRUCTIONS(X) \
  X(stop, 0)            /* ends the current code sequence */                                           \
  X(discard, 0)         /* pops and drops the top entry */                                             \
  X(push_number, 1)     /* [constant]: pushes its number */                                            \
  X(push_symbol, 1)     /* [symbol]: pushes a reference to the symbol */                               \
  X(push_string, 1)     /* [constant]: pushes a handle to its String */                                \
  X(evaluate, 0)        /* pops a symbol reference, pushes the variable's value */                     \
  X(assign, 0)          /* pops the target and the value, stores, pushes the value */                  \
  X(push_argument, 1)   /* [n]: pushes a copy of argument n */                                         \
  X(assign_argument, 1) /* [n]: the top entry is also stored into argument n */                        \
  X(push_element, 1)    /* [symbol]: pops an index, pushes that element */                             \
  X(assign_element, 0)  /* pops symbol, value, index; stores; pushes the value */                      \
  X(declare, 3)         /* [type][symbol][shape]: pops n, the variable becomes an array of n */        \
  X(call, 2)            /* [symbol][k]: runs the subroutine with the k entries on top as arguments */  \
  X(return_value, 0)    /* pops the value, returns, pushes it */                                       \
  X(return_none, 0)     /* returns */                                                                  \
  X(while_loop, 2)      /* [body][end], then the condition: the loop */                                \
  X(if_branch, 3)       /* [then][else or 0][next], then the condition: the branch */                  \
  X(call_math, 1)       /* [built-in]: the top number becomes the function's value */                  \
  X(read_number, 1)     /* [symbol]: reads a number from the input into the variable, pushes 1 or 0 */ \
  X(add, 0)             /* a + b */                                                                    \
  X(subtract, 0)        /* a - b */                                                                    \
  X(multiply, 0)        /* a × b */                                                                    \
  X(divide, 0)          /* a ÷ b */                                                                    \
  X(power, 0)           /* a to the power b */                                                         \
  X(negate, 0)          /* -a */                                                                       \
  X(greater, 0)         /* a > b */                                                                    \
  X(greater_equal, 0)   /* a >= b */                                                                   \
  X(less, 0)            /* a < b */                                                                    \
  X(less_equal, 0)      /* a <= b */                                                                   \
  X(equal, 0)           /* a == b */                                                                   \
  X(not_equal, 0)       /* a != b */                                                                   \
  X(logical_and, 0)     /* a && b (both evaluated) */                                                  \
  X(logical_or, 0)      /* a || b (both evaluated) */                                                  \
  X(logical_not, 0)     /* !a */                                                                       \
  X(bit_or, 0)          /* a | b on 32-bit integers */                                                 \
  X(bit_and, 0)         /* a & b */                                                                    \
  X(shift_left, 0)      /* a << b */                                                                   \
  X(shift_right, 0)     /* a >> b, keeping the sign */                                                 \
  X(bit_not, 0)         /* ~a */                                                                       \
  X(print_item, 0)      /* pops a value and writes it to the output line */                            \
  X(print_end, 0)       /* ends the output line */
enum MLop : uintptr_t {
#define ML_INSTRUCTION_NUMBER(name, operands) MLop_##name,
  ML_INSTRUCTIONS(ML_INSTRUCTION_NUMBER)
#undef ML_INSTRUCTION_NUMBER
  MLop_count
};
// Number of operand words after each instruction.
int MLoperand_count(uintptr_t op);
const char* MLop_name(uintptr_t op);
inline MLword MLw(uintptr_t v) { return reinterpret_cast<MLword>(v); }
inline uintptr_t MLu(MLword w) { return reinterpret_cast<uintptr_t>(w); }
inline MLword MLw_symbol(MLsymbol* s) { return reinterpret_cast<MLword>(s); }
inline MLsymbol* MLsym_of(MLword w) { return reinterpret_cast<MLsymbol*>(w); }

constexpr int MLmain_capacity = 750;
constexpr int MLstack_capacity = 256;
constexpr int MLframe_capacity = 100;

// A code block of exactly `n` words; none when out of memory.
ML_code_spurt* MLnew_code_block(int n);
// Appends a word to the main block ("Program too big" beyond 750).
int MLcode(MLword w);
int MLcode_position();
void MLcode_patch(int position, MLword w);
void MLcode_reset();
void MLfree_main_block();
ML_code_spurt* MLmain_block();
// The operand symbols a block refers to (push_symbol, push_element,
// declare, call, read_number).
void MLfor_each_operand_symbol(ML_code_spurt* block, int count, UTfn_ref<void(MLsymbol*)> visit);
// The code as text, one instruction a line (tests).
std::string MLdisassemble(ML_code_spurt* block, int count);

// ---------------------------------------------------------------------------
// The machine.

struct MLframe {
  MLsymbol* symbol;      // the called function or procedure
  MLword* return_pc;     // where the caller goes on
  MLword* return_base;   // the caller's block
  MLvalue* first_arg;    // the first argument on the value stack
  int nargs;
  int resume_depth;      // the caller's control depth
};

struct MLmachine {
  ML_eval_stack* stack_record = nullptr;
  MLvalue* stack = nullptr;    // the entries of the stack record
  MLvalue* sp = nullptr;       // the next free entry
  MLframe frames[MLframe_capacity];
  int nframes = 0;
  std::string print_line;      // the output line being built
  int print_items = 0;
  long steps = 0;
};
extern MLmachine MLm;

// Value-stack helpers for the built-ins. Every failure is fatal.
void MLpush(const MLvalue& v);
void MLpush_number(double v);
void MLpush_handle(Genobj* h);
MLvalue MLpop();
double MLpop_number();        // "Stack data type is not value" unless a number
long MLpop_int();             // a number truncated toward zero
Genobj* MLpop_handle();       // "Stack data type is not pointer", "NULL pointer error"
Genobj* MLpop_handle_or_null();
// A handle's record must still exist ("Handle of a freed record").
Genobj* MLcheck_live(Genobj* h);
void MLreset_machine();
// Runs the code from `start` in the block starting at `base`.
void MLexecute(MLword* start, MLword* base);

// ---------------------------------------------------------------------------
// The input.

bool MLopen_file_input(const char* path);
bool MLopen_resource_input(int id, const char* name);
void MLopen_text_input(const std::string& text);
void MLclose_input();
// The error number of a file that could not be opened.
int MLinput_error();
int MLgetc();
void MLungetc(int c);
constexpr int MLeof = 255;
// The token reader: the kind, with the token's symbol or argument number.
int MLlex();
extern MLsymbol* MLlex_symbol;
extern long MLlex_arg;
int MLline();
const std::string& MLinput_name();
// The name the diagnostics give before the input is open.
void MLset_input_name(const std::string& name);
void MLset_terminator(int c);
// read(): the next number of the input. 1 read, 0 at the end, -1 not a number.
int MLread_input_number(double* value);

// ---------------------------------------------------------------------------
// The parser.

// Parses one top-level item: 1 when the main block holds code to run, 0 at
// the end of the input.
int MLparse();
// Forgets the tokens read ahead and the definition in progress.
void MLparser_reset();
extern bool MLin_definition;
extern int MLscoping_level;
// The line the item being run ended on (the diagnostics' line).
extern int MLitem_line;

// ---------------------------------------------------------------------------
// Diagnostics: message and detail, "FW-MACRO:%s %s in %s near line %d".

// The reporter: shows "FW-MACRO:message detail in input near line n" (the
// detail left out when empty). A fatal diagnostic has an OK button and
// abandons the run; a warning has OK and Cancel, and Cancel abandons it.
void MLerror(int message_id, const std::string& detail, bool fatal);
// Shows the diagnostic and abandons the run.
[[noreturn]] void MLfatal(int message_id, const std::string& detail = {});
// Shows it with OK and Cancel; Cancel abandons the run.
void MLwarning(int message_id, const std::string& detail = {});
// A built-in that is not yet available stops the run, naming it.
[[noreturn]] void MLnot_available(const std::string& what);
// The code EIraise carries when a run is abandoned.
constexpr int MLabandon_code = 0x4D4C;

// Message ids.
enum : int {
  MLmsg_format_detail = 30007,
  MLmsg_format = 30008,
  MLmsg_name_too_long = 30009,
  MLmsg_strange_arg = 30010,
  MLmsg_missing_quote = 30011,
  MLmsg_string_memory = 30012,
  MLmsg_string_too_long = 30013,
  MLmsg_outside_definition = 30014,
  MLmsg_syntax_error = 30015,
  MLmsg_parser_overflow = 30016,
  MLmsg_program_too_big = 30017,
  MLmsg_unget_overflow = 30018,
  MLmsg_stack_too_deep = 30019,
  MLmsg_stack_underflow = 30020,
  MLmsg_call_too_deep = 30021,
  MLmsg_division_by_zero = 30022,
  MLmsg_bad_data_type = 30023,
  MLmsg_not_value = 30024,
  MLmsg_not_pointer = 30025,
  MLmsg_null_pointer = 30026,
  MLmsg_evaluate_non_variable = 30027,
  MLmsg_undefined_variable = 30028,
  MLmsg_assign_non_variable = 30029,
  MLmsg_not_enough_arguments = 30030,
  MLmsg_func_no_value = 30031,
  MLmsg_invalid_genobj = 30032,
  MLmsg_bad_decl_class_run = 30033,
  MLmsg_preallocate = 30034,
  MLmsg_no_decls_in_subr = 30035,
  MLmsg_decl_shape = 30036,
  MLmsg_bad_shape = 30037,
  MLmsg_bad_decl_class = 30038,
  MLmsg_proc_returns_value = 30039,
  MLmsg_non_number_read = 30040,
  MLmsg_allocate = 30041,
  MLmsg_bad_drawing_default = 30042,
  MLmsg_bad_get_code = 30043,
  MLmsg_bad_set_code = 30044,
  MLmsg_bad_recalc = 30045,
  MLmsg_bad_default_pointer = 30046,
  MLmsg_invalid_property = 30047,
  MLmsg_not_available = 30048,
  MLmsg_index_range = 30049,
  MLmsg_array_size = 30050,
  MLmsg_freed_handle = 30051,
  MLmsg_property_value = 30052,
  MLmsg_step_limit = 30053,
  MLmsg_string_input = 30054,
  MLmsg_debug_input = 30055,
  MLmsg_symbol_name = 30056,
  MLmsg_no_library = 109,
};

// ---------------------------------------------------------------------------
// Run state the built-ins share.

// The drawing argument: the number 0 for the active drawing, or a drawing.
Drawing* MLpop_drawing();
// Called at the start and the end of each run.
void MLbuiltins_begin_run();
void MLbuiltins_end_run();
// Frees what the built-ins keep (lists made by macros).
void MLbuiltins_free();
// The records the built-ins keep (lists made by macros), for the roots.
void MLbuiltins_for_each_record(UTfn_ref<void(Genobj*)> visit);
// The run's own handles (iteration cursors) that the merge retargets.
void MLbuiltins_retarget(Genobj* from, Genobj* to);
// The solver may have moved points, or elements may have gone: the search
// indexes of the find-or-create commands are built again when next needed.
void MLgeometry_changed();
// A built-in froze or released something: the freeze levels are propagated
// before the next solve and at the end of the run.
void MLfreeze_changed(Drawing* d);
void MLpropagate_pending_freeze();
// The end of a run: pending freezes are propagated, the indexes forgotten.
void MLelements_end_run();
void MLconstraints_end_run();
// Writes the macro defaults of the element's type into it ("Bad pointer in
// default processor" for none).
void MLapply_defaults(Genobj* element);
// The find-or-create commands' matching tolerance (CN_PICKING_TOLERANCE),
// in drawing units; each environment starts with the initial one.
extern double MLpicking_tolerance;
constexpr double MLinitial_picking_tolerance = 1e-8;
// Writes one line of `print` output.
void MLwrite_output(const std::string& line);
