// Fixture of the list and graph tests: the shared database fixture, with the
// spare-node pool emptied on both sides so that recycled nodes count as
// records left behind only when a test really leaks them.
#pragma once

#include <vector>

#include "../support/db_fixture.h"
#include "DB/lists.h"

struct UTtest : DBtest {
  void SetUp() override {
    UTflush_node_pool();
    DBtest::SetUp();
  }
  void TearDown() override {
    UTflush_node_pool();
    DBtest::TearDown();
  }
};

// A list of the given data, in order.
inline List* UTtest_list(const std::vector<Genobj*>& items) {
  List* list = nullptr;
  for (auto it = items.rbegin(); it != items.rend(); ++it) list = UTcons(*it, list);
  return list;
}

inline std::vector<Genobj*> UTtest_items(const List* list) {
  std::vector<Genobj*> out;
  for (; list; list = UTcdr(list)) out.push_back(UTcar(list));
  return out;
}
