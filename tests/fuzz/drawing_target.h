// What the drawing-file fuzz targets do with an input: read it as a whole
// file, as a header-less record stream (the clipboard's and block files'
// entry point) and through the dump. Whatever the reader accepts must be a
// sound drawing: the consistency checks run on it, it may be solved, it
// saves, its save reads back to a drawing equal field by field that saves to
// the same bytes, and freeing it leaves no record behind. Any internal
// assertion (4011) or database problem (4032) along the way is a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CL/startup.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/symbols.h"
#include "DB/compare.h"
#include "DB/dbcheck.h"
#include "DB/dwgdump.h"
#include "DB/dwgfile.h"
#include "DB/genobj.h"
#include "DB/lists.h"
#include "DB/records.h"
#include "EI/memory.h"
#include "UT/iostream.h"
#include "headless_host.h"

namespace fuzz_drawing {

using Bytes = std::vector<unsigned char>;

inline void fail_if(bool bad) {
  if (bad) __builtin_trap();
}

// An internal error shows its message (with the file and line of the check)
// before the failure.
inline void fail_on_internal_errors() {
  for (const auto& e : FWheadless().events())
    if (e.id == 4011 || e.id == 4032) {
      std::fprintf(stderr, "message %d: %s\n", e.id, e.text.c_str());
      __builtin_trap();
    }
}

// The functions the seed corpus names (written by the file tests).
inline double eval_plus(Expression*) { return 1.0; }
inline double deriv_plus(Expression*, Param*) { return 0.0; }
inline double eval_other(Expression*) { return 2.0; }

inline void add_function(const char* name, double (*eval)(Expression*), double (*deriv)(Expression*, Param*)) {
  if (DBlookup_function(name)) return;
  auto* fn = DBnew<Function>(DBfunction);
  fn->evaluator = eval;
  fn->derivative = deriv;
  DBadd_builtin_function(name, fn);
}

inline void start() {
  static bool started = [] {
    EIset_host(&FWheadless());
    CLinit_core();
    add_function("fwtest_plus", eval_plus, deriv_plus);
    add_function("fwtest_other", eval_other, nullptr);
    return true;
  }();
  (void)started;
}

inline Bytes save(Drawing* d, const EIpreview* preview) {
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  fail_if(DBsave_drawing(d, &s, preview) != 0);
  long n = s.pos_a;
  IOclose(&s);
  auto* block = static_cast<unsigned char*>(IOmemory_block(&s));
  Bytes out(block, block + n);
  EIfree(block);
  return out;
}

inline Drawing* open(const unsigned char* data, size_t size, EIpreview* preview) {
  IOstream s;
  IOopen_bytes(&s, data, static_cast<long>(size));
  Drawing* d = DBopen_drawing(&s, preview);
  IOclose(&s);
  return d;
}

// The drawing is saved with the preview it came with, so that the file keeps
// its version (opening a version 4 file puts the preview selection in range).
inline void whole_file(const uint8_t* data, size_t size, bool solve) {
  EIpreview preview;
  Drawing* d = open(data, size, &preview);
  if (!d) return;
  DBcheck_database(d);
  DBcount_records(d);
  if (solve) {
    d->settings.recalc = 1;
    DBsolve_drawing(d);
    DBset_active_drawing(nullptr);
  }
  Bytes first = save(d, &preview);
  EIpreview preview_again;
  Drawing* again = open(first.data(), first.size(), &preview_again);
  fail_if(again == nullptr);
  std::string why;
  fail_if(!DBcompare_graphs(d, again, &why));
  fail_if(save(again, &preview_again) != first);
  DBfree_drawing(again);
  DBfree_drawing(d);
}

inline void record_stream(const uint8_t* data, size_t size) {
  IOstream s;
  IOopen_bytes(&s, data, static_cast<long>(size));
  int failed = 0;
  List* records = DBread_object_list(&s, IObinary, &failed);
  IOclose(&s);
  UTmap([](Genobj* r) { DBfree_genobj(r); }, records);
  UTfree_list(records);
}

inline void dump(const uint8_t* data, size_t size) {
  IOstream s;
  IOopen_bytes(&s, data, static_cast<long>(size));
  std::string out;
  DBdump_stream(&s, &out);
  IOclose(&s);
}

// One input through every reader; no record may outlive it.
inline int run(const uint8_t* data, size_t size, bool solve) {
  start();
  const long live = DBlive_count();
  FWheadless().clear();
  whole_file(data, size, solve);
  fail_on_internal_errors();
  FWheadless().clear();
  record_stream(data, size);
  fail_on_internal_errors();
  FWheadless().clear();
  dump(data, size);
  fail_on_internal_errors();
  UTflush_node_pool();
  fail_if(DBlive_count() != live);
  DBretake_reserve();
  return 0;
}

}  // namespace fuzz_drawing
