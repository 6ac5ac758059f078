// Object lines, arcs, circles, fillets and chamfers: their generic rules, the
// fillet geometry and its upkeep after solves and undo.
#include <cmath>

#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/units.h"
#include "DB/OELEM/oelem.h"
#include "DB/SOLVE/solver.h"
#include "celem_fixture.h"

namespace {

// Test helpers that build object elements with the DB calls and insert each one into the fixture's
// drawing d, so every element a test uses is already on the drawing's lists.
struct Oelem_test : DBcelem_test {
  // Passing the same Char_pt to two calls gives two lines with a common end; the shared-point,
  // selection and fillet tests rely on this.
  Oline* line(Char_pt* a, Char_pt* b) {
    Oline* l = DBnew_oline(a, b);
    DBinsert(d, l);
    return l;
  }
  // Each end is a new point made by pt, so lines built this way do not share an end even when
  // their coordinates coincide.
  Oline* line(double x1, double y1, double x2, double y2) { return line(pt(x1, y1), pt(x2, y2)); }
  // An arc on a circle around (cx, cy), counter-clockwise from the point at
  // angle a2 to the point at angle a1 (degrees).
  Oarc* arc(double cx, double cy, double r, double a1, double a2) {
    // Each arc gets a new construction circle. Its ends are placed from the angles, so arc(0, 0,
    // 2, 90, 0) has ends (0, 2) and (2, 0), which is the first quadrant.
    Ccircle* c = circle(cx, cy, r);
    auto at = [&](double a) { return pt(cx + r * std::cos(a * M_PI / 180), cy + r * std::sin(a * M_PI / 180)); };
    // The last argument 0 asks for no attaching constraints. The creation test passes 1 and sees
    // the ends tied to the circle.
    Oarc* o = DBnew_oarc(d, c, at(a1), at(a2), 0);
    DBinsert(d, o);
    return o;
  }
  // Walks the drawing's object-element chain and adds the 0 or 1 result of each type test, so only
  // DBfillet records are counted.
  long fillet_count() const {
    long n = 0;
    for (Genobj* e = d->grelem_set->oelems; e; e = e->next) n += e->type == DBfillet;
    return n;
  }
  // Turns the fillet's stored coordinates into points for expect_at.
  static DBpoint end1(const Fillet* f) { return {f->end1_x, f->end1_y}; }
  static DBpoint end2(const Fillet* f) { return {f->end2_x, f->end2_y}; }
  static DBpoint centre(const Fillet* f) { return {f->center_x, f->center_y}; }
};

// Checks both coordinates to 1e-9 and tags any failure with what, so a loop over cases shows which
// case failed.
void expect_at(DBpoint p, double x, double y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

// --- the generic rules ------------------------------------------------------------------

TEST_F(Oelem_test, DistanceToEachObjectElement) {
  // The segment runs from (0, 0) to (4, 0). A point beyond an end measures to that end, so (7, 4)
  // gives hypot(3, 4) = 5.
  Oline* l = line(0, 0, 4, 0);
  Oarc* quarter = arc(0, 0, 2, 90, 0);  // the first quadrant
  // o lies on k, centred (10, 0) with radius 1, so (10, 3) is 3 - 1 = 2 from it.
  Ccircle* k = circle(10, 0, 1);
  Ocircle* o = DBnew_ocircle(d, k);
  DBinsert(d, o);
  struct Case {
    const char* what;
    Genobj* element;
    DBpoint at;
    double expected;
  } cases[] = {
      {"above the segment", l, {2, 3}, 3},
      {"beyond its end: to the end point, not the line", l, {7, 4}, 5},
      {"before its start", l, {-3, 0}, 3},
      {"inside the arc's sector", quarter, {3, 3}, std::hypot(3, 3) - 2},
      {"outside the sector: the nearer end", quarter, {0, -3}, std::hypot(2, 3)},
      {"object circle: its construction circle", o, {10, 3}, 2},
  };
  // The arc cases show that a point inside the sector measures to the circle, hypot(3, 3) - 2. A
  // point outside the sector measures to the nearer end: (0, -3) is hypot(2, 3) from (2, 0) but 5
  // from (0, 2).
  for (const auto& c : cases) EXPECT_NEAR(DBdistance(d, c.element, c.at), c.expected, 1e-12) << c.what;
  // The fillet sits on l and a second line through l->pt1. DBdistance returns DBfar_away for it
  // and raises no report 4032.
  Fillet* f = DBfillet_corner(d, l, line(l->pt1, pt(0, 4)), 0, 1);
  EXPECT_EQ(DBdistance(d, f, DBpoint{0, 0}), DBfar_away);
  EXPECT_EQ(FWheadless().count(4032), 0);
}

TEST_F(Oelem_test, PickingAnArcNeedsItsSector) {
  Oarc* quarter = arc(0, 0, 2, 90, 0);
  // hypot(1.45, 1.45) is about 2.0506, so the point is about 0.05 from the circle and within
  // tolerance 0.1. Its mirror image has the same radius but lies outside the sector.
  EXPECT_TRUE(DBnear(quarter, DBpoint{1.45, 1.45}, 0.1));
  EXPECT_FALSE(DBnear(quarter, DBpoint{-1.45, -1.45}, 0.1));  // on the circle, outside the arc
  Oline* l = line(0, 0, 4, 0);
  // (4.05, 0) is 0.05 past the end and is picked; (4.2, 0) is 0.2 past and is not. The end point
  // bounds pickup here, as it bounds distance above.
  EXPECT_TRUE(DBnear(l, DBpoint{4.05, 0}, 0.1));
  EXPECT_FALSE(DBnear(l, DBpoint{4.2, 0}, 0.1));
}

TEST_F(Oelem_test, BoxSelectsAnObjectLineOnlyWithBothEnds) {
  // A box that cuts the line selects the construction line crossing it, not
  // the object line.
  Oline* l = line(-1, 1, 3, 1);
  Hcline* h = hline(1);
  // The box from (0, 0) to (4, 2) leaves the line's end (-1, 1) outside. Widening it to x = -2
  // takes in both ends.
  EXPECT_FALSE(DBcrosses_box(d, l, DBpoint{0, 0}, DBpoint{4, 2}));
  EXPECT_TRUE(DBcrosses_box(d, h, DBpoint{0, 0}, DBpoint{4, 2}));
  EXPECT_TRUE(DBcrosses_box(d, l, DBpoint{-2, 0}, DBpoint{4, 2}));
}

TEST_F(Oelem_test, BoxSelectsAnArcWithTheExtremePointsOfItsSector) {
  Oarc* quarter = arc(0, 0, 2, 90, 0);  // reaches (2, 0) and (0, 2) only
  Oarc* three_quarters = arc(0, 0, 2, 0, 90);  // also (-2, 0) and (0, -2)
  // The quarter reaches only (2, 0) and (0, 2), both inside -0.5..2.5. The three-quarter arc
  // passes (-2, 0) and (0, -2), so it needs the box widened to ±2.5.
  EXPECT_TRUE(DBcrosses_box(d, quarter, DBpoint{-0.5, -0.5}, DBpoint{2.5, 2.5}));
  EXPECT_FALSE(DBcrosses_box(d, three_quarters, DBpoint{-0.5, -0.5}, DBpoint{2.5, 2.5}));
  EXPECT_TRUE(DBcrosses_box(d, three_quarters, DBpoint{-2.5, -2.5}, DBpoint{2.5, 2.5}));
  Ocircle* o = DBnew_ocircle(d, quarter->ccircle);
  DBinsert(d, o);
  // The object circle is judged by its whole circle, which reaches -2 on both axes, so a box edge
  // at -2 fails and -2.1 passes.
  EXPECT_FALSE(DBcrosses_box(d, o, DBpoint{-2, -2}, DBpoint{2.5, 2.5}));  // touching is not inside
  EXPECT_TRUE(DBcrosses_box(d, o, DBpoint{-2.1, -2.1}, DBpoint{2.5, 2.5}));
}

TEST_F(Oelem_test, SelectingALineSelectsItsEnds) {
  Oline* l = line(0, 0, 1, 0);
  Oline* other = line(l->pt2, pt(2, 2));
  // Selecting a line adds one to each end's sel count and deselecting subtracts one. The shared
  // l->pt2 therefore reaches 2 and goes back to 0 only after both lines are deselected.
  DBselect(l, 1);
  EXPECT_EQ(l->pt1->sel, 1);
  EXPECT_EQ(l->pt2->sel, 1);
  DBselect(other, 1);
  EXPECT_EQ(l->pt2->sel, 2);  // the shared end counts both
  DBselect(other, 0);
  DBselect(l, 0);
  EXPECT_EQ(l->pt1->sel, 0);
  EXPECT_EQ(l->pt2->sel, 0);
  // An end already deselected is left alone.
  DBselect(l, 1);
  // pt1 is already at 0 when l is deselected. It stays at 0 and no report 4011 is raised.
  DBselect(l->pt1, 0);
  DBselect(l, 0);
  EXPECT_EQ(l->pt1->sel, 0);
  EXPECT_EQ(FWheadless().count(4011), 0);
}

TEST_F(Oelem_test, ExtentsOfAnArcFollowItsSector) {
  // The box comes from the sector, not the full circle. The ends (2, 0) and (0, 2) give the
  // maxima, and their zero coordinates give the minima of 0.
  arc(0, 0, 2, 90, 0);
  DBbox box;
  ASSERT_TRUE(DBextents(d, 0, 0, DBclass_oelems, &box));
  EXPECT_NEAR(box.xmin, 0, 1e-12);
  EXPECT_NEAR(box.ymin, 0, 1e-12);
  EXPECT_NEAR(box.xmax, 2, 1e-12);
  EXPECT_NEAR(box.ymax, 2, 1e-12);
}

TEST_F(Oelem_test, NearestObjectLineSkipsInvisibleOnes) {
  Oline* near = line(0, 0.01, 4, 0.01);
  Oline* nearer = line(0, 0, 4, 0);
  EXPECT_EQ(DBnearest_oline(d, DBpoint{2, 0.001}), nearer);
  // Moving nearer to layer 2 with layer_vis set to 1 makes it skipped while snap_to_invisible is
  // 0. With snap_to_invisible at 1 it is found again. Nothing lies within reach of (2, 3).
  nearer->layer = 2;
  d->visibility.layer_vis = 1;
  d->settings.snap_to_invisible = 0;
  EXPECT_EQ(DBnearest_oline(d, DBpoint{2, 0.001}), near);
  d->settings.snap_to_invisible = 1;
  EXPECT_EQ(DBnearest_oline(d, DBpoint{2, 0.001}), nearer);
  EXPECT_EQ(DBnearest_oline(d, DBpoint{2, 3}), nullptr);
}

// --- creation -----------------------------------------------------------------------------

TEST_F(Oelem_test, AttachedArcTiesItsEndsToTheCircleOnce) {
  Ccircle* c = circle(0, 0, 1);
  Char_pt* a = pt(1, 0);
  Char_pt* b = pt(0, 1);
  // b is put on c by a through constraint before the arc exists. The count is taken after that
  // constraint, so attaching the arc adds exactly one constraint, for a.
  Constraint* k = DBmake_thru_constraint(d, c, b);
  ASSERT_NE(k, nullptr);
  DBadd(d, k);
  const long before = length(d->constraints);
  Oarc* o = DBnew_oarc(d, c, a, b, 1);
  DBinsert(d, o);
  EXPECT_EQ(length(d->constraints), before + 1);  // only the end that was not on it yet
  List* one = UTcons(c, nullptr);
  // DBpoints_on takes a list of circles and returns the points on them. Both ends must be listed,
  // and the test frees both lists.
  List* on = DBpoints_on(d, one);
  EXPECT_TRUE(UTmember(a, on));
  EXPECT_TRUE(UTmember(b, on));
  UTfree_list(on);
  UTfree_list(one);
  // Equal end points are a wrong argument; the arc is made all the same.
  Oarc* bad = DBnew_oarc(d, c, a, a, 0);
  EXPECT_EQ(FWheadless().count(4011), 1);
  DBinsert(d, bad);
}

TEST_F(Oelem_test, DefaultFilletSizesByUnit) {
  struct Case {
    int unit;
    double size;
  } cases[] = {{DBunit_inches, 0.25}, {DBunit_feet, 0.02}, {DBunit_millimetres, 4.0},
               {DBunit_centimetres, 0.4}, {DBunit_metres, 0.004}};
  for (const auto& c : cases) {
    // Each unit sets the fillet default and the chamfer default to the same size.
    DBdefault_fillet_sizes(d, c.unit);
    EXPECT_EQ(d->settings.default_fillet_size, c.size) << c.unit;
    EXPECT_EQ(d->settings.default_chamfer_size, c.size) << c.unit;
  }
  EXPECT_EQ(FWheadless().count(4011), 0);
  // An unknown unit raises report 4011 once and gets the inches size 0.25, not the metres value
  // 0.004 left by the loop.
  DBdefault_fillet_sizes(d, 1799);
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_EQ(d->settings.default_fillet_size, 0.25);
  // Undoable.
  command();
  // The change is made inside a command, so undo restores 0.25, in the chamfer default as well.
  DBdefault_fillet_sizes(d, DBunit_millimetres);
  DBundo(d);
  EXPECT_EQ(d->settings.default_chamfer_size, 0.25);
}

TEST_F(Oelem_test, SharedPointOfTwoLines) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(1, 0);
  Char_pt* c = pt(1, 1);
  Oline* ab = line(a, b);
  Oline* bc = line(b, c);
  Oline* ca = line(c, a);
  Oline* far = line(2, 2, 3, 3);
  EXPECT_EQ(DBshared_point(ab, bc), b);
  // ab and ca meet at a, which is ab's pt1 and ca's pt2. Swapping the arguments, as with bc and
  // ab, gives the same point. Lines with no common end give nullptr.
  EXPECT_EQ(DBshared_point(ab, ca), a);  // line1's first end first
  EXPECT_EQ(DBshared_point(bc, ab), b);
  EXPECT_EQ(DBshared_point(ab, far), nullptr);
  // A fillet between an object line and a construction line is refused: the call returns nullptr
  // and raises report 4011.
  EXPECT_EQ(DBfillet_between(d, ab, hline(0)), nullptr);
  EXPECT_EQ(FWheadless().count(4011), 1);
}

TEST_F(Oelem_test, LinesPerpendicularByTypeOrConstraint) {
  Chang* c1 = chang(0.6, 0.8);
  Chang* c2 = chang(0.8, -0.6);
  Chang* c3 = chang(0, 1);
  // c1 (0.6, 0.8) and c2 (0.8, -0.6) are perpendicular by value and are also constrained so. c3
  // with h is perpendicular by value only and gives 0. So only the line types (horizontal with
  // vertical) or a constraint between the lines' changs counts.
  Constraint* k = DBmake_perp_changs_constraint(c1, c2, d);
  ASSERT_NE(k, nullptr);
  DBadd(d, k);
  Ang_cline* a1 = aline(c1, 0, 0);
  Ang_cline* a2 = aline(c2, 0, 0);
  Ang_cline* a3 = aline(c3, 0, 0);
  Ang_cline* a1b = aline(c1, 1, 1);
  Hcline* h = hline(0);
  Vcline* v = vline(0);
  struct Case {
    const char* what;
    Genobj* l1;
    Genobj* l2;
    int expected;
  } cases[] = {
      {"horizontal and vertical", h, v, 1},
      {"vertical and horizontal", v, h, 1},
      {"changs joined by a constraint", a2, a1, 1},
      {"perpendicular by value only", a3, h, 0},
      {"one chang", a1, a1b, 0},
      {"not a construction line", h, pt(0, 0), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DBlines_perpendicular(d, c.l1, c.l2), c.expected) << c.what;
}

// --- fillets --------------------------------------------------------------------------------

TEST_F(Oelem_test, FilletAndChamferOfARightCorner) {
  Char_pt* corner = pt(0, 0);
  Oline* l1 = line(corner, pt(10, 0));
  Oline* l2 = line(corner, pt(0, 10));
  // With a radius of 2 at a right corner, the centre lies 2 from each line at (2, 2), and the ends
  // are its feet (2, 0) and (0, 2). The corner is each line's first end, so both lines hold f in
  // fillet1.
  Fillet* f = DBfillet_corner(d, l1, l2, 0, 2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(l1->fillet1, f);
  EXPECT_EQ(l2->fillet1, f);
  expect_at(centre(f), 2, 2, "centre");
  expect_at(end1(f), 2, 0, "end on the first line");
  expect_at(end2(f), 0, 2, "end on the second line");
  // The same corner as a chamfer: the record is reused.
  EXPECT_EQ(DBfillet_corner(d, l1, l2, 1, 3), f);
  EXPECT_EQ(f->chamfer, 1);
  expect_at(centre(f), 0, 0, "no centre");
  expect_at(end1(f), 3, 0, "chamfer end 1");
  expect_at(end2(f), 0, 3, "chamfer end 2");
  EXPECT_EQ(fillet_count(), 1);
}

TEST_F(Oelem_test, FilletArcTouchesBothLinesAtAnyAngle) {
  for (double degrees : {30.0, 60.0, 120.0, 150.0}) {
    const double a = degrees * M_PI / 180;
    Char_pt* corner = pt(1, 1);
    Oline* l1 = line(corner, pt(11, 1));
    // l2 runs into the corner, so it holds the fillet in fillet2 rather than fillet1.
    Oline* l2 = line(pt(1 + 10 * std::cos(a), 1 + 10 * std::sin(a)), corner);  // the corner at its second end
    Fillet* f = DBfillet_corner(d, l1, l2, 0, 0.5);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(l2->fillet2, f);
    const DBpoint c = centre(f);
    // A tangent arc has its centre at the radius 0.5 from both lines and from both ends, whatever
    // the angle.
    for (DBpoint e : {end1(f), end2(f)}) EXPECT_NEAR(std::hypot(e.x - c.x, e.y - c.y), 0.5, 1e-9) << degrees;
    EXPECT_NEAR(DBdistance(d, l1, c), 0.5, 1e-9) << degrees;
    EXPECT_NEAR(DBdistance(d, l2, c), 0.5, 1e-9) << degrees;
    DBpoint on;
    EXPECT_TRUE(DBfillet_end_on_line(d, f, l1, &on)) << degrees;
    EXPECT_TRUE(DBfillet_end_on_line(d, f, l2, &on)) << degrees;
  }
}

TEST_F(Oelem_test, FilletTooLargeCollapsesToTheCorner) {
  Char_pt* corner = pt(1, 2);
  Oline* shortl = line(corner, pt(2, 2));
  Oline* longl = line(corner, pt(1, 12));
  struct Case {
    const char* what;
    int chamfer;
    double size;
  } cases[] = {{"radius longer than a line", 0, 3}, {"chamfer longer than a line", 1, 1.5}};
  for (const auto& c : cases) {
    // A radius of 3 and a chamfer of 1.5 both exceed shortl's length of 1. The centre and both
    // ends collapse onto the corner (1, 2).
    Fillet* f = DBfillet_corner(d, shortl, longl, c.chamfer, c.size);
    expect_at(centre(f), 1, 2, c.what);
    expect_at(end1(f), 1, 2, c.what);
    expect_at(end2(f), 1, 2, c.what);
  }
  // Lines in one line have no corner to round.
  Oline* on = line(corner, pt(-5, 2));
  // shortl runs toward +x and on runs toward -x from the same corner. The lines are collinear, so
  // end1 stays at the corner and no report is raised.
  Fillet* f = DBfillet_corner(d, shortl, on, 0, 0.1);
  expect_at(end1(f), 1, 2, "straight on");
  EXPECT_EQ(FWheadless().count(4011), 0);
}

TEST_F(Oelem_test, FilletingACornerTwiceKeepsOneFillet) {
  d->settings.default_fillet_size = 0.5;
  d->settings.default_chamfer_size = 0.25;
  Char_pt* corner = pt(0, 0);
  Oline* l1 = line(corner, pt(5, 0));
  Oline* l2 = line(corner, pt(0, 5));
  command();
  // DBfillet_command_core takes its size from the defaults by command kind: 0.5 for a fillet, 0.25
  // for a chamfer. Each call runs in its own command, so one undo reverses only the second.
  Fillet* first = DBfillet_command_core(d, l1, l2, DBcmd_fillet);
  command();
  // The lines are named in the other order, yet the same corner record is found and turned into a
  // chamfer.
  Fillet* second = DBfillet_command_core(d, l2, l1, DBcmd_chamfer);
  EXPECT_EQ(first, second);
  EXPECT_EQ(fillet_count(), 1);
  EXPECT_EQ(second->chamfer, 1);
  EXPECT_EQ(second->size, 0.25);
  DBundo(d);  // back to the round of the first command
  EXPECT_EQ(second->chamfer, 0);
  EXPECT_EQ(second->size, 0.5);
  // end1 is back on l1, 0.5 from the corner.
  expect_at(end1(second), 0.5, 0, "round again");
}

// A third line filleted at a corner that already carries a fillet used to
// leave the old fillet referenced by one line only, and every later
// recomputation then failed its assertion.
TEST_F(Oelem_test, NewFilletAtAnOccupiedCornerReplacesTheOldOne) {
  Char_pt* corner = pt(0, 0);
  Oline* l1 = line(corner, pt(5, 0));
  Oline* l2 = line(corner, pt(0, 5));
  Oline* l3 = line(corner, pt(-5, -5));
  command();
  // old joins l1 and l2. Filleting l1 with l3 at the same corner makes a new record, removes old
  // so the count stays 1, and clears l2's link. Every remaining fillet is then referenced by both
  // its lines, and the update raises no report 4011.
  Fillet* old = DBfillet_corner(d, l1, l2, 0, 1);
  Fillet* f = DBfillet_corner(d, l1, l3, 0, 1);
  EXPECT_NE(f, old);
  EXPECT_EQ(fillet_count(), 1);
  EXPECT_EQ(l1->fillet1, f);
  EXPECT_EQ(l3->fillet1, f);
  EXPECT_EQ(l2->fillet1, nullptr);
  DBupdate_all_fillets(d);
  EXPECT_EQ(FWheadless().count(4011), 0);
}

TEST_F(Oelem_test, DeletingAFilletClearsBothLines) {
  Char_pt* corner = pt(0, 0);
  // l1 ends at the corner, so its link is fillet2; l2 starts there, so its link is fillet1.
  Oline* l1 = line(pt(5, 0), corner);
  Oline* l2 = line(corner, pt(0, 5));
  Fillet* f = DBfillet_corner(d, l1, l2, 0, 1);
  command();
  // The deletion runs inside a command. Undo brings back the same record and l1's link to it.
  DBdelete_fillet(d, f);
  EXPECT_EQ(l1->fillet2, nullptr);
  EXPECT_EQ(l2->fillet1, nullptr);
  EXPECT_EQ(fillet_count(), 0);
  DBundo(d);
  EXPECT_EQ(fillet_count(), 1);
  EXPECT_EQ(l1->fillet2, f);
}

TEST_F(Oelem_test, FilletsFollowASolveAndItsUndo) {
  Char_pt* corner = pt(0, 0);
  Char_pt* far = pt(10, 0);
  Oline* l1 = line(corner, far);
  Oline* l2 = line(corner, pt(0, 10));
  // A chamfer of 2 puts end1 at (2, 0).
  Fillet* f = DBfillet_corner(d, l1, l2, 1, 2);
  expect_at(end1(f), 2, 0, "before");
  command();
  // Setting far's y to 2 and solving turns l1 toward (10, 2). end1 stays 2 along the line, at 2 *
  // (10, 2) / hypot(10, 2), and undo returns it to (2, 0).
  DBset_double(&far->yparam->value, 2);
  ASSERT_EQ(DBsolve_drawing(d), DBsolved);
  const double len = std::hypot(10, 2);
  expect_at(end1(f), 2 * 10 / len, 2 * 2 / len, "turned with its line");
  DBundo(d);
  expect_at(end1(f), 2, 0, "undone");
}

}  // namespace
