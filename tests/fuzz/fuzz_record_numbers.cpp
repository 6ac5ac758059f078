// Fuzzes the resolution of record numbers read from a record stream: any
// number, in or beyond the records read, must resolve or be refused as
// corrupt, never be taken for a reference.
#include <cstdint>
#include <cstring>
#include <vector>

#include "DB/copy.h"
#include "DB/records.h"
#include "CL/startup.h"
#include "headless_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    EIset_host(&FWheadless());
    CLinit_core();
    return true;
  }();
  (void)started;
  FWheadless().clear();
  std::vector<List*> records;
  for (size_t at = 0; at + 8 <= size && records.size() < 512; at += 8) {
    uint32_t a, b;
    std::memcpy(&a, data + at, 4);
    std::memcpy(&b, data + at + 4, 4);
    auto* l = DBnew<List>(DBlist);
    if (!l) break;
    uintptr_t na = a, nb = b;
    std::memcpy(&l->data, &na, sizeof na);
    std::memcpy(&l->next, &nb, sizeof nb);
    l->mflg |= DBmark_a;
    records.push_back(l);
  }
  DBcopy_marked(DBcopy_resolve_numbers, [&](Genobj* r) {
    auto* l = static_cast<List*>(r);
    // Every resolved reference is one of the records read.
    for (Genobj* g : {l->data, static_cast<Genobj*>(l->next)})
      if (g && !DBis_live(g)) __builtin_trap();
  });
  for (List* l : records) DBfree_genobj(l);
  return 0;
}
