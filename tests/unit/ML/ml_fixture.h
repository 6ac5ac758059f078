// Fixture of the macro-language tests: a fresh environment and a new active
// drawing per case, the output of `print` captured, and everything freed
// afterwards (the database fixture checks that no record is left behind).
#pragma once

#include <string>
#include <vector>

#include "CC/MACRO/ml.h"
#include "DB/DRAWING/drawing.h"
#include "db_fixture.h"

struct MLtest : DBtest {
  Drawing* d = nullptr;
  static std::vector<std::string>& printed() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void capture(const std::string& line) { printed().push_back(line); }

  void SetUp() override {
    MLfree_environment();
    DBtest::SetUp();
    d = DBnew_drawing();
    DBset_active_drawing(d);
    printed().clear();
    MLset_output(capture);
  }
  void TearDown() override {
    MLset_output(nullptr);
    MLset_step_limit(0);
    MLfree_environment();
    DBfree_drawing(d);
    DBtest::TearDown();
  }

  // Runs the text; the lines it printed, joined with "|".
  std::string run(const std::string& text, int expected = MLrun_ok) {
    printed().clear();
    int r = MLrun_text(text);
    EXPECT_EQ(r, expected) << text << "\nlast message: " << FWheadless().last_text();
    std::string out;
    for (size_t i = 0; i < printed().size(); ++i) out += (i ? "|" : "") + printed()[i];
    return out;
  }
  // The text of the last message shown.
  static std::string message() { return FWheadless().last_text(); }
  // Runs a text that must be abandoned; the diagnostic it gave.
  std::string fails(const std::string& text) {
    FWheadless().clear();
    run(text, MLrun_abandoned);
    return message();
  }
};
