// The macro language: what the rest of the program asks of it.
//
// A macro (a file, the built-in library script, a menu extension's string)
// is read a top-level item at a time, compiled into code for a small stack
// machine and run at once; user functions, procedures and variables live on
// between runs. Diagnostics are shown as message boxes in the form
// "FW-MACRO:message detail in input near line n"; a fatal one abandons the
// run, never the program.
//
// Sections:
//   running        MLrun_file, MLrun_string, MLrun_text, MLrun_extension
//   output         where `print` writes, the source echo
//   the merge      MLretarget_handles
//   the import     the garbage-collection request
//   tests          the step limit, freeing the whole environment
#pragma once

#include <string>

#include "DB/records.h"

// Results of a run.
enum : int {
  MLrun_ok = 0,         // the input ran to its end
  MLrun_abandoned = 1,  // a fatal diagnostic, or Cancel on a warning
  MLrun_no_input = 2,   // the file or the library script could not be opened
  MLrun_queued = 3,     // asked for while a run was going on: runs when the current input ends
};

// Registers the library script (text resource 2550): the library's text and
// the PN_ lines of the property table. Start-up calls it.
void MLregister_library();

// ---------------------------------------------------------------------------
// Running. The first run after start-up (or after MLfree_environment) sets
// the environment up and runs the library script (text resource 2550).

// Runs a macro file (the import of an FWX file).
int MLrun_file(const char* path);
// Runs the text of a String record (menu extensions, command strings).
int MLrun_string(String* string);
// Runs a text as macro input.
int MLrun_text(const std::string& text);
// If `command_id` is in the extension table, runs its macro and returns
// true; otherwise false.
bool MLrun_extension(int command_id);

// ---------------------------------------------------------------------------
// Output.

// Where `print` writes its lines (without the line end). None restores the
// default, the document line.
void MLset_output(void (*write_line)(const std::string& line));
// The source echo of the configuration key FWXDocLine: every line read is
// shown on the document line, prefixed with its number.
void MLset_source_echo(bool on);

// ---------------------------------------------------------------------------
// The merge of two points: every macro variable, array element and value on
// the stack that holds `from` as a handle holds `to` instead. 1 when done.
int MLretarget_handles(Genobj* from, Genobj* to);

// ---------------------------------------------------------------------------
// The import: `garbage_collect` with a non-zero count asks for the record
// pool to be compacted when the run of the imported file ends.
bool MLgarbage_collect_requested();
void MLclear_garbage_collect_request();

// ---------------------------------------------------------------------------
// Tests, fuzzing and benchmarks.

// A run that executes more than `steps` loop turns and calls is abandoned
// with "Step limit reached" (0: no limit).
void MLset_step_limit(long steps);
// Frees every record and structure of the environment (symbols, user
// functions, arrays, strings, lists made by macros, the code block and the
// stack). The next run sets it up again.
void MLfree_environment();
// Whether the environment is set up (the library script has run).
bool MLinitialized();
