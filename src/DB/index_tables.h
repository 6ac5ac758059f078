// Index tables: turn references into 1-based record numbers for saving and
// copying, and back.
//
// The caller marks records with mflg 0x1 (table A: the records to save or
// copy) and 0x2 (table B: records copies may share) and counts them; the
// build clears the marks and lists the records in allocation order. Pages of
// 1024 entries come from the index page pool, which is kept in step with the
// live-record count so that a save never needs a large allocation.
#pragma once

#include <cstdint>

#include "DB/genobj.h"
#include "UT/fn_ref.h"

constexpr int DBindex_page_entries = 1024;

// A directory of pages of 1024 entries.
struct DBpage_table {
  Genobj*** pages = nullptr;
  long page_count = 0;
  long count = 0;  // entries in use
  Genobj*& at(long i) const { return pages[i / DBindex_page_entries][i % DBindex_page_entries]; }
};

// Builds tables A and B from the marked records. 1 on success; 0 when the
// pages could not be had (everything taken is given back).
int DBbuild_index_tables(long count_a, long count_b);
// Gives every page back to the page pool and ends the suspension.
void DBrelease_index_tables();
bool DBindex_tables_built();

// 1-based position of `record` in table A; 0 for none; -1 when absent.
long DBindex_of(const Genobj* record);
// Record at a 1-based position of table A; none for 0. A position beyond the
// table is corrupt input: raised through the failure trap as 2050 when it is
// armed, else an assertion; none either way.
Genobj* DBrecord_at(long index);
long DBindex_count();
// `record` when it is in table B, else none.
Genobj* DBin_table_b(const Genobj* record);
// Calls `visit` on the records of table A in order until it returns false.
void DBfor_each_indexed(UTfn_ref<bool(Genobj*)> visit);

// A reference into the middle of a record, as undo records hold it: the
// record and the offset of the field.
struct DBfield_ref {
  Genobj* record;
  uint32_t offset;
};
// For a reference to a record of table A, the entry at the same position of
// `translation`; other references unchanged.
Genobj* DBmap_reference(Genobj* reference, const DBpage_table& translation);
DBfield_ref DBmap_reference(DBfield_ref reference, const DBpage_table& translation);

// A table of the same shape as A (the copier's directory of copies). 1 on
// success.
int DBalloc_parallel_table(DBpage_table& table);
void DBfree_parallel_table(DBpage_table& table);

// The index page pool. Adjusted after every allocation and free: it holds
// ceil(live / 1024) pages, and gives pages back only when two or more are
// spare. Nothing happens while tables are built or after a reservation failed.
void DBadjust_index_pages();
void DBrelease_all_index_pages();
void DBset_reservation_failed(bool on);

// Failure code raised through the trap for corrupt input (message 2050).
constexpr int DBfail_corrupt = 2050;
