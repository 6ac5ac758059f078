// Snapping: the grid, the snap keys and the palette, the SmartSnap order,
// invisible elements, intersections, the grid on the pointer and the
// cursor feedback.
#include <cmath>

#include "DB/OELEM/oelem.h"
#include "cl_fixture.h"

namespace {

constexpr int kAllKinds = 0x3ff;

DBpoint g_at{0, 0};
// Stores the drawing point of each press for the test to check.
void record_press(Drawing*, GraphicsStream* gs, EGpoint, EGpoint pt) { g_at = CLclick_point(gs, pt); }

struct CLsnap_test : CLtest {
  void SetUp() override {
    CLtest::SetUp();
    // The smart snap order is saved here and restored in TearDown, because tests change the
    // settings in use.
    saved_order = EIsettings_in_use().smart_snap;
  }
  void TearDown() override {
    EIsettings_in_use().smart_snap = saved_order;
    CLtest::TearDown();
  }
  // A command that places points, with every kind allowed.
  void placing_mode() {
    set_mode(d, gs, 401);
    snap_set(kAllKinds, 1);
    CLset_button_down(record_press);
  }
  // Builds a vertical line through a temporary point at (x, 0). The point's params are then
  // discarded and the point freed, so only the line stays in the drawing.
  Vcline* vline(double x) {
    Char_pt* p = DBnew_cpt(d, x, 0);
    Vcline* line = DBnew_vcline(d, p);
    DBdiscard_new_param(d, p->xparam);
    DBdiscard_new_param(d, p->yparam);
    DBfree_genobj(p);
    DBinsert(d, line);
    return line;
  }
  Oline* oline(double x1, double y1, double x2, double y2) {
    Oline* line = DBnew_oline(pt(x1, y1), pt(x2, y2));
    DBinsert(d, line);
    return line;
  }
  std::string saved_order;
};

TEST_F(CLsnap_test, GridSnapRoundsHalvesAwayFromZero) {
  struct Case {
    double sx, sy, angle_deg;
    DBpoint in, out;
  } cases[] = {
      {1, 1, 0, {2.5, -2.5}, {3, -3}},
      {1, 1, 0, {2.4, 0.6}, {2, 1}},
      {0.5, 2, 0, {1.3, 2.9}, {1.5, 2}},
      // A quarter turn swaps the spacings.
      {1, 2, 90, {2.4, 0.6}, {2, 1}},
      {1, 2, 90, {1.2, 0.6}, {2, 1}},
  };
  // Worked rows: (2.5, -2.5) goes to (3, -3). With spacing 0.5 and 2, 2.9 / 2 = 1.45 rounds to 1,
  // giving 2. At 90 degrees, x = 1.2 uses spacing 2: 0.6 rounds to 1, giving 2.
  for (const Case& c : cases) {
    d->settings.units_per_snap_space_x = c.sx;
    d->settings.units_per_snap_space_y = c.sy;
    // Degrees are turned into radians.
    d->settings.grid_angle = c.angle_deg * M_PI / 180;
    DBpoint got = grid_snap(d, gs, c.in);
    EXPECT_NEAR(got.x, c.out.x, 1e-12) << c.in.x << "," << c.in.y << " at " << c.angle_deg;
    EXPECT_NEAR(got.y, c.out.y, 1e-12) << c.in.x << "," << c.in.y << " at " << c.angle_deg;
  }
}

TEST_F(CLsnap_test, ARotatedGridRoundsInItsOwnFrame) {
  d->settings.units_per_snap_space_x = 1;
  d->settings.units_per_snap_space_y = 0.5;
  d->settings.grid_angle = M_PI / 6;
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  // The grid point u = 2, v = 1.5 (along and across the grid), nudged.
  const DBpoint node{2 * c - 1.5 * s, 2 * s + 1.5 * c};
  DBpoint got = grid_snap(d, gs, DBpoint{node.x + 0.1, node.y - 0.08});
  EXPECT_NEAR(got.x, node.x, 1e-12);
  EXPECT_NEAR(got.y, node.y, 1e-12);
}

// The design divides by the spacing; a spacing of zero would give no
// number at all. A spacing that is no length leaves its coordinate free.
TEST_F(CLsnap_test, AZeroSpacingLeavesItsCoordinateFree) {
  // With x spacing 0, x stays 2.3 while y rounds to 2.
  d->settings.units_per_snap_space_x = 0;
  d->settings.units_per_snap_space_y = 1;
  d->settings.grid_angle = 0;
  DBpoint got = grid_snap(d, gs, DBpoint{2.3, 2.3});
  EXPECT_DOUBLE_EQ(got.x, 2.3);
  EXPECT_DOUBLE_EQ(got.y, 2);
}

TEST_F(CLsnap_test, TheGridAppliesToThePointerOutsideSelectMode) {
  d->settings.units_per_snap_space_x = d->settings.units_per_snap_space_y = 0.5;
  d->settings.grid_angle = 0;
  d->settings.snap_enabled = 1;
  struct Case {
    int command;
    double x;
  } cases[] = {{401, 2.0}, {CLcmd_select, 2.13}};
  // With spacing 0.5, 2.13 is 4.26 steps and rounds to 2.0 in command 401. In select mode, x stays
  // 2.13.
  for (const Case& c : cases) {
    set_mode(d, gs, c.command);
    CLset_button_down(record_press);
    press(2.13, 1.12);
    release(2.13, 1.12);
    EXPECT_NEAR(g_at.x, c.x, 1e-9) << c.command;
  }
}

TEST_F(CLsnap_test, SnapKeysNeedTheirKindAndToggleTheOverride) {
  set_mode(d, gs, 401);
  snap_set(1 | (1 << CLsnap_point), 1);
  struct Step {
    int id;
    int active;
  } steps[] = {
      {1026, 1},                    // the object key: not offered, ignored
      {1025, 1 << CLsnap_point},    // the point key
      {1025, 1},                    // again: back to smart
      {1006, 1 << CLsnap_object},   // the palette button sets it directly
      {1028, 1},                    // smart
  };
  // Each snap key returns -1 and leaves the command as it was.
  for (const Step& s : steps) {
    EXPECT_EQ(dispatch_command(s.id, d, gs), -1) << s.id;
    EXPECT_EQ(CLsnap_status().active_mask, s.active) << s.id;
    EXPECT_EQ(CLcurrent_command(), 401) << "a snap key keeps the command";
  }
  // Switching to select sets both the offered mask and the active mask back to 1.
  dispatch_command(CLcmd_select, d, gs);
  EXPECT_EQ(CLsnap_status().on_mask, 1);
  EXPECT_EQ(CLsnap_status().active_mask, 1);
}

TEST_F(CLsnap_test, TheSmartSnapOrderDecidesBetweenAPointAndItsLine) {
  Oline* line = oline(1, 1, 3, 1);
  Char_pt* middle = pt(2, 1);
  struct Case {
    const char* order;
    int kind;
  } cases[] = {{"PIOCN", CLsnap_point}, {"OPICN", CLsnap_object}};
  // The same point is reused in either order. "PIOCN" yields the point kind and "OPICN" the object
  // kind, with the line as its element.
  for (const Case& c : cases) {
    EIsettings_in_use().smart_snap = c.order;
    placing_mode();
    CLplacement rec;
    ASSERT_EQ(smart_place(d, gs, DBpoint{2.01, 1.01}, &rec), 1) << c.order;
    EXPECT_EQ(rec.kind_mask, 1 << c.kind) << c.order;
    EXPECT_EQ(rec.point, middle) << c.order << ": the point there is used, not a new one";
    EXPECT_FALSE(rec.created);
    if (c.kind == CLsnap_object) {
      EXPECT_EQ(rec.element[0], line);
    }
    EXPECT_EQ(CLsnap_status().last_kind, c.kind);
  }
}

TEST_F(CLsnap_test, AnInvalidSmartSnapValueIsTheDefault) {
  // A text containing an unknown letter falls back to "PIOCN". Lowercase letters are accepted and
  // read as uppercase.
  EIsettings_in_use().smart_snap = "TPIOC";
  EXPECT_EQ(CLsmart_snap_order(), "PIOCN");
  EIsettings_in_use().smart_snap = "opicn";
  EXPECT_EQ(CLsmart_snap_order(), "OPICN");
}

TEST_F(CLsnap_test, AHiddenConstructionLineIsACandidateOnlyWithSnapToInvisible) {
  Hcline* line = hline(1);
  line->hidden = 1;
  struct Case {
    int invisible;
    bool found;
  } cases[] = {{0, false}, {1, true}};
  // The hidden line never enters the visible list. It is found in the hidden list only when
  // snap_to_invisible is on. Both settings are reset at 980.
  for (const Case& c : cases) {
    d->settings.snap_to_invisible = c.invisible;
    d->settings.hilight_celems = c.invisible;
    snap_search(d, DBpoint{2, 1.01}, 1, 1, 1);
    EXPECT_TRUE(CLsnap_found().celem[0].empty());
    EXPECT_EQ(CLsnap_found().hidden[0].element == line, c.found) << c.invisible;
  }
  d->settings.snap_to_invisible = d->settings.hilight_celems = 0;
}

TEST_F(CLsnap_test, AnIntersectionMakesAPointOnceAndThenFindsIt) {
  hline(1);
  vline(2);
  placing_mode();
  CLplacement rec;
  // The first placement creates a point at (2, 1). The second, from a nearby position, finds that
  // point instead of making another.
  ASSERT_EQ(snap_place(d, gs, DBpoint{2.02, 1.01}, &rec, 'I'), 1);
  EXPECT_EQ(rec.kind_mask, 1 << CLsnap_intersection);
  ASSERT_NE(rec.point, nullptr);
  EXPECT_TRUE(rec.created);
  EXPECT_NEAR(DBcpt_position(rec.point).x, 2, 1e-9);
  EXPECT_NEAR(DBcpt_position(rec.point).y, 1, 1e-9);
  Char_pt* made = rec.point;
  ASSERT_EQ(snap_place(d, gs, DBpoint{1.99, 0.99}, &rec, 'I'), 1);
  EXPECT_EQ(rec.point, made);
  EXPECT_FALSE(rec.created);
}

TEST_F(CLsnap_test, AnExplicitKindWorksThoughSmartSnapLeavesItOut) {
  EIsettings_in_use().smart_snap = "PONNN";
  hline(1);
  vline(2);
  placing_mode();
  ASSERT_EQ(dispatch_command(1029, d, gs), -1);  // the intersection key
  CLplacement rec;
  // "PONNN" leaves out intersections, but key 1029 sets the override, and smart_place follows it.
  ASSERT_EQ(smart_place(d, gs, DBpoint{2.02, 1.01}, &rec), 1);
  EXPECT_EQ(rec.kind_mask, 1 << CLsnap_intersection);
  EXPECT_EQ(rec.override_mask, 1 << CLsnap_intersection);
}

TEST_F(CLsnap_test, IntersectionsOfLinesAndCircles) {
  hline(0);
  circle(2, 0, 1);
  // The circle centred at (2, 0) with radius 1 meets y = 0 at x = 1 and x = 3. A search near 1.02
  // finds x = 1.
  snap_search(d, DBpoint{1.02, 0.01}, 0, 1, 0);
  ASSERT_FALSE(CLsnap_found().inter[0].empty());
  EXPECT_NEAR(CLsnap_found().inter[0].at.x, 1, 1e-12);
  EXPECT_NEAR(CLsnap_found().inter[0].at.y, 0, 1e-12);
}

TEST_F(CLsnap_test, AConstructionPlacementPutsANewPointOnTheElement) {
  Hcline* line = hline(1);
  placing_mode();
  CLplacement rec;
  // 'C' creates a new point on the line at the pointer's x, at (2.5, 1).
  ASSERT_EQ(snap_place(d, gs, DBpoint{2.5, 1.02}, &rec, 'C'), 1);
  EXPECT_EQ(rec.element[0], line);
  ASSERT_NE(rec.point, nullptr);
  EXPECT_TRUE(rec.created);
  EXPECT_NEAR(DBcpt_position(rec.point).y, 1, 1e-9);
  EXPECT_NEAR(DBcpt_position(rec.point).x, 2.5, 1e-9);
}

TEST_F(CLsnap_test, TangentPlacementsConstrainAndKeepTheCircleUnder) {
  Ccircle* c = circle(2, 2, 1);
  Ocircle* o = DBnew_ocircle(d, c);
  ASSERT_NE(o, nullptr);
  DBinsert(d, o);
  placing_mode();
  CLplacement rec;
  // 'T' reports a tangent with the constraining flag, and under is the circle beneath the object
  // circle.
  ASSERT_EQ(snap_place(d, gs, DBpoint{3.01, 2}, &rec, 'T'), 1);
  EXPECT_EQ(rec.kind_mask, 1 << CLsnap_tangent);
  EXPECT_EQ(rec.flags & CLplace_constraining, CLplace_constraining);
  EXPECT_EQ(rec.under, c);
}

TEST_F(CLsnap_test, NothingNearMeansNoPlacementAndTheFreePositionLast) {
  placing_mode();
  CLplacement rec;
  // With nothing near, 'P' fails. Smart placement then falls to the free position.
  EXPECT_EQ(snap_place(d, gs, DBpoint{2, 2}, &rec, 'P'), 0);
  ASSERT_EQ(smart_place(d, gs, DBpoint{2, 2}, &rec), 1);
  EXPECT_EQ(rec.kind_mask, 1 << CLsnap_none);
  // Once nothing is offered, even the free position fails, and the kind mask comes back 0.
  snap_set(1, 1);  // nothing offered
  EXPECT_EQ(smart_place(d, gs, DBpoint{2, 2}, &rec), 0);
  EXPECT_EQ(rec.kind_mask, 0);
}

TEST_F(CLsnap_test, TheCursorShowsWhatAClickWouldSnapTo) {
  pt(2, 2);
  hline(4);
  d->settings.cursor_feedback_on = 1;
  placing_mode();
  struct Step {
    double x, y;
    int cursor;
  } steps[] = {{2.01, 2.01, 870}, {3, 4.01, 910}};
  // Near the point and near the line the cursor takes different ids, and the snap mark is shown.
  for (const Step& s : steps) {
    move(s.x, s.y);
    EXPECT_EQ(gs->cursor_id, s.cursor) << s.x << "," << s.y;
    EXPECT_TRUE(CLsnap_mark_shown());
  }
  // The mark is erased before the handlers run: it comes in pairs.
  clear();
  // After the press the mark is no longer shown.
  press(3, 4.01);
  EXPECT_FALSE(CLsnap_mark_shown());
}

}  // namespace
