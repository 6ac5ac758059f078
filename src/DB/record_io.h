// Records through the stream primitives: a reference written as the
// record's number in the current save numbering, and a built-in function
// read back by its name.
#pragma once

#include "UT/iostream.h"

struct Genobj;
struct Function;

// A record by its number in the current save numbering (the index tables);
// null and unnumbered records are 0.
int IOwrite_gen_obj(IOstream* s, int enc, const Genobj* record);
// Reads a name and looks the function up in the function table; `*function`
// is none for an empty or unknown name.
int IOread_function(IOstream* s, int enc, Function** function);
