// Element rendering: the dispatcher and the drawers, clipping, the full
// redraw with its interruption, and the redraw of changed elements,
// compared through the recording device.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "DB/CELEM/celem.h"
#include "DB/DRAWING/settings.h"
#include "DB/SOLVE/params.h"
#include "DB/string_record.h"
#include "EG/render.h"
#include "eg_fixture.h"

namespace {

// The view shows (0, 0) .. (8, 6) at 100 LU per inch: drawing (x, y) is LU
// (100 x, 100 y - 600), and LU are pixels.
struct EGrender : EGtest {
  void SetUp() override {
    EGtest::SetUp();
    map();
    view_at(0, 6);
    // Every element kind is shown except the ghost image, page breaks and the origin, and every
    // layer is shown, so a record holds only the elements a test creates.
    d->visibility.grelem_vis = 0xFFFFFFFF & ~(DBvis_ghost_image | DBvis_page_breaks | DBvis_origin);
    d->visibility.layer_vis = 0xFFFFFFFF;
  }

  // The graphics flag decides whether the point is drawn as a cross; a point without it draws
  // nothing.
  Char_pt* point(double x, double y, bool graphics = true) {
    Char_pt* p = DBcreate_cpt(d, x, y);
    p->point_graphics = graphics ? 1 : 0;
    return p;
  }
  Hcline* hline(double y) {
    // The defining point is made without graphics, so only the line itself reaches the record.
    Hcline* h = DBnew_hcline(d, point(0, y, false));
    DBinsert(d, h);
    return h;
  }
  Vcline* vline(double x) {
    Vcline* v = DBnew_vcline(d, point(x, 0, false));
    DBinsert(d, v);
    return v;
  }
  Oline* oline(Char_pt* a, Char_pt* b) {
    // Built by hand as a black line of weight 1 on layer 1, and linked in with DBadd rather than
    // DBinsert.
    auto* l = DBnew<Oline>(DBoline);
    l->pt1 = a;
    l->pt2 = b;
    l->color = EGblack;
    l->layer = 1;
    l->line_info.weight = 1;
    DBadd(d, l);
    return l;
  }
  Ccircle* circle(double x, double y, double r) {
    Ccircle* c = DBnew_ccircle(d, point(x, y, false), r);
    DBinsert(d, c);
    return c;
  }

  // Draws one element between begin and end; the record of the calls.
  std::string draw(Genobj* e, int mode = EGmode_draw) {
    // The record is cleared first, so the dump holds only the calls for this one element.
    clear();
    gs_begin(gs);
    draw_grelem(d, gs, mode, e);
    gs_end(gs);
    return dump();
  }
  // The lines of the record that start with `kind`.
  std::vector<std::string> calls_of(const std::string& record, const std::string& kind) {
    std::vector<std::string> out;
    std::istringstream in(record);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(kind, 0) == 0) out.push_back(line);
    return out;
  }
};

bool has(const std::string& record, const std::string& line) {
  // The appended newline makes the match run to the end of a recorded line, so "line_to 206,-300"
  // does not match "line_to 206,-3000".
  return record.find(line + "\n") != std::string::npos;
}

}  // namespace

// --- visibility ---------------------------------------------------------------------

TEST_F(EGrender, AnElementOnLayer32ShowsOnlyWithBit31) {
  Char_pt* p = point(1, 1);
  // Layer n is tested against bit n-1, so layer 32 needs bit 31: the masks 0xFFFFFFFF and
  // 0x80000000 show the point, while 0x7FFFFFFF and 1 hide it.
  p->layer = 32;
  struct Case {
    uint32_t layers;
    bool drawn;
  } cases[] = {{0xFFFFFFFFu, true}, {0x80000000u, true}, {0x7FFFFFFFu, false}, {0x00000001u, false}};
  for (const Case& c : cases) {
    d->visibility.layer_vis = c.layers;
    std::string r = draw(p);
    EXPECT_EQ(!calls_of(r, "line_to").empty(), c.drawn) << std::hex << c.layers;
    // Each draw leaves exactly one of DBchg_visible and DBchg_not_visible set on the point.
    EXPECT_EQ((p->chg & DBchg_visible) != 0, c.drawn);
    EXPECT_EQ((p->chg & DBchg_not_visible) != 0, !c.drawn);
  }
}

TEST_F(EGrender, AFilletWhoseSecondLineIsOnAHiddenLayerIsNotDrawn) {
  Oline* l1 = oline(point(1, 1), point(3, 1));
  Oline* l2 = oline(point(1, 1), point(1, 3));
  auto* f = DBnew<Fillet>(DBfillet);
  f->layer = 1;
  f->color = EGblack;
  f->line1 = l1;
  f->line2 = l2;
  f->size = 0.5;
  // The fillet rounds the corner at (1, 1) with radius 0.5, centre (1.5, 1.5) and ends (1.5, 1)
  // and (1, 1.5).
  f->center_x = f->center_y = 1.5;
  f->end1_x = 1.5, f->end1_y = 1;
  f->end2_x = 1, f->end2_y = 1.5;
  DBadd(d, f);
  // Both lines point back to the fillet through their fillet1 field.
  l1->fillet1 = l2->fillet1 = f;
  EXPECT_EQ(calls_of(draw(f), "arc").size(), 1u);
  l2->layer = 2;
  d->visibility.layer_vis = 1;  // layer 2 hidden, the fillet's own layer shown
  EXPECT_TRUE(calls_of(draw(f), "arc").empty());
}

TEST_F(EGrender, ADimensionTextShowsOnlyPartsItsDimensionSwitchesOn) {
  auto* dim = DBnew<Dimension>(DBptp_dim);
  dim->layer = 1;
  DBadd(d, dim);
  auto* t = DBnew<Dim_text>(DBdim_text);
  t->layer = 1;
  t->color = EGblack;
  t->dimension = dim;
  t->text = DBnew_string("2.500");
  DBadd(d, t);
  // A start of -1 means that part of the text is absent. Going by the cases, bit 1 switches the
  // value, bit 2 the label and bit 4 the suffix, and the text is shown when any part that is
  // present has its bit set.
  struct Case {
    int label, value, suffix;
    int vis;
    bool shown;
  } cases[] = {
      {-1, 0, -1, 16 | 1, true},   // only a value, value on
      {-1, 0, -1, 16 | 2 | 4, false},  // only a value, value off: nothing to show
      {0, 2, -1, 16 | 2, true},    // the label alone is enough
      {-1, -1, 0, 16 | 1 | 2, false},  // a suffix whose bit is off
  };
  for (const Case& c : cases) {
    t->label_start = c.label;
    t->value_start = c.value;
    t->suffix_start = c.suffix;
    dim->dim_style.dim_vis = c.vis;
    EXPECT_EQ(DBis_visible(d, t) == 1, c.shown) << c.vis;
    // "text " with its space counts only text calls, not text colour calls.
    EXPECT_EQ(calls_of(draw(t), "text ").size(), c.shown ? 1u : 0u) << c.vis;
  }
  // Hiding dimensions hides their texts, whatever the dimension's own switches say.
  d->visibility.grelem_vis &= ~DBvis_dims;  // dimensions hidden: their texts too
  t->value_start = 0;
  dim->dim_style.dim_vis = 16 | 1;
  EXPECT_FALSE(DBis_visible(d, t));
}

// --- the dispatcher ---------------------------------------------------------------------

TEST_F(EGrender, APointShowsItsCrossItsFixedSymbolAndItsHighlight) {
  Char_pt* p = point(2, 3);  // LU (200, -300)
  std::string r = draw(p);
  // The cross reaches 6 LU to each side of the point.
  EXPECT_TRUE(has(r, "move_to 194,-300")) << r;
  EXPECT_TRUE(has(r, "line_to 206,-300"));
  p->point_graphics = 0;
  EXPECT_TRUE(calls_of(draw(p), "line_to").empty());  // a plain point is not drawn
  p->fixed_point = 1;
  // The fixed-point icon is drawn 8 LU left of the point and 8 LU below it.
  EXPECT_TRUE(has(draw(p), "icon 1200 at 192,-292"));
  d->visibility.grelem_vis &= ~DBvis_fixed_points;
  EXPECT_TRUE(calls_of(draw(p), "icon").empty());
  // A highlight inverts a 10 LU square centred on the point and sets EGchg_highlighted.
  EXPECT_TRUE(has(draw(p, EGmode_highlight), "invert 195,-305,205,-295"));
  EXPECT_TRUE(p->chg & EGchg_highlighted);
  p->chg |= DBchg_frozen_user;  // a solve status: the checkered marker
  // With a solve status set, the highlight paints with a pattern brush instead, and the
  // highlighted flag is not set.
  EXPECT_FALSE(calls_of(draw(p, EGmode_highlight), "brush pattern").empty());
  EXPECT_FALSE(p->chg & EGchg_highlighted);
}

TEST_F(EGrender, AFixedPointOnAPrinterIsATriangleBelowIt) {
  EGrecording_device printer(EGrecording_device::Config{EGdevice_printer, -1, 100, 100, false, false});
  // A second stream on the printer device, 800 by 600 with the same view, so drawing units map to
  // the same LU as in the fixture.
  GraphicsStream* ps = gs_create(nullptr);
  gs_attach_dc(ps, &printer, 800, 600);
  gs_set_view(ps, 0, 0, 8, 6);
  Char_pt* p = point(2, 3, false);
  p->fixed_point = 1;
  printer.clear();
  draw_grelem(d, ps, EGmode_draw, p);
  // d = 0.1 inch = 10 LU: apex at the point, base 15 below, 20 wide.
  EXPECT_TRUE(has(printer.dump(), "polygon 3: 200,-300 190,-315 210,-315")) << printer.dump();
  gs_end(ps);
  gs_free(ps);
}

TEST_F(EGrender, ConstructionLinesRunAcrossTheWindowAndMarkTheirEnds) {
  // The clip rectangle is the view shrunk by 2 LU.
  std::string r = draw(hline(3));
  // The line runs from x = 2 to x = 798, which is the 800 LU view with 2 LU taken off each side.
  EXPECT_TRUE(has(r, "move_to 2,-300")) << r;
  EXPECT_TRUE(has(r, "line_to 798,-300"));
  Vcline* v = vline(5);
  r = draw(v, EGmode_highlight);
  EXPECT_EQ(calls_of(r, "rectangle").size(), 2u) << r;
  // Each end gets a 10 LU square centred where the line meets the clip rectangle: at y = -2 this
  // is -7..3, and at y = -598 it is -603..-593.
  EXPECT_TRUE(has(r, "rectangle 495,-7,505,3"));
  EXPECT_TRUE(has(r, "rectangle 495,-603,505,-593"));
  // y = 7 maps to LU 100, which lies above the window's top at 0.
  EXPECT_TRUE(calls_of(draw(hline(7)), "line_to").empty());  // above the window
}

TEST_F(EGrender, ClippingAnInfiniteLine) {
  const DBbox box{0, 0, 10, 10};
  struct Case {
    const char* what;
    double a, b, c;
    bool visible;
    DBpoint p1, p2;
  } cases[] = {
      {"horizontal inside", 0, 1, -4, true, {0, 4}, {10, 4}},
      {"horizontal above", 0, 1, -11, false, {}, {}},
      {"vertical on the left edge", 1, 0, 0, true, {0, 0}, {0, 10}},
      {"vertical just left of it", 1, 0, 1e-3, false, {}, {}},
      {"diagonal through", -1, 1, 0, true, {0, 0}, {10, 10}},
      {"parallel to the diagonal, inside", -1, 1, -9.9, true, {0, 9.9}, {0.1, 10}},
      {"parallel to the diagonal, just missing", -1, 1, -10.001, false, {}, {}},
      {"parallel to the other diagonal, missing right", 1, 1, -20.001, false, {}, {}},
      {"small coefficients", 1e-9, 1e-9, -5e-9, true, {0, 5}, {5, 0}},
  };
  for (const Case& c : cases) {
    // The -99 sentinels make any end the function leaves unwritten stand out.
    DBpoint p1{-99, -99}, p2{-99, -99};
    int v = clip_infinite_line(d, gs, c.a, c.b, c.c, &box, &p1, &p2);
    EXPECT_EQ(v == 1, c.visible) << c.what;
    if (!c.visible || !v) continue;
    EXPECT_NEAR(p1.x, c.p1.x, 1e-9) << c.what;
    EXPECT_NEAR(p1.y, c.p1.y, 1e-9) << c.what;
    EXPECT_NEAR(p2.x, c.p2.x, 1e-9) << c.what;
    EXPECT_NEAR(p2.y, c.p2.y, 1e-9) << c.what;
  }
}

TEST_F(EGrender, AVerticalLineOnTheClipRectanglesLeftEdgeIsDrawn) {
  // The clip rectangle is in drawing units, so its 2 LU margin reads as 0.02 at 100 LU per unit.
  DBbox clip = EGline_clip_rect(d, gs);
  EXPECT_NEAR(clip.xmin, 0.02, 1e-12);
  std::string r = draw(vline(clip.xmin));
  EXPECT_TRUE(has(r, "move_to 2,-598")) << r;
  EXPECT_TRUE(has(r, "line_to 2,-2"));
}

TEST_F(EGrender, AnArrowIsDrawnOnlyAtAnEndInsideTheWindow) {
  d->visibility.default_dim_style.arrowhead_length = 0.15;  // 15 LU, half-width 4
  // The arrow tips sit on the line's ends at 100 and 300, and each base lies 15 LU towards the
  // other end.
  Oline* in = oline(point(1, 1), point(3, 1));
  in->line_info.right_arrow = in->line_info.left_arrow = 1;
  std::string r = draw(in);
  // Tips at both ends, bases towards the other end.
  EXPECT_TRUE(has(r, "polygon 3: 300,-500 285,-504 285,-496")) << r;
  EXPECT_TRUE(has(r, "polygon 3: 100,-500 115,-496 115,-504"));
  // x = 12 maps to LU 1200, beyond the 800 LU window, so only the arrow at (1, 2) is drawn.
  Oline* out = oline(point(1, 2), point(12, 2));  // its second end is off the window
  out->line_info.right_arrow = out->line_info.left_arrow = 1;
  r = draw(out);
  EXPECT_EQ(calls_of(r, "polygon").size(), 1u) << r;
  EXPECT_TRUE(has(r, "line_to 800,-400"));  // clipped at the window's edge
}

TEST_F(EGrender, ArcsRunCounterClockwiseFromTheSecondPointAndTinyOnesFollowTheirTurn) {
  Ccircle* c = circle(4, 3, 1);
  auto* arc = DBnew<Oarc>(DBoarc);
  arc->ccircle = c;
  arc->pt1 = point(4, 4, false);  // top
  arc->pt2 = point(5, 3, false);  // right
  arc->layer = 1;
  arc->color = EGblack;
  DBadd(d, arc);
  // Counter-clockwise from pt2 to pt1: the device goes from pt2's direction.
  EXPECT_TRUE(has(draw(arc), "arc 300,-400,500,-200 from 500,-300 to 400,-200")) << draw(arc);
  // Both ends on one pixel: a full circle when the turn from pt1 to pt2 is
  // not negative, nothing otherwise.
  arc->pt1->xparam->value = 5;
  // A difference of 0.0001 units is 0.01 LU, so both ends fall on the pixel 500,-300.
  arc->pt1->yparam->value = 3.0001;
  EXPECT_TRUE(calls_of(draw(arc), "ellipse").empty());
  arc->pt1->yparam->value = 2.9999;
  EXPECT_TRUE(has(draw(arc), "ellipse 300,-400,500,-200"));
}

TEST_F(EGrender, ACircleIsDrawnWhenItMeetsTheViewAndLeftOutWhenTooLarge) {
  EXPECT_TRUE(has(draw(circle(4, 3, 1)), "ellipse 300,-400,500,-200"));
  EXPECT_TRUE(calls_of(draw(circle(20, 3, 1)), "ellipse").empty());   // off the view
  // The view's farthest corner lies 5 units from (4, 3), so a circle of radius 30 encloses the
  // whole view and never crosses it.
  EXPECT_TRUE(calls_of(draw(circle(4, 3, 30)), "ellipse").empty());   // the view lies inside it
  // The circle's top reaches y = 3, inside the view, yet it is left out without any 4011 report.
  Ccircle* huge = circle(4, -50, 53);                                   // crosses the view, too large
  std::string r = draw(huge);
  EXPECT_TRUE(calls_of(r, "ellipse").empty()) << r;
  EXPECT_EQ(FWheadless().count(4011), 0);
}

TEST_F(EGrender, AnUnknownTypeIsAnInternalErrorAndDrawsNothing) {
  auto* p = DBnew<Param>(DBparam);
  // A Param has no drawer, so the dispatcher reports 4011 once and draws nothing.
  std::string r = draw(p);
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_TRUE(calls_of(r, "line_to").empty());
  // The Param was never added to the drawing, so the test frees it here.
  DBfree_genobj(p);
}

TEST_F(EGrender, ATextIsWrittenInItsColourAndHighlightedByItsBox) {
  auto* t = DBnew<Text_note>(DBtext_note);
  t->layer = 1;
  t->color = EGred_code;
  t->text = DBnew_string("Hi");
  t->x = 1;
  t->y = 5;
  DBadd(d, t);
  std::string r = draw(t);
  EXPECT_TRUE(has(r, "text_color #FF0000")) << r;
  EXPECT_TRUE(has(r, "text 100,-100 \"Hi\""));
  r = draw(t, EGmode_highlight);
  // The highlight makes four invert calls.
  EXPECT_EQ(calls_of(r, "invert").size(), 4u) << r;
}

// --- the full redraw ----------------------------------------------------------------------

TEST_F(EGrender, TheFullRedrawDrawsTheListsInOrder) {
  point(1, 1);
  Oline* l = oline(point(2, 2, false), point(3, 2, false));
  l->color = EGred_code;
  hline(4)->color = EGblue_code;
  auto* t = DBnew<Text_note>(DBtext_note);
  t->layer = 1;
  t->color = EGgreen_code;
  t->text = DBnew_string("T");
  t->x = 5, t->y = 5;
  DBadd(d, t);
  clear();
  gs_begin(gs);
  // redraw_all returns 1 when it finishes; a redraw stopped by Pause returns 0.
  EXPECT_EQ(redraw_all(d, gs), 1);
  gs_end(gs);
  std::string r = dump();
  // The construction line at y = 4 ends at 798,-200, the object line at 300,-400, the cross of
  // point (1, 1) at 106,-500, and the text starts at 500,-100; the order of these places in the
  // record gives the order of the lists.
  size_t cline = r.find("line_to 798,-200"), object = r.find("line_to 300,-400"), cross = r.find("line_to 106,-500"),
         text = r.find("text 500,-100");
  ASSERT_NE(cline, std::string::npos) << r;
  ASSERT_NE(object, std::string::npos);
  ASSERT_NE(cross, std::string::npos);
  ASSERT_NE(text, std::string::npos);
  EXPECT_LT(cline, object);
  EXPECT_LT(object, cross);
  EXPECT_LT(cross, text);
}

TEST_F(EGrender, AConstructionCircleUnderAnObjectCircleOfItsWeightIsNotDrawnAgain) {
  Ccircle* c = circle(4, 3, 1);
  auto* o = DBnew<Ocircle>(DBocircle);
  o->ccircle = c;
  o->layer = 1;
  o->color = EGblack;
  DBadd(d, o);
  struct Case {
    int object_weight, circle_weight;
    size_t ellipses;
  } cases[] = {{1, 1, 1}, {3, 1, 1}, {1, 3, 2}};
  for (const Case& k : cases) {
    o->line_info.weight = k.object_weight;
    c->line_info.weight = k.circle_weight;
    clear();
    gs_begin(gs);
    redraw_all(d, gs);
    gs_end(gs);
    EXPECT_EQ(calls_of(dump(), "ellipse").size(), k.ellipses) << k.object_weight << " " << k.circle_weight;
  }
}

TEST_F(EGrender, PauseStopsTheRedrawAtOnceAndTheNextStepGoesOnFromThere) {
  for (int i = 0; i < 6; ++i) point(1 + i, 1);
  EGredraw* r = EGnew_redraw(d);
  gs_begin(gs);
  // Up to the points' list.
  while (EGredraw_step_of(r) < EGstep_cpts) ASSERT_EQ(redraw_step(d, gs, r), 0);
  clear();
  FWheadless().pause_after = 2;  // the third poll finds the key
  int steps = 0;
  while (!redraw_step(d, gs, r)) ++steps;
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(EGredraw_interrupted());
  // Two steps returned 0 and the third drew a point before stopping, so three crosses are drawn.
  EXPECT_EQ(calls_of(dump(), "line_to").size(), 6u);  // three points drawn, two strokes each
  Genobj* stopped_at = EGredraw_cursor(r);
  ASSERT_NE(stopped_at, nullptr);
  // Resumed: the next element, and every point exactly once in all.
  redraw_step(d, gs, r);
  EXPECT_FALSE(EGredraw_interrupted());
  while (!redraw_step(d, gs, r)) {
  }
  gs_end(gs);
  EXPECT_EQ(EGredraw_step_of(r), EGstep_done);
  EXPECT_EQ(calls_of(dump(), "line_to").size(), 12u);
  EGfree_redraw(r);
}

TEST_F(EGrender, AnElementFreedUnderTheCursorSendsTheListBackToItsStart) {
  Char_pt* a = point(1, 1);
  point(2, 1);
  EGredraw* r = EGnew_redraw(d);
  gs_begin(gs);
  while (EGredraw_step_of(r) < EGstep_cpts) redraw_step(d, gs, r);
  redraw_step(d, gs, r);  // draws the newest point, the cursor rests on it
  Genobj* at = EGredraw_cursor(r);
  ASSERT_NE(at, nullptr);
  ASSERT_NE(at, a);
  // The element under the cursor is deleted; the redraw must still reach EGstep_done, which the
  // test title puts down to restarting the list.
  DBdelete_cpt(d, static_cast<Char_pt*>(at));
  while (!redraw_step(d, gs, r)) {
  }
  gs_end(gs);
  EXPECT_EQ(EGredraw_step_of(r), EGstep_done);
  EGfree_redraw(r);
}

TEST_F(EGrender, ABlockInstanceDrawsItsBlockThroughItsTransform) {
  Drawing* block = DBnew_drawing();
  DBset_active_drawing(block);
  Char_pt* bp = DBcreate_cpt(block, 1, 1);
  bp->point_graphics = 1;
  // The block's visibility is copied so that its point passes the same checks as the points of d.
  block->visibility = d->visibility;
  DBset_active_drawing(d);
  DBadd(d, block);
  auto* inst = DBnew<Inst_block>(DBinst_block);
  inst->layer = 1;
  inst->block = block;
  Param** params[] = {&inst->a, &inst->b, &inst->c, &inst->d, &inst->tx, &inst->ty};
  const double values[] = {2, 0, 0, 2, 1, 1};  // doubled, then moved by (1, 1)
  // The constant coefficients a, b, c, d, tx and ty are read as x' = a x + b y + tx and y' = c x +
  // d y + ty, so (1, 1) becomes (3, 3), which is LU (300, -300), and its cross ends at 306.
  for (int i = 0; i < 6; ++i) *params[i] = DBnew_param(DBcoefficient, DBparam_constant, values[i], d);
  DBadd(d, inst);
  clear();
  gs_begin(gs);
  EXPECT_EQ(redraw_all(d, gs), 1);
  gs_end(gs);
  EXPECT_TRUE(has(dump(), "line_to 306,-300")) << dump();  // the block's (1, 1) at (3, 3)
  EXPECT_TRUE(has(draw(inst), "line_to 306,-300"));  // drawn alone, as after a command
  // After both the full redraw and the single draw, the nesting depth of block drawing is back at
  // 0.
  EXPECT_EQ(EGsync_redraw_depth(), 0);
  // A block that holds an instance of itself is drawn once, not forever.
  auto* loop = DBnew<Inst_block>(DBinst_block);
  loop->layer = 1;
  loop->block = block;
  Param** lp[] = {&loop->a, &loop->b, &loop->c, &loop->d, &loop->tx, &loop->ty};
  const double id[] = {1, 0, 0, 1, 0, 0};
  // The self-instance lives in the block, so drawing the block reaches itself; the redraw still
  // finishes and reports 4011 once.
  for (int i = 0; i < 6; ++i) *lp[i] = DBnew_param(DBcoefficient, DBparam_constant, id[i], block);
  DBadd(block, loop);
  gs_begin(gs);
  EXPECT_EQ(redraw_all(d, gs), 1);
  gs_end(gs);
  EXPECT_EQ(FWheadless().count(4011), 1);
}

// --- after a command -------------------------------------------------------------------------

TEST_F(EGrender, RedrawChangedDrawsNewAndChangedElementsOnce) {
  Char_pt* fresh = point(1, 1);
  Char_pt* kept = point(2, 1);
  Hcline* h = hline(3);
  Char_pt* drawn = point(3, 1);
  drawn->chg &= ~DBchg_redraw_mask;
  // Going by the results, nonzero redraw bits mark a new element, cleared bits mark one already
  // drawn, and the value 4 marks a kept state that is drawn on every pass.
  kept->chg = (kept->chg & ~DBchg_redraw_mask) | 4;  // a kept state
  Genobj* hidden_kept = hline(4);
  hidden_kept->chg = (hidden_kept->chg & ~DBchg_redraw_mask) | 4;
  clear();
  redraw_changed(d);
  std::string r = dump();
  EXPECT_TRUE(has(r, "line_to 106,-500")) << r;  // the new point
  EXPECT_TRUE(has(r, "line_to 206,-500"));       // the kept point is drawn
  EXPECT_FALSE(has(r, "line_to 306,-500"));      // the drawn one is not
  EXPECT_TRUE(has(r, "line_to 798,-300"));       // the new line
  EXPECT_FALSE(has(r, "line_to 798,-200"));      // a kept construction line does not count
  // The new elements' bits are cleared once they are drawn, while the kept point keeps its 4.
  EXPECT_EQ(fresh->chg & DBchg_redraw_mask, 0u);
  EXPECT_EQ(h->chg & DBchg_redraw_mask, 0u);
  EXPECT_EQ(kept->chg & DBchg_redraw_mask, 4u);
  clear();
  redraw_changed(d);
  // Only the kept point is drawn again: one cross, two strokes.
  EXPECT_EQ(calls_of(dump(), "line_to").size(), 2u);  // only the kept point again
}

TEST_F(EGrender, TheHighlightPassFollowsTheSelection) {
  Char_pt* p = point(1, 1);
  p->chg &= ~DBchg_redraw_mask;
  DBselect(p, 1);
  clear();
  redraw_changed(d);
  // The selected point's 10 LU square is inverted and the point is marked as highlighted.
  EXPECT_TRUE(has(dump(), "invert 95,-505,105,-495")) << dump();
  EXPECT_TRUE(p->chg & EGchg_highlighted);
  clear();
  redraw_changed(d);
  EXPECT_TRUE(calls_of(dump(), "invert").empty());  // already shown
  DBselect(p, 0);
  EXPECT_TRUE(p->chg & EGchg_deselected);
  clear();
  redraw_changed(d);
  // Inverting the same square a second time undoes the first inversion, and both flags are then
  // cleared.
  EXPECT_TRUE(has(dump(), "invert 95,-505,105,-495"));  // inverted back
  EXPECT_FALSE(p->chg & (EGchg_highlighted | EGchg_deselected));
}

TEST_F(EGrender, AFullRedrawStartsWithoutHighlightsAndEndsWithThoseOfTheSelection) {
  Char_pt* p = point(1, 1);
  Char_pt* q = point(2, 1);
  DBselect(p, 1);
  q->chg |= EGchg_highlighted;  // shown before the window was erased
  gs_begin(gs);
  clear();
  redraw_all(d, gs);
  gs_end(gs);
  // Only the selected point is inverted; q's stale flag is cleared without an invert, because its
  // highlight went with the erase.
  EXPECT_EQ(calls_of(dump(), "invert").size(), 1u) << dump();
  EXPECT_TRUE(p->chg & EGchg_highlighted);
  EXPECT_FALSE(q->chg & EGchg_highlighted);
}

TEST_F(EGrender, AWindowRedrawIsClippedToThePaintedAreaAndGoesOnInIdleSteps) {
  for (int i = 0; i < 5; ++i) point(1 + i, 1);
  const EGrect area{0, -600, 400, 0};
  EGstart_window_redraw(d, gs, &area);
  EXPECT_TRUE(EGwindow_redraw_pending(gs));
  clear();
  // A return of 0 means the budget ran out, -1 means the redraw is held or paused, and 1 means it
  // has finished.
  EXPECT_EQ(EGcontinue_window_redraw(d, gs, 3), 0);  // the budget runs out first
  EXPECT_TRUE(has(dump(), "clip 0,-600,400,0")) << dump();
  while (EGcontinue_window_redraw(d, gs, 3) == 0) {
  }
  EXPECT_FALSE(EGwindow_redraw_pending(gs));
  // All five crosses are recorded, even the one at x = 500 outside the 400 LU area, because
  // clipping is left to the device's clip rectangle.
  EXPECT_EQ(calls_of(dump(), "line_to").size(), 10u);
  // At the end the window is validated exactly once.
  EXPECT_EQ(calls_of(dump(), "win validate").size(), 1u);  // the window waits for nothing more
  EXPECT_EQ(win->devices_out, 0);
}

TEST_F(EGrender, SuppressedDrawingHoldsTheRedrawAndTheInvalidationBack) {
  point(1, 1);
  EGset_suppress_draw(1);
  // While drawing is suppressed, the redraw reports itself as interrupted.
  EXPECT_TRUE(EGredraw_interrupted());
  clear();
  gs_invalidate(gs, nullptr);
  // The invalidation is held back and never reaches the window.
  EXPECT_TRUE(calls_of(dump(), "win invalidate").empty()) << dump();
  EGstart_window_redraw(d, gs, nullptr);
  EXPECT_EQ(EGcontinue_window_redraw(d, gs, 1000), -1);
  EXPECT_TRUE(EGwindow_redraw_pending(gs));
  EGset_suppress_draw(0);
  // Once suppression is lifted, the pending redraw runs to its end in a single call.
  EXPECT_EQ(EGcontinue_window_redraw(d, gs, 1000), 1);
  EXPECT_FALSE(EGwindow_redraw_pending(gs));
}

// --- regions --------------------------------------------------------------------------------

namespace {

Region* new_region(Drawing* d, std::initializer_list<Genobj*> members) {
  long n = static_cast<long>(members.size());
  // The region is one block: its fixed part up to where the group starts, followed by one
  // Region_member slot for each member.
  long len = DBgroup_start<Region, Region_member>() + n * static_cast<long>(sizeof(Region_member));
  auto* r = static_cast<Region*>(DBnew_genobj(DBregion, len));
  r->member_count = static_cast<int32_t>(n);
  int i = 0;
  // The members are stored in the order they were given.
  for (Genobj* m : members) r->members()[i++] = m;
  r->color = EGred_code;
  r->solid = 1;
  DBadd(d, r);
  return r;
}

}  // namespace

TEST_F(EGrender, AHatchedRegionFillsItsOutlineWithItsHolesCutOut) {
  Char_pt* c[4] = {point(1, 1, false), point(3, 1, false), point(3, 3, false), point(1, 3, false)};
  Char_pt* h[4] = {point(1.5, 1.5, false), point(2.5, 1.5, false), point(2.5, 2.5, false), point(1.5, 2.5, false)};
  Region* hole = new_region(d, {oline(h[0], h[1]), oline(h[1], h[2]), oline(h[2], h[3]), oline(h[3], h[0])});
  hole->solid = 0;
  // The third line runs from c[3] to c[2], against the way round, and the outline must still be
  // followed through it.
  Region* r = new_region(d, {oline(c[0], c[1]), oline(c[1], c[2]), oline(c[3], c[2]), oline(c[3], c[0]), hole});
  hole->parent_region = r;
  hole->hatched = 1;  // inside a compound region: hatched with its parent only
  r->hatched = 1;
  r->hatch_pattern = 1;
  hole->hatch_pattern = 1;
  auto hatch = [&] {
    clear();
    gs_begin(gs);
    redraw_all(d, gs);
    gs_end(gs);
    return calls_of(dump(), "region");
  };
  std::vector<std::string> regions = hatch();
  // The hole is hatched only as part of its parent, so a single region call appears.
  ASSERT_EQ(regions.size(), 1u) << dump();
  // The outline runs on through the line drawn the other way round.
  EXPECT_NE(regions[0].find("polygon 5: 100,-500 300,-500 300,-300 100,-300 100,-500]"), std::string::npos)
      << regions[0];
  // The hole appears as a diff part cut out of the outline, closed back to its first point like
  // the outline.
  EXPECT_NE(regions[0].find("[diff polygon 5: 150,-450 250,-450 250,-350 150,-350 150,-450]"), std::string::npos)
      << regions[0];
  r->hatch_pattern = EGhatch_none;
  // With no hatch pattern, or with hatching hidden, no region is painted.
  EXPECT_TRUE(hatch().empty());
  r->hatch_pattern = 1;
  d->visibility.grelem_vis &= ~DBvis_hatching;
  EXPECT_TRUE(hatch().empty());
}

TEST_F(EGrender, APausedRedrawDoesNotSwallowLaterInvalidations) {
  point(1, 1);
  EGstart_window_redraw(d, gs, nullptr);
  FWheadless().pause_after = 0;
  // pause_after = 0 makes the first poll find Pause, so the redraw stops and stays pending.
  EXPECT_EQ(EGcontinue_window_redraw(d, gs, 1000), -1);  // stopped at once
  EXPECT_TRUE(EGwindow_redraw_pending(gs));
  clear();
  gs_invalidate(gs, nullptr);
  // Unlike suppression, a paused redraw still lets the invalidation through to the window.
  EXPECT_FALSE(calls_of(dump(), "win invalidate").empty()) << dump();
  gs_begin(gs);
  FWheadless().pause_after = 0;
  EXPECT_EQ(redraw_all(d, gs), 0);  // a synchronous redraw stopped by Pause
  gs_end(gs);
  clear();
  gs_invalidate(gs, nullptr);
  // The same holds after a synchronous redraw that Pause stopped.
  EXPECT_FALSE(calls_of(dump(), "win invalidate").empty());
  EXPECT_EQ(EGcontinue_window_redraw(d, gs, 1000), 1);  // resumed and finished
}
