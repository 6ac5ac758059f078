// The built-ins of ml_builtins.cpp, where the drawing's or the host's side
// shows: list nodes freed after the run, the host's answers to message(),
// what set() writes into the drawing, walks over selected elements, drawing
// symbols, freezing, the collection request, the library's extents helper.
// What the built-ins answer is pinned by the scripts of tests/ml/builtins.
#include <gtest/gtest.h>

#include <string>

#include "CC/MACRO/ml_internal.h"
#include "DB/DRAWING/settings.h"
#include "DB/SOLVE/symbols.h"
#include "DB/grelem.h"
#include "ml_fixture.h"

namespace {

using MLbuiltins = MLtest;

TEST_F(MLbuiltins, ListNodesNothingHoldsAreFreedAfterTheRun) {
  run("p = get_point(0, GET, 1, 1)\nl = list_push(p, list_create())\nl = list_push(\"s\", l)\n"
      "handle h[2]\nh[0] = list_push(p, l)\nx = list_pop(list_push(p, list_create()))");
  long held = DBlive_count();
  // Dropping the variable's list frees its nodes and its kept string, but
  // not the nodes the array still reaches through its own list's tail.
  run("l = 0");
  EXPECT_EQ(DBlive_count(), held);
  run("h[0] = 0");
  EXPECT_EQ(DBlive_count(), held - 4);
  EXPECT_EQ(run("print p == get_point(0, 0, 1, 1)"), "1");
}

TEST_F(MLbuiltins, MessagesTakeTheHostsAnswers) {
  FWheadless().push_answer(EIbutton_cancel);
  FWheadless().push_answer(EIbutton_no);
  FWheadless().push_answer(EIbutton_cancel);
  EXPECT_EQ(run("print message(0, CN_OK_CANCEL_TEXT_MESSAGE, \"a\", 0, 0, 0), "
                "message(0, CN_YES_NO_TEXT_MESSAGE, \"b\", 0, 0, 0), "
                "message(0, CN_YES_NO_CANCEL_TEXT_MESSAGE, \"c\", 0, 0, 0), "
                "message(0, CN_YES_NO_TEXT_MESSAGE, \"d\", 0, 0, 0)"),
            "0 2 0 1");
  // The input box: the typed text, or the default string when cancelled.
  FWheadless().push_text_answer("12.5");
  EXPECT_EQ(run("print message(0, CN_OK_INPUT_MESSAGE, \"how many?\", \"3\", 0, 0)"), "12.5");
  EXPECT_EQ(run("print message(0, CN_OK_INPUT_MESSAGE, \"how many?\", \"3\", 0, 0)"), "3");
  FWheadless().push_answer(EIbutton_cancel);
  FWheadless().push_text_answer("99");
  EXPECT_EQ(run("print message(0, CN_OK_INPUT_MESSAGE, \"how many?\", \"4\", 0, 0)"), "4");
}

TEST_F(MLbuiltins, SetWritesTheDrawingsSettings) {
  run("set(0, CN_RECALC, CN_RECALC_OFF, 0, 0, 0, 0)");
  EXPECT_EQ(d->settings.recalc, 0);
  run("set(0, CN_SCALE, 2, 1, 0, 0, 0)");
  EXPECT_EQ(d->settings.scale_numerator, 2);
}

TEST_F(MLbuiltins, WalksOverSelectedElements) {
  run("a = get_point(0, CREATE, 0, 0)\nb = get_point(0, CREATE, 1, 0)\nh = get_hor_cline(0, CREATE, 1)\n"
      "v = get_ver_cline(0, CREATE, 1)");
  auto* b = static_cast<Char_pt*>(d->grelem_set->cpts);
  DBselect(b, 1);
  DBselect(d->grelem_set->celems, 1);  // v, the newest
  // Selected elements of types 1 to 1, then of every type.
  EXPECT_EQ(run("print get(0, CN_GET_FIRST_SELECTED, 1, 1, 0, 0, 0) == b, get(0, CN_GET_NEXT_SELECTED, 0, 0, 0, 0, 0)"),
            "1 0");
  EXPECT_EQ(run("print get(0, CN_GET_FIRST_SELECTED, 1, 5, 0, 0, 0) == v, get(0, CN_GET_NEXT_SELECTED, 0, 0, 0, 0, 0) == b"),
            "1 1");
  // Construction elements: a = 0 selected, 1 unselected, other all.
  EXPECT_EQ(run("print get(0, CN_GET_FIRST_CELEM, 1, 0, 0, 0, 0) == h, get(0, CN_GET_NEXT_CELEM, 1, 0, 0, 0, 0)"),
            "1 0");
  EXPECT_EQ(run("print get(0, CN_GET_FIRST_CELEM, 0, 0, 0, 0, 0) == v, get(0, CN_GET_NEXT_CELEM, 0, 0, 0, 0, 0)"),
            "1 0");
}

TEST_F(MLbuiltins, DrawingSymbolsAreTheDrawingsVariables) {
  run("set_symbol_value(0, \"width\", 2.5)");
  Param* p = DBlookup_variable("width", d);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->value, 2.5);
  run("set_symbol_value(0, \"width\", 4)");
  EXPECT_EQ(p->value, 4);
}

TEST_F(MLbuiltins, FreezeThawAndTheCollectionRequest) {
  run("c = get_hor_cline(0, CREATE, 1)\nfreeze(c)");
  Genobj* c = d->grelem_set->celems;
  EXPECT_EQ(c->chg & DBchg_freeze_mask, DBchg_frozen_user);
  run("thaw(c)");
  EXPECT_EQ(c->chg & DBchg_freeze_mask, 0u);
  run("garbage_collect(0, 0, 0, 0, 0)");
  EXPECT_FALSE(MLgarbage_collect_requested());
  run("garbage_collect(0, 0, 2000, 0, 0)");
  EXPECT_TRUE(MLgarbage_collect_requested());
  MLclear_garbage_collect_request();
}

TEST_F(MLbuiltins, SetDrawingExtentsMovesTheExtentsBeforeItsZoom) {
  EXPECT_EQ(fails("set_drawing_extents(0, 0, 0, 10, -5, -5, 10)"),
            "FW-MACRO:Not yet available: set(CN_NORMALIZE_EXTENTS) in string near line 1");
  EXPECT_DOUBLE_EQ(d->Dwg_xmin, -5);
  EXPECT_DOUBLE_EQ(d->Dwg_xmax, 63);
}

}  // namespace
