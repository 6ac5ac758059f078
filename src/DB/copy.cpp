#include "DB/copy.h"

#include <cstring>

#include "DB/index_tables.h"
#include "DB/registry.h"
#include "EI/ei.h"
#include "EI/message_ids.h"

namespace {

// Copies a record's bytes into a fresh one of the same type and length; the
// copy keeps its own `len` and takes no device handles of the source.
Genobj* copy_record(const Genobj* src) {
  Genobj* c = DBnew_genobj(src->type, src->len);
  if (!c) return nullptr;
  int32_t len = c->len;
  std::memcpy(static_cast<void*>(c), static_cast<const void*>(src), static_cast<size_t>(src->len));
  c->len = len;
  // Non-record handles (a font's device font) belong to the source alone.
  const DBtype_info& ti = DBtype(c->type);
  for (uint16_t k = 0; k < ti.field_count; ++k)
    if (ti.fields[k].letter == 'z' && !ti.fields[k].in_group)
      std::memset(reinterpret_cast<char*>(c) + ti.fields[k].offset, 0, sizeof(void*));
  return c;
}

}  // namespace

int DBcopy_marked(int mode, UTfn_ref<void(Genobj*)> callback) {
  if (!FW_ASSERT(mode == DBcopy_in_memory || mode == DBcopy_resolve_numbers)) return -1;
  long count_a = 0, count_b = 0;
  DBfor_each_genobj([&](Genobj* r) {
    count_a += (r->mflg & DBmark_a) != 0;
    count_b += (r->mflg & DBmark_b) != 0;
  });
  if (!DBbuild_index_tables(count_a, count_b)) return -1;
  DBpage_table copies;
  if (!DBalloc_parallel_table(copies)) {
    DBrelease_index_tables();
    return -1;
  }

  long n = DBindex_count();
  if (mode == DBcopy_in_memory) {
    for (long i = 0; i < n; ++i) {
      Genobj* c = copy_record(DBrecord_at(i + 1));
      if (!c) {
        for (long k = 0; k < i; ++k) DBfree_genobj(copies.at(k));
        DBfree_parallel_table(copies);
        DBrelease_index_tables();
        return -1;
      }
      copies.at(i) = c;
    }
  } else {
    for (long i = 0; i < n; ++i) copies.at(i) = DBrecord_at(i + 1);
  }

  bool corrupt = false;
  for (long i = 0; i < n; ++i) {
    Genobj* c = copies.at(i);
    DBfor_each_ref_field(c, [&](char, Genobj** field) {
      Genobj* v;
      std::memcpy(&v, field, sizeof v);
      Genobj* out = nullptr;
      if (mode == DBcopy_in_memory) {
        if (v && DBis_live(v)) {
          long k = DBindex_of(v);
          if (k > 0) out = copies.at(k - 1);
          else if (DBin_table_b(v)) out = v;
        }
      } else {
        uintptr_t number = reinterpret_cast<uintptr_t>(v);
        if (number > static_cast<uintptr_t>(n)) corrupt = true;
        else if (number > 0) out = copies.at(static_cast<long>(number) - 1);
      }
      std::memcpy(field, &out, sizeof out);
    });
  }
  // Callbacks only once every reference is rewritten, so that one may link
  // its copy with the others without a later rewrite undoing it.
  if (!corrupt)
    for (long i = 0; i < n; ++i) callback(copies.at(i));

  DBfree_parallel_table(copies);
  DBrelease_index_tables();
  if (corrupt) {
    EIwarning(EImsg_corrupt_drawing);
    return -1;
  }
  return 0;
}
