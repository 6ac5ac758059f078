// Shared fixture of the database tests: clears the recorded messages and
// injected faults, and checks that a test leaves no record behind (the cases
// run shuffled in one process).
#pragma once

#include <gtest/gtest.h>

#include "DB/context.h"
#include "DB/genobj.h"
#include "EI/memory.h"
#include "headless_host.h"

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
