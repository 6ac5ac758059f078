// Every input the equation fuzzer ever found a fault with
// (tests/fuzz/regressions/equation), run as the fuzzer runs it (the steps
// and what must hold after them are in tests/fuzz/equation_run.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/undo.h"
#include "EI/message_ids.h"
#include "db_fixture.h"
#include "../../fuzz/equation_run.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> regression_files() {
  std::vector<std::string> names;
  fs::path dir = fs::path(FW_TESTS_DIR) / "fuzz" / "regressions" / "equation";
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

using DBfuzz_equation_regression = DBtest;

TEST_F(DBfuzz_equation_regression, EveryFoundInputEndsCleanly) {
  const std::vector<std::string> files = regression_files();
  EXPECT_FALSE(files.empty());
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(FWrun_equation_input(text), "") << path;
  }
}

}  // namespace
