// Fuzzes the equation language with any bytes as equation texts: the
// lexer, the parser and the trees built from a parse, then the commit of
// each line as an equation of a small drawing (which solves it), user
// functions meeting their callers, an edit and its undo. The steps and
// what must hold after them are in equation_run.h.
#include <cstdint>
#include <cstdio>
#include <string>

#include "CL/startup.h"
#include "EI/memory.h"
#include "equation_run.h"
#include "headless_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    EIset_host(&FWheadless());
    CLinit_core();
    return true;
  }();
  (void)started;
  const std::string problem = FWrun_equation_input(std::string(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "equation fuzz: %s\n", problem.c_str());
    __builtin_trap();
  }
  return 0;
}
