// Fuzzes the drawing file reader with any bytes: as a whole file, as a
// header-less record stream (the clipboard's and block files' entry point)
// and through the dump. Whatever it reads must be refused cleanly or be a
// sound drawing: the consistency checks run on it, it saves, its save reads
// back to a drawing equal field by field that saves to the same bytes, and
// freeing it leaves no record behind. Any internal assertion or database
// problem along the way counts as a failure.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/symbols.h"
#include "DB/compare.h"
#include "DB/dbcheck.h"
#include "DB/dwgdump.h"
#include "DB/dwgfile.h"
#include "DB/genobj.h"
#include "DB/records.h"
#include "CL/startup.h"
#include "EI/memory.h"
#include "UT/iostream.h"
#include "DB/lists.h"
#include "headless_host.h"

namespace {

// The functions the seed corpus names (written by the file tests).
double eval_plus(Expression*) { return 1.0; }
double deriv_plus(Expression*, Param*) { return 0.0; }
double eval_other(Expression*) { return 2.0; }

void add_function(const char* name, double (*eval)(Expression*), double (*deriv)(Expression*, Param*)) {
  if (DBlookup_function(name)) return;
  auto* f = DBnew<Function>(DBfunction);
  f->evaluator = eval;
  f->derivative = deriv;
  DBadd_builtin_function(name, f);
}

void fail_if(bool bad) {
  if (bad) __builtin_trap();
}

void fail_on_internal_errors() { fail_if(FWheadless().count(4011) != 0 || FWheadless().count(4032) != 0); }

std::vector<unsigned char> save(Drawing* d, const EIpreview* preview) {
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  fail_if(DBsave_drawing(d, &s, preview) != 0);
  long n = s.pos_a;
  IOclose(&s);
  auto* block = static_cast<unsigned char*>(IOmemory_block(&s));
  std::vector<unsigned char> out(block, block + n);
  EIfree(block);
  return out;
}

Drawing* open(const unsigned char* data, size_t size, EIpreview* preview) {
  IOstream s;
  IOopen_bytes(&s, data, static_cast<long>(size));
  Drawing* d = DBopen_drawing(&s, preview);
  IOclose(&s);
  return d;
}

// The drawing is saved with the preview it came with, so that the file keeps
// its version (opening a version 4 file puts the preview selection in range).
void whole_file(const uint8_t* data, size_t size) {
  EIpreview preview;
  Drawing* d = open(data, size, &preview);
  if (!d) return;
  DBcheck_database(d);
  DBcount_records(d);
  std::vector<unsigned char> first = save(d, &preview);
  EIpreview preview_again;
  Drawing* again = open(first.data(), first.size(), &preview_again);
  fail_if(again == nullptr);
  std::string why;
  fail_if(!DBcompare_graphs(d, again, &why));
  fail_if(save(again, &preview_again) != first);
  DBfree_drawing(again);
  DBfree_drawing(d);
}

void record_stream(const uint8_t* data, size_t size) {
  IOstream s;
  IOopen_bytes(&s, data, static_cast<long>(size));
  int failed = 0;
  List* records = DBread_object_list(&s, IObinary, &failed);
  IOclose(&s);
  UTmap([](Genobj* r) { DBfree_genobj(r); }, records);
  UTfree_list(records);
}

void dump(const uint8_t* data, size_t size) {
  IOstream s;
  IOopen_bytes(&s, data, static_cast<long>(size));
  std::string out;
  DBdump_stream(&s, &out);
  IOclose(&s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    EIset_host(&FWheadless());
    CLinit_core();
    add_function("fwtest_plus", eval_plus, deriv_plus);
    add_function("fwtest_other", eval_other, nullptr);
    return true;
  }();
  (void)started;
  const long live = DBlive_count();

  FWheadless().clear();
  whole_file(data, size);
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
