// Every input the equation fuzzer ever found a fault with
// (tests/fuzz/regressions/equation), run as the fuzzer runs it: parsed on a
// new drawing without undo recording, then committed to an equation of
// another drawing in an undo step. Each must end with a result or a message
// placed inside the text, without an internal assertion or database
// problem, and leave no record behind.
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
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FWheadless().clear();
    const long live = DBlive_count();

    Drawing* d = DBnew_drawing();
    DBset_active_drawing(d);
    DBequation_parse parse;
    if (DBparse_equation(text.c_str(), DBeq_plain, d, &parse) != 0) {
      EXPECT_EQ(parse.result, nullptr);
      EXPECT_GE(parse.position, 0);
      EXPECT_LE(parse.position, static_cast<long>(text.size()));
    }
    DBset_active_drawing(nullptr);
    DBfree_drawing(d);

    d = DBnew_drawing();
    DBset_active_drawing(d);
    DBbegin_undo();
    Equation* e = DBnew_equation({0, 0});
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(DBinsert(d, e), 1);
    (void)DBcommit_equation(e, text.c_str(), DBeq_plain);
    DBend_undo();
    DBset_active_drawing(nullptr);
    DBfree_drawing(d);

    EXPECT_EQ(FWheadless().count(EImsg_assertion), 0);
    EXPECT_EQ(FWheadless().count(EImsg_db_problem), 0);
    EXPECT_EQ(DBlive_count(), live);
  }
}

}  // namespace
