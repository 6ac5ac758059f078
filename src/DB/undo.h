// Undoable writes. While a command runs, every change to a database field
// goes through one of these, which records the field and its old value in
// the active drawing's undo chain when recording is on, then writes.
#pragma once

#include <cstdint>

#include "DB/genobj.h"

void DBset_int(int32_t* address, int32_t value);
void DBset_long(int32_t* address, int32_t value);
void DBset_flags(uint32_t* address, uint32_t bits, uint32_t mask);
void DBset_double(double* address, double value);
void DBset_ref(Genobj** address, Genobj* value);
template <class T>
void DBset_ref(T** address, Genobj* value) {
  DBset_ref(reinterpret_cast<Genobj**>(address), value);
}

// Called by DBfree_genobj: when an undo record of the active drawing still
// remembers `record`, that record takes ownership and the free is deferred
// (returns 1); otherwise 0.
int DBundo_owns(Genobj* record);
