// Numbers in dialog texts, in the user's decimal separator.
#include <gtest/gtest.h>

#include <string>

#include "CL/dialogs/dialog_numbers.h"
#include "EI/separators.h"
#include "headless_host.h"

namespace {

// Clears the headless host before each test, so messages, beeps and texts recorded by an earlier
// test cannot be counted here.
struct CLdialog_numbers : testing::Test {
  void SetUp() override { FWheadless().clear(); }
};

// Sets the decimal separator for one test's scope; the destructor puts "." back even when an
// ASSERT leaves the test early, so later tests start from the default.
struct Separator_guard {
  explicit Separator_guard(const char* sep) { EIset_decimal_separator(sep); }
  ~Separator_guard() { EIset_decimal_separator("."); }
};

TEST_F(CLdialog_numbers, NumbersAreJudgedByTheirPrefix) {
  Separator_guard comma(",");
  struct Case {
    const char* text;
    bool valid;
  };
  // Only the prefix counts: "12abc" passes on its "12". A lone sign, a lone separator, or an
  // exponent with no digits ("1e", "1e+") fails, and so does a leading "+".
  const Case cases[] = {
      {"12", true},  {"-12", true}, {"12,5", true}, {",5", true},   {"5,", true},  {"1e5", true},
      {"1E-5", true}, {"1,5e+3", true}, {"12abc", true}, {"", false}, {"-", false}, {",", false},
      {"abc", false}, {"1e", false}, {"1e+", false}, {"+1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IOis_number(c.text), c.valid) << c.text;
  EXPECT_FALSE(IOis_number(nullptr));
}

TEST_F(CLdialog_numbers, DialogNumbersUseTheUsersSeparator) {
  Separator_guard comma(",");
  std::string control;
  IOset_dialog_number(&control, 2.5);
  EXPECT_EQ(control, "2,5");
  IOset_dialog_fixed(&control, 3.14159, 2);
  EXPECT_EQ(control, "3,14");
  // 1e30 will not fit the fixed form with 3 decimals, so the text falls back to the exponent form.
  IOset_dialog_fixed(&control, 1e30, 3);  // too wide for the fixed form
  EXPECT_EQ(control, "1e+30");
  bool valid = false;
  EXPECT_EQ(IOget_dialog_number("12,75", &valid), 12.75);
  EXPECT_TRUE(valid);
  EXPECT_EQ(IOget_dialog_number("x", &valid), 0.0);
  EXPECT_FALSE(valid);
}

// Runs under the default "." separator. Each scan skips any text before a number and leaves the
// cursor just past it. When no number is left, the scan gives 0 and the cursor ends at the
// string's end.
TEST_F(CLdialog_numbers, ScanningSkipsToTheNextNumber) {
  const char* text = "x = 12.5, y=-3 end";
  const char* cursor = text;
  EXPECT_EQ(IOscan_number(&cursor), 12.5);
  EXPECT_STREQ(cursor, ", y=-3 end");
  EXPECT_EQ(IOscan_number(&cursor), -3.0);
  EXPECT_EQ(IOscan_number(&cursor), 0.0);
  EXPECT_STREQ(cursor, "");
}

}  // namespace
