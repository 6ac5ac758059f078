// Fuzzes the macro language with any bytes as macro source: the lexer, the
// parser and the execution, on a new drawing, with a step limit so that no
// input loops for ever and a memory budget so that huge arrays are refused
// rather than made. Whatever the input, the run must end (done or
// abandoned) without an internal assertion or database problem, and freeing
// the environment and the drawing must leave no record behind.
#include <cstdint>
#include <string>

#include "CC/MACRO/ml.h"
#include "DB/DRAWING/drawing.h"
#include "DB/genobj.h"
#include "CL/startup.h"
#include "EI/memory.h"
#include "headless_host.h"

namespace {

void fail_if(bool bad) {
  if (bad) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    EIset_host(&FWheadless());
    CLinit_core();
    MLset_output([](const std::string&) {});
    MLset_step_limit(20000);
    return true;
  }();
  (void)started;
  FWheadless().clear();
  long live = DBlive_count();
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);

  EIset_memory_budget(EIbytes_in_use() + (64u << 20));
  int result = MLrun_text(std::string(reinterpret_cast<const char*>(data), size));
  EIreset_memory_faults();
  fail_if(result != MLrun_ok && result != MLrun_abandoned);
  fail_if(FWheadless().count(4011) != 0 || FWheadless().count(4032) != 0);

  MLfree_environment();
  DBset_active_drawing(nullptr);
  DBfree_drawing(d);
  fail_if(DBlive_count() != live);
  return 0;
}
