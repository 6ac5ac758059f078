// The Scale dialog's model: what it shows on opening, the checks of OK and
// what OK writes.
#include "CL/dialogs/scale_dialog.h"

#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/units.h"
#include "DB/undo.h"
#include "DB/lists.h"
#include "db_fixture.h"

namespace {

// Each test gets a new drawing, made the active one, and the drawing is freed in TearDown.
struct Scale_dialog : DBtest {
  Drawing* d = nullptr;
  void SetUp() override {
    UTflush_node_pool();
    DBtest::SetUp();
    d = DBnew_drawing();
    DBset_active_drawing(d);
  }
  void TearDown() override {
    DBfree_drawing(d);
    DBtest::TearDown();
  }
  // Opens the dialog from the drawing, then overwrites only the two scale texts. The unit and
  // angle stay as they were when it opened.
  CLscale_dialog dialog(const char* n, const char* den) {
    CLscale_dialog dlg = CLscale_dialog_open(d);
    dlg.numerator = n;
    dlg.denominator = den;
    return dlg;
  }
};

TEST_F(Scale_dialog, OpensWithTheUnitsAndTheRoundedScale) {
  d->settings.unit = DBunit_centimetres;
  d->settings.angle = DBangle_radians;
  d->settings.scale_numerator = 2.6;
  d->settings.scale_denominator = 7;
  CLscale_dialog dlg = CLscale_dialog_open(d);
  EXPECT_EQ(dlg.unit, DBunit_centimetres);
  EXPECT_EQ(dlg.angle, DBangle_radians);
  // A numerator of 2.6 is shown rounded to the whole number "3".
  EXPECT_EQ(dlg.numerator, "3");
  EXPECT_EQ(dlg.denominator, "7");
}

TEST_F(Scale_dialog, ScalePartsOutside1To1000AreRefusedWith4025) {
  // The refused texts: zero, above 1000, negative, not a number, empty, trailing letters, a
  // fraction and a number too large.
  const char* bad[][2] = {{"0", "1"},  {"1001", "1"}, {"1", "0"},  {"1", "1001"}, {"-5", "1"},
                          {"abc", "1"}, {"", "1"},     {"1", "2x"}, {"1.5", "1"},  {"99999999999", "1"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(std::string(b[0]) + "/" + b[1]);
    // The front end is cleared so the message and beep counts belong to this case alone.
    FWheadless().clear();
    CLscale_dialog dlg = dialog(b[0], b[1]);
    // Each refusal returns 0, reports 4025 once with one beep and keeps the new drawing's 1/1.
    EXPECT_EQ(CLscale_dialog_ok(dlg, d, nullptr), 0);  // stays open
    EXPECT_EQ(FWheadless().count(4025), 1);
    EXPECT_EQ(FWheadless().beeps(), 1);
    EXPECT_EQ(d->settings.scale_numerator, 1);
    EXPECT_EQ(d->settings.scale_denominator, 1);
  }
}

TEST_F(Scale_dialog, TheLimitsThemselvesAreAccepted) {
  // The drawing is already at the scale typed, so no rescaling is needed.
  struct {
    const char *n, *den;
    double scale;
  } cases[] = {{"1000", "1", 1000}, {" 1 ", "1000", 0.001}, {"+4", "2", 2}};
  // Surrounding spaces and a leading plus are accepted. The scale is set beforehand to n / den, so
  // OK needs no conversion and raises no events.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    d->settings.scale = c.scale;
    FWheadless().clear();
    CLscale_dialog dlg = dialog(c.n, c.den);
    EXPECT_EQ(CLscale_dialog_ok(dlg, d, nullptr), 1);
    EXPECT_EQ(FWheadless().events().size(), 0u);
    long n = 0, den = 0;
    // The expected parts are read with the same parser that OK uses.
    ASSERT_TRUE(CLread_dialog_int(c.n, &n) && CLread_dialog_int(c.den, &den));
    EXPECT_EQ(d->settings.scale_numerator, n);
    EXPECT_EQ(d->settings.scale_denominator, den);
    EXPECT_FALSE(dlg.design_changed);
  }
}

TEST_F(Scale_dialog, ConversionsNotYetAvailableKeepTheDialogOpenAndTheDrawingUnchanged) {
  // Changing the unit or the scale converts the design; until the
  // conversions exist they answer "not available" and nothing is stored.
  CLscale_dialog unit = dialog("1", "1");
  // A new drawing starts in inches, so choosing millimetres is a unit change. It is refused and
  // the unit stays inches.
  unit.unit = DBunit_millimetres;
  EXPECT_EQ(CLscale_dialog_ok(unit, d, nullptr), 0);
  EXPECT_EQ(d->settings.unit, DBunit_inches);

  CLscale_dialog scale = dialog("2", "1");
  EXPECT_EQ(CLscale_dialog_ok(scale, d, nullptr), 0);
  EXPECT_EQ(d->settings.scale, 1);
  EXPECT_EQ(d->settings.scale_numerator, 1);
  EXPECT_FALSE(unit.design_changed || scale.design_changed);
  EXPECT_EQ(FWheadless().events().size(), 0u);
  // Neither refusal marks the drawing as modified.
  EXPECT_EQ(d->settings.modified, 0u);
}

TEST_F(Scale_dialog, OkKeepsTheToleranceAndDiscardsTheUndoChain) {
  struct {
    int unit;
    const char* n;
  } cases[] = {{DBunit_inches, "abc"}, {DBunit_millimetres, "1"}, {DBunit_feet, "1"}};
  // The invalid text "abc" is one of the cases. Even when OK refuses, the tolerance stays as it
  // was and the undo chain is gone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    d->settings.unit = c.unit;
    d->settings.tolerance = paper_to_dwg(d, 1e-5);
    double t = d->settings.tolerance;
    // DBset_int inside an undo step records a change, so undo is available before OK.
    DBbegin_undo();
    DBset_int(&d->settings.ndigits, 4);
    ASSERT_TRUE(DBundo_available(d));
    CLscale_dialog dlg = dialog(c.n, "1");
    CLscale_dialog_ok(dlg, d, nullptr);
    EXPECT_DOUBLE_EQ(d->settings.tolerance, t);
    EXPECT_FALSE(DBundo_available(d));
  }
}

TEST_F(Scale_dialog, DialogIntegersAreSignedDecimals) {
  struct {
    const char* text;
    bool ok;
    long value;
  } cases[] = {{"12", true, 12},  {"  -7 ", true, -7}, {"+3", true, 3}, {"", false, 0},
               {"-", false, 0},   {"1 2", false, 0},   {"0x10", false, 0}, {"2147483648", false, 0}};
  // Signs and surrounding spaces are allowed. Hex, an inner space, an empty text, a lone sign and
  // 2147483648 are refused. That last value is one past the largest 32-bit int.
  for (const auto& c : cases) {
    long v = -1;
    EXPECT_EQ(CLread_dialog_int(c.text, &v), c.ok) << c.text;
    // v is compared only when the text is accepted.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
