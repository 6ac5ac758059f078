// List-node lists and the spare-node pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "DB/context.h"
#include "EI/memory.h"
#include "DB/lists.h"
#include "list_fixture.h"

namespace {

// Six zeroed records serve as list data; only their addresses matter, as distinct values for the
// lists to hold.
struct UTlists : UTtest {
  Genobj item[6] = {};
  Genobj* a = &item[0];
  Genobj* b = &item[1];
  Genobj* c = &item[2];
  Genobj* d = &item[3];
};

using Items = std::vector<Genobj*>;

TEST_F(UTlists, PopKeepsTheFirstNodeInPlace) {
  List* list = UTtest_list({a, b, c});
  List* first = list;
  EXPECT_EQ(UTpop(&list), a);
  // Pop moves the second node's contents into the head node and releases the second node, so the
  // head pointer stays valid.
  EXPECT_EQ(list, first);
  EXPECT_EQ(UTtest_items(list), (Items{b, c}));
  EXPECT_EQ(DBctx().spare_count, 1);  // the second node went to the pool
  UTfree_list(list);
}

TEST_F(UTlists, PopOfTheLastElementEmptiesTheList) {
  List* list = UTtest_list({a});
  EXPECT_EQ(UTpop(&list), a);
  EXPECT_EQ(list, nullptr);
  // Popping an empty list gives null and leaves it empty.
  EXPECT_EQ(UTpop(&list), nullptr);
  EXPECT_EQ(list, nullptr);
}

TEST_F(UTlists, RemoveUnlinksTheFirstNodeHoldingTheData) {
  struct Case {
    Items before;
    Genobj* removed;
    int found;
    Items after;
  };
  const Case cases[] = {
      {{a, b}, a, 1, {b}},
      {{a, b, c}, b, 1, {a, c}},
      {{a, b, c}, c, 1, {a, b}},
      {{a, b, a}, a, 1, {b, a}},
      {{a, b}, d, 0, {a, b}},
      {{a}, a, 1, {}},
      {{}, a, 0, {}},
  };
  for (const Case& k : cases) {
    List* list = UTtest_list(k.before);
    List* first = list;
    EXPECT_EQ(UTremove(k.removed, &list), k.found);
    EXPECT_EQ(UTtest_items(list), k.after);
    // The first node survives whenever something is left.
    if (!k.after.empty()) {
      // Removing the head copies its successor into the head node, which is why the head stays the
      // same.
      EXPECT_EQ(list, first);
    }
    UTfree_list(list);
  }
}

TEST_F(UTlists, ReleasedNodeComesBackWithItsSerial) {
  List* node = UTcons(a, nullptr);
  node->serial = 4242;
  UTfree_list(node);
  // A released node goes to the front of the pool with its data cleared.
  EXPECT_EQ(DBctx().spare_nodes, node);
  EXPECT_EQ(node->data, nullptr);
  const long live = DBlive_count();

  List* again = UTcons(b, nullptr);
  // Cons takes the pooled node first, so the live count does not grow and the serial set earlier
  // is still there.
  EXPECT_EQ(again, node);
  EXPECT_EQ(again->serial, 4242);
  EXPECT_EQ(again->data, b);
  EXPECT_EQ(again->next, nullptr);
  EXPECT_EQ(DBctx().spare_count, 0);
  EXPECT_EQ(DBlive_count(), live);
  UTfree_list(again);
}

TEST_F(UTlists, FlushFreesThePooledNodes) {
  const long live = DBlive_count();
  UTfree_list(UTtest_list({a, b, c}));
  EXPECT_EQ(DBctx().spare_count, 3);
  // Nodes in the pool are still allocated, so they count as live until the flush frees them.
  EXPECT_EQ(DBlive_count(), live + 3);  // pooled nodes stay allocated
  UTflush_node_pool();
  EXPECT_EQ(DBctx().spare_nodes, nullptr);
  EXPECT_EQ(DBctx().spare_count, 0);
  EXPECT_EQ(DBlive_count(), live);
}

TEST_F(UTlists, ConsGivesNoneWhenMemoryIsExhausted) {
  EIset_fail_at(1, true);
  List* list = UTtest_list({a});  // an empty pool: the allocation must fail
  EIreset_memory_faults();
  EXPECT_EQ(list, nullptr);
  DBretake_reserve();
}

TEST_F(UTlists, QueriesAndReshaping) {
  List* list = UTtest_list({a, b, c});
  EXPECT_EQ(UTlength(list), 3);
  EXPECT_EQ(UTlength(nullptr), 0);
  EXPECT_EQ(UTmember(b, list), 1);
  EXPECT_EQ(UTmember(d, list), 0);
  EXPECT_EQ(UTlast(list), c);
  EXPECT_EQ(UTlast(nullptr), nullptr);
  EXPECT_EQ(UTcar(nullptr), nullptr);
  EXPECT_EQ(UTcdr(nullptr), nullptr);
  *UTcar_address(list) = d;
  EXPECT_EQ(UTcar(list), d);

  // The first argument is the data replaced and the second its replacement; with no b left, the
  // second call finds nothing and gives 0.
  EXPECT_EQ(UTreplace(b, a, list), 1);
  EXPECT_EQ(UTreplace(b, a, list), 0);
  EXPECT_EQ(UTtest_items(list), (Items{d, a, c}));

  Items seen;
  UTmap([&](Genobj* g) { seen.push_back(g); }, list);
  EXPECT_EQ(seen, (Items{d, a, c}));

  // Reverse returns the new head, which was the last node.
  list = UTreverse(list);
  EXPECT_EQ(UTtest_items(list), (Items{c, a, d}));
  EXPECT_EQ(UTreverse(nullptr), nullptr);

  EXPECT_EQ(UTconcat(nullptr, list), list);
  EXPECT_EQ(UTconcat(list, nullptr), list);
  List* tail = UTtest_list({b});
  // Concat links the tail onto the end of the first list and returns that list's head; a null on
  // either side gives the other list back.
  EXPECT_EQ(UTconcat(list, tail), list);
  EXPECT_EQ(UTtest_items(list), (Items{c, a, d, b}));
  UTfree_list(list);
}

TEST_F(UTlists, RemoveFreeIfReleasesEveryMatch) {
  List* list = UTtest_list({a, b, a, c, a});
  UTremove_free_if([&](Genobj* g) { return g == a ? 1 : 0; }, &list);
  EXPECT_EQ(UTtest_items(list), (Items{b, c}));
  // Every one of the three nodes holding a goes to the pool, not just the first match.
  EXPECT_EQ(DBctx().spare_count, 3);
  UTremove_free_if([](Genobj*) { return 1; }, &list);
  EXPECT_EQ(list, nullptr);
}

TEST_F(UTlists, MoveToEnd) {
  struct Case {
    Genobj* moved;
    int to_end;
    Items after;
  };
  const Case cases[] = {
      {b, 1, {a, c, b}}, {a, 1, {b, c, a}}, {c, 1, {a, b, c}}, {c, 0, {c, a, b}},
      {a, 0, {a, b, c}}, {d, 1, {a, b, c}}, {d, 0, {a, b, c}},
  };
  for (const Case& k : cases) {
    List* list = UTtest_list({a, b, c});
    List* before = list;
    list = UTmove_to_end(list, k.moved, k.to_end);
    EXPECT_EQ(UTtest_items(list), k.after);
    if (k.moved == d) {
      EXPECT_EQ(list, before);
    }
    UTfree_list(list);
  }
  EXPECT_EQ(UTmove_to_end(nullptr, a, 1), nullptr);
}

// Keys in `sel`, sorted ascending: compare(earlier, later) >= 0.
const auto ascending = [](Genobj* x, Genobj* y) { return y->sel - x->sel; };

TEST_F(UTlists, SortIsStableAndKeepsEveryNode) {
  std::mt19937 rng(7);
  // The sizes cover the empty list, a single node, small odd and even counts, and a long odd one.
  for (int n : {0, 1, 2, 3, 5, 64, 1001}) {
    std::vector<Genobj> records(static_cast<size_t>(n));
    Items items;
    for (Genobj& r : records) {
      // Keys between 0 and 3 give many ties, so a sort that reorders equal keys would not match
      // std::stable_sort below.
      r.sel = static_cast<int32_t>(rng() % 4);  // many equal keys
      items.push_back(&r);
    }
    List* list = UTtest_list(items);
    List* only = list;
    list = UTsort(list, ascending);
    if (n == 1) {
      // A one-node list comes back as the same node.
      EXPECT_EQ(list, only);
    }

    std::stable_sort(items.begin(), items.end(), [](Genobj* x, Genobj* y) { return x->sel < y->sel; });
    EXPECT_EQ(UTtest_items(list), items) << n << " nodes";
    UTfree_list(list);
  }
}

}  // namespace
