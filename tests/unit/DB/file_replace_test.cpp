// Saving over an existing drawing never loses it: every way the save can
// fail (each file-system call made to fail in turn, a file-size limit)
// leaves the old file and its backup byte for byte as they were and no
// temporary file behind; the backup holds the previous version, as a link or
// as a copy; permissions and symbolic links are kept.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/dwgfile.h"
#include "DB/file_replace.h"
#include "EI/files.h"
#include "db_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct File_replace : DBtest {
  std::string dir;
  Drawing* d = nullptr;

  void SetUp() override {
    DBtest::SetUp();
    EIreset_file_faults();
    dir = fs::path(testing::TempDir()) / ("fw_replace_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    d = drawing(3);
  }
  void TearDown() override {
    EIreset_file_faults();
    DBfree_drawing(d);
    fs::remove_all(dir);
    DBtest::TearDown();
  }
  Drawing* drawing(int points) {
    Drawing* x = DBnew_drawing();
    DBset_active_drawing(x);
    for (int i = 0; i < points; ++i) DBcreate_cpt(x, i, 2 * i);
    DBset_active_drawing(nullptr);
    return x;
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  // An existing drawing with its backup, each with bytes of its own.
  void old_files(const std::string& target) {
    std::ofstream(target, std::ios::binary) << "the old drawing";
    std::ofstream(DBbackup_name(target), std::ios::binary) << "the older backup";
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(File_replace, EveryFailingCallLeavesTheOldFileAndItsBackupAsTheyWere) {
  struct Case {
    const char* what;
    int call;
    int error;
    int skip;
    int message;
    const char* backup;  // what the backup holds afterwards
  };
  // The backup is made just before the rename over the target: when that
  // rename fails, the backup already holds the old drawing (the target too).
  const Case cases[] = {
      {"no temporary file", EIcall_make_temp, EACCES, 0, 2013, "the older backup"},
      {"a write", EIcall_write, ENOSPC, 0, 2028, "the older backup"},
      {"the sync of the file", EIcall_sync, EIO, 0, 2005, "the older backup"},
      {"the close of the file", EIcall_close, EIO, 0, 2005, "the older backup"},
      {"the backup's link", EIcall_link, EIO, 0, 2041, "the older backup"},
      {"the backup's copy", EIcall_copy, EIO, 0, 2041, "the older backup"},
      {"the backup's rename", EIcall_rename, EIO, 0, 2041, "the older backup"},
      {"the rename over the target", EIcall_rename, EACCES, 1, 2013, "the old drawing"},
  };
  const std::string target = path("keep.fw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    old_files(target);
    const std::set<std::string> before = names();
    FWheadless().clear();
    EIfail_file_call(c.call, c.error, c.skip);
    // The copy is what a file system without hard links makes.
    if (c.call == EIcall_copy) EIfail_file_call(EIcall_link, ENOTSUP, 0, true);
    EXPECT_NE(DBsave_drawing_file(d, target.c_str(), nullptr, true), 0);
    EIreset_file_faults();
    EXPECT_EQ(FWheadless().count(c.message), 1);
    EXPECT_EQ(read_all(target), "the old drawing");
    EXPECT_EQ(read_all(DBbackup_name(target)), c.backup);
    EXPECT_EQ(names(), before) << "a temporary file was left behind";
  }
}

TEST_F(File_replace, TheBackupHoldsThePreviousVersionAsALinkOrAsACopy) {
  const std::string target = path("twice.fw");
  ASSERT_EQ(DBsave_drawing_file(d, target.c_str(), nullptr, true), 0);
  EXPECT_FALSE(fs::exists(DBbackup_name(target))) << "nothing to keep yet";
  const std::string first = read_all(target);
  Drawing* bigger = drawing(5);
  for (bool links : {true, false}) {
    SCOPED_TRACE(links ? "hard link" : "copy");
    ASSERT_EQ(DBsave_drawing_file(d, target.c_str(), nullptr), 0);
    // A file system without hard links: the backup is a copy.
    if (!links) EIfail_file_call(EIcall_link, EPERM, 0, true);
    ASSERT_EQ(DBsave_drawing_file(bigger, target.c_str(), nullptr, true), 0);
    EIreset_file_faults();
    EXPECT_EQ(read_all(DBbackup_name(target)), first);
    EXPECT_NE(read_all(target), first);
    EXPECT_EQ(fs::hard_link_count(target), 1u) << "the new file is a file of its own";
    EXPECT_EQ(names(), (std::set<std::string>{"twice.fw", "twice.bkp"}));
  }
  DBfree_drawing(bigger);
  EXPECT_EQ(FWheadless().events().size(), 0u);
}

// Under `ulimit -f` a write past the limit fails with EFBIG (the signal is
// ignored, as the programs do); the old file stays whole.
TEST_F(File_replace, AFileSizeLimitFailsTheSaveAndKeepsTheOldFile) {
  const std::string target = path("limited.fw");
  ASSERT_EQ(DBsave_drawing_file(d, target.c_str(), nullptr), 0);
  const std::string before = read_all(target);
  Drawing* big = drawing(2000);  // far beyond 8 KiB, and beyond one transfer buffer
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 8192;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  FWheadless().clear();
  int r = DBsave_drawing_file(big, target.c_str(), nullptr);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_EQ(r, EFBIG);
  EXPECT_EQ(FWheadless().count(2027), 1);  // "File to big."
  EXPECT_EQ(read_all(target), before);
  EXPECT_EQ(names(), std::set<std::string>{"limited.fw"});
  DBfree_drawing(big);
}

TEST_F(File_replace, PermissionsAndSymbolicLinksAreKept) {
  const std::string real = path("real.fw");
  ASSERT_EQ(DBsave_drawing_file(d, real.c_str(), nullptr), 0);
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string link = path("link.fw");
  fs::create_symlink("real.fw", link);
  const std::string before = read_all(real);
  Drawing* other = drawing(4);
  ASSERT_EQ(DBsave_drawing_file(other, link.c_str(), nullptr, true), 0);
  DBfree_drawing(other);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(read_all(real), before);
  EXPECT_EQ(read_all(path("real.bkp")), before);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(File_replace, TheBackupNameReplacesTheLastExtensionOfTheName) {
  struct Case {
    const char* path;
    const char* backup;
  };
  for (const Case& c : {Case{"a/b.fw", "a/b.bkp"}, Case{"x.tar.fw", "x.tar.bkp"}, Case{"plain", "plain.bkp"},
                        Case{"dir.d/plain", "dir.d/plain.bkp"}, Case{"/r/.hidden", "/r/.bkp"}})
    EXPECT_EQ(DBbackup_name(c.path), c.backup) << c.path;
}

}  // namespace
