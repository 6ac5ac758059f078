// Drawing with the mouse: object-line chains and the pen lift, the
// construction line through two points, circles of the three kinds as
// object and construction circles, click against drag, refused repeats,
// collinear points, the centre's snap kinds, and arcs.
#include <cmath>
#include <string>
#include <vector>

#include "CL/create.h"
#include "CL/delete_command.h"
#include "CL/step.h"
#include "DB/CELEM/celem.h"
#include "DB/DRAWING/drawing.h"
#include "EI/memory.h"
#include "cl_fixture.h"

namespace {

struct CLcreate_test : CLtest {
  void start(int id) { ASSERT_EQ(dispatch_command(id, d, gs), 0); }
  std::vector<Genobj*> of_type(int type) {
    std::vector<Genobj*> out;
    for (Genobj* g = DBfirst_grelem(d); g; g = DBnext_grelem(d))
      if (g->type == type) out.push_back(g);
    return out;
  }
  int records() {
    int n = 0;
    for (Genobj* g = DBfirst_grelem(d); g; g = DBnext_grelem(d)) ++n;
    for (Constraint* k = DBfirst_constraint(d); k; k = DBnext_constraint(d)) ++n;
    return n;
  }
  void right_click() { send(CLmsg_right_down, device(0, 0)); }
  // The single circle the drawing holds, as centre and radius.
  void expect_circle(DBpoint centre, double radius) {
    std::vector<Genobj*> circles = of_type(DBccircle);
    ASSERT_EQ(circles.size(), 1u);
    auto* c = static_cast<Ccircle*>(circles[0]);
    EXPECT_NEAR(DBccircle_center(c).x, centre.x, 1e-9);
    EXPECT_NEAR(DBccircle_center(c).y, centre.y, 1e-9);
    EXPECT_NEAR(DBccircle_radius(c), radius, 1e-9);
  }
};

bool joins(Genobj* line, Char_pt* a, Char_pt* b) {
  auto* l = static_cast<Oline*>(line);
  return (l->pt1 == a && l->pt2 == b) || (l->pt1 == b && l->pt2 == a);
}

TEST_F(CLcreate_test, LinesChainUntilTheLastPointIsClickedAgain) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(2, 0);
  Char_pt* c = pt(2, 2);
  start(CLcmd_lines);
  EXPECT_EQ(last_prompt(), EIstring(1023));
  click(0, 0);
  move(1, 1);
  EXPECT_EQ(last_prompt(), EIstring(1027));
  click(2, 0);
  click(2, 2);
  std::vector<Genobj*> lines = of_type(DBoline);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(joins(lines[0], b, c) || joins(lines[1], b, c));
  EXPECT_TRUE(joins(lines[0], a, b) || joins(lines[1], a, b));

  // The pen lifts: the next click starts a new chain, not a line from c.
  click(2, 2);
  EXPECT_EQ(last_prompt(), EIstring(1023));
  click(0, 0);
  click(2, 0);
  lines = of_type(DBoline);
  ASSERT_EQ(lines.size(), 3u);
  int ab = 0;
  for (Genobj* l : lines) ab += joins(l, a, b);
  EXPECT_EQ(ab, 2);
  EXPECT_EQ(CLcurrent_command(), CLcmd_lines);
}

TEST_F(CLcreate_test, AChainOfNoLinesLeavesNoPointBehind) {
  const int before = records();
  start(CLcmd_lines);
  click(3, 3);
  click(3, 3);  // the pen lifts at once
  EXPECT_EQ(records(), before);
  click(4, 4);
  right_click();
  EXPECT_EQ(records(), before);
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
}

TEST_F(CLcreate_test, TheConstructionLineGoesThroughBothPoints) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 1);
  start(CLcmd_cline_two_points);
  EXPECT_EQ(last_prompt(), EIstring(4051));
  click(0, 0);
  move(1, 2);
  EXPECT_EQ(last_prompt(), EIstring(4052));
  click(3, 1);
  std::vector<Genobj*> lines = of_type(DBacline);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(DBcelem_distance(lines[0], DBcpt_position(a)), 0, 1e-9);
  EXPECT_NEAR(DBcelem_distance(lines[0], DBcpt_position(b)), 0, 1e-9);
  // The command is ready for the next line.
  EXPECT_EQ(last_prompt(), EIstring(4051));
  EXPECT_EQ(CLstep_top()->current, 0);
}

TEST_F(CLcreate_test, EachKindOfCircleFromItsClicks) {
  struct Case {
    int id;
    std::vector<DBpoint> clicks;
    DBpoint centre;
    double radius;
    bool object;
  } cases[] = {
      {CLcmd_ocircle_3pt, {{1, 0}, {0, 1}, {-1, 0}}, {0, 0}, 1, true},
      {CLcmd_ocircle_diameter, {{0, 0}, {4, 0}}, {2, 0}, 2, true},
      {CLcmd_ocircle_centre, {{1, 1}, {1, 4}}, {1, 1}, 3, true},
      {CLcmd_ccircle_3pt, {{1, 0}, {0, 1}, {-1, 0}}, {0, 0}, 1, false},
      {CLcmd_ccircle_diameter, {{0, 0}, {0, 2}}, {0, 1}, 1, false},
      {CLcmd_ccircle_centre, {{2, 2}, {4, 2}}, {2, 2}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    start(c.id);
    for (DBpoint p : c.clicks) click(p.x, p.y);
    expect_circle(c.centre, c.radius);
    EXPECT_EQ(of_type(DBocircle).size(), c.object ? 1u : 0u);
    // Ready for the next circle.
    EXPECT_EQ(CLcurrent_command(), c.id);
    EXPECT_EQ(CLstep_top()->current, 0);
    // Clean slate for the next case.
    set_mode(d, gs, CLcmd_select);
    select_all(d);
    CLdelete_command(d);
    CLreset_select();
    CLdrawing_changed();
  }
}

TEST_F(CLcreate_test, ADragAndAClickFollowedByAMoveAreOneClickEach) {
  start(CLcmd_ccircle_3pt);
  drag_pixels(1, 0, 0, 40);  // press at (1, 0), release 40 pixels lower
  press(0, 1);
  release(0, 1);
  move(-0.5, 0.5);
  EXPECT_TRUE(of_type(DBccircle).empty());
  click(-1, 0);
  expect_circle({0, 0}, 1);
}

TEST_F(CLcreate_test, ARepeatedPointIsIgnoredAndTheCommandStillWaits) {
  pt(1, 0);
  start(CLcmd_ccircle_3pt);
  click(1, 0);
  click(1, 0);  // the same existing point
  click(1 + 500 * d->settings.tolerance, 0);  // within 1000 × tolerance of it
  EXPECT_EQ(FWheadless().beeps(), 2);
  EXPECT_TRUE(of_type(DBccircle).empty());
  click(0, 1);
  EXPECT_TRUE(of_type(DBccircle).empty());
  click(-1, 0);
  expect_circle({0, 0}, 1);
}

TEST_F(CLcreate_test, CollinearPointsGiveNoCircleAndLeaveNothingBehind) {
  const int before = records();
  start(CLcmd_ocircle_3pt);
  click(0, 0);
  click(1, 1);
  click(2, 2);
  EXPECT_TRUE(of_type(DBccircle).empty());
  EXPECT_TRUE(of_type(DBocircle).empty());
  right_click();
  EXPECT_EQ(records(), before);
}

TEST_F(CLcreate_test, TheCentreIsPlacedWithoutTangentOrPerpendicular) {
  for (int id : {CLcmd_ocircle_centre, CLcmd_ccircle_centre}) {
    SCOPED_TRACE(id);
    start(id);
    EXPECT_EQ(CLsnap_status().on_mask, 127);
    click(0, 0);
    EXPECT_EQ(CLsnap_status().on_mask, 255);
    EXPECT_EQ(last_prompt(), EIstring(1022));
    right_click();
  }
}

TEST_F(CLcreate_test, TheRubberBandFollowsThePointerInXorPairs) {
  start(CLcmd_ccircle_centre);
  click(0, 0);
  win->clear();
  move(1, 0);
  move(2, 0);
  // The circle of radius 1 is drawn, then drawn again to erase it before
  // the one of radius 2 (100 LU to the inch).
  std::vector<std::string> figures;
  for (const std::string& call : win->device().calls())
    if (call.rfind("ellipse", 0) == 0) figures.push_back(call);
  const std::vector<std::string> expected = {"ellipse 0,-600,200,-400", "ellipse 0,-600,200,-400",
                                             "ellipse -100,-700,300,-300"};
  EXPECT_EQ(figures, expected);
  EXPECT_NE(dump().find("rop notxor"), std::string::npos);
}

TEST_F(CLcreate_test, OutOfMemoryAtAClickCancelsTheCommand) {
  const int before = records();
  start(CLcmd_ocircle_centre);
  click(0, 0);
  EIset_memory_budget(EIbytes_in_use() + 1024);
  click(2, 0);
  EIreset_memory_faults();
  EXPECT_EQ(FWheadless().count(175), 1);
  EXPECT_EQ(CLcurrent_command(), CLcmd_select);
  EXPECT_EQ(records(), before);  // the centre clicked first went with it
}

TEST_F(CLcreate_test, ArcsRunTheWayTheClicksTurn) {
  // The arc record runs counter-clockwise from its pt2 to its pt1.
  struct Case {
    int id;
    std::vector<DBpoint> clicks;
    DBpoint from, to;  // counter-clockwise
    double radius;
  } cases[] = {
      {CLcmd_oarc_3pt, {{1, 0}, {-1, 0}, {0, 1}}, {1, 0}, {-1, 0}, 1},
      {CLcmd_oarc_3pt, {{1, 0}, {-1, 0}, {0, -1}}, {-1, 0}, {1, 0}, 1},
      {CLcmd_oarc_centre, {{0, 0}, {2, 0}, {0, 2}}, {2, 0}, {0, 2}, 2},
      {CLcmd_oarc_centre, {{0, 0}, {0, 2}, {2, 0}}, {2, 0}, {0, 2}, 2},
      // A free second end is made on the circle of the first.
      {CLcmd_oarc_centre, {{0, 0}, {2, 0}, {0, 3}}, {2, 0}, {0, 2}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clicks[2].y);
    start(c.id);
    EXPECT_EQ(last_prompt(), EIstring(c.id == CLcmd_oarc_3pt ? 1007 : 1012));
    for (DBpoint p : c.clicks) click(p.x, p.y);
    std::vector<Genobj*> arcs = of_type(DBoarc);
    ASSERT_EQ(arcs.size(), 1u);
    auto* arc = static_cast<Oarc*>(arcs[0]);
    EXPECT_NEAR(DBccircle_radius(arc->ccircle), c.radius, 1e-9);
    const DBpoint from = DBcpt_position(arc->pt2), to = DBcpt_position(arc->pt1);
    EXPECT_NEAR(from.x, c.from.x, 1e-9);
    EXPECT_NEAR(from.y, c.from.y, 1e-9);
    EXPECT_NEAR(to.x, c.to.x, 1e-9);
    EXPECT_NEAR(to.y, c.to.y, 1e-9);
    set_mode(d, gs, CLcmd_select);
    select_all(d);
    CLdelete_command(d);
    CLreset_select();
    CLdrawing_changed();
  }
}

}  // namespace
