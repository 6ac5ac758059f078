// The Qt host: boxes with the program's button sets answered with the
// program's codes (also when closed), the choice box, the deferred message
// on its timer, the document line, the Pause key, the wait cursor and the
// state of the other windows around a box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "EI/ei.h"
#include "EI/shell.h"
#include "box_answerer.h"
#include "headless_host.h"
#include "qt_host.h"

namespace {

// Fixture that installs the Qt host for each test and restores the previous host afterwards.
// TearDown clears the printing flag first, so a test that stops while printing is on does not
// leave later warnings deferred.
struct Qt_host : testing::Test {
  FWqt_host host;
  EIhost* old = nullptr;
  // EIset_host returns the host it replaces. It is kept in old so that TearDown can put it back.
  void SetUp() override { old = EIset_host(&host); }
  void TearDown() override {
    EIset_printing(false);
    EIset_host(old);
  }
};

// Each style word maps to a button set, an icon and a default button number, compared as the raw
// integers in FWqt_box_style. For example, yes_no_default_no gives buttons 4 and default 1, where
// yes_no_cancel gives buttons 3 and default 0.
TEST(Qt_style, StyleWordsGiveButtonsIconAndDefault) {
  struct Case {
    int style, buttons, icon, default_button;
  } cases[] = {
      {EIstyle_warning, 0, 3, 0},          {EIstyle_stop, 0, 1, 0},
      {EIstyle_yes_no_cancel, 3, 2, 0},    {EIstyle_yes_no_default_no, 4, 2, 1},
      {EIstyle_warning_system, 0, 3, 0},   {EIstyle_ok_cancel_system, 1, 3, 0},
      {EIstyle_yes_no_cancel_system, 3, 2, 0},
  };
  for (const Case& c : cases) {
    FWqt_box_style s = FWqt_style_of(c.style);
    EXPECT_EQ(s.buttons, c.buttons) << c.style;
    EXPECT_EQ(s.icon, c.icon) << c.style;
    EXPECT_EQ(s.default_button, c.default_button) << c.style;
  }
  // FWqt_text turns both a lone \r and the pair \r\n into a single \n, so "a\r\nb" gives one line
  // break and not two.
  EXPECT_EQ(FWqt_text("Could not open file.\rOpening drawing as Untitled."),
            "Could not open file.\nOpening drawing as Untitled.");
  EXPECT_EQ(FWqt_text("a\r\nb"), "a\nb");
}

// Closing the box without a button gives a different code for each button set: cancel for
// yes_no_cancel and ok_cancel, no for yes_no, and ok for a warning.
TEST_F(Qt_host, BoxesAnswerWithTheProgramsCodesAndClosingIsCancel) {
  using A = FWbox_answerer;
  struct Case {
    int style;
    A::Action action;
    int answer;
    const char* what;
  } cases[] = {
      {EIstyle_yes_no_cancel, A::press(QMessageBox::Yes), EIanswer_ok, "Yes"},
      {EIstyle_yes_no_cancel, A::press(QMessageBox::No), EIanswer_no, "No"},
      {EIstyle_yes_no_cancel, A::press(QMessageBox::Cancel), EIanswer_cancel, "Cancel"},
      {EIstyle_yes_no_cancel, A::close_box(), EIanswer_cancel, "close box"},
      {EIstyle_yes_no_cancel, A::press_key(Qt::Key_Escape), EIanswer_cancel, "Escape"},
      {EIstyle_yes_no, A::press(QMessageBox::Yes), EIanswer_ok, "Yes"},
      {EIstyle_yes_no, A::close_box(), EIanswer_no, "close box"},
      {EIstyle_yes_no_default_no, A::press_key(Qt::Key_Return), EIanswer_no, "Enter on the default"},
      {EIstyle_ok_cancel, A::press(QMessageBox::Ok), EIanswer_ok, "OK"},
      {EIstyle_ok_cancel, A::close_box(), EIanswer_cancel, "close box"},
      {EIstyle_warning, A::close_box(), EIanswer_ok, "close box"},
      {EIstyle_yes_no_cancel_system, A::press(QMessageBox::No), EIanswer_no, "No"},
  };
  for (const Case& c : cases) {
    // A fresh answerer for each case, so seen() holds only the one box that this case opens.
    FWbox_answerer answerer;
    answerer.then(c.action);
    // The answer is the program's code (EIanswer_*), not the QMessageBox button value the answerer
    // pressed.
    EXPECT_EQ(EImessage(54, c.style), c.answer) << c.style << " " << c.what;
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].title, "Formwright");
    EXPECT_EQ(answerer.seen()[0].text.toStdString(), EIstring(54));
  }
  // After every case has returned, no box is still counted as open.
  EXPECT_EQ(EIboxes_open(), 0);
}

TEST_F(Qt_host, BoxesShowTheirIconsAndButtonSets) {
  FWbox_answerer answerer;
  // One Escape is queued for each of the three boxes below; they are answered in the order they
  // appear.
  for (int i = 0; i < 3; ++i) answerer.then(FWbox_answerer::press_key(Qt::Key_Escape));
  EIwarning(54);
  EIyes_no_default_no(54);
  EIsystem_error("stop");
  ASSERT_EQ(answerer.seen().size(), 3u);
  EXPECT_EQ(answerer.seen()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(answerer.seen()[0].buttons.size(), 1u);
  EXPECT_EQ(answerer.seen()[1].icon, QMessageBox::Question);
  EXPECT_EQ(answerer.seen()[1].buttons.size(), 2u);
  // The default button is compared by its text; a throwaway QMessageBox supplies the label Qt
  // gives the standard No button.
  EXPECT_EQ(answerer.seen()[1].default_button, QMessageBox().addButton(QMessageBox::No)->text());
  EXPECT_EQ(answerer.seen()[2].icon, QMessageBox::Critical);
  // The system error box shows the given text as it is, where the other calls take a string
  // number.
  EXPECT_EQ(answerer.seen()[2].text, "stop");
}

// EIchoice labels its two buttons from strings 73 and 74 and answers 1 or 2 by position; Escape
// and closing both count as the second button.
TEST_F(Qt_host, ChoiceNamesItsButtonsAndClosingIsTheSecond) {
  using A = FWbox_answerer;
  struct Case {
    A::Action action;
    int answer;
  } cases[] = {
      {A::press_text("&Undo editing"), 1},
      {A::press_text("&Continue editing"), 2},
      {A::press_key(Qt::Key_Escape), 2},
      {A::close_box(), 2},
  };
  for (const Case& c : cases) {
    FWbox_answerer answerer;
    answerer.then(c.action);
    EXPECT_EQ(EIchoice(54, 73, 74), c.answer);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].icon, QMessageBox::Warning);
  }
}

TEST_F(Qt_host, AWarningDeferredWhilePrintingAppearsOnTheTimerOnce) {
  FWbox_answerer answerer;
  // Two OK answers are queued, so a wrong second showing would also be answered and counted
  // instead of blocking the test.
  answerer.then(FWbox_answerer::press(QMessageBox::Ok));
  answerer.then(FWbox_answerer::press(QMessageBox::Ok));
  EIset_printing(true);
  // While printing, EIwarning returns -1 at once and keeps the message for later instead of
  // showing a box.
  EXPECT_EQ(EIwarning(54), -1);
  EXPECT_EQ(EIwarning(53), -1);  // replaces the first
  // 300 ms with printing still on: the timer must not show the message yet.
  QTest::qWait(300);
  EXPECT_TRUE(answerer.seen().empty());
  EIset_printing(false);
  // Once printing is off, 1500 ms is enough for the timer to show the kept message once;
  // EIdeferred_message then reads 0.
  QTest::qWait(1500);
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].text.toStdString(), EIstring(53));
  EXPECT_EQ(EIdeferred_message(), 0);
  // A further 1200 ms without a second box shows that the timer does not show it again.
  QTest::qWait(1200);
  EXPECT_EQ(answerer.seen().size(), 1u);
}

TEST_F(Qt_host, OtherWindowsAreHeldWhileABoxIsOpen) {
  QWidget main_window;
  QWidget drawing(&main_window);
  QLabel line;
  QDialog modeless;
  host.attach(&main_window, &drawing, &line, nullptr);
  host.add_modeless(&modeless);
  drawing.setCursor(Qt::CrossCursor);
  bool dialog_enabled = true;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  FWbox_answerer answerer;
  // The answerer runs this while the box is open, so the state is captured during the box; it then
  // clicks OK to close it.
  answerer.then([&](QWidget* w) {
    dialog_enabled = modeless.isEnabled();
    cursor = drawing.cursor().shape();
    static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  EIwarning(54);
  // During the box the registered modeless dialog is disabled and the drawing shows the wait
  // cursor; both are restored afterwards, including the CrossCursor set before.
  EXPECT_FALSE(dialog_enabled);
  EXPECT_EQ(cursor, Qt::WaitCursor);
  EXPECT_TRUE(modeless.isEnabled());
  EXPECT_EQ(drawing.cursor().shape(), Qt::CrossCursor);

  // EIprompt writes to the QLabel attached as the document line.
  EIprompt("Click to select.");
  EXPECT_EQ(line.text(), "Click to select.");
  // The host is detached before the stack widgets it points to are destroyed.
  host.attach(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Qt_host, ThePauseKeyIsTakenOnceAndTheWaitCursorNests) {
  EXPECT_EQ(EIpause_pending(), 0);
  QWidget w;
  // The Pause key is sent to a widget the host was never given; EIpause_pending reports it once
  // and then reads 0 again.
  QTest::keyClick(&w, Qt::Key_Pause);
  EXPECT_EQ(EIpause_pending(), 1);
  EXPECT_EQ(EIpause_pending(), 0);
  // Any other key leaves the pause flag clear.
  QTest::keyClick(&w, Qt::Key_A);
  EXPECT_EQ(EIpause_pending(), 0);

  // The wait cursor nests: two calls with true need two calls with false before the override
  // cursor is removed.
  EIwait_cursor(true);
  EIwait_cursor(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EIwait_cursor(false);
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  EIwait_cursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Qt_host, InputBoxGivesTheTypedTextOrCancel) {
  FWbox_answerer answerer;
  // First box: text typed into its line edit and Return makes EIinput_box return true and
  // overwrite the string.
  answerer.then([](QWidget* w) {
    w->findChild<QLineEdit*>()->setText("typed");
    QTest::keyClick(w, Qt::Key_Return);
  });
  // Second box: Escape makes it return false and leaves the string as it was, here still "typed".
  answerer.then(FWbox_answerer::press_key(Qt::Key_Escape));
  std::string text = "start";
  EXPECT_TRUE(EIinput_box("Title", "Prompt", &text));
  EXPECT_EQ(text, "typed");
  EXPECT_FALSE(EIinput_box("Title", "Prompt", &text));
  EXPECT_EQ(text, "typed");
}

}  // namespace

namespace {

// FWqt_dialog_warning disables the given dialog while its warning box is open and enables it again
// once the box is answered.
TEST_F(Qt_host, ADialogRejectingAFieldIsHeldDuringTheWarning) {
  QDialog dialog;
  dialog.show();
  bool enabled_during = true;
  FWbox_answerer answerer;
  answerer.then([&](QWidget* w) {
    enabled_during = dialog.isEnabled();
    static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  FWqt_dialog_warning(&dialog, 54);
  EXPECT_FALSE(enabled_during);
  EXPECT_TRUE(dialog.isEnabled());
  ASSERT_EQ(answerer.seen().size(), 1u);
}

}  // namespace
