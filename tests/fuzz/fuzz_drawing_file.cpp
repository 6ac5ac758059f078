// Fuzzes the drawing file reader with any bytes: as a whole file, as a
// header-less record stream (the clipboard's and block files' entry point)
// and through the dump. Whatever it reads must be refused cleanly or be a
// sound drawing: the consistency checks run on it, it saves, its save reads
// back to a drawing equal field by field that saves to the same bytes, and
// freeing it leaves no record behind. Any internal assertion or database
// problem along the way counts as a failure.
#include <cstddef>
#include <cstdint>

#include "drawing_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_drawing::run(data, size, /*solve=*/false);
}
