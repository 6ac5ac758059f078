// The generic operations on graphic elements: distance, pick and box tests,
// the visibility test against the layer and class masks, selection and its
// counts, and extents.
#include <functional>
#include <vector>

#include "DB/DRAWING/settings.h"
#include "celem_fixture.h"

namespace {

using Grelem_test = DBcelem_test;

// --- distance and pick ----------------------------------------------------------

TEST_F(Grelem_test, DistanceFromAPointToEachElement) {
  struct {
    const char* what;
    Genobj* element;
    DBpoint at;
    double expected;
  } cases[] = {
      {"point", pt(1, 1), {4, 5}, 5},
      {"horizontal line above", hline(2), {7, -1}, 3},
      {"horizontal line below", hline(-2), {7, 1}, 3},
      {"vertical line", vline(3), {-1, 9}, 4},
      {"angled line with a unit normal", aline(chang(0.6, 0.8), 0, 0), {3, 4}, 5},
      {"angled line with a longer normal", aline(chang(3, 4), 0, 0), {3, 4}, 5},
      {"circle from outside", circle(0, 0, 2), {0, 5}, 3},
      {"circle from inside", circle(0, 0, 2), {0, 0.5}, 1.5},
      {"circle with a negative radius", circle(0, 0, -2), {3, 0}, 1},
  };
  for (const auto& c : cases) EXPECT_NEAR(DBdistance(d, c.element, c.at), c.expected, 1e-12) << c.what;
  // A circle whose radius parameter went negative still has |radius|.
  Ccircle* k = circle(0, 0, 2);
  k->radius->value = -2;
  EXPECT_DOUBLE_EQ(DBdistance(d, k, DBpoint{3, 0}), 1);
  // Records without a distance.
  EXPECT_EQ(DBdistance(d, k->radius, DBpoint{0, 0}), DBfar_away);
  EXPECT_EQ(FWheadless().count(4032), 0);
  // Splines have theirs in their own module, not yet here.
  auto* o = DBnew<Spline>(DBspline);
  DBadd(d, o);
  EXPECT_EQ(DBdistance(d, o, DBpoint{0, 0}), DBfar_away);
  EXPECT_EQ(FWheadless().count(4032), 1);
}

TEST_F(Grelem_test, NearMeansStrictlyCloserThanTheTolerance) {
  Hcline* h = hline(1);
  EXPECT_TRUE(DBnear(h, DBpoint{0, 0.5}, 0.6));
  EXPECT_FALSE(DBnear(h, DBpoint{0, 0.5}, 0.5));
  EXPECT_FALSE(DBnear(h, DBpoint{0, 1}, 0));
  // An object circle is near where its construction circle is; fillets and
  // dimensions never are.
  Ccircle* c = circle(0, 0, 1);
  auto* o = DBnew<Ocircle>(DBocircle);
  o->ccircle = c;
  DBadd(d, o);
  EXPECT_TRUE(DBnear(o, DBpoint{1.05, 0}, 0.1));
  EXPECT_FALSE(DBnear(o, DBpoint{0, 0}, 0.1));
  auto* f = DBnew<Fillet>(DBfillet);
  DBadd(d, f);
  auto* dim = DBnew<Dimension>(DBhdim);
  DBadd(d, dim);
  EXPECT_FALSE(DBnear(f, DBpoint{0, 0}, 1e9));
  EXPECT_FALSE(DBnear(dim, DBpoint{0, 0}, 1e9));
  EXPECT_EQ(FWheadless().count(4032), 0);
  // A negative tolerance is the caller's mistake.
  EXPECT_FALSE(DBnear(h, DBpoint{0, 1}, -1));
  EXPECT_EQ(FWheadless().count(4011), 1);
}

// --- the box test ------------------------------------------------------------------

TEST_F(Grelem_test, BoxTestPerElement) {
  // The box from (0, 0) to (4, 2), given by any two opposite corners.
  struct {
    const char* what;
    std::function<Genobj*(DBcelem_test&)> make;
    int expected;
  } cases[] = {
      {"point inside", [](DBcelem_test& f) { return f.pt(1, 1); }, 1},
      {"point on the edge", [](DBcelem_test& f) { return f.pt(0, 1); }, 0},
      {"point outside", [](DBcelem_test& f) { return f.pt(5, 1); }, 0},
      {"horizontal line through", [](DBcelem_test& f) { return f.hline(1.5); }, 1},
      {"horizontal line along the edge", [](DBcelem_test& f) { return f.hline(2); }, 0},
      {"vertical line through", [](DBcelem_test& f) { return f.vline(3.9); }, 1},
      {"vertical line beside", [](DBcelem_test& f) { return f.vline(4.1); }, 0},
      {"angled line across", [](DBcelem_test& f) { return f.aline(f.chang(0.6, 0.8), 2, 1); }, 1},
      {"angled line through a corner only", [](DBcelem_test& f) { return f.aline(f.chang(1, 1), 4, 2); }, 1},
      {"angled line missing it", [](DBcelem_test& f) { return f.aline(f.chang(0.6, 0.8), 10, 10); }, 0},
      {"circle crossing an edge", [](DBcelem_test& f) { return f.circle(0, 1, 1); }, 1},
      {"circle inside", [](DBcelem_test& f) { return f.circle(2, 1, 0.5); }, 1},
      {"circle around the box", [](DBcelem_test& f) { return f.circle(2, 1, 10); }, 0},
      {"circle beside the box", [](DBcelem_test& f) { return f.circle(10, 1, 2); }, 0},
      {"fillet",
       [](DBcelem_test& f) {
         auto* e = DBnew<Fillet>(DBfillet);
         DBadd(f.d, e);
         return e;
       },
       0},
      {"dimension",
       [](DBcelem_test& f) {
         auto* e = DBnew<Dimension>(DBvdim);
         DBadd(f.d, e);
         return e;
       },
       0},
  };
  for (const auto& c : cases) {
    Genobj* e = c.make(*this);
    EXPECT_EQ(DBcrosses_box(d, e, DBpoint{0, 0}, DBpoint{4, 2}), c.expected) << c.what;
    EXPECT_EQ(DBcrosses_box(d, e, DBpoint{4, 0}, DBpoint{0, 2}), c.expected) << c.what;
  }
  EXPECT_EQ(FWheadless().count(4032), 0);
  auto* o = DBnew<Spline>(DBspline);
  DBadd(d, o);
  EXPECT_EQ(DBcrosses_box(d, o, DBpoint{0, 0}, DBpoint{4, 2}), 0);
  EXPECT_EQ(FWheadless().count(4032), 1);
}

// --- visibility ------------------------------------------------------------------------

TEST_F(Grelem_test, VisibilityAgainstTheLayerAndClassMasks) {
  Char_pt* p = pt(0, 0);
  Hcline* h = hline(0);
  Ccircle* c = circle(p, 1);
  auto* note = DBnew<Text_note>(DBtext_note);
  auto* eq = DBnew<Equation>(DBequation);
  auto* dim = DBnew<Dimension>(DBhdim);
  for (Grelem* e : std::initializer_list<Grelem*>{note, eq, dim}) {
    e->layer = 1;
    DBadd(d, e);
  }
  dim->dim_style.dim_vis = 16;
  struct {
    const char* what;
    uint32_t classes;
    uint32_t layers;
    std::vector<Genobj*> visible;
  } cases[] = {
      {"all classes, layer 1", ~0u, 1, {p, h, c, note, eq, dim}},
      {"layer 1 hidden", ~0u, 2, {}},
      {"no construction elements", ~DBvis_celems, 1, {p, note, eq, dim}},
      {"no text notes", ~DBvis_text_notes, 1, {p, h, c, eq, dim}},
      {"no equations", ~DBvis_equations, 1, {p, h, c, note, dim}},
      {"no dimensions", ~DBvis_dims, 1, {p, h, c, note, eq}},
      {"point graphics off keeps points", ~DBvis_point_graphics, 1, {p, h, c, note, eq, dim}},
  };
  const std::vector<Genobj*> all{p, h, c, note, eq, dim};
  for (const auto& k : cases) {
    d->visibility.grelem_vis = k.classes;
    d->visibility.layer_vis = k.layers;
    for (Genobj* e : all) {
      bool expected = std::find(k.visible.begin(), k.visible.end(), e) != k.visible.end();
      EXPECT_EQ(DBis_visible(d, e), expected ? 1 : 0) << k.what << ", type " << e->type;
      // The test leaves exactly one of the two marks.
      EXPECT_EQ((e->chg & DBchg_visible) != 0, expected) << k.what;
      EXPECT_EQ((e->chg & DBchg_not_visible) != 0, !expected) << k.what;
    }
  }
}

TEST_F(Grelem_test, VisibilityOfHiddenElementsLayersAndDimensionStyles) {
  d->visibility.layer_vis = 0x5;  // layers 1 and 3
  Char_pt* p = pt(0, 0);
  p->layer = 3;
  EXPECT_TRUE(DBis_visible(d, p));
  p->layer = 2;
  EXPECT_FALSE(DBis_visible(d, p));
  p->layer = 32;
  d->visibility.layer_vis = 1u << 31;
  EXPECT_TRUE(DBis_visible(d, p));
  p->layer = 0;  // no such layer
  EXPECT_FALSE(DBis_visible(d, p));
  p->layer = 33;
  EXPECT_FALSE(DBis_visible(d, p));

  d->visibility.layer_vis = 1;
  Hcline* h = hline(0);
  EXPECT_TRUE(DBis_visible(d, h));
  h->hidden = 1;  // the user hid it
  EXPECT_FALSE(DBis_visible(d, h));
  h->hidden = 0;
  h->mflg |= DBmark_hidden;  // a never-visible helper
  EXPECT_FALSE(DBis_visible(d, h));

  auto* dim = DBnew<Dimension>(DBptp_dim);
  dim->layer = 1;
  DBadd(d, dim);
  EXPECT_FALSE(DBis_visible(d, dim));  // its own style hides it
  dim->dim_style.dim_vis = 16;
  EXPECT_TRUE(DBis_visible(d, dim));
  EXPECT_EQ(FWheadless().count(4032), 0);

  // A fillet shows where both of its lines show, whatever its own layer.
  auto* l1 = DBnew<Oline>(DBoline);
  auto* l2 = DBnew<Oline>(DBoline);
  auto* f = DBnew<Fillet>(DBfillet);
  l1->layer = l2->layer = 1;
  f->layer = 9;
  f->line1 = l1;
  f->line2 = l2;
  for (Genobj* e : std::initializer_list<Genobj*>{l1, l2, f}) DBadd(d, e);
  EXPECT_TRUE(DBis_visible(d, f));
  EXPECT_TRUE(f->chg & DBchg_visible);
  l2->layer = 2;
  EXPECT_FALSE(DBis_visible(d, f));

  // A dimension text shows with a part its dimension switches on; one
  // without a dimension has nothing to show.
  auto* text = DBnew<Dim_text>(DBdim_text);
  text->layer = 1;
  text->label_start = text->suffix_start = -1;
  DBadd(d, text);
  EXPECT_FALSE(DBis_visible(d, text));
  text->dimension = dim;
  dim->dim_style.dim_vis = 16 | 1;
  EXPECT_TRUE(DBis_visible(d, text));
  EXPECT_EQ(FWheadless().count(4032), 0);
}

// --- selection -------------------------------------------------------------------------

TEST_F(Grelem_test, SelectingACircleSelectsItsCentre) {
  Char_pt* m = pt(0, 0);
  Ccircle* c = circle(m, 1);
  d->settings.modified = 0;
  EXPECT_EQ(DBselect(c, 1), 1);
  EXPECT_EQ(c->sel, 1);
  EXPECT_EQ(m->sel, 1);
  EXPECT_EQ(d->settings.modified, 1u);
  EXPECT_EQ(DBselection_count(d, 0), 2);
  EXPECT_EQ(DBselection_count(d, DBccircle), 1);
  // The centre already deselected: the circle's deselection leaves it alone.
  EXPECT_EQ(DBselect(m, 0), 1);
  EXPECT_TRUE(m->chg & DBchg_unselected);
  EXPECT_EQ(DBselect(c, 0), 1);
  EXPECT_EQ(c->sel, 0);
  EXPECT_EQ(m->sel, 0);
  EXPECT_EQ(FWheadless().count(4011), 0);
}

TEST_F(Grelem_test, SelectionCountsAndTheRedrawHint) {
  Char_pt* p = pt(0, 0);
  DBselect(p, 1);
  DBselect(p, 1);
  EXPECT_EQ(p->sel, 2);
  p->chg &= ~DBchg_unselected;
  DBselect(p, 0);
  EXPECT_FALSE(p->chg & DBchg_unselected);  // still selected
  DBselect(p, 0);
  EXPECT_TRUE(p->chg & DBchg_unselected);
  // Deselecting what is not selected is an assertion and the count stays 0.
  p->chg &= ~DBchg_unselected;
  DBselect(p, 0);
  EXPECT_EQ(p->sel, 0);
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_FALSE(p->chg & DBchg_unselected);

  // Down to nothing in one call, every deselection propagating.
  Char_pt* m = pt(1, 1);
  Ccircle* c = circle(m, 1);
  DBselect(c, 1);
  DBselect(c, 1);
  DBdeselect_grelem(c, d);
  EXPECT_EQ(c->sel, 0);
  EXPECT_EQ(m->sel, 0);
}

TEST_F(Grelem_test, SelectingRecordsOfLaterModules) {
  auto* o = DBnew<Spline>(DBspline);
  DBadd(d, o);
  EXPECT_EQ(DBselect(o, 1), 1);  // the count is kept; its points are its module's
  EXPECT_EQ(o->sel, 1);
  EXPECT_EQ(FWheadless().count(4032), 1);
  Param* q = hline(0)->coord;
  EXPECT_EQ(DBselect(q, 1), 0);  // no graphic element
  EXPECT_EQ(q->sel, 0);
  EXPECT_EQ(FWheadless().count(4032), 2);
}

// --- extents ---------------------------------------------------------------------------

TEST_F(Grelem_test, ExtentsOfPointsAndCircles) {
  DBbox box{};
  EXPECT_EQ(DBextents(d, 0, 0, DBall_classes, &box), 0);  // nothing there
  EXPECT_EQ(box.xmin, DBfar_away);
  EXPECT_EQ(box.xmax, -DBfar_away);

  Char_pt* p = pt(-3, 1);
  Ccircle* c = circle(5, 5, 2);  // its centre is a point too
  hline(100);                    // lines have no extent
  vline(-100);
  EXPECT_EQ(DBextents(d, 0, 0, DBall_classes, &box), 1);
  EXPECT_EQ(box.xmin, -3);
  EXPECT_EQ(box.ymin, 1);
  EXPECT_EQ(box.xmax, 7);
  EXPECT_EQ(box.ymax, 7);

  EXPECT_EQ(DBextents(d, 0, 0, DBclass_cpts, &box), 1);
  EXPECT_EQ(box.xmax, 5);
  EXPECT_EQ(DBextents(d, 1, 0, DBall_classes, &box), 0);  // nothing selected
  DBselect(p, 1);
  EXPECT_EQ(DBextents(d, 1, 0, DBall_classes, &box), 1);
  EXPECT_EQ(box.xmin, -3);
  EXPECT_EQ(box.xmax, -3);
  p->layer = 2;  // hidden
  EXPECT_EQ(DBextents(d, 1, 1, DBall_classes, &box), 0);
  EXPECT_EQ(DBextents(d, 0, 1, DBall_classes, &box), 1);
  EXPECT_EQ(box.xmin, 3);
  (void)c;
  EXPECT_EQ(DBextents(d, 0, 0, 8, &box), 0);  // no such class
  EXPECT_EQ(FWheadless().count(4032), 1);
}

}  // namespace
