// Undoable writes. Recording arrives with the undo chain; until then no
// drawing records, and each write is the plain write it then also is.
#include "DB/undo.h"

#include "EI/ei.h"

void DBset_int(int32_t* address, int32_t value) {
  if (FW_ASSERT(address)) *address = value;
}
void DBset_long(int32_t* address, int32_t value) {
  if (FW_ASSERT(address)) *address = value;
}
void DBset_flags(uint32_t* address, uint32_t bits, uint32_t mask) {
  if (FW_ASSERT(address)) *address = (*address & ~mask) | (bits & mask);
}
void DBset_double(double* address, double value) {
  if (FW_ASSERT(address)) *address = value;
}
void DBset_ref(Genobj** address, Genobj* value) {
  if (FW_ASSERT(address)) *address = value;
}

int DBundo_owns(Genobj*) { return 0; }
