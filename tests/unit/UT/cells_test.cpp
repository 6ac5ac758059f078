// Plain cells: the heap lists of the command layer.
#include <gtest/gtest.h>

#include <vector>

#include "UT/cells.h"
#include "headless_host.h"

namespace {

// Each test starts with an empty host record. a, b and c point at distinct elements of item, so
// they are distinct non-null data; item[3] is never put in a list.
struct UTcells : testing::Test {
  void SetUp() override { FWheadless().clear(); }
  int item[4] = {};
  void* a = &item[0];
  void* b = &item[1];
  void* c = &item[2];
};

TEST_F(UTcells, FollowTheListRules) {
  // UTcell_cons puts a cell in front, so building from the inside out gives the order a, b, c.
  UTcell* list = UTcell_cons(a, UTcell_cons(b, UTcell_cons(c, nullptr)));
  EXPECT_EQ(UTcell_length(list), 3);
  EXPECT_EQ(UTcell_member(b, list), 1);
  EXPECT_EQ(UTcell_member(&item[3], list), 0);
  std::vector<void*> seen;
  UTcell_map([&](void* p) { seen.push_back(p); }, list);
  EXPECT_EQ(seen, (std::vector<void*>{a, b, c}));

  // Pop and remove keep the caller's head cell in place: the list pointer still equals first after
  // both.
  UTcell* first = list;
  EXPECT_EQ(UTcell_pop(&list), a);
  EXPECT_EQ(list, first);
  EXPECT_EQ(UTcell_remove(b, &list), 1);  // the first cell again stays
  EXPECT_EQ(list, first);
  EXPECT_EQ(UTcell_car(list), c);
  EXPECT_EQ(UTcell_remove(b, &list), 0);
  EXPECT_EQ(UTcell_pop(&list), c);
  EXPECT_EQ(list, nullptr);
  // Popping an empty list gives nullptr, and car and cdr of nullptr are nullptr, not a fault.
  EXPECT_EQ(UTcell_pop(&list), nullptr);
  EXPECT_EQ(UTcell_car(nullptr), nullptr);
  EXPECT_EQ(UTcell_cdr(nullptr), nullptr);
}

TEST_F(UTcells, FreeStopsAtACellWithoutData) {
  // The middle cell has null data, so freeing from the head stops there.
  UTcell* list = UTcell_cons(a, UTcell_cons(nullptr, UTcell_cons(c, nullptr)));
  UTcell* rest = UTcell_cdr(list);
  UTcell_free(list);
  // That stop is recorded once as message 163.
  EXPECT_EQ(FWheadless().count(163), 1);
  // Only the first cell is gone; the rest is still the caller's to free.
  EXPECT_EQ(UTcell_length(rest), 2);
  // Once the middle cell has data, the rest is freed without a further message 163.
  rest->data = b;
  UTcell_free(rest);
  EXPECT_EQ(FWheadless().count(163), 1);
}

TEST_F(UTcells, BitsAndWordChains) {
  unsigned char bytes[3] = {};
  // Bits are numbered from the low bit of byte 0: bit 11 is byte 1, bit 3, giving 0x08; bit 23 is
  // byte 2, bit 7, giving 0x80.
  UTbit_set(bytes, 0, 1);
  UTbit_set(bytes, 11, 1);
  UTbit_set(bytes, 23, 1);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0x08);
  EXPECT_EQ(bytes[2], 0x80);
  EXPECT_EQ(UTbit_test(bytes, 11), 1);
  EXPECT_EQ(UTbit_test(bytes, 10), 0);
  UTbit_set(bytes, 11, 0);
  EXPECT_EQ(bytes[1], 0x00);

  // next comes first in the struct; the chain functions set and follow it.
  struct Link {
    Link* next;
    int value;
  };
  Link x{nullptr, 1}, y{nullptr, 2}, z{nullptr, 3};
  Link* head = nullptr;
  // Each push goes in front, so the chain becomes z, y, x.
  for (Link* l : {&x, &y, &z}) UTpush_word_chain(&head, l);
  EXPECT_EQ(head, &z);
  // Removing y links z to x. Removing an item that is absent returns 0 and leaves the chain as it
  // is.
  EXPECT_EQ(UTremove_word_chain(&head, &y), 1);
  EXPECT_EQ(UTremove_word_chain(&head, &y), 0);
  EXPECT_EQ(head, &z);
  EXPECT_EQ(z.next, &x);
  EXPECT_EQ(UTremove_word_chain(&head, &z), 1);
  EXPECT_EQ(head, &x);
}

}  // namespace
