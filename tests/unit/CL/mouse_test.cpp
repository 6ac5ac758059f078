// The mouse layer: the order of feedback and handlers, click against drag,
// the double click, the right-button cancel, clicks outside the sheet,
// typed coordinates in their four modes, the coordinate display.
#include <cmath>
#include <string>

#include "DB/DRAWING/settings.h"
#include "EI/separators.h"
#include "cl_fixture.h"

namespace {

// What the handlers of the test mode saw, in order.
std::string g_log;
// The drawing point the press handler last got from CLclick_point. Tests compare it with the point
// they clicked or typed.
DBpoint g_at{0, 0};
// What moved_beyond reported at the last release. SetUp resets it with the log and g_at, because
// these globals outlive each test.
bool g_moved_beyond = false;

// Appends "down" and turns the device point pt into a drawing point through CLclick_point. This
// lets a test check both that the press came and where it landed.
void log_press(Drawing*, GraphicsStream* gs, EGpoint, EGpoint pt) {
  g_log += "down ";
  g_at = CLclick_point(gs, pt);
}
void log_release(Drawing*, GraphicsStream*, int, EGpoint) {
  g_log += "up ";
  // Asks at release whether the pointer moved past the click-or-drag threshold in the settings in
  // use. The first test reads the answer for each distance.
  g_moved_beyond = moved_beyond(EIsettings_in_use().upclick_vs_drag_threshold);
}
void log_double(Drawing*, GraphicsStream*, int, EGpoint) { g_log += "double "; }
// When one call has both flags, erase is logged before draw. The log therefore shows the XOR
// figure being removed before its new copy appears.
void log_feedback(Drawing*, GraphicsStream*, int erase, EGpoint, int draw, EGpoint) {
  if (erase) g_log += "erase ";
  if (draw) g_log += "draw ";
}

struct CLmouse_test : CLtest {
  void SetUp() override {
    CLtest::SetUp();
    g_log.clear();
    g_at = DBpoint{0, 0};
    g_moved_beyond = false;
  }
  // A mode of an element command whose handlers log what they are given.
  void logging_mode(int id = 401, bool feedback = false) {
    // The mode is set before the handlers are installed. Installing XOR feedback draws at once
    // (see the test at 95), so the log is cleared last to drop that "draw".
    set_mode(d, gs, id);
    CLset_button_down(log_press);
    CLset_button_up(log_release);
    CLset_double_click(log_double);
    if (feedback) CLset_xor_feedback(log_feedback);
    g_log.clear();
  }
  void type(const std::string& keys) {
    for (char c : keys) {
      // A tab moves to the next box through CLcoord_tab. Every other character is typed into the
      // box that has the focus.
      if (c == '\t') CLcoord_tab(d, gs);
      else CLcoord_type(c);
    }
  }
};

TEST_F(CLmouse_test, ThePressIsAClickWithinTheThresholdAndADragBeyondIt) {
  // With the threshold in the settings in use, 15 and 20 device units are still clicks and 25 is a
  // drag. The boundary therefore lies from 20 up to, but not including, 25.
  struct Case {
    int dx;
    bool drag;
  } cases[] = {{15, false}, {20, false}, {25, true}};
  logging_mode();
  for (const Case& c : cases) {
    EGpoint p = device(2, 2);
    send(CLmsg_left_down, p);
    send(CLmsg_move, EGpoint{p.x + c.dx, p.y});
    send(CLmsg_left_up, EGpoint{p.x + c.dx, p.y});
    EXPECT_EQ(g_moved_beyond, c.drag) << c.dx;
  }
}

// After the double click, the second release does not reach the release handler, so no second "up"
// appears. The next press and release are logged in full again.
TEST_F(CLmouse_test, TheReleaseAfterADoubleClickIsSwallowed) {
  logging_mode();
  EGpoint p = device(2, 2);
  send(CLmsg_left_down, p);
  send(CLmsg_left_up, p);
  send(CLmsg_left_double, p);
  send(CLmsg_left_up, p);
  EXPECT_EQ(g_log, "down up double ");
  send(CLmsg_left_down, p);
  send(CLmsg_left_up, p);
  EXPECT_EQ(g_log, "down up double down up ") << "the next click is whole again";
}

TEST_F(CLmouse_test, FeedbackIsErasedBeforeTheHandlersAndDrawnAfter) {
  logging_mode(401, true);
  move(2, 2);
  move(2.5, 2);
  press(2.5, 2);
  release(2.5, 2);
  // Trace: the first move draws. The second move erases and draws. The press erases, runs down and
  // draws. The release erases, runs up and draws.
  EXPECT_EQ(g_log, "draw erase draw erase down draw erase up draw ");
  EXPECT_FALSE(CLleft_button_down());
}

TEST_F(CLmouse_test, FeedbackAddedOutsideTheHandlersIsDrawnAtOnce) {
  logging_mode();
  move(2, 2);
  g_log.clear();
  CLset_xor_feedback(log_feedback);
  EXPECT_EQ(g_log, "draw ");
  move(2.5, 2);
  EXPECT_EQ(g_log, "draw erase draw ");
  g_log.clear();
  // Installing feedback while some is shown erases the old figure before drawing the new one.
  // Clearing only erases.
  CLset_xor_feedback(log_feedback);  // replaced: the old figure goes first
  EXPECT_EQ(g_log, "erase draw ");
  CLclear_feedback(d, gs);
  EXPECT_EQ(g_log, "erase draw erase ");
}

TEST_F(CLmouse_test, TheMiddleButtonAndTheRightReleaseDoNothing) {
  logging_mode(401, true);
  move(2, 2);
  g_log.clear();
  // None of these five messages reaches a handler or the feedback, and the command stays 401.
  for (int message : {CLmsg_middle_down, CLmsg_middle_up, CLmsg_middle_double, CLmsg_right_up, CLmsg_right_double})
    send(message, device(2, 2));
  EXPECT_EQ(g_log, "");
  EXPECT_EQ(CLcurrent_command(), 401);
}

TEST_F(CLmouse_test, TheRightButtonReturnsToSelectMode) {
  logging_mode();
  // A right press leaves the element command for select mode and shows the select prompt. It calls
  // none of the mode's handlers.
  send(CLmsg_right_down, device(2, 2));
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
  EXPECT_EQ(last_prompt(), EIstring(CLprompt_select));
  EXPECT_EQ(g_log, "");
}

TEST_F(CLmouse_test, AClickOutsideTheSheetOnlyBeeps) {
  logging_mode();
  // A point half a unit left of the sheet's minimum x, at the middle of its height, converted to
  // device coordinates.
  const DBpoint outside{DBget_dwg_xmin(d) - 0.5, (DBget_dwg_ymin(d) + DBget_dwg_ymax(d)) / 2};
  const EGpoint at = gs_lp_to_dp(gs, gs_dwg_to_lp_no_beep(gs, outside));
  // The count is read just before the press, so only the press's own beep is counted.
  const int beeps = FWheadless().beeps();
  send(CLmsg_left_down, at);
  EXPECT_EQ(FWheadless().beeps(), beeps + 1);
  EXPECT_EQ(g_log.find("down"), std::string::npos);
}

TEST_F(CLmouse_test, EnterIsAClickWhereThePointerIs) {
  logging_mode();
  move(2, 3);
  g_log.clear();
  // CLenter_key returns 1 and runs press then release at the pointer's last place, (2, 3).
  EXPECT_EQ(CLenter_key(d, gs), 1);
  EXPECT_EQ(g_log, "down up ");
  EXPECT_NEAR(g_at.x, 2, 1e-9);
  EXPECT_NEAR(g_at.y, 3, 1e-9);
}

// --- typed coordinates -------------------------------------------------------------------

TEST_F(CLmouse_test, ATypedCoordinateIsAMovePressAndReleaseAtThePoint) {
  logging_mode(401, true);
  move(1, 1);
  g_log.clear();
  // In dxy mode the typed numbers are offsets from the base: (1 + 3, 1 + 4) = (4, 5).
  coord_mode_set(CLcoord_dxy, DBpoint{1, 1});
  type("3\t4");
  EXPECT_EQ(CLcoord_state().text[0], "3");
  EXPECT_EQ(CLcoord_state().text[1], "4");
  ASSERT_EQ(coord_entry_commit(d, gs), 1);
  // The typed point first moves the feedback (erase draw). After that, press and release each sit
  // between an erase and a draw, as they do with the mouse.
  EXPECT_EQ(g_log, "erase draw erase down draw erase up draw ");
  EXPECT_DOUBLE_EQ(g_at.x, 4);
  EXPECT_DOUBLE_EQ(g_at.y, 5);
  EXPECT_EQ(CLcoord_state().focus, 0) << "the focus returns to the drawing";
  // Once the commit is done, the typed-click flag is clear again.
  EXPECT_FALSE(CLtyped_click());
}

TEST_F(CLmouse_test, TypedCoordinatesInEachMode) {
  // Worked cases: xy and polar ignore the base (1, 1). dxy gives (1 + 3, 1 + 4). A mode that
  // ignored its base entirely would fail the dxy and dpolar rows.
  struct Case {
    int mode;
    int angle_unit;
    const char* first;
    const char* second;
    double x, y;
  } cases[] = {
      {CLcoord_xy, 1706, "1.25", "-2", 1.25, -2},
      {CLcoord_polar, 1706, "2", "90", 0, 2},
      {CLcoord_polar, 1707, "2", "3.141592653589793", -2, 0},
      {CLcoord_dxy, 1706, "3", "4", 4, 5},
      {CLcoord_dpolar, 1706, "1", "180", 0, 1},
  };
  logging_mode();
  for (const Case& c : cases) {
    // The drawing's angle unit is set for each case before the boxes are read.
    d->settings.angle = c.angle_unit;
    coord_mode_set(c.mode, DBpoint{1, 1});
    // A start character of 0 opens the entry empty. At 197 the character '2' becomes the first
    // character of the first box instead.
    coord_entry_start(0);
    type(c.first);
    CLcoord_tab(d, gs);
    type(c.second);
    ASSERT_EQ(coord_entry_commit(d, gs), 1) << c.mode;
    EXPECT_NEAR(g_at.x, c.x, 1e-9) << c.mode << " " << c.first << " " << c.second;
    EXPECT_NEAR(g_at.y, c.y, 1e-9) << c.mode << " " << c.first << " " << c.second;
  }
}

TEST_F(CLmouse_test, ATypedPointIsUsedAsItIsAndNotRoundedToTheScreen) {
  logging_mode();
  coord_mode_set(CLcoord_xy, DBpoint{0, 0});
  coord_entry_start('2');
  type(".00123\t1.00004");
  ASSERT_EQ(coord_entry_commit(d, gs), 1);
  // The point stays at 2.00123 exactly and is not moved to the nearest pixel.
  EXPECT_DOUBLE_EQ(g_at.x, 2.00123);
  EXPECT_DOUBLE_EQ(g_at.y, 1.00004);
}

// The design converts whatever the boxes hold; a box without a number would
// click at zero. Here it beeps and keeps the focus instead.
TEST_F(CLmouse_test, ABoxWithoutANumberIsNotAClick) {
  // For each text in the second box, the commit returns 0, beeps once, calls no handler and keeps
  // the focus in the boxes. The escape at 219 closes the entry before the next text.
  logging_mode();
  for (const char* bad : {"", "1.2.3", "-", "nan"}) {
    coord_mode_set(CLcoord_xy, DBpoint{0, 0});
    coord_entry_start('1');
    CLcoord_tab(d, gs);
    type(bad);
    if (!*bad) CLcoord_type('\b');
    const int beeps = FWheadless().beeps();
    EXPECT_EQ(coord_entry_commit(d, gs), 0) << bad;
    EXPECT_EQ(FWheadless().beeps(), beeps + 1) << bad;
    EXPECT_EQ(g_log, "") << bad;
    EXPECT_NE(CLcoord_state().focus, 0) << bad;
    CLcoord_escape(gs);
  }
}

TEST_F(CLmouse_test, TheLocaleDecimalSeparatorIsRead) {
  // The comma is restored at 230, before the asserts. An ASSERT failure returns at once and would
  // otherwise leave the comma set for later tests.
  EIset_decimal_separator(",");
  logging_mode();
  coord_mode_set(CLcoord_xy, DBpoint{0, 0});
  type("1,5\t2");
  const int ok = coord_entry_commit(d, gs);
  EXPECT_EQ(CLcoord_state().text[0], "1,5");
  EIset_decimal_separator(".");
  ASSERT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(g_at.x, 1.5);
}

TEST_F(CLmouse_test, AModeChangeTakesTheSelectedPointAsBase) {
  Char_pt* p = pt(2, 3);
  coord_mode_set(CLcoord_polar, DBpoint{0, 0});
  // Without a selected point a relative mode falls back to its absolute one.
  CLcoord_next_mode(d, gs, false);
  // With no selection, a step from polar lands on xy. With the point at (2, 3) selected, the same
  // step lands on dxy with that point as base.
  EXPECT_EQ(CLcoord_state().mode, CLcoord_xy);
  click(2, 3);
  ASSERT_TRUE(selected(p));
  coord_mode_set(CLcoord_polar, DBpoint{0, 0});
  CLcoord_next_mode(d, gs, false);
  EXPECT_EQ(CLcoord_state().mode, CLcoord_dxy);
  EXPECT_DOUBLE_EQ(CLcoord_state().base.x, 2);
  EXPECT_DOUBLE_EQ(CLcoord_state().base.y, 3);
  EXPECT_EQ(FWheadless().coord_labels[0], " dX");
  EXPECT_EQ(FWheadless().coord_labels[1], " dY");
  // Passing true steps the other way, from dxy back to polar.
  CLcoord_next_mode(d, gs, true);
  EXPECT_EQ(CLcoord_state().mode, CLcoord_polar);
}

TEST_F(CLmouse_test, TheBoxesFollowThePointer) {
  coord_mode_set(CLcoord_xy, DBpoint{0, 0});
  // In xy mode the boxes show the pointer's drawing coordinates as text.
  move(2.5, 1.25);
  EXPECT_EQ(FWheadless().coord_labels[0], " X");
  EXPECT_EQ(FWheadless().coord_texts[0], "2.5");
  EXPECT_EQ(FWheadless().coord_texts[1], "1.25");
  // Once typing has started, pointer moves no longer replace the box text. The escape ends the
  // entry.
  coord_entry_start('7');
  move(3, 3);
  EXPECT_EQ(FWheadless().coord_texts[0], "7") << "typing is not overwritten by the pointer";
  CLcoord_escape(gs);
}

// A press on the point followed by a 20-unit move starts a drag. A tab then gives one 401 event,
// keeps the focus in the drawing and leaves select mode current.
TEST_F(CLmouse_test, TabWhileDraggingIsRefusedAndCancels) {
  Char_pt* p = pt(2, 2);
  ASSERT_NE(p, nullptr);
  EGpoint at = device(2, 2);
  send(CLmsg_left_down, at);
  send(CLmsg_move, EGpoint{at.x + 20, at.y});
  ASSERT_TRUE(CLselect_status().dragging);
  CLcoord_tab(d, gs);
  EXPECT_EQ(FWheadless().count(401), 1);
  EXPECT_EQ(CLcoord_state().focus, 0);
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
  send(CLmsg_left_up, EGpoint{at.x + 20, at.y});
  // The release after the cancel leaves the point at x = 2.
  EXPECT_DOUBLE_EQ(DBcpt_position(p).x, 2) << "the cancelled drag moves nothing";
}

// The two numbers take_numbers last received from a commit of the boxes.
double g_taken[2] = {0, 0};
void take_numbers(Drawing*, GraphicsStream*, double first, double second) {
  g_taken[0] = first;
  g_taken[1] = second;
}

TEST_F(CLmouse_test, AStepCommandThatTookTheBoxesGetsTheTypedNumbers) {
  logging_mode();
  // After the takeover the boxes show the step command's labels and starting values instead of X
  // and Y.
  CLcoord_takeover(take_numbers, 3419, 3420, 1, 1);
  EXPECT_EQ(FWheadless().coord_labels[0], " sc1");
  EXPECT_EQ(FWheadless().coord_texts[1], "1");
  const int beeps = FWheadless().beeps();
  // While the boxes are taken, a mode step only beeps and the mode stays xy.
  CLcoord_next_mode(d, gs, false);
  EXPECT_EQ(FWheadless().beeps(), beeps + 1) << "the mode stays";
  EXPECT_EQ(CLcoord_state().mode, CLcoord_xy);
  type("2\t0.5");
  // The commit passes 2 and 0.5 to take_numbers instead of clicking, so the log stays empty.
  ASSERT_EQ(coord_entry_commit(d, gs), 1);
  EXPECT_EQ(g_taken[0], 2);
  EXPECT_EQ(g_taken[1], 0.5);
  EXPECT_EQ(g_log, "") << "no click";
  move(2, 2);
  EXPECT_EQ(FWheadless().coord_texts[0], "2") << "the pointer does not overwrite the values";
  // Changing command releases the boxes, and the labels return to " X".
  set_mode(d, gs, CLcmd_select);
  EXPECT_FALSE(CLcoord_taken());
  EXPECT_EQ(FWheadless().coord_labels[0], " X");
}

}  // namespace
