// The stack machine (ml_interp.cpp): what the scripts of tests/ml cannot
// reach: the host's Cancel on a warning, a handle's serial number, the
// memory an array may take, the step limit, the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "CC/MACRO/ml_internal.h"
#include "EI/memory.h"
#include "ml_fixture.h"

namespace {

using MLinterp = MLtest;

TEST_F(MLinterp, CancelOnTheProcedureWarningAbandonsTheRun) {
  run("proc p() return 5");
  FWheadless().push_answer(EIbutton_cancel);
  EXPECT_EQ(run("p()\nprint 2", MLrun_abandoned), "");
  EXPECT_EQ(FWheadless().count(MLmsg_format_detail), 1);
  EXPECT_EQ(message(), "FW-MACRO:(proc) returns value p in string near line 1");
}

TEST_F(MLinterp, PrintShowsARecordByItsSerialNumber) {
  EXPECT_EQ(run("print get_active_drawing()"), "#" + std::to_string(d->serial));
}

TEST_F(MLinterp, AnArrayBeyondWhatMemoryAllowsIsRefused) {
  run("print 1");  // set up first
  EIset_memory_budget(EIbytes_in_use() + 100000);
  std::string refused = fails("int big[100000]");
  EIreset_memory_faults();
  EXPECT_EQ(refused, "FW-MACRO:Array size out of range big in string near line 1");
  EXPECT_EQ(run("int big[100000]\nbig[99999] = 3\nprint big[99999]"), "3");
}

TEST_F(MLinterp, TheStepLimitStopsEndlessLoops) {
  MLset_step_limit(1000);
  EXPECT_EQ(fails("while (1) x = 1"), "FW-MACRO:Step limit reached in string near line 1");
  EXPECT_EQ(fails("func f() return f()\nf()"), "FW-MACRO:Call nested too deeply f in string near line 2");
}

TEST_F(MLinterp, MilltimeCountsMilliseconds) {
  run("t0 = milltime(0)");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string elapsed = run("print milltime(0) - t0");
  double ms = std::stod(elapsed);
  EXPECT_GE(ms, 290);
  EXPECT_LT(ms, 5000);
}

}  // namespace
