// The built-ins: find-or-create, properties and defaults, lists, messages,
// set and get with their walks, drawing symbols, purging, freezing, the
// library script.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CC/MACRO/ml_internal.h"
#include "CC/MACRO/ml_properties.h"
#include "DB/CELEM/chang.h"
#include "DB/DRAWING/settings.h"
#include "DB/SOLVE/symbols.h"
#include "DB/dbcheck.h"
#include "DB/grelem.h"
#include "UT/iostream.h"
#include "ml_fixture.h"

namespace {

using MLbuiltin_test = MLtest;

long count_chain(Genobj* head) {
  long n = 0;
  for (Genobj* r = head; r; r = r->next) ++n;
  return n;
}

TEST_F(MLbuiltin_test, GetPointFindsCreateMakesAndPlainFindsOnly) {
  EXPECT_EQ(run("a = get_point(0, GET, 1, 2)\nb = get_point(0, GET, 1, 2)\nprint a == b"), "1");
  EXPECT_EQ(count_chain(d->grelem_set->cpts), 1);
  EXPECT_EQ(run("a = get_point(0, CREATE, 1, 2)\nb = get_point(0, CREATE, 1, 2)\nprint a == b"), "0");
  EXPECT_EQ(count_chain(d->grelem_set->cpts), 3);
  EXPECT_EQ(run("print get_point(0, 0, 5, 5) == 0"), "1");
  // Within the tolerance, and not beyond it.
  EXPECT_EQ(run("print get_point(0, 0, 1 + 1e-9, 2) != 0, get_point(0, 0, 1 + 1e-7, 2) == 0"), "1 1");
  EXPECT_EQ(run("z = get_point(0, GET, 10, 10)\nset(0, CN_PICKING_TOLERANCE, 0.5, 0, 0, 0, 0)\n"
                "print get_point(0, 0, 10.3, 10.2) == z, get_point(0, 0, 10.3, 10.5) == 0"),
            "1 1");
  // create_point always makes one, in the active drawing.
  EXPECT_EQ(run("p = create_point(7, 8)\nprint get_point(0, 0, 7, 8) == p"), "1");
  EXPECT_EQ(count_chain(d->grelem_set->cpts), 5);  // z and p added
}

TEST_F(MLbuiltin_test, ConstructionLinesChangsAndCircles) {
  run("h = get_hor_cline(0, CREATE, 2)\nv = get_ver_cline(0, GET, 3)\nn = get_hor_cline(0, 0, 4)");
  EXPECT_EQ(count_chain(d->grelem_set->celems), 2);
  auto* h = static_cast<Hcline*>(d->grelem_set->celems->next);
  ASSERT_EQ(h->type, DBhcline);
  EXPECT_EQ(h->coord->value, 2);
  EXPECT_TRUE(DBchang_is_horizontal(h->chang));
  EXPECT_EQ(run("print n == 0"), "1");

  // The special changs are never made twice; GET finds a chang by value.
  EXPECT_EQ(run("print get_chang(0, CREATE_DEF, 0, -1) == get_chang(0, GET, 0, -1)"), "1");
  EXPECT_EQ(run("c = get_chang(0, CREATE, 0.6, 0.8)\nprint get_chang(0, GET, 0.6, 0.8) == c, get_chang(0, 0, 0.8, 0.6) == 0"),
            "1 1");
  EXPECT_EQ(run("l = get_ang_cline(0, CREATE, c, -5)\nprint get_ang_cline(0, GET, c, -5) == l"), "1");
  EXPECT_EQ(run("print get_acline_chang(0, GET, c, 3, 4) == l"), "1");  // 0.6·3 + 0.8·4 - 5 = 0
  EXPECT_EQ(run("print get_acline(0, GET, 0.6, 0.8, 3, 4) == l"), "1");

  EXPECT_EQ(run("k = get_point(0, GET, 0, 0)\nr = get_ccircle(0, CREATE, k, -2)\n"
                "print get_ccircle(0, GET, k, 2) == r, get_ccircle(0, 0, k, 3) == 0"),
            "1 1");
  EXPECT_EQ(run("print get_field(get_ccircle(0, GET, k, 2), PN_LAYER)"), "1");
  EXPECT_EQ(fails("print get_ccircle(0, GET, c, 2)"), "FW-MACRO:Bad data type in string near line 1");
}

TEST_F(MLbuiltin_test, PropertiesReadAndWriteTheirFields) {
  EXPECT_EQ(run("print get_field(0, PN_STNGS_UNIT)"), "1701");
  EXPECT_EQ(run("p = get_point(0, GET, 1, 1)\nset_field(p, PN_COLOR, 4)\nprint get_field(p, PN_COLOR)"), "4");
  EXPECT_EQ(run("set_field(0, PN_STNGS_TOLERANCE, 0.25)\nprint get_field(0, PN_STNGS_TOLERANCE)"), "0.25");
  EXPECT_DOUBLE_EQ(d->settings.tolerance, 0.25);
  EXPECT_EQ(run("set_field(0, PN_VISIBILITY_LAYER_VIS, -1)\nprint get_field(0, PN_VISIBILITY_LAYER_VIS)"),
            "4294967295");
  EXPECT_EQ(run("print get_field(p, PN_XPARAM) == get_field(p, PN_XPARAM)"), "1");
  EXPECT_EQ(run("set_field(0, PN_STNGS_UNIT, 1703)\nprint get_unit_factor(0)"), "0.03937");
  EXPECT_EQ(d->settings.unit, 1703);
}

TEST_F(MLbuiltin_test, PropertyAccessIsCheckedAgainstTheTable) {
  // A property of another record type, or beyond the table: a warning, and
  // nothing read or written.
  EXPECT_EQ(run("p = get_point(0, GET, 1, 1)\nprint get_field(p, PN_STNGS_UNIT)"), "0");
  EXPECT_EQ(message(), "FW-MACRO:Invalid property type PN_STNGS_UNIT in string near line 2");
  EXPECT_EQ(run("print set_field(0, 94, 1), get_field(0, 0)"), "1 0");
  EXPECT_EQ(FWheadless().count(30007), 3);
  FWheadless().push_answer(EIbutton_cancel);
  run("set_field(p, PN_HATCHED, 1)\nprint 1", MLrun_abandoned);
  // A handle field takes only a record of its own type; a handle is no number.
  EXPECT_EQ(fails("set_field(p, PN_XPARAM, get_active_drawing())"), "FW-MACRO:Bad data type in string near line 1");
  EXPECT_EQ(fails("set_field(p, PN_COLOR, p)"), "FW-MACRO:Bad data type in string near line 1");
  EXPECT_EQ(fails("set_field(p, PN_XPARAM, list_create())"), "FW-MACRO:Bad data type in string near line 1");
  // Values the database cannot take.
  EXPECT_EQ(fails("set_field(p, PN_LAYER, 33)"), "FW-MACRO:Value out of range for property PN_LAYER in string near line 1");
  EXPECT_EQ(fails("set_field(0, PN_STNGS_UNIT, 1800)"),
            "FW-MACRO:Value out of range for property PN_STNGS_UNIT in string near line 1");
  EXPECT_EQ(fails("set_field(0, PN_STNGS_UNITS_PER_SNAP_SPACE_X, 0)"),
            "FW-MACRO:Value out of range for property PN_STNGS_UNITS_PER_SNAP_SPACE_X in string near line 1");
  EXPECT_EQ(FWheadless().count(4011), 0);  // never an assertion
}

TEST_F(MLbuiltin_test, TheDimensionBitAdmitsTheDimensionTypes) {
  const MLproperty* vis = MLproperty_entry(4);  // PN_DIM_STYLE_VIS
  ASSERT_NE(vis, nullptr);
  for (int t = DBhdim; t <= DBparallel_dim; ++t) EXPECT_TRUE(MLproperty_applies(*vis, t)) << t;
  EXPECT_TRUE(MLproperty_applies(*vis, DBdimension));
  EXPECT_FALSE(MLproperty_applies(*vis, DBchar_pt));
  const MLproperty* color = MLproperty_entry(1);
  EXPECT_TRUE(MLproperty_applies(*color, DBhdim));
  EXPECT_FALSE(MLproperty_applies(*color, DBparam));
}

TEST_F(MLbuiltin_test, DefaultsApplyWithTheDefaultsBitAndAreForgottenAfterTheRun) {
  EXPECT_EQ(run("set_default(PN_COLOR, 3)\nset_default(PN_LAYER, 2)\n"
                "p = get_point(0, CREATE_DEF, 0, 0)\nq = get_point(0, CREATE, 1, 0)\n"
                "print get_field(p, PN_COLOR), get_field(p, PN_LAYER), get_field(q, PN_COLOR)"),
            "3 2 " + std::to_string(d->settings.point_color));
  EXPECT_EQ(run("r = get_point(0, CREATE_DEF, 2, 0)\nprint get_field(r, PN_COLOR)"),
            std::to_string(d->settings.point_color));
  // A found element takes the defaults too.
  EXPECT_EQ(run("set_default(PN_COLOR, 6)\nprint get_field(get_point(0, GET + DEFAULTS, 0, 0), PN_COLOR)"), "6");
  // Only the properties of the element's own list are applied.
  EXPECT_EQ(run("set_default(PN_HIDDEN, 1)\nset_default(PN_COLOR, 5)\nc = get_hor_cline(0, CREATE_DEF, 1)\n"
                "pt = get_point(0, CREATE_DEF, 9, 9)\nprint get_field(c, PN_HIDDEN), get_field(pt, PN_COLOR)"),
            "1 5");
  EXPECT_EQ(fails("set_default(PN_FONT, 5)"), "FW-MACRO:Bad data type in string near line 1");
}

TEST_F(MLbuiltin_test, AFixedPointIsFixed) {
  run("p = get_point(0, CREATE, 1, 1)\nset_field(p, PN_FIXED_POINT, 1)");
  auto* p = static_cast<Char_pt*>(d->grelem_set->cpts);
  EXPECT_EQ(p->fixed_point, 1u);
  run("set_field(p, PN_FIXED_POINT, 0)");
  EXPECT_EQ(p->fixed_point, 0u);
}

TEST_F(MLbuiltin_test, ListsInBothArgumentOrders) {
  EXPECT_EQ(run("p = get_point(0, GET, 1, 1)\nl = list_push(list_create(), p)\nprint list_length(l), list_first(l) == p"),
            "1 1");
  // The order the macro export writes: member first.
  EXPECT_EQ(run("q = get_point(0, GET, 2, 2)\nl = list_push(q, l)\nprint list_length(l), list_first(l) == q"), "2 1");
  EXPECT_EQ(run("m = list_create()\nm = list_push(p, m)\nprint list_length(m), list_length(list_create())"), "1 0");
  EXPECT_EQ(run("l = list_pop(l)\nprint list_length(l), list_first(l) == p"), "1 1");
  EXPECT_EQ(run("l = list_push(q, l)\nlist_remove(l, p)\nprint list_length(l), list_first(l) == q"), "1 1");
  EXPECT_EQ(run("list_remove(l, q)\nprint list_length(l)"), "0");
  EXPECT_EQ(fails("print list_length(p)"), "FW-MACRO:Bad data type in string near line 1");
  // A node list_pop leaves stays valid for a variable that holds it, and is
  // never reused while it does (it was once pushed in front of itself).
  EXPECT_EQ(run("k = list_push(p, list_create())\nrest = list_pop(k)\nk = list_push(q, k)\n"
                "print list_length(k), list_length(rest)"),
            "2 0");
}

TEST_F(MLbuiltin_test, ListNodesNothingHoldsAreFreedAfterTheRun) {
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

TEST_F(MLbuiltin_test, MessagesTakeTheHostsAnswers) {
  EXPECT_EQ(run("print message(0, CN_OK_TEXT_MESSAGE, \"hello\", 0, 0, 0)"), "1");
  EXPECT_EQ(message(), "hello");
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
  EXPECT_EQ(fails("message(0, CN_OK_INPUT_MESSAGE, \"x\", 0, 0, 0)"), "FW-MACRO:Bad data type in string near line 1");
  EXPECT_EQ(fails("message(0, CN_OK_TEXT_MESSAGE, list_create(), 0, 0, 0)"),
            "FW-MACRO:Bad data type in string near line 1");
  EXPECT_EQ(fails("message(0, 250, \"x\", 0, 0, 0)"), "FW-MACRO:Bad command code to get() in string near line 1");
}

TEST_F(MLbuiltin_test, SetAndGetCommandCodes) {
  EXPECT_EQ(run("print set(0, CN_RECALC, CN_RECALC_OFF, 0, 0, 0, 0), get(0, CN_RECALC, 0, 0, 0, 0, 0)"), "0 0");
  EXPECT_EQ(d->settings.recalc, 0);
  EXPECT_EQ(run("print set(0, CN_RECALC, CN_RECALC_ON_NOSUBST, 0, 0, 0, 0), get(0, CN_RECALC, 0, 0, 0, 0, 0)"), "0 1");
  EXPECT_EQ(run("set(0, CN_SCALE, 2, 1, 0, 0, 0)\nprint get(0, CN_SCALE, 0, 0, 0, 0, 0)"), "2");
  EXPECT_EQ(d->settings.scale_numerator, 2);
  EXPECT_EQ(run("print get(0, CN_EXTENT_XMAX, 0, 0, 0, 0, 0), get(0, CN_EXTENT_YMIN, 0, 0, 0, 0, 0)"), "17 -11");
  // The tolerance is given and read on paper: at scale 2 the 1e-8 drawing
  // units are 2e-8 inches, and what is set is read back.
  EXPECT_EQ(run("print get(0, CN_PICKING_TOLERANCE, 0, 0, 0, 0, 0)"), "2e-08");
  EXPECT_EQ(run("set(0, CN_PICKING_TOLERANCE, 0.5, 0, 0, 0, 0)\nprint get(0, CN_PICKING_TOLERANCE, 0, 0, 0, 0, 0)"),
            "0.5");
  EXPECT_EQ(run("set(0, CN_PICKING_TOLERANCE, -1, 0, 0, 0, 0)\nprint get(0, CN_PICKING_TOLERANCE, 0, 0, 0, 0, 0)"),
            "0");
  EXPECT_EQ(run("set(0, CN_SCOPING_LEVEL, 3, 0, 0, 0, 0)\nprint get(0, CN_SCOPING_LEVEL, 0, 0, 0, 0, 0)"), "3");
  EXPECT_EQ(fails("set(0, CN_ZOOM_TO_FIT, 0, 0, 0, 0, 0)"),
            "FW-MACRO:Not yet available: set(CN_ZOOM_TO_FIT) in string near line 1");
  EXPECT_EQ(fails("set(0, CN_SCALE, 0, 1, 0, 0, 0)"),
            "FW-MACRO:Value out of range for property CN_SCALE in string near line 1");
}

TEST_F(MLbuiltin_test, WalksOverTheDrawing) {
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
  EXPECT_EQ(run("n = 0\ne = get(0, CN_GET_FIRST_GRELEM, 2, 0, 0, 0, 0)\n"
                "while (e != 0) {\n n = n + 1\n e = get(0, CN_GET_NEXT_GRELEM, 2, 0, 0, 0, 0)\n}\nprint n"),
            "4");
  EXPECT_EQ(run("n = 0\ne = get(0, CN_GET_FIRST_PARAMETER, 2, 0, 0, 0, 0)\n"
                "while (e != 0) {\n n = n + 1\n e = get(0, CN_GET_NEXT_PARAMETER, 2, 0, 0, 0, 0)\n}\nprint n > 5"),
            "1");
  EXPECT_EQ(run("print get(0, CN_GET_FIRST_DIM, 2, 0, 0, 0, 0), get(0, CN_GET_FIRST_TEXT_ELEM, 2, 0, 0, 0, 0), "
                "get(0, CN_GET_FIRST_REGION, 2, 0, 0, 0, 0)"),
            "0 0 0");
  EXPECT_EQ(run("print get(0, CN_GET_NEXT_CONSTRAINT, 2, 0, 0, 0, 0)"), "0");  // no walk started
}

TEST_F(MLbuiltin_test, DrawingSymbols) {
  EXPECT_EQ(run("print set_symbol_value(0, \"width\", 2.5), get_symbol_value(0, \"width\")"), "2.5 2.5");
  Param* p = DBlookup_variable("width", d);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->value, 2.5);
  EXPECT_EQ(run("set_symbol_value(0, \"width\", 4)\nprint get_symbol_value(0, \"width\")"), "4");
  EXPECT_EQ(fails("print get_symbol_value(0, \"nothing\")"), "FW-MACRO:Undefined variable nothing in string near line 1");
  EXPECT_EQ(fails("set_symbol_value(0, \"1x\", 1)"), "FW-MACRO:Invalid symbol name 1x in string near line 1");
}

TEST_F(MLbuiltin_test, PurgeSymbolsByScopingLevel) {
  run("keep = 1\nset(0, CN_SCOPING_LEVEL, 1, 0, 0, 0, 0)\ngone = 2\ns = \"text\"");
  run("purge_symbols(0, 1, 0)\nset(0, CN_SCOPING_LEVEL, 0, 0, 0, 0, 0)");
  EXPECT_EQ(run("print keep, GET"), "1 2");
  EXPECT_EQ(fails("print gone"), "FW-MACRO:Undefined variable gone in string near line 1");
  // A name a function's code uses stays, without its value.
  run("set(0, CN_SCOPING_LEVEL, 2, 0, 0, 0, 0)\ng = 5\nfunc useg() return g\nprint useg()");
  run("purge_symbols(0, 2, 0)");
  EXPECT_EQ(fails("print useg()"), "FW-MACRO:Undefined variable g in string near line 1");
  EXPECT_EQ(run("g = 6\nprint useg()"), "6");
  // The item that purges keeps the names it uses itself.
  EXPECT_EQ(run("x9 = purge_symbols(0, 0, 0)\nprint x9"), "0");
}

TEST_F(MLbuiltin_test, FreezeThawAndHelpers) {
  run("c = get_hor_cline(0, CREATE, 1)\nfreeze(c)");
  Genobj* c = d->grelem_set->celems;
  EXPECT_EQ(c->chg & DBchg_freeze_mask, DBchg_frozen_user);
  run("thaw(c)");
  EXPECT_EQ(c->chg & DBchg_freeze_mask, 0u);
  EXPECT_EQ(run("print eat_args_3(7, 8, 9), eat_args_7(1, 2, 3, 4, 5, 6, 7)"), "7 1");
  EXPECT_EQ(run("print garbage_collect(0, 0, 2000, 0, 0)"), "0");
  EXPECT_TRUE(MLgarbage_collect_requested());
  MLclear_garbage_collect_request();
  EXPECT_EQ(run("print get_font_size(0, 0.5, 6, 72), get_font_size(0, 2, 6, 72), get_font_size(0, 0.01, 6, 72)"),
            "36 72 6");
  EXPECT_EQ(fails("set_drawing_extents(0, 0, 0, 10, -5, -5, 10)"),
            "FW-MACRO:Not yet available: set(CN_NORMALIZE_EXTENTS) in string near line 1");
  EXPECT_DOUBLE_EQ(d->Dwg_xmin, -5);
  EXPECT_DOUBLE_EQ(d->Dwg_xmax, 63);
}

TEST_F(MLbuiltin_test, WithoutTheLibraryScriptNothingRuns) {
  IOremove_text_resource(2550);
  EXPECT_EQ(MLrun_text("print 1"), MLrun_no_input);
  EXPECT_EQ(FWheadless().count(109), 1);
  EXPECT_EQ(message(), "Could not find file 'MCLDEFS'.");
  EXPECT_FALSE(MLinitialized());
  MLregister_library();
  EXPECT_EQ(run("print CREATE_DEF"), "12");
}

TEST_F(MLbuiltin_test, TheLibraryNamesEveryProperty) {
  for (int n = 1; n < MLproperty_count; ++n)
    EXPECT_EQ(run(std::string("print ") + MLproperty_name(n)), std::to_string(n)) << MLproperty_name(n);
  EXPECT_EQ(MLproperty_count, 94);
}

TEST_F(MLbuiltin_test, MergedPointsRetargetVariables) {
  run("p = get_point(0, CREATE, 1, 1)\nq = get_point(0, CREATE, 2, 2)\nhandle h[1]\nh[0] = p\nl = list_push(p, list_create())");
  auto* q = static_cast<Char_pt*>(d->grelem_set->cpts);
  auto* p = static_cast<Char_pt*>(q->next);
  EXPECT_EQ(MLretarget_handles(p, q), 1);
  EXPECT_EQ(run("print p == q, h[0] == q, list_first(l) == q"), "1 1 1");
}

TEST_F(MLbuiltin_test, WhatTheMacroHoldsIsNoLooseRecord) {
  run("s = \"text\"\nint a[4]\nfunc f() return \"body\"\nl = list_push(get_point(0, GET, 0, 0), list_create())");
  EXPECT_EQ(DBcount_records(d).loose, 0);
}

TEST_F(MLbuiltin_test, CodeIsEmittedInPostfixOrder) {
  run("func f() {\n while ($1 > 0) $1 = $1 - 1\n if ($1) x = 2 ^ 3 else print \"no\"\n return -x\n}");
  MLsymbol* f = MLlookup("f", 1);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->body, nullptr);
  EXPECT_EQ(MLdisassemble(f->body, f->body->count),
            "0 while_loop 9 18\n"
            "3 push_argument 1\n"
            "5 push_number 0\n"
            "7 greater\n"
            "8 stop\n"
            "9 push_argument 1\n"
            "11 push_number 1\n"
            "13 subtract\n"
            "14 assign_argument 1\n"
            "16 discard\n"
            "17 stop\n"
            "18 if_branch 25 35 40\n"
            "22 push_argument 1\n"
            "24 stop\n"
            "25 push_number 2\n"
            "27 push_number 3\n"
            "29 power\n"
            "30 push_symbol x\n"
            "32 assign\n"
            "33 discard\n"
            "34 stop\n"
            "35 push_string \"no\"\n"
            "37 print_item\n"
            "38 print_end\n"
            "39 stop\n"
            "40 push_symbol x\n"
            "42 evaluate\n"
            "43 negate\n"
            "44 return_value\n"
            "45 return_none\n");
}

}  // namespace
