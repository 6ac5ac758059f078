// The debug control panel: Off holds the other controls, the edits follow
// their boxes, OK stores the settings and shows the log window with its
// title, Cancel changes nothing; the log window shows the kept lines.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "EI/config.h"
#include "EI/shell.h"
#include "config_env.h"
#include "debug_panel.h"
#include "qt_host.h"

namespace {

// Each test starts with debug enabled: the file is written, the settings are read from it, and
// only then can EIdebug_setup succeed. TearDown resets the debug state so one test's OK does not
// carry into the next.
struct Debug_panel : testing::Test {
  FWtemp_config config;
  // The log window is made for each test and owned here; the panels only borrow it through their
  // log_window pointer.
  std::unique_ptr<QListWidget> log{FWqt_make_debug_window(nullptr)};
  void SetUp() override {
    config.write_file("[Formwright]\nEnableDebug=1\n");
    EIread_settings(&EIsettings_in_use());
    ASSERT_TRUE(EIdebug_setup("formwright"));
  }
  void TearDown() override { EIdebug_reset(); }
};

TEST_F(Debug_panel, OffHoldsTheControlsAndTheEditsFollowTheirBoxes) {
  FWqt_debug_panel panel(nullptr);
  EXPECT_TRUE(panel.off->isChecked());
  EXPECT_FALSE(panel.show_window->isEnabled());
  EXPECT_FALSE(panel.file_name->isEnabled());
  panel.on->setChecked(true);
  EXPECT_TRUE(panel.show_window->isEnabled());
  EXPECT_FALSE(panel.filter_codes->isEnabled());
  panel.filter_on->setChecked(true);
  EXPECT_TRUE(panel.filter_codes->isEnabled());
  EXPECT_FALSE(panel.file_name->isEnabled());
  EXPECT_EQ(panel.file_name->text(), "DEBUG.LOG");
}

TEST_F(Debug_panel, OkStoresAndShowsTheLogWindowCancelChangesNothing) {
  {
    FWqt_debug_panel panel(nullptr);
    panel.log_window = log.get();
    panel.on->setChecked(true);
    panel.filter_on->setChecked(true);
    // Of "3; 40 x" only the numbers survive: the codes become {3, 40}, and the window title ends
    // in "(3,40)".
    panel.filter_codes->setText("3; 40 x");
    panel.show_window->setChecked(true);
    panel.reject();
  }
  EXPECT_FALSE(EIdebug_state()->active);
  EXPECT_FALSE(log->isVisible());

  FWqt_debug_panel panel(nullptr);
  panel.log_window = log.get();
  panel.on->setChecked(true);
  panel.filter_on->setChecked(true);
  panel.filter_codes->setText("3; 40 x");
  panel.show_window->setChecked(true);
  panel.accept();
  EIdebug* d = EIdebug_state();
  EXPECT_TRUE(d->active);
  EXPECT_EQ(d->filter_codes, (std::vector<unsigned>{3, 40}));
  EXPECT_TRUE(log->isVisible());
  EXPECT_EQ(log->windowTitle(), "DEBUG.LOG - (3,40)");

  FWqt_host host;
  host.set_debug_window(log.get());
  // EIset_host returns the host it replaces, which is put back right after the logging.
  EIhost* old = EIset_host(&host);
  // The 120 lines reach the window through the Qt host, which keeps only the last 100. So the
  // first kept line is "event 20" (120 - 100), and the current row is the last one, 99.
  for (int i = 0; i < 120; ++i) EIdebug_log("event " + std::to_string(i));
  EIset_host(old);
  EXPECT_EQ(log->count(), 100);
  EXPECT_EQ(log->item(0)->text(), "event 20");
  EXPECT_EQ(log->currentRow(), 99);
}

}  // namespace
