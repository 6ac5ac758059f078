// Plain cells: the heap lists of the command layer.
#include <gtest/gtest.h>

#include <vector>

#include "UT/lists.h"
#include "headless_host.h"

namespace {

struct UTcells : testing::Test {
  void SetUp() override { FWheadless().clear(); }
  int item[4] = {};
  void* a = &item[0];
  void* b = &item[1];
  void* c = &item[2];
};

TEST_F(UTcells, FollowTheListRules) {
  UTcell* list = UTcell_cons(a, UTcell_cons(b, UTcell_cons(c, nullptr)));
  EXPECT_EQ(UTcell_length(list), 3);
  EXPECT_EQ(UTcell_member(b, list), 1);
  EXPECT_EQ(UTcell_member(&item[3], list), 0);
  std::vector<void*> seen;
  UTcell_map([&](void* p) { seen.push_back(p); }, list);
  EXPECT_EQ(seen, (std::vector<void*>{a, b, c}));

  UTcell* first = list;
  EXPECT_EQ(UTcell_pop(&list), a);
  EXPECT_EQ(list, first);
  EXPECT_EQ(UTcell_remove(b, &list), 1);  // the first cell again stays
  EXPECT_EQ(list, first);
  EXPECT_EQ(UTcell_car(list), c);
  EXPECT_EQ(UTcell_remove(b, &list), 0);
  EXPECT_EQ(UTcell_pop(&list), c);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(UTcell_pop(&list), nullptr);
  EXPECT_EQ(UTcell_car(nullptr), nullptr);
  EXPECT_EQ(UTcell_cdr(nullptr), nullptr);
}

TEST_F(UTcells, FreeStopsAtACellWithoutData) {
  UTcell* list = UTcell_cons(a, UTcell_cons(nullptr, UTcell_cons(c, nullptr)));
  UTcell* rest = UTcell_cdr(list);
  UTcell_free(list);
  EXPECT_EQ(FWheadless().count(163), 1);
  // Only the first cell is gone; the rest is still the caller's to free.
  EXPECT_EQ(UTcell_length(rest), 2);
  rest->data = b;
  UTcell_free(rest);
  EXPECT_EQ(FWheadless().count(163), 1);
}

}  // namespace
