// Every input the macro fuzzer ever found a fault with
// (tests/fuzz/regressions/macro), run as the fuzzer runs it: on a new
// drawing with a step limit. Each must end, without an internal assertion
// or database problem, and leave no record behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EI/message_ids.h"
#include "ml_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> regression_files() {
  std::vector<std::string> names;
  fs::path dir = fs::path(FW_TESTS_DIR) / "fuzz" / "regressions" / "macro";
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

using MLfuzz_regression = MLtest;

TEST_F(MLfuzz_regression, EveryFoundInputEndsCleanly) {
  for (const std::string& path : regression_files()) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FWheadless().clear();
    MLset_step_limit(20000);
    int result = MLrun_text(source);
    EXPECT_TRUE(result == MLrun_ok || result == MLrun_abandoned);
    EXPECT_EQ(FWheadless().count(EImsg_assertion), 0);
    EXPECT_EQ(FWheadless().count(EImsg_db_problem), 0);
    MLfree_environment();
  }
}

}  // namespace
