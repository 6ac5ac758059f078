// The input and the token reader (ml_lexer.cpp): the bytes of a file that
// no script in the repository can be trusted to keep (carriage returns, a
// Ctrl-Z), a long text, and the source echo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ml_fixture.h"

namespace {

namespace fs = std::filesystem;

using MLlexer = MLtest;

struct Temp_file {
  fs::path path;
  explicit Temp_file(const std::string& text, const char* name) {
    path = fs::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << text;
  }
  ~Temp_file() { fs::remove(path); }
};

TEST_F(MLlexer, FilesWithCarriageReturnsAndCtrlZ) {
  Temp_file f("x = 1\r\nprint x + 1\r\n\x1aprint 99\n", "ml_lexer_test.fwx");
  EXPECT_EQ(MLrun_file(f.path.string().c_str()), MLrun_ok);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0], "2");
  Temp_file empty("", "ml_lexer_empty.fwx");
  EXPECT_EQ(MLrun_file(empty.path.string().c_str()), MLrun_ok);
}

TEST_F(MLlexer, ALongTextIsReadThroughItsOwnInputNeverThePushBackBuffer) {
  std::string longer = "x = 0\n";
  for (int i = 0; i < 200; ++i) longer += "x = x + 1\n";
  EXPECT_EQ(run(longer + "print x"), "200");
}

TEST_F(MLlexer, TheSourceEcho) {
  run("");  // the library script is never echoed
  MLset_source_echo(true);
  run("x = 1\nprint x\n");
  MLset_source_echo(false);
  std::vector<std::string> prompts;
  for (const auto& e : FWheadless().events())
    if (e.kind == FWheadless_host::Event::prompt) prompts.push_back(e.text);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0], "1 x = 1");
  EXPECT_EQ(prompts[1], "2 print x");
}

}  // namespace
