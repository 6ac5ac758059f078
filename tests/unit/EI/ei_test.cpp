// The environment interface: string table, message formatting, assertions,
// the failure trap and the memory layer with its injected failures.
#include <gtest/gtest.h>

#include "EI/ei.h"
#include "EI/memory.h"
#include "headless_host.h"

namespace {

struct EI : testing::Test {
  void SetUp() override { FWheadless().clear(); }
  void TearDown() override { EIreset_memory_faults(); }
};

TEST_F(EI, StringTableLoadsByNumberAndKeepsSpacing) {
  EXPECT_STREQ(EIstring(5), "Formwright");
  EXPECT_STREQ(EIstring(54), "Not enough memory to continue -- you can only Save, Print, Select, Undo, and Delete. ");
  EXPECT_STREQ(EIstring(10002), "Danger, Will Robinson!  Invalid constraint relation!");
  EXPECT_STREQ(EIstring(999999), "");
  EXPECT_FALSE(EIstring_exists(999999));
}

TEST_F(EI, FormatSubstitutesByArgumentKind) {
  EXPECT_EQ(EIformat(4011, {"genobj.cpp", 120}),
            "A system error occurred in file genobj.cpp at line 120.  Please contact Quillmarkworks.");
  // A text asking for %s given a number, or %d given a text, still prints safely.
  EXPECT_EQ(EIformat_text("%s|%d|%5.2f|%%|%x", {7, "x", 2.5, 255}), "7|0| 2.50|%|ff");
  EXPECT_EQ(EIformat_text("%d and %d", {1}), "1 and ");
}

TEST_F(EI, FailedAssertionReportsFileAndLineAndGoesOn) {
  int line = __LINE__ + 1;
  bool held = FW_ASSERT(1 + 1 == 3);
  EXPECT_FALSE(held);
  EXPECT_TRUE(FW_ASSERT(true));
  ASSERT_EQ(FWheadless().count(4011), 1);
  EXPECT_EQ(FWheadless().last_text(), EIformat(4011, {"ei_test.cpp", line}));
}

TEST_F(EI, DatabaseProblemBeepsAndShows4032) {
  FW_DB_PROBLEM();
  EXPECT_EQ(FWheadless().beeps(), 1);
  EXPECT_EQ(FWheadless().count(4032), 1);
}

TEST_F(EI, AnswersMapToProgramCodes) {
  FWheadless().push_answer(EIbutton_no);
  FWheadless().push_answer(EIbutton_abort);
  FWheadless().push_answer(EIbutton_cancel);
  EXPECT_EQ(EIyes_no_cancel(54), EIanswer_no);
  EXPECT_EQ(EIok_cancel(54), EIanswer_cancel);
  EXPECT_EQ(EIyes_no_cancel(54), EIanswer_cancel);
  EXPECT_EQ(EIyes_no(54), EIanswer_ok);  // default answer: Yes
  EXPECT_EQ(EIwarning(54), EIanswer_ok);
  FWheadless().push_answer(42);  // no such button: an assertion, counted as Cancel
  EXPECT_EQ(EIwarning(54), EIanswer_cancel);
  EXPECT_EQ(FWheadless().count(4011), 1);
}

TEST_F(EI, TrapReturnsToTheArmedPoint) {
  bool after = false;
  int code = EItrap([&] {
    EXPECT_TRUE(EItrap_armed());
    EIraise(28);
    after = true;
  });
  EXPECT_EQ(code, 28);
  EXPECT_FALSE(after);
  EXPECT_FALSE(EItrap_armed());
  // Nested: the inner armed point catches, the outer finishes normally.
  int inner = 0;
  EXPECT_EQ(EItrap([&] { inner = EItrap([] { EIraise(5); }); }), 0);
  EXPECT_EQ(inner, 5);
}

TEST(EIDeathTest, UnarmedRaiseEndsTheProgramWithTheCode) {
  EXPECT_EXIT(
      {
        EIset_host(&FWheadless());
        EIraise(43);
      },
      testing::ExitedWithCode(43), "");
}

TEST_F(EI, MemoryTestsHonourInjectedFailures) {
  EXPECT_EQ(EIglobal_memory_ok(), 1);
  EXPECT_EQ(EIenough_memory(16300 * 128), 1);
  // More than 128 blocks fails without trying: the pending injected failure
  // is still there afterwards.
  EIset_fail_at(1);
  EXPECT_EQ(EIenough_memory(16300L * 128 + 1), 0);
  EXPECT_EQ(EIalloc(8), nullptr);
  // The third block of five fails.
  EIset_fail_at(3);
  size_t before = EIbytes_in_use();
  EXPECT_EQ(EIenough_memory_default(), 0);
  EXPECT_EQ(EIbytes_in_use(), before);
  EIset_memory_budget(before + 100);
  EXPECT_EQ(EIglobal_memory_ok(), 0);
}

TEST_F(EI, GrowKeepsTheOldBlockWhenOutOfMemory) {
  auto* p = static_cast<char*>(EIalloc(10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(EIblock_size(p), 10u);
  p[9] = 'x';
  EXPECT_EQ(EIgrow(p, 8), p);
  EIset_fail_at(1);
  EXPECT_EQ(EIgrow(p, 100), nullptr);
  EXPECT_EQ(p[9], 'x');
  char* q = static_cast<char*>(EIgrow(p, 100));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[9], 'x');
  EXPECT_EQ(q[50], 0);
  EIfree(q);
}

}  // namespace
