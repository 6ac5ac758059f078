// Select mode: picking by priority and distance, cycling, Shift-click, the
// click/drag threshold, box selection, dragging with and without solving.
#include <cmath>

#include "DB/CELEM/chang.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/OELEM/oelem.h"
#include "DB/SOLVE/freeze.h"
#include "EG/render.h"
#include "cl_fixture.h"

namespace {

using CLselect_test = CLtest;

// Both the point and the line lie within reach of (2.02, 1.01). The point wins by priority,
// although the line is also a candidate.
TEST_F(CLselect_test, APointOnALineWinsOverTheLine) {
  Hcline* line = hline(1);
  Char_pt* p = pt(2, 1);
  click(2.02, 1.01);
  EXPECT_TRUE(selected(p));
  EXPECT_FALSE(selected(line));
  EXPECT_EQ(CLselect_status().candidates.size(), 2u);
}

TEST_F(CLselect_test, APointOnAnObjectLineWinsAndShiftClickThereTakesTheLineAway) {
  Oline* line = DBnew_oline(pt(1, 1), pt(3, 1));
  ASSERT_NE(line, nullptr);
  DBinsert(d, line);
  Char_pt* middle = pt(2, 1);
  click(2, 1.01);
  EXPECT_TRUE(selected(middle));
  EXPECT_FALSE(selected(line));

  // At (1.5, 1) only the line is near, so the line alone is selected.
  click(1.5, 1);
  ASSERT_TRUE(selected(line));
  ASSERT_FALSE(selected(middle));
  // At (2, 1) both the point and the line are candidates. The shift-click removes the selected
  // line and does not add the point.
  click(2, 1, CLmod_shift);
  EXPECT_FALSE(selected(line)) << "of a point and a line, the line is removed";
  EXPECT_FALSE(selected(middle));
}

TEST_F(CLselect_test, TheSelectionIsHighlightedThroughTheRenderer) {
  Hcline* line = hline(2);
  click(1, 2);
  // Selection shows through the EGchg_highlighted bit of the element's chg flags.
  EXPECT_TRUE(line->chg & EGchg_highlighted);
  EXPECT_NE(dump(), "");
  // Clicking empty space clears both the highlighted and deselected bits.
  click(1, 4);
  EXPECT_FALSE(line->chg & EGchg_highlighted);
  EXPECT_FALSE(line->chg & EGchg_deselected);
}

TEST_F(CLselect_test, RepeatedClicksCycleThroughOverlappingLines) {
  Hcline* near_line = hline(1.00);
  Hcline* far_line = hline(1.04);
  const Genobj* expected[] = {near_line, far_line, near_line, far_line};
  for (const Genobj* want : expected) {
    // The lines are 0.01 and 0.03 away. The nearer line comes first, then each click alternates
    // between the two.
    click(3, 1.01);
    EXPECT_EQ(selected(want), true);
    EXPECT_EQ(selected(near_line) + selected(far_line), 1) << "one at a time";
  }
}

TEST_F(CLselect_test, ShiftClickAddsAndRemoves) {
  Char_pt* a = pt(1, 1);
  Char_pt* b = pt(3, 1);
  struct Step {
    double x;
    int mods;
    bool a, b;
  } steps[] = {
      {1, 0, true, false},            // a plain click selects
      {3, CLmod_shift, true, true},   // Shift-click on an unselected one adds it
      {1, CLmod_shift, false, true},  // Shift-click on a selected one removes it
      {3, 0, false, true},            // a plain click on the selection keeps it
  };
  // Each step starts from the selection the step before left.
  for (const Step& s : steps) {
    click(s.x, 1, s.mods);
    EXPECT_EQ(selected(a), s.a) << s.x << " " << s.mods;
    EXPECT_EQ(selected(b), s.b) << s.x << " " << s.mods;
  }
}

TEST_F(CLselect_test, AClickOnEmptySpaceDeselects) {
  Char_pt* a = pt(1, 1);
  click(1, 1);
  ASSERT_TRUE(selected(a));
  click(4, 4);
  EXPECT_FALSE(selected(a));
  // A press on empty space opens a box mode as a second level. The release closes it, leaving one
  // level.
  EXPECT_EQ(CLmode_depth(), 1) << "the box mode ended with the release";
}

TEST_F(CLselect_test, FiveLuIsAClickEightIsADrag) {
  // Solving is off so that a drag only moves the point.
  d->settings.recalc = 0;
  struct Case {
    int dx, dy;
    bool drags;
  } cases[] = {{5, 0, false}, {0, 5, false}, {-6, 6, false}, {8, 0, true}, {0, -8, true}};
  // (-6, 6) is about 8.5 units along the diagonal, yet it stays a click while a straight 8 drags.
  // The distance is therefore not measured as the straight-line length.
  for (const Case& c : cases) {
    Char_pt* p = pt(2, 2);
    click(2, 2);
    drag_pixels(2, 2, c.dx, c.dy);
    DBpoint at = DBcpt_position(p);
    if (c.drags) {
      // Here 100 device units make one drawing unit, and device y runs downward. So dy = -8 moves
      // the point to y = 2.08.
      EXPECT_NEAR(at.x, 2 + c.dx / 100.0, 1e-9) << c.dx << "," << c.dy;
      EXPECT_NEAR(at.y, 2 - c.dy / 100.0, 1e-9) << c.dx << "," << c.dy;
    } else {
      EXPECT_EQ(at.x, 2.0) << c.dx << "," << c.dy;
      EXPECT_EQ(at.y, 2.0) << c.dx << "," << c.dy;
    }
    // The undo step is closed, the point deleted and the change announced, so the next case starts
    // from an empty drawing.
    DBend_undo();
    DBdelete_cpt(d, p);
    CLdrawing_changed();
  }
}

TEST_F(CLselect_test, ABoxTouchingOnlyAPointSelectsThePoint) {
  Char_pt* p = pt(2, 2);
  Hcline* line = hline(4);
  // The box from (1.5, 1.5) to (2.5, 2.5) holds the point but does not reach the line at y = 4.
  press(1.5, 1.5);
  move(2.2, 2.3);
  move(2.5, 2.5);
  release(2.5, 2.5);
  EXPECT_TRUE(selected(p));
  EXPECT_FALSE(selected(line));
  EXPECT_TRUE(CLselect_status().point_in_box);
}

TEST_F(CLselect_test, ABoxDraggedAnyWaySelectsWhatItCrosses) {
  Char_pt* p = pt(2, 2);
  Hcline* line = hline(2.5);
  Char_pt* outside = pt(4, 4);
  // The line at y = 2.5 lies inside the box's y range of 1.5 to 3, so it is selected together with
  // the point.
  press(2.5, 3);  // from the top right to the bottom left
  move(1.5, 1.5);
  release(1.5, 1.5);
  EXPECT_TRUE(selected(p));
  EXPECT_TRUE(selected(line));
  EXPECT_FALSE(selected(outside));
}

TEST_F(CLselect_test, ABoxSelectsTheCirclesItCrosses) {
  // Enough circles that a box over all of them covers more cells of the
  // index than a box is looked at cell by cell.
  d->settings.pick_tol = 0.005;  // the presses land between the circles
  // The grid holds 4900 circles of radius 0.01, with centres 0.05 apart.
  std::vector<Ccircle*> circles;
  for (int i = 0; i < 70; ++i)
    for (int j = 0; j < 70; ++j) circles.push_back(circle(i * 0.05, j * 0.05, 0.01));
  struct Case {
    DBpoint a, b;
    size_t selected;
  } cases[] = {
      {{-0.02, -0.02}, {0.02, 0.02}, 1},      // one circle
      {{0.03, -0.02}, {0.12, 0.07}, 4},       // a 2 x 2 block
      {{-0.5, -0.5}, {4, 4}, circles.size()},  // all of them
  };
  // The second box spans x from 0.03 to 0.12 and y from -0.02 to 0.07. It holds centres at x 0.05
  // and 0.10 and at y 0 and 0.05, giving 4 circles.
  for (const Case& c : cases) {
    press(c.a.x, c.a.y);
    move(c.b.x, c.b.y);
    release(c.b.x, c.b.y);
    size_t n = 0;
    for (Ccircle* circle : circles) n += selected(circle);
    EXPECT_EQ(n, c.selected) << c.b.x;
    // Deselecting keeps each count separate from the box before it.
    CLdeselect_all(d);
  }
}

// The rubber band is drawn with XOR and erased by drawing it again, so each
// rectangle appears an even number of times.
TEST_F(CLselect_test, TheRubberBandIsErasedAsItIsDrawn) {
  // Drawn at the press, moved twice, erased at the release: three pairs.
  clear();
  press(1, 1);
  move(1.5, 1.5);
  move(2, 2);
  release(2, 2);
  std::string calls = dump();
  size_t count = 0;
  // Counts each "rectangle" call in the renderer's dump.
  for (size_t at = calls.find("rectangle"); at != std::string::npos; at = calls.find("rectangle", at + 1)) ++count;
  EXPECT_EQ(count, 6u) << calls;
}

TEST_F(CLselect_test, DraggingAConstrainedPointSolvesOnlyWithAutomaticSolving) {
  struct Case {
    int recalc;
    double y_after;
  } cases[] = {{1, 1.0}, {0, 1.5}};
  // A 50-unit drag moves the point by (0.5, 0.5). With solving on, the constant line pulls y back
  // to 1. With solving off, y stays at 1.5.
  for (const Case& c : cases) {
    d->settings.recalc = c.recalc;
    Hcline* line = hline(1);
    Char_pt* p = pt(2, 1);
    line->coord->state = DBparam_constant;  // the line stays; the point follows it
    Constraint* on_line = DBmake_thru_constraint(d, line, p);
    ASSERT_NE(on_line, nullptr);
    // 0 means the constraint was added and solved.
    ASSERT_EQ(DBadd_constraint_and_solve(on_line, d), 0);
    CLdrawing_changed();
    click(2, 1);
    ASSERT_TRUE(selected(p));
    drag_pixels(2, 1, 50, -50);
    EXPECT_NEAR(DBcpt_position(p).x, 2.5, 1e-6) << c.recalc;
    EXPECT_NEAR(DBcpt_position(p).y, c.y_after, 1e-6) << c.recalc;
    EXPECT_EQ(FWheadless().count(118), 0) << c.recalc;
    // The cleanup removes the constraint before deleting the point and the line, then announces
    // the change so the next case starts empty.
    DBend_undo();
    CLdeselect_all(d);
    DBremove_constraint(on_line, d);
    DBend_undo();
    DBdelete_cpt(d, p);
    DBremove_and_free(line, d);
    CLdrawing_changed();
  }
}

// A drag the solver cannot satisfy: message 118 and everything as it was.
TEST_F(CLselect_test, ADragTheSolverRefusesIsUndone) {
  // The line and the point's y are both held constant, so no solution can let y move.
  Hcline* line = hline(1);
  Char_pt* p = pt(2, 1);
  line->coord->state = DBparam_constant;
  p->yparam->state = DBparam_constant;  // held, yet neither fixed nor frozen
  Constraint* on_line = DBmake_thru_constraint(d, line, p);
  ASSERT_NE(on_line, nullptr);
  ASSERT_EQ(DBlink_constraint(d, on_line), 1);
  click(2, 1);
  drag_pixels(2, 1, 0, -50);
  EXPECT_EQ(FWheadless().count(118), 1);
  // After the refusal, y is back at 1 within 1e-12.
  EXPECT_NEAR(DBcpt_position(p).y, 1.0, 1e-12);
  DBend_undo();
  CLdeselect_all(d);
  DBremove_constraint(on_line, d);
  DBend_undo();
}

TEST_F(CLselect_test, ADragIsOneUndoableStep) {
  d->settings.recalc = 0;
  Char_pt* p = pt(2, 2);
  click(2, 2);
  drag_pixels(2, 2, 40, 0);
  ASSERT_NEAR(DBcpt_position(p).x, 2.4, 1e-9);
  // A single undo returns the point from 2.4 to 2.
  dispatch_command(CLcmd_undo, d, gs);
  EXPECT_EQ(DBcpt_position(p).x, 2.0);
}

TEST_F(CLselect_test, DraggingConstructionLinesMovesThemByTheOffset) {
  d->settings.recalc = 0;
  Hcline* a = hline(1);
  Hcline* b = hline(2);
  click(1, 1);
  click(1, 2, CLmod_shift);
  ASSERT_TRUE(selected(a) && selected(b));
  // The horizontal lines move only in y. A move of -30 device units is 0.3 up, giving 1.3 and 2.3.
  drag_pixels(1, 2, 20, -30);
  EXPECT_EQ(CLselect_status().drag_kind, CLdrag_clines);
  EXPECT_NEAR(a->coord->value, 1.3, 1e-9);
  EXPECT_NEAR(b->coord->value, 2.3, 1e-9);
}

// The selection a command leaves behind goes at the next plain press; a
// Shift press adds to it instead of starting again.
TEST_F(CLselect_test, AfterACommandAPlainPressStartsAfreshAndAShiftPressAdds) {
  // Dispatching select after a click ends that selection as a command would.
  Char_pt* a = pt(1, 1);
  Char_pt* b = pt(3, 1);
  Char_pt* c = pt(3, 3);
  click(1, 1);
  dispatch_command(CLcmd_select, d, gs);
  click(3, 1, CLmod_shift);
  EXPECT_TRUE(selected(a));
  EXPECT_TRUE(selected(b));
  dispatch_command(CLcmd_select, d, gs);
  click(1, 1);  // on the selection, yet the old selection goes first
  EXPECT_TRUE(selected(a));
  EXPECT_FALSE(selected(b));
  EXPECT_FALSE(selected(c));
}

TEST_F(CLselect_test, AFrozenPointIsNotDraggedAndSelectModeComesBack) {
  Char_pt* p = pt(2, 2);
  click(2, 2);
  // The freeze is raised at the user level and cleared at the end, so the point is left as it was
  // found.
  DBraise_freeze_level(p, DBchg_frozen_user);
  FWheadless().clear();
  drag_pixels(2, 2, 30, 0);
  EXPECT_EQ(DBcpt_position(p).x, 2.0);
  // The refused drag beeps once, leaves the point at x = 2 and keeps select mode.
  EXPECT_EQ(FWheadless().beeps(), 1);
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
  DBclear_freeze_level(p, DBchg_frozen_user);
}

TEST_F(CLselect_test, AfterADragTheElementIsPickedAtItsNewPlace) {
  d->settings.recalc = 0;
  Char_pt* p = pt(2, 2);
  click(2, 2);
  drag_pixels(2, 2, 100, 0);
  ASSERT_NEAR(DBcpt_position(p).x, 3, 1e-9);
  // Clicking empty space deselects, so the next click must find the point again by searching.
  click(4, 4);
  ASSERT_FALSE(selected(p));
  click(3, 2);
  EXPECT_TRUE(selected(p)) << "the pick index follows the moved point";
}

TEST_F(CLselect_test, DraggingACircleOnItsCircumferenceChangesItsRadius) {
  d->settings.recalc = 0;
  Ccircle* c = circle(2, 2, 1);
  // (3, 2) lies on the circumference of the circle centred at (2, 2) with radius 1.
  click(3, 2);
  ASSERT_TRUE(selected(c));
  drag_pixels(3, 2, 50, 0);
  // A drag of 0.5 outward makes the radius 1.5, and the centre stays put.
  EXPECT_NEAR(DBccircle_radius(c), 1.5, 1e-9);
  EXPECT_EQ(DBcpt_position(c->center).x, 2.0);
}

TEST_F(CLselect_test, SelectAllTakesTheVisibleElementsOnly) {
  Char_pt* p = pt(1, 1);
  Hcline* shown = hline(2);
  Hcline* hidden = hline(3);
  hidden->hidden = 1;
  dispatch_command(CLcmd_select_all, d, gs);
  EXPECT_TRUE(selected(p));
  EXPECT_TRUE(selected(shown));
  EXPECT_FALSE(selected(hidden));
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
}

TEST_F(CLselect_test, ClickingAConstructionLineMakesItsDirectionCurrent) {
  Chang* ver = DBver_chang(d);
  Hcline* line = hline(2);
  // Making the vertical direction current first shows that the click really switches to the line's
  // own direction.
  DBmake_current_chang(d, ver);
  click(1, 2);
  ASSERT_TRUE(selected(line));
  EXPECT_EQ(DBg_current_chang(d), line->chang);
}

TEST_F(CLselect_test, BestCandidateByPriorityThenDistance) {
  Char_pt* p = pt(2, 1.05);
  Hcline* line = hline(1);
  Hcline* other = hline(1.02);
  // An empty list gives nullptr.
  EXPECT_EQ(best_candidate(d, {}, DBpoint{2, 1}), nullptr);
  EXPECT_EQ(best_candidate(d, {line}, DBpoint{2, 1}), line);
  // The point wins by priority although it is 0.05 away and the line is 0.
  EXPECT_EQ(best_candidate(d, {line, other, p}, DBpoint{2, 1}), p);
  // Among lines the nearer one wins whatever their order. At y = 1.001 that is line, and at y =
  // 1.019 it is other.
  EXPECT_EQ(best_candidate(d, {other, line}, DBpoint{2, 1.001}), line);
  EXPECT_EQ(best_candidate(d, {line, other}, DBpoint{2, 1.019}), other);
}

TEST_F(CLselect_test, TheRightButtonCancelsABoxBackToSelect) {
  press(1, 1);
  move(2, 2);
  // A press on empty space followed by a move puts box mode on top of select.
  ASSERT_EQ(CLmode_depth(), 2);
  send(CLmsg_right_down, device(2, 2));
  EXPECT_EQ(CLmode_depth(), 1);
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
  EXPECT_EQ(last_prompt(), EIstring(CLprompt_select));
}

// Many points: the click finds the one under the pointer among them.
TEST_F(CLselect_test, PickingAmongManyPoints) {
  // The grid holds 2400 points 0.1 apart. The click at (2, 1) must pick exactly the one there.
  std::vector<Char_pt*> grid;
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 40; ++j) grid.push_back(pt(i * 0.1, j * 0.1));
  click(2.0, 1.0);
  std::vector<Genobj*> sel = CLselection(d);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_NEAR(DBcpt_position(static_cast<Char_pt*>(sel[0])).x, 2.0, 1e-9);
  EXPECT_NEAR(DBcpt_position(static_cast<Char_pt*>(sel[0])).y, 1.0, 1e-9);
}

}  // namespace
