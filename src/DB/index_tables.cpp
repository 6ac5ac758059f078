/*
 * Keeps two paged tables of record pointers, A and B, and converts between records and their
 * 1-based positions in A. Pages of 1024 entries come from a pool of zero-filled pages that
 * DBadjust_index_pages keeps sized to the live-record count. A build takes the pages, sorts the
 * record pool, then walks every record and appends the marked ones to A and B. Lookups
 * binary-search by sequence number. Parallel tables share A's shape, so a position in A names the
 * matching entry of a translation table.
 */
#include "DB/index_tables.h"

#include <vector>

#include "EI/ei.h"
#include "EI/memory.h"

namespace {

// Spare zero-filled pages. Never destroyed, so the pages stay reachable
// until the process ends.
std::vector<Genobj**>& g_page_pool = *new std::vector<Genobj**>;
// True from the start of a build until release. DBindex_tables_built reports it, and while it is
// set DBadjust_index_pages leaves the pool alone.
bool g_suspended = false;
DBpage_table g_a, g_b;

constexpr size_t kPageBytes = DBindex_page_entries * sizeof(Genobj*);

// Rounds up: 1025 entries need 2 pages, 0 entries need none.
long pages_for(long n) { return (n + DBindex_page_entries - 1) / DBindex_page_entries; }

Genobj** take_page() {
  if (!g_page_pool.empty()) {
    Genobj** p = g_page_pool.back();
    g_page_pool.pop_back();
    return p;
  }
  return static_cast<Genobj**>(EIglobal_alloc(kPageBytes));
}

// Clearing before pooling keeps every pooled page zero-filled, so take_page can hand pages out
// unchanged.
void give_page(Genobj** p) {
  for (int i = 0; i < DBindex_page_entries; ++i) p[i] = nullptr;
  g_page_pool.push_back(p);
}

// Takes the directory and pages for `n` entries; 0 when out of memory (what
// was taken is given back).
int alloc_table(DBpage_table& t, long n) {
  t = DBpage_table{};
  long pages = pages_for(n);
  // With no entries no directory is allocated, and the empty table counts as success.
  if (pages == 0) return 1;
  t.pages = static_cast<Genobj***>(EIalloc(static_cast<size_t>(pages) * sizeof(Genobj**)));
  if (!t.pages) return 0;
  for (; t.page_count < pages; ++t.page_count) {
    Genobj** p = take_page();
    if (!p) {
      // page_count counts only the pages already stored, so the free gives back exactly those.
      DBfree_parallel_table(t);
      return 0;
    }
    t.pages[t.page_count] = p;
  }
  return 1;
}

long capacity(const DBpage_table& t) { return t.page_count * DBindex_page_entries; }

// Binary search over the `count` entries, assuming they ascend by DBsequence_of; returns the
// 0-based position, or -1 when the record is absent.
long search(const DBpage_table& t, const Genobj* r) {
  uint64_t key = DBsequence_of(r);
  long lo = 0, hi = t.count;
  while (lo < hi) {
    long mid = lo + (hi - lo) / 2;
    uint64_t s = DBsequence_of(t.at(mid));
    if (s == key) return mid;
    if (s < key) lo = mid + 1;
    else hi = mid;
  }
  return -1;
}

}  // namespace

void DBadjust_index_pages() {
  if (g_suspended || DBreservation_failed()) return;
  long needed = pages_for(DBlive_count());
  while (static_cast<long>(g_page_pool.size()) < needed) {
    auto* p = static_cast<Genobj**>(EIglobal_alloc(kPageBytes));
    if (!p) {
      DBset_reservation_failed(true);
      return;
    }
    g_page_pool.push_back(p);
  }
  // Trims only when two or more pages are spare. With 3 pages needed, a pool of 4 stays as it is,
  // while a pool of 5 drops to 3.
  if (static_cast<long>(g_page_pool.size()) >= needed + 2) {
    while (static_cast<long>(g_page_pool.size()) > needed) {
      EIglobal_free(g_page_pool.back());
      g_page_pool.pop_back();
    }
  }
}

int DBindex_pages_held() { return static_cast<int>(g_page_pool.size()); }

void DBrelease_all_index_pages() {
  if (g_a.pages || g_b.pages) DBrelease_index_tables();
  for (Genobj** p : g_page_pool) EIglobal_free(p);
  g_page_pool.clear();
  g_suspended = false;
}

int DBalloc_parallel_table(DBpage_table& t) {
  if (!alloc_table(t, g_a.count)) return 0;
  t.count = g_a.count;
  return 1;
}

void DBfree_parallel_table(DBpage_table& t) {
  for (long i = 0; i < t.page_count; ++i) give_page(t.pages[i]);
  EIfree(t.pages);
  t = DBpage_table{};
}

int DBbuild_index_tables(long count_a, long count_b) {
  if (!FW_ASSERT(!g_a.pages && !g_b.pages && count_a >= 0 && count_b >= 0)) return 0;
  // Set before pages are taken so the pool is not resized while the tables exist; a failed build
  // clears it and readjusts the pool.
  g_suspended = true;
  if (!alloc_table(g_a, count_a) || !alloc_table(g_b, count_b)) {
    DBfree_parallel_table(g_a);
    DBfree_parallel_table(g_b);
    g_suspended = false;
    DBadjust_index_pages();
    return 0;
  }
  DBsort_genobj_pool();
  long ca = capacity(g_a), cb = capacity(g_b);
  bool overflow = false;
  // A record may enter both tables, and its marks are cleared even when the table is full; entries
  // beyond capacity are dropped and only asserted.
  DBfor_each_genobj([&](Genobj* r) {
    if (r->mflg & DBmark_a) {
      r->mflg &= ~DBmark_a;
      if (g_a.count < ca) g_a.at(g_a.count++) = r;
      else overflow = true;
    }
    if (r->mflg & DBmark_b) {
      r->mflg &= ~DBmark_b;
      if (g_b.count < cb) g_b.at(g_b.count++) = r;
      else overflow = true;
    }
  });
  FW_ASSERT(!overflow && g_a.count == count_a && g_b.count == count_b);
  return 1;
}

void DBrelease_index_tables() {
  DBfree_parallel_table(g_a);
  DBfree_parallel_table(g_b);
  g_suspended = false;
  DBadjust_index_pages();
}

bool DBindex_tables_built() { return g_suspended; }

long DBindex_of(const Genobj* r) {
  if (!r) return 0;
  long i = search(g_a, r);
  return i < 0 ? -1 : i + 1;
}

Genobj* DBrecord_at(long index) {
  if (index == 0) return nullptr;
  if (index < 0 || index > g_a.count) {
    if (EItrap_armed()) EIraise(DBfail_corrupt);
    FW_ASSERT(false);
    return nullptr;
  }
  return g_a.at(index - 1);
}

long DBindex_count() { return g_a.count; }

Genobj* DBin_table_b(const Genobj* r) {
  if (!r) return nullptr;
  long i = search(g_b, r);
  return i < 0 ? nullptr : g_b.at(i);
}

void DBfor_each_indexed(UTfn_ref<bool(Genobj*)> visit) {
  for (long i = 0; i < g_a.count; ++i)
    if (!visit(g_a.at(i))) break;
}

Genobj* DBmap_reference(Genobj* reference, const DBpage_table& translation) {
  if (!reference || !DBis_live(reference)) return reference;
  long i = search(g_a, reference);
  // A position past the translation's count leaves the reference unchanged.
  if (i < 0 || i >= translation.count) return reference;
  return translation.at(i);
}

DBfield_ref DBmap_reference(DBfield_ref reference, const DBpage_table& translation) {
  Genobj* mapped = DBmap_reference(reference.record, translation);
  return DBfield_ref{mapped, reference.offset};
}
