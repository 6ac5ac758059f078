// A text dump of a drawing file, for reading and for comparing two files
// with diff: the header on one line, then every record in file order, one
// line each: its number, its type's debug name and each field as
// name=value. References show as #number, doubles with 17 significant
// digits, flag words in hex, strings quoted with C escapes; the elements of
// a group as name[i]; a field with no name of its own as f<offset>, its
// offset in the record's bytes in the file.
#pragma once

#include <string>

#include "DB/genobj.h"
#include "UT/iostream.h"

// Dumps the file at `path` into `*out`. 0 on success; -1 after the message
// of the file that cannot be read.
int DBdump_file(const char* path, std::string* out);
// The same from a stream positioned at the start of a file.
int DBdump_stream(IOstream* s, std::string* out);
