// The commands on selected dimensions and texts through the dispatcher:
// increment and decrement (509, 510: Alt+Up, Alt+Down), toggle REF (812:
// Ctrl+R), the text style toggles (702-704: F6-F8), the size steps (705,
// 706) and the alignment of edges (710, 712); and the font dialog's model.
#include <cmath>
#include <string>
#include <vector>

#include "CL/dialogs/font_dialog.h"
#include "CL/text_commands.h"
#include "DB/DIM/dim.h"
#include "DB/SOLVE/expr.h"
#include "DB/TEXTELEM/font.h"
#include "DB/TEXTELEM/text.h"
#include "DB/string_record.h"
#include "EG/dimgfx.h"
#include "cl_fixture.h"

namespace {

struct CLtext_dim_test : CLtest {
  void SetUp() override {
    CLtest::SetUp();
    d->settings.ndigits = 2;
  }
  int run(int id) { return dispatch_command(id, d, gs); }
  Dimension* dimension(double length) {
    Char_pt* a = pt(0, 0);
    a->fixed_point = 1;
    Dimension* dim = DBnew_linear_dimension(d, a, pt(length, 0), DBdim_mode_horizontal);
    EXPECT_NE(dim, nullptr);
    EXPECT_EQ(DBadd_dimension(d, dim), 1);
    DBend_undo();
    return dim;
  }
  Text_note* note(const char* s, double x, double y) {
    Text_note* n = DBnew_text_note(s, DBpoint{x, y});
    DBinsert(d, n);
    return n;
  }
  static double length_of(Dimension* dim) {
    auto* b = static_cast<Char_pt*>(dim->elements->next->data);
    auto* a = static_cast<Char_pt*>(dim->elements->data);
    return DBeval(b->xparam) - DBeval(a->xparam);
  }
  static bool has_key(const char* key, int mods, int command) {
    for (const CLaccelerator& a : CLaccelerators())
      if (std::string(a.key) == key && a.modifiers == mods && a.command == command) return true;
    return false;
  }
};

}  // namespace

TEST_F(CLtext_dim_test, AltUpAndAltDownStepTheSelectedDimension) {
  EXPECT_TRUE(has_key("Up", CLkey_alt, 509));
  EXPECT_TRUE(has_key("Down", CLkey_alt, 510));
  Dimension* dim = dimension(3);
  CLselect(d, dim->dim_text, 1);
  EXPECT_EQ(run(509), -1);
  EXPECT_NEAR(length_of(dim), 4, 1e-9);
  EXPECT_EQ(std::string(DBstring_text(dim->dim_text->text)), "4.00");
  EXPECT_EQ(run(510), -1);
  EXPECT_EQ(run(510), -1);
  EXPECT_NEAR(length_of(dim), 2, 1e-9);
  EXPECT_EQ(FWheadless().beeps(), 0);
  // Undo takes back the last step only.
  run(CLcmd_undo);
  EXPECT_NEAR(length_of(dim), 3, 1e-9);
}

TEST_F(CLtext_dim_test, IncrementLeavesAlonePicksThatAreNotOneDrivingDimension) {
  Dimension* dim = dimension(3);
  // Nothing selected.
  EXPECT_EQ(run(509), -1);
  EXPECT_EQ(FWheadless().beeps(), 1);
  // Two dimensions.
  Dimension* other = dimension(2);
  CLselect(d, dim->dim_text, 1);
  CLselect(d, other->dim_text, 1);
  run(509);
  EXPECT_NEAR(length_of(dim), 3, 1e-9);
  CLselect(d, other->dim_text, 0);
  // A reference dimension's value is the geometry's.
  run(812);
  ASSERT_TRUE(DBis_reference_dimension(dim));
  FWheadless().clear();
  run(509);
  EXPECT_NEAR(length_of(dim), 3, 1e-9);
  EXPECT_EQ(FWheadless().beeps(), 1);
}

TEST_F(CLtext_dim_test, CtrlRTogglesTheSelectedDimensionAndTheDefault) {
  EXPECT_TRUE(has_key("R", CLkey_control, 812));
  Dimension* dim = dimension(3);
  CLselect(d, dim->dim_text, 1);
  EXPECT_EQ(run(812), -1);
  EXPECT_TRUE(DBis_reference_dimension(dim));
  EXPECT_EQ(d->settings.default_ref, 1);
  EXPECT_EQ(std::string(DBstring_text(dim->dim_text->text)), "3.00 REF");
  std::vector<CLmenu_item_state> items(1);
  items[0].id = 812;
  update_menu(d, 3, &items);
  EXPECT_TRUE(items[0].checked);
  run(812);
  EXPECT_FALSE(DBis_reference_dimension(dim));
  EXPECT_EQ(d->settings.default_ref, 0);
  // With nothing selected only the default flips.
  CLselect(d, dim->dim_text, 0);
  run(812);
  EXPECT_EQ(d->settings.default_ref, 1);
  EXPECT_FALSE(DBis_reference_dimension(dim));
}

TEST_F(CLtext_dim_test, StyleTogglesChangeOnlyTheirAttributeAndTheDefault) {
  Text_note* a = note("a", 0, 4);
  Text_note* b = note("b", 0, 3);
  Font* twelve = d->fonts;
  CLselect(d, a, 1);
  struct Case {
    int id;
    int Font::*flag;
  } cases[] = {{702, &Font::bold}, {703, &Font::italic}, {704, &Font::underline}};
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.id), -1);
    EXPECT_EQ(a->font->*c.flag, 1) << c.id;
    EXPECT_EQ(a->font->size, 12);
    EXPECT_STREQ(DBfont_face(a->font), "Arial");
    EXPECT_EQ(d->fonts->*c.flag, 1) << "the default follows";
    EXPECT_TRUE(CLtext_style_on(d, c.id));
  }
  EXPECT_EQ(b->font, twelve);  // not selected
  EXPECT_EQ(a->font, d->fonts);
  EXPECT_EQ(a->box.left, -1);  // measured again in its new font
  // Pressed again: off.
  run(702);
  EXPECT_EQ(a->font->bold, 0);
  EXPECT_EQ(a->font->italic, 1);
}

TEST_F(CLtext_dim_test, SizeStepsFollowTheFacesSizeListAndResetTheDefault) {
  Text_note* a = note("a", 0, 4);
  CLselect(d, a, 1);
  run(705);
  EXPECT_EQ(a->font->size, 14);
  EXPECT_EQ(d->fonts->size, 14);
  run(706);
  run(706);
  EXPECT_EQ(a->font->size, 11);
  EXPECT_EQ(d->fonts->size, 11);
  // Two texts of one face and size share one Font.
  Text_note* b = note("b", 0, 3);
  EXPECT_EQ(b->font->size, 11);
  CLselect(d, b, 1);
  run(705);
  EXPECT_EQ(a->font, b->font);
  // At the end of the list a text keeps its size.
  a->font->size = 72;
  CLselect(d, b, 0);
  run(705);
  EXPECT_EQ(a->font->size, 72);
}

TEST_F(CLtext_dim_test, AlignmentLinesUpLeftOrRightEdges) {
  Text_note* a = note("abc", 1, 4);
  Text_note* b = note("abcdef", 2, 3);
  CLselect(d, a, 1);
  CLselect(d, b, 1);
  run(710);
  EXPECT_DOUBLE_EQ(a->x, 1);
  EXPECT_DOUBLE_EQ(b->x, 1);
  run(712);
  const DBbox ba = DBtext_box(d, a), bb = DBtext_box(d, b);
  EXPECT_NEAR(ba.xmax, bb.xmax, 1e-9);
  EXPECT_NEAR(b->x, 1, 1e-9);  // the wider one stays
  EXPECT_LT(a->x, 1 + (bb.xmax - bb.xmin));
  EXPECT_GT(a->x, 1);
}

TEST_F(CLtext_dim_test, TheFontDialogOpensOnTheSelectionAndAppliesFaceSizeAndStyles) {
  Text_note* a = note("a", 0, 4);
  Text_note* b = note("b", 0, 3);
  CLfont_dialog dlg;
  CLfont_dialog_load(dlg, d, 709);
  EXPECT_EQ(dlg.focus, CLfont_dialog::size_box);
  EXPECT_EQ(dlg.face, "Arial");
  EXPECT_EQ(dlg.size, 12);
  EXPECT_FALSE(dlg.change_selected_enabled);
  EXPECT_FALSE(dlg.sizes.empty());
  CLselect(d, a, 1);
  CLfont_dialog_load(dlg, d, 701);
  EXPECT_TRUE(dlg.change_selected);
  CLfont_dialog_set_face(dlg, "Times New Roman");
  dlg.size = 20;
  dlg.italic = true;
  dlg.set_default = false;
  Font* before = d->fonts;
  ASSERT_EQ(CLfont_dialog_ok(dlg, gs), 1);
  EXPECT_STREQ(DBfont_face(a->font), "Times New Roman");
  EXPECT_EQ(a->font->size, 20);
  EXPECT_EQ(a->font->italic, 1);
  EXPECT_NE(b->font, a->font);
  EXPECT_EQ(d->fonts, before);  // no Set Default: the default stays
  // A size out of range is refused with a beep; the dialog stays.
  dlg.size = 0;
  EXPECT_EQ(CLfont_dialog_ok(dlg, gs), 0);
  EXPECT_EQ(FWheadless().beeps(), 1);
  dlg.size = 9;
  dlg.set_default = true;
  ASSERT_EQ(CLfont_dialog_ok(dlg, gs), 1);
  EXPECT_EQ(d->fonts, a->font);
  EXPECT_EQ(d->fonts->size, 9);
}

TEST_F(CLtext_dim_test, TheFontDialogCommandsGoToTheHostsDialog) {
  std::vector<int> asked;
  static std::vector<int>* seen = nullptr;
  seen = &asked;
  CLset_dialog_runner([](int id, Drawing*, GraphicsStream*) {
    seen->push_back(id);
    return 1;
  });
  for (int id : {701, 708, 709, 711}) run(id);
  EXPECT_EQ(asked, (std::vector<int>{701, 708, 709, 711}));
  EXPECT_TRUE(has_key("F4", 0, 711));
}

// A dimension is picked by any part of its graphics: its text is taken, and
// with it the dimension.
TEST_F(CLtext_dim_test, ClickingADimensionsLineOrArrowSelectsItsText) {
  Dimension* dim = dimension(3);  // from (0, 0) to (3, 0), text at (1.5, 0)
  dim->dim_text->x = 1.2;
  dim->dim_text->y = 1.2;
  gs_invalidate(gs, nullptr);
  // The dimension line runs through the text's centre, 0.12 below its top.
  click(0.3, 1.08);
  EXPECT_GT(dim->dim_text->sel, 0);
  EXPECT_GT(dim->sel, 0);
  click(-0.5, 3);  // nothing there
  EXPECT_EQ(dim->dim_text->sel, 0);
  // An extension line, away from the text.
  click(3.0, 0.6);
  EXPECT_GT(dim->dim_text->sel, 0);
}

// The arc of an angle dimension lies on the circle through its text: with
// the text far from short arms it sweeps well beyond the points and the
// text, and a click on it must still find the dimension.
TEST_F(CLtext_dim_test, ClickingAnAngleArcFarFromItsPointsSelectsTheDimension) {
  Char_pt* v = pt(0, 0);
  v->fixed_point = 1;
  // From the arm along x counter-clockwise to the arm along y.
  Dimension* dim = DBnew_angle_dimension(d, pt(0, 0.2), v, pt(0.2, 0));
  ASSERT_NE(dim, nullptr);
  ASSERT_EQ(DBadd_dimension(d, dim), 1);
  DBend_undo();
  dim->dim_text->x = 3.4;
  dim->dim_text->y = 3.6;
  gs_invalidate(gs, nullptr);
  CLpick_index_drop();
  // The extents are the arc's circle on the right: its radius.
  EGrect box{};
  ASSERT_TRUE(gs_begin(gs));
  ASSERT_EQ(dim_extents(d, gs, dim, &box), 1);
  gs_end(gs);
  const double radius = gs_lp_to_dwg(gs, EGpoint{box.xmax, 0}).x;
  ASSERT_GT(radius, 4.8);
  // On the arc at 10 degrees: right of the text and far from the points.
  click(radius * std::cos(0.17), radius * std::sin(0.17));
  EXPECT_GT(dim->sel, 0);
}
