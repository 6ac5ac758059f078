// Shared fixture of the database tests: clears the recorded messages and
// injected faults, and checks that a test leaves no record behind (the cases
// run shuffled in one process).
#pragma once

#include <gtest/gtest.h>

#include "DB/SOLVE/expr.h"
#include "DB/context.h"
#include "DB/genobj.h"
#include "EI/memory.h"
#include "headless_host.h"

// For a case that needs an empty pool: the records start-up made (the
// function table) are freed for the case and made again after it.
struct DBempty_pool_scope {
  DBempty_pool_scope() { DBfree_functions(); }
  ~DBempty_pool_scope() {
    EIreset_memory_faults();  // a case that stopped early may have left some
    DBinit_functions();
  }
  DBempty_pool_scope(const DBempty_pool_scope&) = delete;
  DBempty_pool_scope& operator=(const DBempty_pool_scope&) = delete;
};

struct DBtest : testing::Test {
  long live_at_start = 0;
  void SetUp() override {
    FWheadless().clear();
    EIreset_memory_faults();
    DBretake_reserve();  // an earlier case may have spent it
    live_at_start = DBlive_count();
  }
  void TearDown() override {
    EIreset_memory_faults();
    DBfeedback_clear();
    DBctx().active_drawing = nullptr;
    EXPECT_EQ(DBlive_count(), live_at_start) << "records left behind";
  }
};
