// The dispatcher: commands not built yet, the gate, modes and their lists,
// pre-selection, Undo, toggles, dialogs, the out-of-memory return point and
// the menu states.
#include <cerrno>

#include "DB/SOLVE/freeze.h"
#include "cl_fixture.h"

namespace {

using CLdispatch_test = CLtest;

// Each id gets CLnot_available instead of running, and the dispatcher falls back to select mode.
TEST_F(CLdispatch_test, CommandsNotBuiltYetAnswerNotAvailableAndLeaveSelectMode) {
  // An element creation mode, a transform, a selection command without a
  // handler, the percentage snap button, an unknown id without a macro bound
  // to it.
  for (int id : {415, 252, 205, 1010, 9999}) {
    EXPECT_EQ(dispatch_command(id, d, gs), CLnot_available) << id;
    EXPECT_EQ(CLcurrent_command(), CLcmd_select) << id;
  }
}

// The base select mode plus two pushed modes gives depth 3; choosing select drops back to the
// single base mode.
TEST_F(CLdispatch_test, SelectModeShowsItsPromptAndResetsNestedModes) {
  push_mode(d, gs);
  push_mode(d, gs);
  ASSERT_EQ(CLmode_depth(), 3);
  EXPECT_EQ(dispatch_command(CLcmd_select, d, gs), 0);
  EXPECT_EQ(CLmode_depth(), 1);
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
  EXPECT_EQ(last_prompt(), EIstring(CLprompt_select));
}

// A mode's end list holds six callbacks. The seventh add shows assertion 4011 once and is dropped,
// so leaving the mode runs six. The clear at the end stops that message reaching later checks.
TEST_F(CLdispatch_test, ASeventhCallbackIsAnAssertionAndIsDropped) {
  // Static, so the captureless lambda can convert to the CLend_fn function pointer and still reach
  // the counter; it is reset because a static keeps its value across test runs.
  static int calls = 0;
  calls = 0;
  CLend_fn count = [](Drawing*, GraphicsStream*) { ++calls; };
  CLset_end_of_mode(count);
  for (int i = 0; i < 6; ++i) CLadd_end_of_mode(count);
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_EQ(CLcurrent_mode()->end_of_mode.count, 6);
  set_mode(d, gs, 401);
  EXPECT_EQ(calls, 6);
  CLset_end_of_mode(count);
  EXPECT_EQ(CLcurrent_mode()->end_of_mode.count, 1) << "a setter clears its list";
  set_mode(d, gs, CLcmd_select);
  FWheadless().clear();
}

// A budget of one byte above current use makes the gate refuse Freeze Selected before it runs: it
// returns -1, message 54 is shown, and the point stays unfrozen. The faults are reset before any
// check, so later allocation succeeds.
TEST_F(CLdispatch_test, TheLowMemoryGateRefusesACommand) {
  Char_pt* p = pt(1, 1);
  click(1, 1);
  EIset_memory_budget(EIbytes_in_use() + 1);
  EXPECT_EQ(dispatch_command(217, d, gs), -1);  // Freeze Selected
  EIreset_memory_faults();
  EXPECT_EQ(FWheadless().count(54), 1);
  EXPECT_FALSE(DBis_frozen(p));
}

TEST_F(CLdispatch_test, OutOfMemoryInsideACommandIsReportedAndReturnsMinusOne) {
  // The runner never returns. It raises ENOMEM inside the command, which must come back through
  // the dispatcher's out-of-memory return point as -1 with message 30137.
  CLset_dialog_runner([](int, Drawing*, GraphicsStream*) -> int { EIraise(ENOMEM); });
  EXPECT_EQ(dispatch_command(CLcmd_variables, d, gs), -1);
  EXPECT_EQ(FWheadless().count(30137), 1);
}

// Without a dialog runner the command is not available. With one, the nested mode is left first,
// so depth is 1 when the dialog shows.
TEST_F(CLdispatch_test, DialogsGoToTheHostSelectModeFirst) {
  static int shown = 0;
  shown = 0;
  EXPECT_EQ(dispatch_command(CLcmd_variables, d, gs), CLnot_available) << "no host dialog";
  CLset_dialog_runner([](int id, Drawing*, GraphicsStream*) { shown = id; return 1; });
  push_mode(d, gs);
  EXPECT_EQ(dispatch_command(CLcmd_variables, d, gs), -1);
  EXPECT_EQ(shown, CLcmd_variables);
  EXPECT_EQ(CLmode_depth(), 1);
}

// With pre-select on, Fix and an empty selection does not run. It waits as the pending command;
// the click selects the point and the double-click ends the selection and runs Fix.
TEST_F(CLdispatch_test, WithPreSelectASelectionCommandWaitsForItsSelection) {
  EIsettings_in_use().pre_select = 1;
  Char_pt* p = pt(2, 2);
  EXPECT_EQ(dispatch_command(CLcmd_fix, d, gs), -1);
  EXPECT_EQ(CLpending_command(), CLcmd_fix);
  EXPECT_EQ(last_prompt(), EIstring(CLprompt_select_pending));
  EXPECT_FALSE(DBis_fixed_point(p));

  click(2, 2);
  double_click(2, 2);
  EXPECT_TRUE(DBis_fixed_point(p));
  EXPECT_EQ(CLpending_command(), 0);
  EXPECT_EQ(last_prompt(), EIstring(CLprompt_select));
}

// Without pre-select, Fix runs at once on the empty selection, shows message 32, and nothing is
// left pending.
TEST_F(CLdispatch_test, WithoutPreSelectASelectionCommandRunsOnTheEmptySelection) {
  Char_pt* p = pt(2, 2);
  dispatch_command(CLcmd_fix, d, gs);
  EXPECT_EQ(FWheadless().count(32), 1);  // "Please select one point to fix."
  EXPECT_EQ(CLpending_command(), 0);
  EXPECT_FALSE(DBis_fixed_point(p));
}

// The helper walks only the construction-element chain, where the hline lives. With a fixed point
// selected, the whole delete is refused. The hline alone is deleted and the selection emptied, and
// one Undo brings it back.
TEST_F(CLdispatch_test, DeleteRefusesFixedPointsAndUndoesWhole) {
  auto on_drawing = [&](const Genobj* e) {
    for (Genobj* g = d->grelem_set->celems; g; g = g->next)
      if (g == e) return true;
    return false;
  };
  Hcline* h = hline(1);
  Char_pt* fixed = pt(3, 3);
  fixed->fixed_point = 1;
  CLselect(d, h, 1);
  CLselect(d, fixed, 1);
  EXPECT_EQ(dispatch_command(CLcmd_delete, d, gs), -1);
  EXPECT_EQ(FWheadless().count(437), 1);
  EXPECT_TRUE(on_drawing(h));

  CLdeselect_all(d);
  CLselect(d, h, 1);
  EXPECT_EQ(dispatch_command(CLcmd_delete, d, gs), -1);
  EXPECT_FALSE(on_drawing(h));
  EXPECT_TRUE(CLselection(d).empty());
  dispatch_command(CLcmd_undo, d, gs);
  EXPECT_TRUE(on_drawing(h));
}

// The click selects p before Fix. Undo clears the fix and restarts select mode; a second Undo puts
// the fix back.
TEST_F(CLdispatch_test, UndoUndoesTheLastCommandAndRestartsTheMode) {
  Char_pt* p = pt(2, 2);
  click(2, 2);
  dispatch_command(CLcmd_fix, d, gs);
  ASSERT_TRUE(DBis_fixed_point(p));
  FWheadless().clear();
  dispatch_command(CLcmd_undo, d, gs);
  EXPECT_FALSE(DBis_fixed_point(p));
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
  EXPECT_EQ(last_prompt(), EIstring(CLprompt_select));
  dispatch_command(CLcmd_undo, d, gs);
  EXPECT_TRUE(DBis_fixed_point(p)) << "Undo again redoes";
}

// The member-pointer table lets one loop flip each toggle twice; comparing with !before assumes
// each field holds 0 or 1.
TEST_F(CLdispatch_test, TogglesFlipTheirSettingAndBack) {
  struct Case {
    int id;
    int32_t Drawing_settings::*field;
  } cases[] = {
      {317, &Drawing_settings::auto_create_clines}, {621, &Drawing_settings::hilight_cpts},
      {622, &Drawing_settings::cursor_feedback_on}, {623, &Drawing_settings::hilight_celems},
      {624, &Drawing_settings::guidelines_on},      {1054, &Drawing_settings::snap_enabled},
      {1055, &Drawing_settings::grid_enabled},
  };
  for (const Case& c : cases) {
    int32_t before = d->settings.*c.field;
    dispatch_command(c.id, d, gs);
    EXPECT_EQ(d->settings.*c.field, !before) << c.id;
    dispatch_command(c.id, d, gs);
    EXPECT_EQ(d->settings.*c.field, before) << c.id;
  }
}

// Toggle 623 also drives snap_to_invisible: on sets it to 1, off sets it back to 0.
TEST_F(CLdispatch_test, HighlightingConstructionElementsMakesInvisibleOnesSnappable) {
  d->settings.hilight_celems = 0;
  d->settings.snap_to_invisible = 0;
  dispatch_command(623, d, gs);
  EXPECT_EQ(d->settings.snap_to_invisible, 1);
  dispatch_command(623, d, gs);
  EXPECT_EQ(d->settings.snap_to_invisible, 0);
}

// The hline lies at y = 2, under the click at (1, 2). While 607 hides construction elements, the
// click selects nothing; the second 607 shows them again.
TEST_F(CLdispatch_test, HidingConstructionElementsTakesThemOutOfPicking) {
  Hcline* line = hline(2);
  dispatch_command(607, d, gs);
  click(1, 2);
  EXPECT_FALSE(selected(line));
  dispatch_command(607, d, gs);
  click(1, 2);
  EXPECT_TRUE(selected(line));
}

// The ids are written before each update, so every call starts from the same five items. The final
// 216 unfreezes the point frozen by 217.
TEST_F(CLdispatch_test, MenuStatesFollowTheDrawing) {
  std::vector<CLmenu_item_state> items(5);
  int ids[] = {CLcmd_undo, CLcmd_select_all, 216, 217, 112};
  auto state = [&](int id) {
    for (auto& i : items)
      if (i.id == id) return i;
    return CLmenu_item_state{};
  };
  auto update = [&] {
    for (size_t i = 0; i < items.size(); ++i) items[i].id = ids[i];
    update_menu(d, 1, &items);
  };
  DBend_undo();
  update();
  EXPECT_FALSE(state(CLcmd_undo).enabled);
  EXPECT_FALSE(state(CLcmd_select_all).enabled) << "no elements";
  EXPECT_FALSE(state(216).enabled) << "nothing frozen";
  EXPECT_FALSE(state(217).enabled) << "nothing selected";
  EXPECT_EQ(state(112).text, EIstring(11035));

  pt(2, 2);
  click(2, 2);
  dispatch_command(217, d, gs);  // Freeze Selected
  update();
  EXPECT_TRUE(state(CLcmd_undo).enabled);
  EXPECT_EQ(state(CLcmd_undo).text, DBundo_menu_text());
  EXPECT_TRUE(state(CLcmd_select_all).enabled);
  EXPECT_TRUE(state(216).enabled);
  dispatch_command(216, d, gs);
}

// Zoom Window nests a mode on top of select. Its two corner clicks end it and give select mode
// back at depth 1.
TEST_F(CLdispatch_test, ZoomWindowNestsAModeAndGivesItBack) {
  ASSERT_EQ(dispatch_command(CLcmd_zoom_window, d, gs), 0);
  EXPECT_EQ(CLmode_depth(), 2);
  EXPECT_EQ(CLcurrent_command(), CLcmd_zoom_window);
  click(1, 1);
  click(3, 3);
  EXPECT_EQ(CLmode_depth(), 1);
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
}

}  // namespace
