// Runs every macro script under tests/ml on a new drawing and compares what
// it printed and showed with the expectations written in it:
//   # expect: TEXT     one printed line, in order (a line end inside a
//                      printed string starts the next line, as on a terminal)
//   # message: TEXT    one message box or question shown, in order (the
//                      script's input name is its file name)
//   # exit: 1          the run is abandoned (otherwise it must run to its end)
// The same scripts run through `formwright-cli run` (tests/ml/run_scripts.cmake).
// The scripts are where the language's cases live; the other tests here
// reach what a script cannot (the machine's state, the host's answers,
// several runs, the step limit).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ml_fixture.h"

namespace {

namespace fs = std::filesystem;

fs::path scripts_dir() { return fs::path(FW_TESTS_DIR) / "ml"; }

std::vector<std::string> script_names() {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(scripts_dir()))
    if (e.is_regular_file() && e.path().extension() == ".fwx")
      names.push_back(fs::relative(e.path(), scripts_dir()).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Expectations {
  std::vector<std::string> printed, messages;
  int exit = 0;
};

Expectations read_expectations(const fs::path& path) {
  Expectations x;
  std::ifstream in(path);
  std::string line;
  auto take = [&](const std::string& key, std::vector<std::string>* into) {
    size_t at = line.find(key);
    if (at == std::string::npos) return false;
    into->push_back(line.substr(at + key.size()));
    return true;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (take("# expect: ", &x.printed) || take("# message: ", &x.messages)) continue;
    size_t at = line.find("# exit: ");
    if (at != std::string::npos) x.exit = std::stoi(line.substr(at + 8));
  }
  return x;
}

struct MLscript : MLtest, testing::WithParamInterface<std::string> {};

TEST_P(MLscript, PrintsAndShowsWhatItExpects) {
  fs::path path = scripts_dir() / GetParam();
  Expectations want = read_expectations(path);
  // The diagnostics name the input as it was given: run it by its file name.
  fs::path here = fs::current_path();
  fs::current_path(path.parent_path());
  FWheadless().clear();
  printed().clear();
  int result = MLrun_file(path.filename().string().c_str());
  fs::current_path(here);

  std::vector<std::string> lines;
  for (const std::string& p : printed())
    for (size_t from = 0;;) {
      size_t end = p.find('\n', from);
      lines.push_back(p.substr(from, end == std::string::npos ? std::string::npos : end - from));
      if (end == std::string::npos) break;
      from = end + 1;
    }
  std::vector<std::string> shown;
  for (const auto& e : FWheadless().events())
    if (e.kind == FWheadless_host::Event::box || e.kind == FWheadless_host::Event::system_error) shown.push_back(e.text);
  EXPECT_EQ(lines, want.printed);
  EXPECT_EQ(shown, want.messages);
  EXPECT_EQ(result == MLrun_ok ? 0 : 1, want.exit);
}

INSTANTIATE_TEST_SUITE_P(Scripts, MLscript, testing::ValuesIn(script_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
