// Index tables, reference mapping and the record copier.
#include <cstring>
#include <vector>

#include "DB/copy.h"
#include "DB/index_tables.h"
#include "DB/records.h"
#include "EI/ei.h"
#include "db_fixture.h"

namespace {

using Index = DBtest;

// Builds a bare list record with the given payload and successor; the tests mark these with
// DBmark_a or DBmark_b to put them into the index tables.
List* list_node(Genobj* data = nullptr, List* next = nullptr) {
  auto* l = DBnew<List>(DBlist);
  l->data = data;
  l->next = next;
  return l;
}

// Every even-indexed record gets mark A (1250 in all), so the records of table A are numbered 1,
// 2, 3… in allocation order: v[0] is 1, v[2] is 2, v[6] is 4, i.e. i / 2 + 1.
TEST_F(Index, TablesNumberMarkedRecordsInAllocationOrder) {
  std::vector<List*> v;
  for (int i = 0; i < 2500; ++i) v.push_back(list_node());
  long a = 0;
  for (size_t i = 0; i < v.size(); i += 2) v[i]->mflg |= DBmark_a, ++a;
  v[1]->mflg |= DBmark_b;
  v[2]->mflg |= DBmark_b;  // in both tables
  // The build takes the counts of A-marked and B-marked records and returns 1 on success.
  ASSERT_EQ(DBbuild_index_tables(a, 2), 1);
  EXPECT_EQ(DBindex_count(), a);
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i]->mflg & (DBmark_a | DBmark_b), 0u);  // marks cleared by the build
    if (i % 2 == 0) {
      ASSERT_EQ(DBindex_of(v[i]), static_cast<long>(i / 2 + 1));
      EXPECT_EQ(DBrecord_at(static_cast<long>(i / 2 + 1)), v[i]);
    }
  }
  // An unmarked record gives -1, while null and record number 0 map to each other, so a null
  // reference survives a round trip.
  EXPECT_EQ(DBindex_of(v[1]), -1);  // not marked
  EXPECT_EQ(DBindex_of(nullptr), 0);
  EXPECT_EQ(DBrecord_at(0), nullptr);
  // Membership in table B is answered with the record itself, or null when it is not there.
  EXPECT_EQ(DBin_table_b(v[1]), v[1]);
  EXPECT_EQ(DBin_table_b(v[2]), v[2]);
  EXPECT_EQ(DBin_table_b(v[3]), nullptr);
  long visited = 0;
  // The walk stops at the first false from the callback: the tenth call gives ++visited == 10,
  // which is not below 10.
  DBfor_each_indexed([&](Genobj*) { return ++visited < 10; });
  EXPECT_EQ(visited, 10);
  DBrelease_index_tables();
  for (List* l : v) DBfree_genobj(l);
}

TEST_F(Index, MapReferenceTranslatesWholeRecordsAndFieldsInside) {
  List* a = list_node();
  List* b = list_node();
  List* other = list_node();
  List* ta = list_node();
  List* tb = list_node();
  a->mflg |= DBmark_a;
  b->mflg |= DBmark_a;
  ASSERT_EQ(DBbuild_index_tables(2, 0), 1);
  DBpage_table translation;
  ASSERT_EQ(DBalloc_parallel_table(translation), 1);
  // Slot k of the parallel table belongs to record number k + 1, so a (number 1) maps to ta and b
  // (number 2) to tb.
  translation.at(0) = ta;
  translation.at(1) = tb;
  EXPECT_EQ(DBmap_reference(a, translation), ta);
  EXPECT_EQ(DBmap_reference(b, translation), tb);
  // A record outside the tables maps to itself rather than to null.
  EXPECT_EQ(DBmap_reference(other, translation), other);
  EXPECT_EQ(DBmap_reference(static_cast<Genobj*>(nullptr), translation), nullptr);
  // A reference to the `data` field of b, as an undo record holds it.
  DBfield_ref inside{b, static_cast<uint32_t>(offsetof(List, data))};
  // Only the record part of a field reference is translated; the offset inside the record carries
  // over unchanged.
  DBfield_ref mapped = DBmap_reference(inside, translation);
  EXPECT_EQ(mapped.record, tb);
  EXPECT_EQ(mapped.offset, offsetof(List, data));
  DBfree_parallel_table(translation);
  DBrelease_index_tables();
  for (List* l : {a, b, other, ta, tb}) DBfree_genobj(l);
}

TEST_F(Index, RecordNumberBeyondTheTableIsCorruptInput) {
  List* a = list_node();
  a->mflg |= DBmark_a;
  ASSERT_EQ(DBbuild_index_tables(1, 0), 1);
  // EItrap runs the call and returns the failure code it raised; with one record, number 2 is out
  // of range.
  EXPECT_EQ(EItrap([] { DBrecord_at(2); }), DBfail_corrupt);
  EXPECT_EQ(DBrecord_at(-1), nullptr);  // unarmed: an assertion
  EXPECT_EQ(FWheadless().count(4011), 1);
  DBrelease_index_tables();
  DBfree_genobj(a);
}

TEST_F(Index, BuildFailsWholeWhenPagesCannotBeHad) {
  DBempty_pool_scope empty;
  ASSERT_EQ(DBlive_count(), 0) << "this case needs an empty pool";
  std::vector<List*> v;
  for (int i = 0; i < 3000; ++i) v.push_back(list_node());
  for (int i = 0; i < 3000; ++i) v[i]->mflg |= DBmark_a | (i < 2000 ? uint32_t{DBmark_b} : 0u);
  ASSERT_EQ(DBindex_pages_held(), 3);
  // Table A takes the three pooled pages; table B needs two fresh ones, and
  // the first cannot be had (allocations: directory A, directory B, page).
  EIset_fail_at(3, true);
  // The failed build returns 0, and the pages table A had already taken go back to the pool, so
  // the count of held pages is 3 again.
  EXPECT_EQ(DBbuild_index_tables(3000, 2000), 0);
  EIreset_memory_faults();
  EXPECT_EQ(DBindex_pages_held(), 3);
  EXPECT_FALSE(DBindex_tables_built());
  for (List* l : v) DBfree_genobj(l);
}

TEST_F(Index, CopierCopiesSharesAndDropsReferences) {
  List* shared = list_node();
  List* outside = list_node();
  List* second = list_node(outside);
  List* first = list_node(shared, second);
  // Both the list's own successor and the header chain link below must point at second for the
  // copier to remap each of them.
  first->next = second;
  static_cast<Genobj*>(first)->next = second;  // header chain link too
  first->mflg |= DBmark_a;
  second->mflg |= DBmark_a;
  shared->mflg |= DBmark_b;
  std::vector<Genobj*> copies;
  // In-memory copying returns 0 on success and hands each new copy to the callback once.
  ASSERT_EQ(DBcopy_marked(DBcopy_in_memory, [&](Genobj* c) { copies.push_back(c); }), 0);
  ASSERT_EQ(copies.size(), 2u);
  // Copies come in allocation order: `second` was made before `first`.
  auto* c2 = static_cast<List*>(copies[0]);
  auto* c1 = static_cast<List*>(copies[1]);
  EXPECT_NE(c1, first);
  EXPECT_EQ(c1->type, DBlist);
  // References to B-marked records are kept, references to A-marked records become their copies,
  // and any other reference is cleared.
  EXPECT_EQ(c1->data, shared);          // shared: stays
  EXPECT_EQ(c1->next, c2);              // copied: the copy
  EXPECT_EQ(static_cast<Genobj*>(c1)->next, c2);
  EXPECT_EQ(c2->data, nullptr);         // neither: dropped
  EXPECT_EQ(second->data, outside);     // the originals are untouched
  // The copier clears the A and B marks on the originals.
  EXPECT_EQ(first->mflg & (DBmark_a | DBmark_b), 0u);
  for (Genobj* r : {static_cast<Genobj*>(shared), static_cast<Genobj*>(outside), static_cast<Genobj*>(first),
                    static_cast<Genobj*>(second), copies[0], copies[1]})
    DBfree_genobj(r);
}

TEST_F(Index, CopierWithNothingMarkedSucceeds) {
  int calls = 0;
  EXPECT_EQ(DBcopy_marked(DBcopy_in_memory, [&](Genobj*) { ++calls; }), 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(Index, CopierOutOfMemoryLeavesNothingBehind) {
  std::vector<List*> v;
  for (int i = 0; i < 5; ++i) v.push_back(list_node()), v.back()->mflg |= DBmark_a;
  long live = DBlive_count();
  EIset_fail_at(4, true);  // directory, copy directory, two copies; the third copy fails
  int calls = 0;
  // The callback runs only after every copy is made, so a failure part-way returns -1 with no
  // calls, frees the copies already made and leaves no tables built.
  EXPECT_EQ(DBcopy_marked(DBcopy_in_memory, [&](Genobj*) { ++calls; }), -1);
  EIreset_memory_faults();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(DBlive_count(), live);
  EXPECT_FALSE(DBindex_tables_built());
  for (List* l : v) DBfree_genobj(l);
}

// Records as read from a clipboard stream hold record numbers in their
// reference fields.
template <class T = Genobj>
T* number(uintptr_t n) {
  // The integer is copied bit for bit into a pointer, the way a reference field read from the
  // stream holds a record number; T lets it fill List-typed fields too.
  T* g;
  std::memcpy(&g, &n, sizeof g);
  return g;
}

TEST_F(Index, ResolvingNumbersTurnsThemIntoRecords) {
  List* r1 = list_node(number(2), nullptr);
  List* r2 = list_node(number(0), number<List>(1));
  r1->mflg |= DBmark_a;
  r2->mflg |= DBmark_a;
  std::vector<Genobj*> seen;
  // Resolving edits the marked records in place and passes the originals, in allocation order, to
  // the callback: r1 is number 1 and r2 is number 2.
  ASSERT_EQ(DBcopy_marked(DBcopy_resolve_numbers, [&](Genobj* r) { seen.push_back(r); }), 0);
  EXPECT_EQ(seen, (std::vector<Genobj*>{r1, r2}));
  // Number 2 resolves to r2, number 0 to null, and number 1 (r2's successor) to r1.
  EXPECT_EQ(r1->data, r2);
  EXPECT_EQ(r2->data, nullptr);
  EXPECT_EQ(r2->next, r1);
  DBfree_genobj(r1);
  DBfree_genobj(r2);
}

TEST_F(Index, ResolvingANumberBeyondTheRecordsReadFailsAsCorrupt) {
  List* r1 = list_node(number(3), number<List>(1));
  List* r2 = list_node(number(0x7fffffff), nullptr);
  r1->mflg |= DBmark_a;
  r2->mflg |= DBmark_a;
  int calls = 0;
  // With only two records read, number 3 and 0x7fffffff are out of range, so the call returns -1,
  // reports error 2050 once and calls nothing.
  EXPECT_EQ(DBcopy_marked(DBcopy_resolve_numbers, [&](Genobj*) { ++calls; }), -1);
  EXPECT_EQ(FWheadless().count(2050), 1);
  EXPECT_EQ(calls, 0);
  // No number is left to be taken for a reference.
  EXPECT_EQ(r1->data, nullptr);
  // Number 1 was in range and still resolves, here to r1 itself.
  EXPECT_EQ(r1->next, r1);
  EXPECT_EQ(r2->data, nullptr);
  DBfree_genobj(r1);
  DBfree_genobj(r2);
}

}  // namespace
