// Fuzzes the equation language with any bytes as an equation text: the
// lexer, the parser and the trees built from a parse, then the commit of
// the text to an equation of a small drawing (which solves it). Whatever
// the input, the parse must end with a result or a message, without an
// internal assertion or database problem; a refused text must leave the
// drawing's records as they were, and freeing the drawing must leave no
// record behind.
#include <cstdint>
#include <string>

#include "CL/startup.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/genobj.h"
#include "DB/undo.h"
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
    return true;
  }();
  (void)started;
  FWheadless().clear();
  const long live = DBlive_count();
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The parse alone: a tree or a message with a place in the text.
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  DBequation_parse parse;
  const long before = DBlive_count();
  if (DBparse_equation(text.c_str(), DBeq_plain, d, &parse) != 0) {
    fail_if(parse.message == 0 || parse.result != nullptr);
    fail_if(parse.position < 0 || parse.position > static_cast<long>(text.size()));
    fail_if(DBlive_count() != before);
  } else if (parse.result && parse.result->type == DBexpression) {
    (void)DBeval(parse.result);
  }

  DBset_active_drawing(nullptr);
  DBfree_drawing(d);
  fail_if(DBlive_count() != live);

  // The commit to an equation of a drawing, in an undo step.
  d = DBnew_drawing();
  DBset_active_drawing(d);
  DBbegin_undo();
  if (Equation* e = DBnew_equation({0, 0})) {
    if (DBinsert(d, e)) (void)DBcommit_equation(e, text.c_str(), DBeq_plain);
  }
  DBend_undo();
  fail_if(FWheadless().count(4011) != 0 || FWheadless().count(4032) != 0);

  DBset_active_drawing(nullptr);
  DBfree_drawing(d);
  fail_if(DBlive_count() != live);
  return 0;
}
