// Dimensions: creation and value, the text "[label] value [suffix]", typed
// values that drive the geometry, labels, reference dimensions, increments
// and the flip of a negative value.
#include "DB/DIM/dim.h"

#include <cstring>
#include <string>

#include "DB/CONSTRNT/constraints.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/text.h"
#include "DB/string_record.h"
#include "EI/separators.h"
#include "celem_fixture.h"

namespace {

struct DBdim_test : DBcelem_test {
  void SetUp() override {
    DBcelem_test::SetUp();
    // Two decimals, so a value of 3 is formatted as "3.00".
    d->settings.ndigits = 2;
  }
  // Each new dimension is its own command and so its own undo step. When creation fails, null is
  // returned and nothing is added.
  Dimension* linear(Char_pt* a, Char_pt* b, int mode) {
    command();
    Dimension* dim = DBnew_linear_dimension(d, a, b, mode);
    if (dim) {
      EXPECT_EQ(DBadd_dimension(d, dim), 1);
    }
    return dim;
  }
  static std::string text(const Dimension* dim) { return DBstring_text(dim->dim_text->text); }
  // Returns the message number for the typed text, 0 when it is accepted.
  int type(Dimension* dim, const char* s) {
    command();
    return DBset_dimension_text(dim->dim_text, s);
  }
  static double x(Char_pt* p) { return DBeval(p->xparam); }
  static double y(Char_pt* p) { return DBeval(p->yparam); }
};

TEST_F(DBdim_test, ParsesLabelValueAndSuffix) {
  Char_pt* a = pt(0, 0);
  Dimension* dim = linear(a, pt(3, 0), DBdim_mode_horizontal);
  // message is 0 when the text parses. Label and suffix are checked through their start and length
  // in the text.
  struct Case {
    const char* text;
    int message;
    const char* label;
    double value;
    const char* suffix;
  } cases[] = {
      {"d1 2.5 mm", 0, "d1", 2.5, " mm"},
      {"  d1   2.5", 0, "d1", 2.5, ""},
      {"d12.5 mm", 67, "", 0, ""},  // the label runs on into the number
      {"d1 2.5mm", 69, "", 0, ""},
      {"d1 mm", 67, "", 0, ""},
      {"mm", 67, "", 0, ""},
      {"", 68, "", 0, ""},
      {"-", 68, "", 0, ""},
      {".", 68, "", 0, ""},
      {"1e3", 0, "", 1000, ""},
      {"-2.5E-1 in", 0, "", -0.25, " in"},
      {"1e", 69, "", 0, ""},  // an exponent letter without digits is no value
      {"1e+ x", 69, "", 0, ""},
      {"3 REF", 183, "", 0, ""},
      {"3 mm REF", 183, "", 0, ""},
  };
  for (const Case& c : cases) {
    DBdim_text_parts p;
    // The length is passed explicitly, since only that many characters are parsed.
    const int m = DBparse_dimension_text(dim, c.text, static_cast<long>(std::strlen(c.text)), &p);
    EXPECT_EQ(m, c.message) << c.text;
    if (m) continue;
    // A start of -1 means the part is absent. The max keeps the pointer in range, and the zero
    // length gives an empty string. In "d1 2.5 mm" the label is at 0 with length 2.
    EXPECT_EQ(std::string(c.text + std::max(p.label_start, 0), p.label_start < 0 ? 0 : p.label_length), c.label);
    EXPECT_DOUBLE_EQ(p.value, c.value) << c.text;
    // The suffix keeps its leading space, so " mm" is compared, not "mm".
    EXPECT_EQ(std::string(c.text + std::max(p.suffix_start, 0), p.suffix_start < 0 ? 0 : p.suffix_length), c.suffix);
  }
}

TEST_F(DBdim_test, ParseLimitsAndTheUsersDecimalSeparator) {
  Dimension* dim = linear(pt(0, 0), pt(3, 0), DBdim_mode_horizontal);
  DBdim_text_parts p;
  // Labels of up to 81 characters are accepted: 82 is refused and 81 is not.
  const std::string long_label = std::string(82, 'a') + " 2";
  EXPECT_EQ(DBparse_dimension_text(dim, long_label.c_str(), long(long_label.size()), &p), 310);
  const std::string ok_label = std::string(81, 'a') + " 2";
  EXPECT_EQ(DBparse_dimension_text(dim, ok_label.c_str(), long(ok_label.size()), &p), 0);
  const std::string long_suffix = "2 " + std::string(100, 'x');  // 101 with its space
  EXPECT_EQ(DBparse_dimension_text(dim, long_suffix.c_str(), long(long_suffix.size()), &p), 312);
  // Only the characters given are read, whatever follows them.
  EXPECT_EQ(DBparse_dimension_text(dim, "2.5 mm", 3, &p), 0);
  EXPECT_DOUBLE_EQ(p.value, 2.5);
  // Parsing stopped after "2.5", so no suffix was found.
  EXPECT_EQ(p.suffix_start, -1);
  EIset_decimal_separator(",");
  EXPECT_EQ(DBparse_dimension_text(dim, "2,5", 3, &p), 0);
  EXPECT_DOUBLE_EQ(p.value, 2.5);
  // Restored so later cases parse "." again.
  EIset_decimal_separator(".");
}

TEST_F(DBdim_test, NewDimensionsMeasureTheGeometry) {
  Char_pt* a = pt(1, 1);
  Char_pt* b = pt(4, 5);
  Char_pt* c = pt(1, 6);
  struct Case {
    Dimension* dim;
    double value;
  } cases[] = {
      {linear(a, b, DBdim_mode_horizontal), 3},
      {linear(a, b, DBdim_mode_vertical), 4},
      {linear(a, b, 0), 5},
  };
  for (const Case& k : cases) {
    ASSERT_NE(k.dim, nullptr);
    EXPECT_DOUBLE_EQ(DBeval(k.dim->value), k.value);
    EXPECT_EQ(k.dim->dim_text->dimension, k.dim);
  }
  EXPECT_EQ(text(cases[0].dim), "3.00");
  // The distance follows from the two offsets: the third only measures.
  EXPECT_FALSE(DBis_reference_dimension(cases[0].dim));
  EXPECT_FALSE(DBis_reference_dimension(cases[1].dim));
  EXPECT_TRUE(DBis_reference_dimension(cases[2].dim));
  command();
  // The arm to b has direction (3,4) and the arm to c has (0,5). The value is 360 − (90 − 53.13) =
  // 323.13 degrees.
  Dimension* angle = DBnew_angle_dimension(d, b, a, c);  // arms at 53.13° and 90°
  ASSERT_NE(angle, nullptr);
  ASSERT_EQ(DBadd_dimension(d, angle), 1);
  EXPECT_NEAR(DBeval(angle->value), 360 - 36.8699, 1e-3);
  Ccircle* circle = this->circle(pt(10, 10), 2.5);
  command();
  Dimension* diam = DBnew_circle_dimension(d, circle, DBdiameter_dim);
  ASSERT_EQ(DBadd_dimension(d, diam), 1);
  // A radius of 2.5 gives a diameter of 5.
  EXPECT_DOUBLE_EQ(DBeval(diam->value), 5);
}

TEST_F(DBdim_test, DefaultRefMakesNewDimensionsReference) {
  d->settings.default_ref = 1;
  Dimension* dim = linear(pt(0, 0), pt(2, 0), DBdim_mode_horizontal);
  EXPECT_TRUE(DBis_reference_dimension(dim));
  // A reference dimension's value stays variable, since it only measures.
  EXPECT_EQ(dim->value->state, DBparam_variable);
  dim->dim_style.dim_vis |= 8;
  DBrefresh_dimension_text(dim, d);
  EXPECT_EQ(text(dim), "2.00 REF");
  // The marker may be typed on a reference dimension, but not a value.
  EXPECT_EQ(type(dim, "2.00 REF"), 0);
  EXPECT_EQ(type(dim, "4 REF"), 78);
}

TEST_F(DBdim_test, TypedValueReshapesTheGeometryAndUndoes) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  Dimension* dim = linear(a, b, DBdim_mode_horizontal);
  // b moves so the distance becomes 5, and the typed suffix is kept. Undo restores both the
  // distance and the formatted text "3.00".
  EXPECT_EQ(type(dim, "5 mm"), 0);
  EXPECT_NEAR(x(b) - x(a), 5, 1e-9);
  EXPECT_EQ(text(dim), "5 mm");
  DBundo(d);
  EXPECT_NEAR(x(b) - x(a), 3, 1e-9);
  EXPECT_EQ(text(dim), "3.00");
}

TEST_F(DBdim_test, NegativeValueFlipsAHorizontalDimension) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  Dimension* dim = linear(a, b, DBdim_mode_horizontal);
  // -3 moves b to the other side of a, and the value is stored as +3.
  EXPECT_EQ(type(dim, "-3"), 0);
  EXPECT_NEAR(x(a) - x(b), 3, 1e-9);  // b now lies to the left of a
  EXPECT_NEAR(DBeval(dim->value), 3, 1e-9);
  EXPECT_EQ(text(dim), "3");
  EXPECT_TRUE(DBcheck_dimension(dim, d));
  // It now measures the other way round: a negative value flips it back.
  EXPECT_EQ(type(dim, "-4"), 0);
  EXPECT_NEAR(x(b) - x(a), 4, 1e-9);
}

TEST_F(DBdim_test, ImpossibleValueIsRefusedAndPutBack) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 4);
  // This fixes the horizontal distance at 3, so any point-to-point distance below 3 has no
  // solution.
  linear(a, b, DBdim_mode_horizontal);
  Dimension* ptp = linear(a, b, 0);
  ASSERT_FALSE(DBis_reference_dimension(ptp));
  // Refused, and the value, both offsets and the text stay as they were.
  EXPECT_EQ(type(ptp, "2"), 72);  // shorter than the horizontal distance
  EXPECT_NEAR(DBeval(ptp->value), 5, 1e-9);
  EXPECT_NEAR(x(b) - x(a), 3, 1e-9);
  EXPECT_NEAR(y(b) - y(a), 4, 1e-9);
  EXPECT_EQ(text(ptp), "5.00");
}

TEST_F(DBdim_test, RadiusLimits) {
  Ccircle* circle = this->circle(pt(0, 0), 2);
  command();
  Dimension* r = DBnew_circle_dimension(d, circle, DBradius_dim);
  ASSERT_EQ(DBadd_dimension(d, r), 1);
  // Zero and negative radii get one message and a huge radius another. A valid 3 resizes the
  // circle.
  EXPECT_EQ(type(r, "0"), 367);
  EXPECT_EQ(type(r, "-1"), 367);
  EXPECT_EQ(type(r, "1e300"), 368);
  EXPECT_EQ(type(r, "3"), 0);
  EXPECT_NEAR(DBccircle_radius(circle), 3, 1e-9);
}

TEST_F(DBdim_test, LabelMakesANamedVariable) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  Dimension* dim = linear(a, b, DBdim_mode_horizontal);
  // The label creates a variable w, of kind DBlabel, holding the dimension's value 3.
  EXPECT_EQ(type(dim, "w 3"), 0);
  ASSERT_NE(dim->label, nullptr);
  EXPECT_STREQ(DBsymbol_name(dim->label), "w");
  ASSERT_NE(dim->label_constraint, nullptr);
  Param* w = DBlookup_variable("w", d);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->kind, DBlabel);
  EXPECT_NEAR(DBeval(w), 3, 1e-9);
  EXPECT_EQ(text(dim), "w 3");
  // Its value is the variable's: typing one is refused while it is free.
  EXPECT_EQ(type(dim, "w 4"), 70);
  // The refused value leaves the geometry unchanged.
  EXPECT_NEAR(x(b) - x(a), 3, 1e-9);
  // Toggling to REF is refused too.
  EXPECT_EQ(DBtoggle_dimension_ref(dim, d), 0);
  EXPECT_EQ(FWheadless().count(198), 1);
  // Removing the label makes the value constant again.
  EXPECT_EQ(type(dim, "3"), 0);
  EXPECT_EQ(dim->label, nullptr);
  EXPECT_EQ(dim->value->state, DBparam_constant);
  // Once no dimension uses the variable, the lookup no longer finds it.
  EXPECT_EQ(DBlookup_variable("w", d), nullptr);  // nothing uses it any more
}

TEST_F(DBdim_test, RemovingALabelWhoseValueIsFixedElsewhereMakesAReference) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  Dimension* labeled = linear(a, b, DBdim_mode_horizontal);
  ASSERT_EQ(type(labeled, "w 3"), 0);
  // Fixes the same distance, so the labeled one cannot stay constraining once its label goes.
  Dimension* fixing = linear(a, b, DBdim_mode_horizontal);
  ASSERT_FALSE(DBis_reference_dimension(fixing));
  FWheadless().clear();
  EXPECT_EQ(type(labeled, "3"), 0);
  EXPECT_TRUE(DBis_reference_dimension(labeled));
  // The switch to reference happens without message 71 being shown.
  EXPECT_EQ(FWheadless().count(71), 0);
}

TEST_F(DBdim_test, ToggleRefBothWays) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  Dimension* dim = linear(a, b, DBdim_mode_horizontal);
  command();
  EXPECT_EQ(DBtoggle_dimension_ref(dim, d), 1);
  EXPECT_TRUE(DBis_reference_dimension(dim));
  // Each toggle also sets default_ref to match: 1 after making it a reference, 0 after undoing
  // that.
  EXPECT_EQ(d->settings.default_ref, 1);
  command();
  EXPECT_EQ(DBtoggle_dimension_ref(dim, d), 1);
  EXPECT_FALSE(DBis_reference_dimension(dim));
  EXPECT_EQ(dim->value->state, DBparam_constant);
  EXPECT_EQ(d->settings.default_ref, 0);
  // A second constraining dimension of the same distance cannot be made so.
  Dimension* twin = linear(a, b, DBdim_mode_horizontal);
  ASSERT_TRUE(DBis_reference_dimension(twin));
  command();
  // The first dimension already fixes this distance, so the twin must stay a reference.
  EXPECT_EQ(DBtoggle_dimension_ref(twin, d), 0);
  EXPECT_EQ(FWheadless().count(433), 1);
  EXPECT_TRUE(DBis_reference_dimension(twin));
  // A frozen dimension is locked.
  DBraise_freeze_level(dim->constraint, DBchg_frozen_user);
  EXPECT_EQ(DBtoggle_dimension_ref(dim, d), 0);
  EXPECT_EQ(FWheadless().count(3548), 1);
  // The freeze is lifted so the constraint is left unlocked.
  DBclear_freeze_level(dim->constraint, DBchg_frozen_user);
}

TEST_F(DBdim_test, IncrementStepsByTheSettingOrTheVariable) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  Dimension* dim = linear(a, b, DBdim_mode_horizontal);
  command();
  // With no increment variable the step is 1, so 3 becomes 4.
  EXPECT_EQ(DBincrement_dimension(dim, +1, d), DBsolved);
  EXPECT_NEAR(x(b) - x(a), 4, 1e-9);
  EXPECT_EQ(text(dim), "4.00");
  DBdefine_label(DBlabel, DBparam_constant, "dimension_increment", 0.25, d);
  command();
  // Once dimension_increment is defined as 0.25, a step of -1 takes 4 to 3.75.
  EXPECT_EQ(DBincrement_dimension(dim, -1, d), DBsolved);
  EXPECT_NEAR(x(b) - x(a), 3.75, 1e-9);
}

TEST_F(DBdim_test, ReplacedTextStaysCentred) {
  Dimension* dim = linear(pt(0, 0), pt(3, 0), DBdim_mode_horizontal);
  Dim_text* t = dim->dim_text;
  const DBbox before = DBtext_box(d, t);
  ASSERT_EQ(type(dim, "3 millimetres long"), 0);
  const DBbox after = DBtext_box(d, t);
  // The longer text widens the box, but its centre stays in both x and y.
  EXPECT_GT(after.xmax - after.xmin, before.xmax - before.xmin);
  EXPECT_NEAR((after.xmin + after.xmax) / 2, (before.xmin + before.xmax) / 2, 1e-9);
  EXPECT_NEAR((after.ymin + after.ymax) / 2, (before.ymin + before.ymax) / 2, 1e-9);
}

TEST_F(DBdim_test, SetTextOfADimensionTextParses) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  Dimension* dim = linear(a, b, DBdim_mode_horizontal);
  command();
  EXPECT_EQ(DBset_text(dim->dim_text, DBnew_string("6"), 0), 0);
  EXPECT_NEAR(x(b) - x(a), 6, 1e-9);
  // A refused text is shown and the old one stays; choosing to go on
  // editing keeps the editor open (1).
  EXPECT_EQ(DBset_text(dim->dim_text, DBnew_string("6mm"), 0), 0);
  EXPECT_EQ(FWheadless().count(69), 1);
  // The queued answer is used when the second refusal asks whether to go on editing.
  FWheadless().push_answer(EIbutton_cancel);
  EXPECT_EQ(DBset_text(dim->dim_text, DBnew_string("6mm"), 0), 1);
  // Both refusals leave the earlier accepted text in place.
  EXPECT_EQ(text(dim), "6");
}

TEST_F(DBdim_test, SelectingATextSelectsItsDimension) {
  Dimension* dim = linear(pt(0, 0), pt(3, 0), DBdim_mode_horizontal);
  DBtext_select(nullptr, dim->dim_text, 1);
  EXPECT_EQ(dim->sel, 1);
  // Deselecting the text clears the selection on both the text and its dimension.
  DBtext_select(nullptr, dim->dim_text, 0);
  EXPECT_EQ(dim->sel, 0);
  EXPECT_EQ(dim->dim_text->sel, 0);
}

}  // namespace

namespace {

TEST_F(DBdim_test, UndoTakesANewDimensionAway) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  const long constraints = length(d->constraints);
  Dimension* dim = linear(a, b, DBdim_mode_horizontal);
  ASSERT_EQ(d->grelem_set->dims, dim);
  ASSERT_EQ(d->grelem_set->texts, dim->dim_text);
  // Undo unlinks the dimension, its text and its constraints, so the constraint count falls back
  // to the earlier value.
  DBundo(d);
  EXPECT_EQ(d->grelem_set->dims, nullptr);
  EXPECT_EQ(d->grelem_set->texts, nullptr);
  EXPECT_EQ(length(d->constraints), constraints);
  // Redo links the same record back, and it still accepts a typed value.
  DBundo(d);  // and redo
  EXPECT_EQ(d->grelem_set->dims, dim);
  EXPECT_EQ(type(dim, "4"), 0);
  EXPECT_NEAR(x(b) - x(a), 4, 1e-9);
}

TEST_F(DBdim_test, FormattedTextFollowsDecimalPlacesAndSeparator) {
  Dimension* dim = linear(pt(0, 0), pt(2.5, 0), DBdim_mode_horizontal);
  EXPECT_EQ(type(dim, "len 2.5 mm"), 0);
  dim->dim_text->ndigits = 3;
  EIset_decimal_separator(",");
  // With 3 digits and a comma separator, "len 2.5 mm" is formatted as "len 2,500 mm".
  EXPECT_EQ(DBformat_dimension_text(dim), "len 2,500 mm");
  EIset_decimal_separator(".");
  DBrefresh_dimension_text(dim, d);
  EXPECT_EQ(text(dim), "len 2.500 mm");
  EXPECT_EQ(dim->dim_text->label_start, 0);
  // The value starts after "len ", at 4. "len 2.500" is nine characters, so the suffix " mm"
  // starts at 9.
  EXPECT_EQ(dim->dim_text->value_start, 4);
  EXPECT_EQ(dim->dim_text->suffix_start, 9);
}

}  // namespace

namespace {

TEST_F(DBdim_test, PointsOnOneConstructionLineGetThatLinesDirection) {
  Hcline* h = hline(2);
  Vcline* v = vline(7);
  Char_pt* a = pt(0, 2);
  Char_pt* b = pt(5, 2);
  Char_pt* c = pt(7, 9);
  Char_pt* e = pt(7, -1);
  // a and b lie on h at y=2, and c and e lie on v at x=7.
  for (Char_pt* p : {a, b}) ASSERT_NE(DBadd_implicit_constraint(DBpt_on_hcline_constr, p, h, d), nullptr);
  for (Char_pt* p : {c, e}) ASSERT_NE(DBadd_implicit_constraint(DBpt_on_vcline_constr, p, v, d), nullptr);
  struct Case {
    Char_pt *p, *q;
    int mode, type;
  } cases[] = {
      {a, b, 0, DBhdim},
      {a, b, DBdim_mode_vertical, DBhdim},
      {c, e, 0, DBvdim},
      {a, c, 0, DBptp_dim},
      {a, c, DBdim_mode_vertical, DBvdim},
  };
  for (const Case& k : cases) {
    Dimension* dim = linear(k.p, k.q, k.mode);
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->type, k.type);
  }
}

}  // namespace
