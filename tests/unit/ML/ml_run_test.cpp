// The run driver: files, strings, runs asked for during a run, the memory
// reserve, the source echo, the step limit, the extension table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "CC/MACRO/ml_internal.h"
#include "DB/string_record.h"
#include "EI/memory.h"
#include "ml_fixture.h"

namespace {

namespace fs = std::filesystem;

using MLrun = MLtest;

struct Temp_file {
  fs::path path;
  explicit Temp_file(const std::string& text, const char* name = "ml_run_test.fwx") {
    path = fs::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << text;
  }
  ~Temp_file() { fs::remove(path); }
};

TEST_F(MLrun, FilesWithCarriageReturnsAndCtrlZ) {
  Temp_file f("x = 1\r\nprint x + 1\r\n\x1aprint 99\n");
  EXPECT_EQ(MLrun_file(f.path.string().c_str()), MLrun_ok);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0], "2");
  Temp_file empty("", "ml_run_empty.fwx");
  EXPECT_EQ(MLrun_file(empty.path.string().c_str()), MLrun_ok);
}

TEST_F(MLrun, AMissingFileIsReported) {
  EXPECT_EQ(MLrun_file("/nonexistent/dir/none.fwx"), MLrun_no_input);
  EXPECT_EQ(FWheadless().count(30004), 1);  // "File i/o error -- ENOENT"
}

TEST_F(MLrun, AStringRecordRuns) {
  String* s = DBnew_string("print 6 * 7");
  EXPECT_EQ(MLrun_string(s), MLrun_ok);
  DBfree_genobj(s);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0], "42");
  // A long string is read through its own input, never the push-back buffer.
  std::string longer = "x = 0\n";
  for (int i = 0; i < 200; ++i) longer += "x = x + 1\n";
  EXPECT_EQ(run(longer + "print x"), "200");
}

TEST_F(MLrun, TheMemoryReserveIsCheckedBeforeARun) {
  run("print 1");  // set up first
  EIset_fail_at(1, true);
  EXPECT_EQ(MLrun_text("print 2"), MLrun_abandoned);
  EIreset_memory_faults();
  EXPECT_EQ(message(), "FW-MACRO:Could not preallocate memory in string near line 0");
  EXPECT_EQ(run("print 3"), "3");
}

TEST_F(MLrun, AnArrayBeyondWhatMemoryAllowsIsRefused) {
  run("print 1");  // set up first
  EIset_memory_budget(EIbytes_in_use() + 100000);
  std::string refused = fails("int big[100000]");
  EIreset_memory_faults();
  EXPECT_EQ(refused, "FW-MACRO:Array size out of range big in string near line 1");
  EXPECT_EQ(run("int big[100000]\nbig[99999] = 3\nprint big[99999]"), "3");
}

TEST_F(MLrun, TheSourceEcho) {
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

TEST_F(MLrun, TheStepLimitStopsEndlessLoops) {
  MLset_step_limit(1000);
  EXPECT_EQ(fails("while (1) x = 1"), "FW-MACRO:Step limit reached in string near line 1");
  EXPECT_EQ(fails("func f() return f()\nf()"), "FW-MACRO:Call nested too deeply f in string near line 2");
}

TEST_F(MLrun, MilltimeCountsMilliseconds) {
  run("t0 = milltime(0)");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string elapsed = run("print milltime(0) - t0");
  double ms = std::stod(elapsed);
  EXPECT_GE(ms, 290);
  EXPECT_LT(ms, 5000);
}

TEST_F(MLrun, NoExtensionsYet) { EXPECT_FALSE(MLrun_extension(11001)); }

TEST_F(MLrun, WithoutAHostOutputPrintGoesToTheDocumentLine) {
  MLset_output(nullptr);
  run("print 1, \"a\"");
  EXPECT_EQ(FWheadless().events().back().text, "1 a");
  EXPECT_EQ(FWheadless().events().back().kind, FWheadless_host::Event::prompt);
}

TEST_F(MLrun, TheHashOfANameIsItsOwn) {
  EXPECT_EQ(MLhash("a", 1), 97u);
  EXPECT_EQ(MLhash("ab", 2), (97u + (98u << 1) + ((97u + (98u << 1)) >> 8)) & 0xFFu);
  // Signed bytes count negative.
  const char high[] = {static_cast<char>(0xC3), 0};
  EXPECT_EQ(MLhash(high, 1), static_cast<unsigned>((-61 + (-61 >> 8)) & 0xFF));
}

}  // namespace
