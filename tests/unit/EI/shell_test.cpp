// The shell around message boxes (counters, the message deferred while
// printing, the output released during a box), the choice box, start-up
// failure, help, the debug facility, the command line and the auto-save
// clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EI/config.h"
#include "EI/ei.h"
#include "EI/shell.h"
#include "config_env.h"
#include "headless_host.h"

namespace {

// The headless host, noting what the shell looked like while each box was
// open, and the timer and help requests.
struct Watching_host : FWheadless_host {
  // A snapshot of shell state taken when the host is asked to show a box: the message id, the
  // open-box count, the wrapper depth and the output levels released at that moment.
  struct Seen {
    int id;
    int boxes_open;
    int wrapper_depth;
    int released;
  };
  std::vector<Seen> seen;
  std::vector<int> timer;
  std::vector<std::pair<std::string, int>> help;
  bool help_works = true;
  std::vector<std::string> choice_buttons;
  int choice_answer = 1;
  int debug_changes = 0;
  // Static, so the capture-less lambdas given to EIset_output_release can set and clear it.
  static inline int released_levels = 0;

  // Each override records the snapshot first, then delegates so the headless host still counts
  // events and supplies answers.
  int message_box(int id, const std::string& text, int style) override {
    seen.push_back({id, EIboxes_open(), EIwrapper_depth(), released_levels});
    return FWheadless_host::message_box(id, text, style);
  }
  void system_error(int id, const std::string& text) override {
    seen.push_back({id, EIboxes_open(), EIwrapper_depth(), released_levels});
    FWheadless_host::system_error(id, text);
  }
  // The choice box is not delegated: it returns choice_answer and keeps the text and both button
  // labels.
  int choice(int id, const std::string& text, const std::string& first, const std::string& second) override {
    seen.push_back({id, EIboxes_open(), EIwrapper_depth(), released_levels});
    choice_buttons = {text, first, second};
    return choice_answer;
  }
  void message_timer(int ms) override { timer.push_back(ms); }
  bool show_help(const std::string& path, int request) override {
    help.emplace_back(path, request);
    return help_works;
  }
  void debug_log_changed() override { ++debug_changes; }
};

struct Shell : testing::Test {
  Watching_host host;
  EIhost* old = nullptr;
  void SetUp() override { old = EIset_host(&host); }
  // Global shell state is undone in this order. Printing is turned off first because
  // EIshow_deferred_message returns false while printing, and the drain loop below would never
  // end.
  void TearDown() override {
    EIset_printing(false);
    EIset_output_release(nullptr, nullptr);
    while (EIdeferred_message() != 0) EIshow_deferred_message();
    EIset_host(old);
    EIreset_help();
    EIdebug_reset();
  }
};

TEST_F(Shell, CountersShowAnOpenBoxAndAreZeroBetweenBoxes) {
  EIwarning(54);
  EImessage_text("plain", EIstyle_ok);
  EIyes_no_cancel_system_text("system");
  EIchoice(54, 73, 74);
  ASSERT_EQ(host.seen.size(), 4u);
  // A wrapper counts itself and the core box under it.
  EXPECT_EQ(host.seen[0].boxes_open, 2);
  EXPECT_EQ(host.seen[0].wrapper_depth, 1);
  EXPECT_EQ(host.seen[1].boxes_open, 1);
  EXPECT_EQ(host.seen[1].wrapper_depth, 0);
  EXPECT_EQ(host.seen[2].wrapper_depth, 1);
  EXPECT_EQ(host.seen[3].boxes_open, 1);
  EXPECT_EQ(EIboxes_open(), 0);
  // choice() does not reach the headless events, so the last event is the one from
  // EIyes_no_cancel_system_text.
  EXPECT_EQ(host.events().back().style, EIstyle_yes_no_cancel_system);
}

TEST_F(Shell, TheMainStreamsOutputIsReleasedDuringEveryKindOfBox) {
  static std::vector<int> restored;
  restored.clear();
  // The release hook reports three levels released, and the restore hook must get that same count
  // back once per box.
  EIset_output_release(
      [] {
        Watching_host::released_levels = 3;
        return 3;
      },
      [](int levels) {
        restored.push_back(levels);
        Watching_host::released_levels = 0;
      });
  EIwarning(54);
  EIsystem_error("stop");
  FW_ASSERT(false);
  EIchoice(54, 73, 74);
  ASSERT_EQ(host.seen.size(), 4u);
  // Warning, system error, failed assertion and choice all run with the output released.
  for (const auto& s : host.seen) EXPECT_EQ(s.released, 3) << s.id;
  EXPECT_EQ(restored, (std::vector<int>{3, 3, 3, 3}));
  EXPECT_EQ(Watching_host::released_levels, 0);
}

TEST_F(Shell, AWarningWhilePrintingIsShownLaterOnceAndALaterOneReplacesIt) {
  EIset_printing(true);
  // While printing, a warning returns -1 without showing. The later 4011 replaces 54 as the
  // deferred message, and each deferral starts a 1000 ms timer.
  EXPECT_EQ(EIwarning(54), -1);
  EXPECT_EQ(EImessage_format(4011, EIstyle_warning, {"f.cpp", 7}), -1);
  EXPECT_TRUE(host.seen.empty());
  EXPECT_EQ(EIdeferred_message(), 4011);
  EXPECT_EQ(host.timer, (std::vector<int>{1000, 1000}));

  // The timer ticks while printing goes on: still deferred, nothing shown.
  EXPECT_FALSE(EIshow_deferred_message());
  EXPECT_TRUE(host.seen.empty());

  EIset_printing(false);
  EXPECT_TRUE(EIshow_deferred_message());
  EXPECT_EQ(host.count(4011), 1);
  EXPECT_EQ(host.count(54), 0);
  EXPECT_EQ(host.last_text(), EIformat(4011, {"f.cpp", 7}));
  // The deferred message is shown through the warning wrapper, and the timer is stopped with 0.
  EXPECT_EQ(host.seen.back().wrapper_depth, 1);  // shown as EIwarning
  EXPECT_EQ(host.timer.back(), 0);
  // With nothing pending the call still reports true and shows nothing more.
  EXPECT_TRUE(EIshow_deferred_message());
  EXPECT_EQ(host.count(4011), 1);
}

TEST_F(Shell, TheDeferredMessageWaitsWhileAnotherWarningIsOpen) {
  struct Ticking_host : Watching_host {
    bool tick_result = true;
    int message_box(int id, const std::string& text, int style) override {
      // This simulates the timer firing while warning 55 is open.
      if (id == 55) tick_result = EIshow_deferred_message();  // the timer fires during this box
      return Watching_host::message_box(id, text, style);
    }
  } ticking;
  EIset_host(&ticking);
  EIset_printing(true);
  EIwarning(54);
  EIset_printing(false);
  EIwarning(55);
  // The deferred 54 must wait until no warning is open.
  EXPECT_FALSE(ticking.tick_result);
  EXPECT_EQ(ticking.count(54), 0);
  EXPECT_TRUE(EIshow_deferred_message());
  EXPECT_EQ(ticking.count(54), 1);
  // ticking is destroyed at the end of the body, so the fixture's host is put back before TearDown
  // calls the shell.
  EIset_host(&host);
}

TEST_F(Shell, BoxesOtherThanByIdShowThePrintingWarningFirst) {
  EIset_printing(true);
  EImessage_text("text", EIstyle_ok);
  EIsystem_error("stop");
  EXPECT_EQ(EIchoice(54, 73, 74), 1);
  std::vector<int> ids;
  for (const auto& s : host.seen) ids.push_back(s.id);
  // While printing, each box that is not a by-id warning is preceded by message 906: the text box
  // and system error (id 0), and the choice (54).
  EXPECT_EQ(ids, (std::vector<int>{906, 0, 906, 0, 906, 54}));
}

TEST_F(Shell, ChoiceNamesItsButtonsAndAnswersOneOrTwo) {
  host.choice_answer = 1;
  EXPECT_EQ(EIchoice(54, 73, 74), 1);
  // Button labels come from string ids 73 and 74.
  EXPECT_EQ(host.choice_buttons, (std::vector<std::string>{EIstring(54), "&Undo editing", "&Continue editing"}));
  // Any answer other than 1, including a closed box, counts as the second button.
  for (int answer : {2, 0, -1, 7}) {  // the second button, or the box closed
    host.choice_answer = answer;
    EXPECT_EQ(EIchoice(54, 73, 74), 2) << answer;
  }
  // The headless host asks an OK/Cancel box in its place.
  EIset_host(&FWheadless());
  FWheadless().clear();
  FWheadless().push_answer(EIbutton_cancel);
  EXPECT_EQ(EIchoice(54, 73, 74), 2);
  EXPECT_EQ(EIchoice(54, 73, 74), 1);
  EXPECT_EQ(FWheadless().count(54), 2);
  EIset_host(&host);
}

TEST_F(Shell, StartUpFailureBeepsAndShowsAStopBox) {
  EIstartup_failure(53);
  EXPECT_EQ(host.beeps(), 1);
  ASSERT_EQ(host.events().back().kind, FWheadless_host::Event::system_error);
  // The text is string 53.
  EXPECT_EQ(host.events().back().text, "Not enough memory to run.");
}

struct Help : Shell {
  // mkdtemp replaces the XXXXXX in place, so dir holds the created directory.
  std::string dir = (std::filesystem::temp_directory_path() / "fwhelpXXXXXX").string();
  std::unique_ptr<FWscoped_env> path;
  void SetUp() override {
    Shell::SetUp();
    ::mkdtemp(dir.data());
    // PATH lists a missing directory and an empty entry before dir, so the lookup must skip both.
    path = std::make_unique<FWscoped_env>("PATH", ("/nonexistent::" + dir).c_str());
  }
  void TearDown() override {
    // PATH is restored before the directory is removed.
    path.reset();
    std::filesystem::remove_all(dir);
    Shell::TearDown();
  }
};

TEST_F(Help, AMissingHelpFileBeepsAndSaysSo) {
  // With no help file: a beep, message 422, and no request reaches the host.
  EXPECT_EQ(EIhelp(EIhelp_contents), 0);
  EXPECT_EQ(host.beeps(), 1);
  EXPECT_EQ(host.count(422), 1);
  EXPECT_TRUE(host.help.empty());
  // Quit succeeds when no file was opened, and asks the host nothing.
  EXPECT_EQ(EIhelp(EIhelp_quit), 1);  // nothing was opened: nothing to close
  EXPECT_TRUE(host.help.empty());
}

TEST_F(Help, TheHelpFileIsFoundAlongThePathAndOpenedAndClosed) {
  std::ofstream(dir + "/fwhelp.hlp") << "help";
  std::ofstream(dir + "/winhelp.hlp") << "help on help";
  EXPECT_EQ(EIhelp(EIhelp_contents), 1);
  EXPECT_EQ(EIhelp(EIhelp_using), 1);
  EXPECT_EQ(EIhelp(EIhelp_quit), 1);
  using Request = std::pair<std::string, int>;
  // Contents sends 3 and "using" sends 4 for winhelp.hlp. Quit sends 2 to each opened file, in the
  // order they were opened.
  EXPECT_EQ(host.help, (std::vector<Request>{{dir + "/fwhelp.hlp", 3},
                                             {dir + "/winhelp.hlp", 4},
                                             {dir + "/fwhelp.hlp", 2},
                                             {dir + "/winhelp.hlp", 2}}));
  // A host that cannot show help gives message 30058 instead of 422.
  host.help_works = false;
  EXPECT_EQ(EIhelp(EIhelp_contents), 0);
  EXPECT_EQ(host.count(30058), 1);
  EXPECT_EQ(host.count(422), 0);
}

TEST(HelpLookup, NamesThatAreNoPlainFileNamesAreNotLookedUp) {
  // Empty names, names with directory parts, and the over-long name are refused without searching.
  for (const char* name : {"", "../etc/passwd", "/bin/sh", "averylongname.hlp"})
    EXPECT_EQ(EIfind_help_file(name), "") << name;
}

struct Debug : Shell {
  FWtemp_config config;
  void start(const std::string& file) {
    config.write_file("[Formwright]\n" + file);
    // The settings in use are reset to defaults before reading, so keys from a previous start() do
    // not carry over.
    EIsettings_in_use() = EIsettings{};
    EIread_settings(&EIsettings_in_use());
  }
  std::string log_path() const { return config.dir + "/debug.txt"; }
};

TEST_F(Debug, TheFacilityExistsOnlyWithEnableDebug) {
  start("");
  EXPECT_FALSE(EIdebug_setup("/usr/bin/formwright"));
  EXPECT_EQ(EIdebug_state(), nullptr);
  // Without EnableDebug there is no facility, and logging is a no-op that still returns 1.
  EXPECT_EQ(EIdebug_log("nothing"), 1);

  start("EnableDebug=1\n");
  ASSERT_TRUE(EIdebug_setup("/usr/bin/formwright"));
  EXPECT_FALSE(EIdebug_state()->active);
  EXPECT_FALSE(EIdebug_state()->log_to_file);
  EXPECT_EQ(EIdebug_state()->file_name, "DEBUG.LOG");

  start("EnableDebug=1\nAllAuxErrors=" + log_path() + "\n");
  ASSERT_TRUE(EIdebug_setup("/usr/bin/formwright"));
  EXPECT_TRUE(EIdebug_state()->active);
  EXPECT_TRUE(EIdebug_state()->log_to_file);
  EXPECT_EQ(EIdebug_state()->file_name, log_path());

  start("EnableDebug=1\nAllAuxErrors=\n");
  ASSERT_TRUE(EIdebug_setup("/usr/bin/formwright"));
  // An empty AllAuxErrors names the log after the executable, "formwright.LOG".
  EXPECT_EQ(EIdebug_state()->file_name, "formwright.LOG");
}

TEST_F(Debug, LinesGoToTheFileAndTheWindowKeepsTheLastHundred) {
  start("EnableDebug=1\nAllAuxErrors=" + log_path() + "\n");
  ASSERT_TRUE(EIdebug_setup("formwright"));
  EIdebug_state()->show_window = true;
  for (int i = 1; i <= 105; ++i) EXPECT_EQ(EIdebug_log("line " + std::to_string(i)), 1);
  const auto& lines = EIdebug_state()->lines;
  ASSERT_EQ(lines.size(), EIdebug_max_lines);
  EXPECT_EQ(lines.front(), "line 6");
  EXPECT_EQ(lines.back(), "line 105");
  EXPECT_EQ(host.debug_changes, 105);
  std::ifstream in(log_path(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().substr(0, 16), "line 1\r\nline 2\r\n");
  // Each line ends in CRLF: 9 lines of 8 bytes, 90 of 9 and 6 of 10, 942 bytes in all.
  EXPECT_EQ(text.str().size(), std::string("line 1\r\n").size() * 9 + std::string("line 10\r\n").size() * 90 +
                                   std::string("line 100\r\n").size() * 6);

  // A file that cannot be opened drops the line quietly.
  EIdebug_state()->file_name = config.dir + "/no/such/dir/log";
  // An unopenable log file drops the line with 0 and shows no box.
  EXPECT_EQ(EIdebug_log("lost"), 0);
  EXPECT_TRUE(host.events().empty());
}

TEST(DebugFilter, CodesAreSplitAtBlanksCommasAndSemicolons) {
  struct Case {
    const char* text;
    std::vector<unsigned> codes;
  } cases[] = {
      {"", {}},
      {"12", {12}},
      {"1, 2;3  4", {1, 2, 3, 4}},
      {"7,x,8,-1,70000", {7, 8}},
      {"1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7}},
      {"11111111111111111111111111111111 22", {}},  // only the first 32 characters count
  };
  for (const Case& c : cases) EXPECT_EQ(EIdebug_parse_filter(c.text), c.codes) << c.text;
  EXPECT_EQ(EIdebug_filter_text({3, 40, 500}), "3,40,500");
  EIdebug d;
  EXPECT_EQ(EIdebug_window_title(d), "DEBUG.LOG - (ALL)");
  d.filter_on = true;
  // A filter that is on but has no codes still shows (ALL).
  EXPECT_EQ(EIdebug_window_title(d), "DEBUG.LOG - (ALL)");
  d.filter_codes = {3, 40};
  EXPECT_EQ(EIdebug_window_title(d), "DEBUG.LOG - (3,40)");
}

TEST(CommandLine, OptionsAndTheDrawingName) {
  struct Case {
    std::vector<const char*> args;
    bool open_at_start, print, undo_off, zoom;
    const char* macro;
    const char* drawing;
  } cases[] = {
      {{}, true, false, false, false, "", ""},
      {{"part"}, true, false, false, false, "", "part.fw"},
      {{"dir.d/part"}, true, false, false, false, "", "dir.d/part.fw"},
      {{"part.old"}, true, false, false, false, "", "part.old"},
      {{"-zu", "-c", "part.fw"}, false, false, true, true, "", "part.fw"},
      {{"-m", "run.fwx"}, true, false, false, false, "run.fwx", ""},  // the macro is not the drawing
      {{"-mrun.fwx", "-p", "a.fw"}, true, true, false, false, "run.fwx", "a.fw"},
      {{"-cm", "run.fwx", "a"}, false, false, false, false, "run.fwx", "a.fw"},
      {{"-s", "ignored", "-a", "-i", "a.fw"}, true, false, false, false, "", "a.fw"},
      {{"a.fw", "-z"}, true, false, false, true, "", "a.fw"},
      {{"--", "-odd"}, true, false, false, false, "", "-odd.fw"},
      {{"-x", "-"}, true, false, false, false, "", ""},  // unknown options ignored
      {{"-m"}, true, false, false, false, "", ""},       // an option without its argument
      {{"one.fw", "two.fw"}, true, false, false, false, "", "two.fw"},
  };
  for (const Case& c : cases) {
    // No program name is passed: every element of args is parsed as an argument.
    EIcommand_line cl = EIparse_command_line(static_cast<int>(c.args.size()), c.args.data());
    std::string label;
    for (const char* a : c.args) label += std::string(a) + " ";
    EXPECT_EQ(cl.open_at_start, c.open_at_start) << label;
    EXPECT_EQ(cl.print_and_exit, c.print) << label;
    EXPECT_EQ(cl.undo_off, c.undo_off) << label;
    EXPECT_EQ(cl.zoom_to_fit, c.zoom) << label;
    EXPECT_EQ(cl.macro_file, c.macro) << label;
    EXPECT_EQ(cl.drawing, c.drawing) << label;
  }
}

TEST(AutoSave, ThirtySecondsSavesEverySixtyAndZeroNever) {
  EIauto_save clock{EIauto_save_seconds(30), 0};
  std::vector<double> saves;
  for (double t = 0; t <= 200; t += 1)
    if (clock.due(t)) saves.push_back(t);
  // Starting at 0 and polling each second, an interval of 30 requested seconds fires at 60, 120
  // and 180.
  EXPECT_EQ(saves, (std::vector<double>{60, 120, 180}));
  EIauto_save off{EIauto_save_seconds(0), 0};
  // An interval of 0 is never due.
  for (double t = 0; t <= 100000; t += 1000) EXPECT_FALSE(off.due(t));
}

}  // namespace
