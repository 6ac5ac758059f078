// The object pool: creating and freeing records, the index page pool, the
// emergency reserve, the low-memory flag and the command gate.
#include <algorithm>
#include <vector>

#include "DB/gate.h"
#include "DB/index_tables.h"
#include "DB/records.h"
#include "DB/registry.h"
#include "db_fixture.h"

namespace {

using Pool = DBtest;

std::vector<Genobj*> make(int n, int type = DBlist) {
  std::vector<Genobj*> v;
  for (int i = 0; i < n; ++i) v.push_back(DBnew_genobj(type, static_cast<long>(DBtype(type).fixed_size)));
  return v;
}
void free_all(std::vector<Genobj*>& v) {
  for (Genobj* r : v) DBfree_genobj(r);
  v.clear();
}

TEST_F(Pool, NewRecordHasItsHeaderAndAZeroPayload) {
  auto* p = DBnew<Node>(DBnode);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->type, DBnode);
  EXPECT_EQ(p->len % 8, 0);
  EXPECT_GE(p->len, static_cast<int32_t>(sizeof(Node)));
  EXPECT_EQ(p->mflg | p->chg | static_cast<uint32_t>(p->sel), 0u);
  EXPECT_EQ(p->next, nullptr);
  EXPECT_EQ(p->data, nullptr);
  EXPECT_EQ(p->layer, 0);
  EXPECT_TRUE(DBis_live(p));
  DBfree_genobj(p);
  EXPECT_FALSE(DBis_live(p));
}

TEST_F(Pool, SerialAndParityComeFromTheActiveDrawing) {
  auto* d = DBnew<Drawing>(DBdrawing);
  d->serial_counter = 41;
  d->mflg |= DBmark_parity;
  DBctx().active_drawing = d;
  auto* s = static_cast<String*>(DBnew_genobj(DBstring, DBvariable_length(DBstring, 3)));
  auto* l = DBnew<List>(DBlist);
  auto* n = DBnew<Node>(DBnode);
  EXPECT_EQ(s->serial, 42);
  EXPECT_EQ(l->serial, 0);  // lists, graph nodes, tree nodes and undo records take none
  EXPECT_EQ(n->serial, 0);
  EXPECT_EQ(d->serial_counter, 42);
  EXPECT_TRUE(s->mflg & DBmark_parity);
  DBctx().active_drawing = nullptr;
  auto* s2 = static_cast<String*>(DBnew_genobj(DBstring, DBvariable_length(DBstring, 3)));
  EXPECT_EQ(s2->serial, 0);
  EXPECT_FALSE(s2->mflg & DBmark_parity);
  for (Genobj* r : {static_cast<Genobj*>(s), static_cast<Genobj*>(s2), static_cast<Genobj*>(l),
                    static_cast<Genobj*>(n), static_cast<Genobj*>(d)})
    DBfree_genobj(r);
}

TEST_F(Pool, InvalidTypesAndLengthsAreRefused) {
  struct Case {
    int type;
    long length;
  } cases[] = {{0, 64}, {DBfree_type, 64}, {58, 64}, {-3, 64}, {DBnode, 8}, {DBstring, -1},
               {DBstring, DBmax_record_length + 1}};
  for (const Case& c : cases) {
    FWheadless().clear();
    EXPECT_EQ(DBnew_genobj(c.type, c.length), nullptr) << c.type << " " << c.length;
    EXPECT_EQ(FWheadless().count(4011), 1);
  }
  EXPECT_EQ(DBvariable_length(DBstring, -1), -1);
  EXPECT_EQ(DBvariable_length(DBstring, DBmax_record_length), -1);
  EXPECT_EQ(DBvariable_length(DBnode, 1), -1);
}

TEST_F(Pool, ValidTypeShowsItsMessage) {
  EXPECT_EQ(DBvalid_type(1, 2050, 0), 1);
  EXPECT_EQ(DBvalid_type(57, 2050, 0), 1);
  EXPECT_EQ(FWheadless().count(2050), 0);
  EXPECT_EQ(DBvalid_type(58, 2050, 0), 0);
  EXPECT_EQ(DBvalid_type(0, 0, 0), 0);
  EXPECT_EQ(FWheadless().count(2050), 1);
}

TEST(PoolDeathTest, ValidTypeEndsTheProgramWithTheExitCode) {
  EXPECT_EXIT(DBvalid_type(99, 0, 7), testing::ExitedWithCode(7), "");
}

TEST_F(Pool, WalkIsNewestFirstAndMayFreeAsItGoes) {
  auto v = make(5);
  std::vector<Genobj*> seen;
  DBfor_each_genobj([&](Genobj* r) {
    if (std::find(v.begin(), v.end(), r) != v.end()) {
      seen.push_back(r);
      DBfree_genobj(r);
    }
  });
  EXPECT_EQ(seen, std::vector<Genobj*>(v.rbegin(), v.rend()));
}

TEST_F(Pool, SortOrdersByAllocation) {
  auto v = make(300);
  // Free every third record and allocate again, so the chain is mixed.
  for (size_t i = 0; i < v.size(); i += 3) DBfree_genobj(v[i]), v[i] = nullptr;
  for (auto& r : v)
    if (!r) r = DBnew<List>(DBlist);
  DBsort_genobj_pool();
  uint64_t last = 0;
  bool ordered = true;
  DBfor_each_genobj([&](Genobj* r) {
    ordered = ordered && DBsequence_of(r) > last;
    last = DBsequence_of(r);
  });
  EXPECT_TRUE(ordered);
  free_all(v);
}

TEST_F(Pool, FeedbackRecordIsTakenOutBeforeItIsFreed) {
  auto* p = DBnew<Node>(DBnode);
  ASSERT_TRUE(DBfeedback_add(p));
  DBfree_genobj(p);
  EXPECT_EQ(FWheadless().count(453), 1);
  EXPECT_FALSE(DBfeedback_contains(p));
}

// Drawing asks for every element whether it is dragged; the answer comes
// from a count of the slots in use, which must follow what they hold.
TEST_F(Pool, FeedbackSlotsAnswerForWhatTheyHold) {
  auto* p = DBnew<Node>(DBnode);
  auto* q = DBnew<Node>(DBnode);
  EXPECT_FALSE(DBfeedback_contains(p));
  ASSERT_TRUE(DBfeedback_add(p));
  ASSERT_TRUE(DBfeedback_add(q));
  DBfeedback_remove(p);
  DBfeedback_remove(p);  // twice: nothing more to take
  EXPECT_FALSE(DBfeedback_contains(p));
  EXPECT_TRUE(DBfeedback_contains(q));
  ASSERT_TRUE(DBfeedback_add(p));
  EXPECT_TRUE(DBfeedback_contains(p));
  DBfeedback_clear();
  EXPECT_FALSE(DBfeedback_contains(p));
  EXPECT_FALSE(DBfeedback_contains(q));
  ASSERT_TRUE(DBfeedback_add(q));
  EXPECT_TRUE(DBfeedback_contains(q));
  DBfeedback_clear();
  DBfree_genobj(p);
  DBfree_genobj(q);
}

TEST_F(Pool, IndexPagePoolFollowsTheLiveCount) {
  DBempty_pool_scope empty;
  ASSERT_EQ(DBlive_count(), 0) << "this case needs an empty pool";
  EXPECT_LE(DBindex_pages_held(), 1);  // no records: none needed, one spare may stay
  auto v = make(3 * 1024);
  EXPECT_EQ(DBindex_pages_held(), 3);
  // Down to 2048: one page spare, kept.
  while (DBlive_count() > 2048) DBfree_genobj(v.back()), v.pop_back();
  EXPECT_EQ(DBindex_pages_held(), 3);
  // 1025 still needs two pages.
  while (DBlive_count() > 1025) DBfree_genobj(v.back()), v.pop_back();
  EXPECT_EQ(DBindex_pages_held(), 3);
  // At 1024 two pages are spare: shrink to exactly the needed one.
  DBfree_genobj(v.back()), v.pop_back();
  EXPECT_EQ(DBindex_pages_held(), 1);
  free_all(v);
  EXPECT_EQ(DBindex_pages_held(), 1);  // an excess of one is kept
}

TEST_F(Pool, SpentReserveSetsLowMemoryAndTheGateTakesItBack) {
  EIset_fail_at(1);  // the next allocation fails; the retry with the reserve spent succeeds
  auto* p = DBnew<Node>(DBnode);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(DBlow_memory());
  EXPECT_FALSE(DBreserve_held());
  EXPECT_EQ(DBcommand_allowed(301), 1);  // the reserve can be had again
  EXPECT_FALSE(DBlow_memory());
  EXPECT_TRUE(DBreserve_held());
  DBfree_genobj(p);
}

TEST_F(Pool, AllocationFailsAfterOneRetryWithoutReserve) {
  EIset_fail_at(1, /*sticky=*/true);
  EXPECT_EQ(DBnew<Node>(DBnode), nullptr);
  EXPECT_TRUE(DBlow_memory());
  // Memory tests fail now: only the always-allowed commands pass.
  for (int id : {101, 103, 104, 106, 112, 201, 202, 203, 204, 605, 609, 610, 613, 701})
    EXPECT_EQ(DBcommand_allowed(id), 1) << id;
  EXPECT_EQ(FWheadless().events().size(), 0u);
  EXPECT_EQ(DBcommand_allowed(301), 0);
  EXPECT_EQ(FWheadless().count(54), 1);
  EXPECT_EQ(FWheadless().beeps(), 1);
  // The memory tests pass again but the reserve cannot be retaken: 54 between two beeps.
  FWheadless().clear();
  EIreset_memory_faults();
  EIset_fail_at(6);  // the five probe blocks are had, the reserve is not
  EXPECT_EQ(DBcommand_allowed(301), 0);
  EXPECT_EQ(FWheadless().count(54), 1);
  EXPECT_EQ(FWheadless().beeps(), 2);
  EIreset_memory_faults();
  EXPECT_EQ(DBcommand_allowed(301), 1);
  EXPECT_FALSE(DBlow_memory());
}

TEST_F(Pool, FailedPageReservationIsReportedOnceByTheGate) {
  DBempty_pool_scope empty;
  ASSERT_EQ(DBlive_count(), 0) << "this case needs an empty pool";
  auto v = make(1024);
  // Record 1025 needs a second page; the page cannot be had.
  EIset_fail_at(2);
  auto* p = DBnew<Node>(DBnode);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(DBreservation_failed());
  EXPECT_EQ(DBindex_pages_held(), 1);
  EXPECT_EQ(DBcommand_allowed(203), 1);  // Undo passes anyway
  EXPECT_EQ(DBcommand_allowed(301), 0);
  EXPECT_EQ(FWheadless().count(3000), 1);
  EXPECT_FALSE(DBreservation_failed());
  EXPECT_EQ(DBcommand_allowed(301), 1);
  DBfree_genobj(p);
  free_all(v);
}

}  // namespace
