// Records through the stream primitives (see record_io.h).
#include "DB/record_io.h"

#include "DB/SOLVE/symbols.h"
#include "DB/index_tables.h"

int IOwrite_gen_obj(IOstream* s, int enc, const Genobj* record) {
  long n = DBindex_of(record);
  // Any index of 0 or below is written as record number 0, so the cast to uint32_t never sees a
  // negative value.
  return IOwrite_record_number(s, enc, n > 0 ? static_cast<uint32_t>(n) : 0);
}

int IOread_function(IOstream* s, int enc, Function** function) {
  char name[256];
  int r = IOread_function_name(s, enc, name, sizeof name);
  // On a failed read, the error code is returned and `*function` is left unchanged.
  if (r != 0) return r;
  *function = name[0] ? DBlookup_function(name) : nullptr;
  return 0;
}
