// fw.ini: the INI reader and writer, the typed reads, the settings and
// their rules, and the file under XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "EI/config.h"
#include "EI/ei.h"
#include "EI/separators.h"
#include "config_env.h"
#include "headless_host.h"

namespace {

// The fixture gives each test its own config file (the path test expects EIconfig_path() under
// config.dir) and clears the headless host, so event counts such as count(4011) start from zero in
// every test.
struct Config : testing::Test {
  FWtemp_config config;
  void SetUp() override { FWheadless().clear(); }
  void write(const std::string& text) { config.write_file(text); }
};

TEST(Ini, ReadsSectionsKeysAndCommentsLikeTheProfileCalls) {
  EIini ini;
  // A leading byte-order mark is skipped, so "orphan" is read under the empty section name. CR
  // before LF and blanks around names and values are trimmed. One pair of outer double or single
  // quotes is stripped, keeping inner spaces. "[broken" has no closing bracket and opens no
  // section, so EnableDebug=2 stays in Formwright and loses to the earlier 1. "[ other ]" is
  // trimmed to "other".
  ini.parse(
      "\xEF\xBB\xBF"
      "orphan=before any section\r\n"
      "; a comment=not a key\n"
      "[Formwright]\r\n"
      "  EnableDebug = 1  \r\n"
      "# another=comment\n"
      "SmartSnap=\"  PI CN \"\n"
      "Quoted='x'\n"
      "Empty=\n"
      "no equals sign here\n"
      "[broken\n"
      "EnableDebug=2\n"
      "Eq=a=b\n"
      "[ other ]\n"
      "EnableDebug=9\n");
  struct Case {
    const char* section;
    const char* key;
    // A null value means get() must return nullptr for that key.
    const char* value;  // none: absent
  } cases[] = {
      {"formwright", "enabledebug", "1"},  // names ignore case; the first occurrence wins
      {"Formwright", "SmartSnap", "  PI CN "},
      {"Formwright", "Quoted", "x"},
      {"Formwright", "Empty", ""},
      {"Formwright", "Eq", "a=b"},
      {"Formwright", "a comment", nullptr},
      {"Formwright", "another", nullptr},
      {"other", "EnableDebug", "9"},
      {"", "orphan", "before any section"},
      {"Formwright", "no equals sign here", nullptr},
  };
  for (const Case& c : cases) {
    const std::string* v = ini.get(c.section, c.key);
    if (!c.value) {
      EXPECT_EQ(v, nullptr) << c.key;
    } else {
      ASSERT_NE(v, nullptr) << c.key;
      EXPECT_EQ(*v, c.value) << c.key;
    }
  }
}

// set() edits in place: an existing key is rewritten on its own line, a new key goes after the
// last key of its section, and an unknown section is appended at the end. Comments and odd lines
// are kept verbatim.
TEST(Ini, SetKeepsTheRestOfTheFileAndReadsBackItsOwnValues) {
  EIini ini;
  ini.parse("; kept\n[A]\nx=1\n\n[B]\ny=2\nodd line\n");
  EXPECT_TRUE(ini.set("a", "X", "10"));    // replaced where it is
  EXPECT_TRUE(ini.set("A", "z", "3"));     // added at the end of its section
  // A value with outer blanks or quotes is written inside an extra pair of double quotes, so the
  // next parse strips only that pair. The " padded "value" " value becomes w=" padded "value" ",
  // and "quoted" with its quotes becomes q=""quoted"".
  EXPECT_TRUE(ini.set("C", "w", " padded \"value\" "));  // a new section at the end
  EXPECT_TRUE(ini.set("C", "q", "\"quoted\""));
  EXPECT_EQ(ini.text(), "; kept\n[A]\nx=10\nz=3\n\n[B]\ny=2\nodd line\n[C]\nw=\" padded \"value\" \"\nq=\"\"quoted\"\"\n");
  // Parsing the written text again must give back the exact values that were set.
  EIini again;
  again.parse(ini.text());
  EXPECT_EQ(*again.get("C", "w"), " padded \"value\" ");
  EXPECT_EQ(*again.get("C", "q"), "\"quoted\"");
  EXPECT_EQ(*again.get("A", "z"), "3");
}

// Each case would break the line structure if written: a CR or LF in the value, an empty section
// or key, a key holding '=' or starting with '[', ';' or a blank, a section holding ']', or a key
// or value over the length limits.
TEST(Ini, SetRefusesWhatWouldChangeTheFilesStructure) {
  struct Case {
    const char* section;
    std::string key;
    std::string value;
  } cases[] = {
      {"A", "k", "two\nlines"},  {"A", "k", "cr\r"},    {"A", "", "v"},     {"", "k", "v"},
      {"A", "k=v", "v"},         {"A", "[k", "v"},      {"A", ";k", "v"},   {"A]", "k", "v"},
      {"A", " k", "v"},          {"A", std::string(300, 'k'), "v"}, {"A", "k", std::string(5000, 'v')},
  };
  for (const Case& c : cases) {
    EIini ini;
    ini.parse("[A]\nk=old\n");
    EXPECT_FALSE(ini.set(c.section, c.key, c.value)) << c.section << "/" << c.key;
    // A refused set leaves the text byte for byte as it was.
    EXPECT_EQ(ini.text(), "[A]\nk=old\n");
  }
}

TEST(Ini, DamagedTextLosesOnlyItsOwnLines) {
  std::string text = "[Formwright]\n";
  // A line longer than EIini_max_line yields no key, but later lines are still read.
  text += std::string(EIini_max_line + 10, 'x') + "=1\n";  // too long: no value
  // The length argument keeps the embedded NUL byte; a line containing it yields no key.
  text += std::string("Nul=a\0b\n", 8);
  // An over-long section name opens no section, so Good=yes below still belongs to Formwright.
  text += "[" + std::string(EIini_max_name + 1, 's') + "]\n";  // too long a name: no section
  text += "Good=yes\n";
  // Bare brackets, lone '=' and an empty "[]" neither define keys nor change the current section,
  // since Last is still found under Formwright.
  text += "[\n]\n=\n==\n[]\n";
  // The last line is read even without a line end.
  text += "Last=1";  // no line end
  EIini ini;
  ini.parse(text);
  EXPECT_EQ(ini.get("Formwright", "Nul"), nullptr);
  ASSERT_NE(ini.get("Formwright", "Good"), nullptr);
  EXPECT_EQ(*ini.get("Formwright", "Good"), "yes");
  ASSERT_NE(ini.get("Formwright", "Last"), nullptr);
  // Rewriting keeps the damaged lines as they were.
  EIini again;
  // The text keeps the damaged lines, so a second parse and write reproduces it exactly.
  again.parse(ini.text());
  EXPECT_EQ(again.text(), ini.text());
}

TEST_F(Config, ReadSettingConvertsByTypeLetterWithinTheLimit) {
  // The leading blanks of num are skipped and the trailing "xyz" ignored, giving 42. huge is
  // clamped to 2147483647. word has no digits, so the value comes from parsing the default "5".
  // The 400-character long exceeds EIsetting_max_text.
  write("[Formwright]\nnum=  42xyz\nneg=-7\nword=abc\nhuge=99999999999999\nreal=0.40\nbadreal=x1\n"
        "long=" + std::string(400, 'L') + "\n");
  struct IntCase {
    const char* key;
    char type;
    const char* def;
    int expected;
    int present;
  } ints[] = {
      {"num", 'i', "5", 42, 1},           {"neg", 'n', "5", -7, 1},
      {"word", 'I', "5", 5, 1},           // no number: the default's value
      {"huge", 'i', "0", 2147483647, 1},  {"absent", 'i', "250", 250, 0},
      {"absent", 'i', "", 0, 0},
  };
  for (const IntCase& c : ints) {
    // -99 shows that every case really writes the destination, even when the default is used.
    int v = -99;
    // The return value is 1 whenever the key exists, even when its text is no number (word). It is
    // 0 only for absent keys, and an empty default then gives 0.
    EXPECT_EQ(read_setting("Formwright", c.key, c.type, c.def, &v), c.present) << c.key;
    EXPECT_EQ(v, c.expected) << c.key;
  }
  double d = 0;
  EXPECT_EQ(read_setting("Formwright", "real", 'e', "1.0", &d), 1);
  EXPECT_DOUBLE_EQ(d, 0.40);
  // A double that fails to parse takes the default text's value, 3.5.
  read_setting("Formwright", "badreal", 'e', "3.5", &d);
  EXPECT_DOUBLE_EQ(d, 3.5);
  std::string s;
  // Section and key names match regardless of case, and the string is cut to EIsetting_max_text
  // characters.
  EXPECT_EQ(read_setting("formwright", "LONG", 'S', "", &s), 1);
  EXPECT_EQ(s, std::string(EIsetting_max_text, 'L'));
  EXPECT_EQ(read_setting("Formwright", "absent", 'S', "CONVFW", &s), 0);
  EXPECT_EQ(s, "CONVFW");

  // A type letter that does not fit the destination is a fault of the caller.
  int untouched = 3;
  // An 'e' (double) letter with an int destination is refused: it returns 0, leaves the int alone
  // and reports 4011 once.
  EXPECT_EQ(read_setting("Formwright", "num", 'e', "0", &untouched), 0);
  EXPECT_EQ(untouched, 3);
  EXPECT_EQ(FWheadless().count(4011), 1);

  // EIread_int falls back to its default both for absent keys and for text with no number.
  EXPECT_EQ(EIread_int("Formwright", "num", 8), 42);
  EXPECT_EQ(EIread_int("Formwright", "word", 8), 8);
  EXPECT_EQ(EIread_int("Formwright", "absent", 8), 8);
}

TEST_F(Config, SettingsRulesOfSmartSnapAutoSaveAndResolutions) {
  struct Case {
    const char* file;
    std::string smart_snap;
    int auto_save;
    int resolution;
  } cases[] = {
      {"", "PIOCN", 0, 10},
      {"SmartSnap=PIOC\nAutoSaveInterval=30\nSplineDisplayResolution=0\n", "PIOCN", 60, 1},
      {"SmartSnap=PIOCT\nAutoSaveInterval=0\n", "PIOCN", 0, 10},
      {"SmartSnap=NCOIP\nAutoSaveInterval=90\nSplineDisplayResolution=-4\n", "NCOIP", 90, 1},
      {"SmartSnap=PIOCR\nAutoSaveInterval=-5\n", "PIOCN", 0, 10},
      {"SmartSnap=PIOCNN\nAutoSaveInterval=sixty\nSplineDisplayResolution=25\n", "PIOCN", 0, 25},
  };
  for (const Case& c : cases) {
    // Each row rewrites the whole file, so no key leaks into the next row.
    write(std::string("[Formwright]\n") + c.file);
    EIsettings s;
    EIread_settings(&s);
    EXPECT_EQ(s.smart_snap, c.smart_snap) << c.file;
    EXPECT_EQ(s.auto_save_interval, c.auto_save) << c.file;
    EXPECT_EQ(s.spline_display_resolution, c.resolution) << c.file;
  }
}

TEST_F(Config, SettingsReadTheirKeys) {
  // The empty RecentFile2 is skipped. AllAuxErrors counts as present even with an empty value.
  // alternate_args is not in the file, so "-x --" is its default.
  write("[Formwright]\nEnableDebug=1\nFWXDocLine=1\nRecentFile1=/a.fw\nRecentFile2=\nRecentFile3=/c.fw\n"
        "AllAuxErrors=\nDDEtimeout=7.25\nAlternateCommand=conv\nWindowSize=1,2,3,4\n");
  EIsettings s;
  EIread_settings(&s);
  EXPECT_EQ(s.enable_debug, 1);
  EXPECT_TRUE(s.source_echo());
  EXPECT_EQ(s.recent_files, (std::vector<std::string>{"/a.fw", "/c.fw"}));
  EXPECT_TRUE(s.all_aux_errors_present);
  EXPECT_DOUBLE_EQ(s.dde_timeout, 7.25);
  EXPECT_EQ(s.alternate_command, "conv");
  EXPECT_EQ(s.alternate_args, "-x --");
  EXPECT_EQ(s.window_size, "1,2,3,4");

  // An empty file checks defaults that have no key in the file.
  write("");
  EIsettings d;
  EIread_settings(&d);
  EXPECT_FALSE(d.source_echo());
  EXPECT_FALSE(d.all_aux_errors_present);
  EXPECT_DOUBLE_EQ(d.dxf_out_width_factor, 0.40);
  EXPECT_EQ(d.iges_out_nurbs, -1);
}

TEST_F(Config, StartUpWritesMakeBackupOnceAndSetsTheSeparators) {
  write("[Formwright]\nsDecimal=,\nsList=;\n");
  // Separators come from EIapply_settings. EIwrite_start_defaults adds make_backup=0 when the key
  // is missing and keeps the existing lines.
  EIapply_settings();
  EIwrite_start_defaults();
  EXPECT_STREQ(EIdecimal_separator(), ",");
  EXPECT_STREQ(EIlist_separator(), ";");
  std::string text = config.read_file();
  EXPECT_NE(text.find("make_backup=0"), std::string::npos);
  EXPECT_NE(text.find("sList=;"), std::string::npos);

  // Only the decimal separator is set. The list separator would otherwise equal it, so ';' is
  // used. make_backup already exists, so the file must come back unchanged.
  write("[Formwright]\nmake_backup=1\nsDecimal=,\n");  // a list separator equal to the decimal one
  EIapply_settings();
  EIwrite_start_defaults();
  EXPECT_STREQ(EIlist_separator(), ";");
  EXPECT_EQ(config.read_file(), "[Formwright]\nmake_backup=1\nsDecimal=,\n");

  // Separators longer than one character are unusable and fall back to '.' and ','.
  write("[Formwright]\nsDecimal=12\nsList=ab\n");  // unusable: the defaults
  EIapply_settings();
  EXPECT_STREQ(EIdecimal_separator(), ".");
  EXPECT_STREQ(EIlist_separator(), ",");
}

TEST_F(Config, TheFileLivesUnderXdgConfigHomeOrHome) {
  EXPECT_EQ(EIconfig_path(), config.dir + "/formwright/fw.ini");
  // A relative XDG_CONFIG_HOME is ignored and the path falls back to HOME/.config.
  FWscoped_env xdg("XDG_CONFIG_HOME", "relative/dir");  // not absolute: ignored
  FWscoped_env home("HOME", "/home/someone");
  EXPECT_EQ(EIconfig_path(), "/home/someone/.config/formwright/fw.ini");
  FWscoped_env no_xdg("XDG_CONFIG_HOME", nullptr);
  FWscoped_env no_home("HOME", nullptr);
  // With neither variable set there is no path, and a write fails with 0.
  EXPECT_EQ(EIconfig_path(), "");
  EXPECT_EQ(EIconfig_write("Formwright", "k", "v"), 0);
}

TEST_F(Config, AWriteThatFailsChangesNothing) {
  write("[Formwright]\nk=old\n");
  // A regular file used as a parent directory makes the config directory impossible to create.
  std::string blocker = config.dir + "/file";
  std::ofstream(blocker) << "x";
  FWscoped_env xdg("XDG_CONFIG_HOME", (blocker + "/below").c_str());
  EXPECT_EQ(EIconfig_write("Formwright", "k", "new"), 0);
  // The failed write leaves the in-memory copy at the old value.
  EXPECT_EQ(*EIconfig().get("Formwright", "k"), "old");
  // A value that set() refuses is also reported as 0.
  EXPECT_EQ(EIconfig_write("Formwright", "k", "two\nlines"), 0);
}

TEST_F(Config, WrittenValuesSurviveALoad) {
  // A value with a space must survive the write and the reload in EIconfig_load unchanged.
  EXPECT_EQ(EIconfig_write("Formwright", "RecentFile1", "/tmp/a b.fw"), 1);
  EXPECT_EQ(EIconfig_write("Formwright", "EnableDebug", "1"), 1);
  EIconfig_load();
  EXPECT_EQ(*EIconfig().get("Formwright", "RecentFile1"), "/tmp/a b.fw");
  EXPECT_EQ(EIread_int("Formwright", "EnableDebug", 0), 1);
}

TEST(WindowSize, FourNumbersPlaceTheWindowAnythingElseLeavesItToTheSystem) {
  struct Case {
    const char* text;
    bool placed;
    EIwindow_place expected;
  } cases[] = {
      {"*", false, {}},
      {"", false, {}},
      {"10,20,30,40", true, {10, 20, 1024 - 30, 768 - 70}},
      {"10 20\t30 , 40", true, {10, 20, 994, 698}},
      {"10,20,30", false, {}},
      {"10,20,30,40,50", false, {}},
      {"10,20,x,40", false, {}},
      {"2000,2000,2000,2000", true, {2000, 2000, 200, 150}},      // never below the minimum
      {"-500,-500,-500,-500", true, {-500, -500, 1024, 768}},     // nor above the desktop
      {"2147483647,2147483647,0,0", true, {2147483647, 2147483647, 200, 768}},
  };
  for (const Case& c : cases) {
    EIwindow_place p;
    ASSERT_EQ(EIwindow_placement(c.text, 1024, 768, 200, 150, &p), c.placed) << c.text;
    // p is only checked when placement succeeded, since nothing says it is filled otherwise.
    if (!c.placed) continue;
    EXPECT_EQ(p.x, c.expected.x) << c.text;
    EXPECT_EQ(p.y, c.expected.y) << c.text;
    EXPECT_EQ(p.width, c.expected.width) << c.text;
    EXPECT_EQ(p.height, c.expected.height) << c.text;
  }
}

}  // namespace

namespace {

// Inputs the fuzzer found (tests/fuzz/regressions/ini): a first line that
// itself begins with a byte-order mark once lost it when the file was
// written again, and so changed its key.
TEST(Ini, FuzzFoundInputsReadTheSameAfterARewrite) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(FW_TESTS_DIR) / "fuzz/regressions/ini";
  int files = 0;
  // Every stored input is parsed, written, parsed and written again, and both texts must match.
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EIini ini, again;
    ini.parse(bytes.str());
    again.parse(ini.text());
    EXPECT_EQ(again.text(), ini.text()) << entry.path();
    ++files;
  }
  // This keeps an empty regression directory from passing without a single check.
  EXPECT_GT(files, 0);
}

}  // namespace
