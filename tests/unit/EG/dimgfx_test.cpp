// Dimension graphics: extension lines with their gap and overshoot, inside
// and outside arrows, the line on to a text beyond the ends, radius,
// diameter and angle forms, the limits (sheet diagonal, view, printer text
// box), and picking of a dimension's parts, through the recording device.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "DB/CELEM/celem.h"
#include "DB/DIM/dim.h"
#include "DB/DRAWING/settings.h"
#include "EG/dimgfx.h"
#include "EG/render.h"
#include "eg_fixture.h"

namespace {

struct Seg {
  EGpoint a, b;
};

// The view shows (0, 0) .. (8, 6) at 100 LU per inch: drawing (x, y) is LU
// (100 x, 100 y - 600). Arrowheads are 0.15 in long (L = 15 LU) and 0.04 in
// wide on each side (W = 4); the gap is 1/16 in (G = 6). A dimension's text
// is 24 LU high (22 plus 2 of leading) and 11 LU per character.
struct EGdims : EGtest {
  void SetUp() override {
    EGtest::SetUp();
    map();
    view_at(0, 6);
    d->settings.ndigits = 2;
    d->visibility.grelem_vis = 0xFFFFFFFF & ~(DBvis_ghost_image | DBvis_page_breaks | DBvis_origin);
  }
  Char_pt* pt(double x, double y) { return DBcreate_cpt(d, x, y); }
  // A dimension whose text's top-left corner is at (tx, ty).
  Dimension* add(Dimension* dim, double tx, double ty) {
    EXPECT_NE(dim, nullptr);
    dim->dim_text->x = tx;
    dim->dim_text->y = ty;
    EXPECT_EQ(DBadd_dimension(d, dim), 1);
    return dim;
  }
  Dimension* linear(double x1, double y1, double x2, double y2, int mode, double tx, double ty) {
    return add(DBnew_linear_dimension(d, pt(x1, y1), pt(x2, y2), mode), tx, ty);
  }
  std::string draw(Genobj* e, int mode = EGmode_draw) {
    clear();
    gs_begin(gs);
    draw_grelem(d, gs, mode, e);
    gs_end(gs);
    return dump();
  }
  static EGpoint parse_point(const std::string& s) {
    EGpoint p;
    std::sscanf(s.c_str(), "%d,%d", &p.x, &p.y);
    return p;
  }
  // The segments drawn (a move_to followed by line_to).
  static std::vector<Seg> segments(const std::string& record) {
    std::vector<Seg> out;
    std::istringstream in(record);
    EGpoint at;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("move_to ", 0) == 0) at = parse_point(line.substr(8));
      if (line.rfind("line_to ", 0) == 0) {
        EGpoint to = parse_point(line.substr(8));
        out.push_back(Seg{at, to});
        at = to;
      }
    }
    return out;
  }
  static std::vector<std::string> lines_of(const std::string& record, const std::string& kind) {
    std::vector<std::string> out;
    std::istringstream in(record);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(kind, 0) == 0) out.push_back(line);
    return out;
  }
  static bool has_segment(const std::vector<Seg>& segs, EGpoint a, EGpoint b) {
    return std::any_of(segs.begin(), segs.end(), [&](const Seg& s) {
      return (s.a == a && s.b == b) || (s.a == b && s.b == a);
    });
  }
  static bool has(const std::string& record, const std::string& line) {
    return record.find(line + "\n") != std::string::npos;
  }
  // The text's centre as last measured.
  static EGpoint centre(const Dimension* dim) {
    const Text_box& b = dim->dim_text->box;
    return EGpoint{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  }
};

}  // namespace

TEST_F(EGdims, AHorizontalDimensionHasInsideArrowsAndGappedExtensionLines) {
  Dimension* dim = linear(1, 1, 4, 1, DBdim_mode_horizontal, 2.3, 2.2);
  std::string r = draw(dim);
  const int ty = centre(dim).y;
  EXPECT_EQ(ty, -392);
  std::vector<Seg> s = segments(r);
  EXPECT_TRUE(has_segment(s, {100, ty}, {400, ty})) << r;
  // From G above the point to G past the dimension line.
  EXPECT_TRUE(has_segment(s, {100, -494}, {100, ty + 6})) << r;
  EXPECT_TRUE(has_segment(s, {400, -494}, {400, ty + 6})) << r;
  // Closed, filled, pointing outwards.
  EXPECT_TRUE(has(r, "polygon 3: 100,-392 115,-388 115,-396")) << r;
  EXPECT_TRUE(has(r, "polygon 3: 400,-392 385,-388 385,-396")) << r;
  EXPECT_EQ(lines_of(r, "brush solid").size(), 2u);
  EXPECT_EQ(s.size(), 3u);
}

TEST_F(EGdims, AVerticalDimensionBelowItsPointsPointsTheOtherWay) {
  // Measured upwards from (5, 4) to (5, 2): the ends are swapped.
  Dimension* dim = linear(5, 4, 5, 2, DBdim_mode_vertical, 6, 3.2);
  std::string r = draw(dim);
  const int tx = centre(dim).x;
  std::vector<Seg> s = segments(r);
  EXPECT_TRUE(has_segment(s, {tx, -200}, {tx, -400})) << r;
  EXPECT_TRUE(has(r, "polygon 3: " + std::to_string(tx) + ",-200 " + std::to_string(tx + 4) + ",-215 " +
                         std::to_string(tx - 4) + ",-215"))
      << r;
  // To the right of the points: the extension lines run right.
  EXPECT_TRUE(has_segment(s, {506, -200}, {tx + 6, -200})) << r;
}

TEST_F(EGdims, CloseDimensionsGetOutsideArrowsWithTailsPointingInwards) {
  // 0.3 in apart: less than three arrowhead lengths.
  Dimension* dim = linear(1, 1, 1.3, 1, DBdim_mode_horizontal, 1, 2.2);
  std::string r = draw(dim);
  const int ty = centre(dim).y;
  std::vector<Seg> s = segments(r);
  EXPECT_TRUE(has_segment(s, {55, ty}, {100, ty})) << r;
  EXPECT_TRUE(has_segment(s, {130, ty}, {175, ty})) << r;
  EXPECT_FALSE(has_segment(s, {100, ty}, {130, ty})) << r;
  EXPECT_TRUE(has(r, "polygon 3: 100," + std::to_string(ty) + " 85," + std::to_string(ty + 4) + " 85," +
                         std::to_string(ty - 4)))
      << r;
}

TEST_F(EGdims, ATextBeyondTheEndsGetsALineToItsCentre) {
  Dimension* dim = linear(1, 1, 3, 1, DBdim_mode_horizontal, 5, 2.2);
  std::string r = draw(dim);
  EGpoint t = centre(dim);
  ASSERT_GT(t.x, 300);
  EXPECT_TRUE(has_segment(segments(r), {300, t.y}, t)) << r;
}

TEST_F(EGdims, APointToPointDimensionRunsParallelToItsPoints) {
  Dimension* dim = linear(1, 1, 4, 4, 0, 1.5, 3.5);
  std::string r = draw(dim);
  std::vector<Seg> s = segments(r);
  ASSERT_FALSE(s.empty());
  // The dimension line: the longest segment, at 45 degrees.
  Seg line = *std::max_element(s.begin(), s.end(), [](const Seg& a, const Seg& b) {
    return std::hypot(a.b.x - a.a.x, a.b.y - a.a.y) < std::hypot(b.b.x - b.a.x, b.b.y - b.a.y);
  });
  EXPECT_NEAR(line.b.x - line.a.x, line.b.y - line.a.y, 1.5) << r;
  EXPECT_NEAR(std::hypot(line.b.x - line.a.x, line.b.y - line.a.y), 300 * std::sqrt(2.0), 2) << r;
  EXPECT_EQ(lines_of(r, "polygon").size(), 2u);
  EXPECT_EQ(s.size(), 3u);  // the line and two extension lines
}

TEST_F(EGdims, ARadiusLeaderEndsAtTheCircleOrReachesTheText) {
  Ccircle* c = DBnew_ccircle(d, pt(4, 3), 1);
  DBinsert(d, c);
  // Outside the circle, to the right: the leader runs from the centre to the
  // text, the arrow at the circle pointing out.
  Dimension* dim = add(DBnew_circle_dimension(d, c, DBradius_dim), 5.5, 3.12);
  std::string r = draw(dim);
  EGpoint t = centre(dim);
  EXPECT_EQ(t.y, -300);
  EXPECT_TRUE(has_segment(segments(r), {400, -300}, t)) << r;
  EXPECT_TRUE(has(r, "polygon 3: 500,-300 485,-304 485,-296")) << r;
  // Dragged inside: the leader stops at the circle.
  dim->dim_text->x = 4.3;
  r = draw(dim);
  EXPECT_TRUE(has_segment(segments(r), {400, -300}, {500, -300})) << r;
  // Onto the centre: the arrow goes to 45 degrees up and to the right.
  dim->dim_text->x = 4 - 0.11;
  dim->dim_text->y = 3.12;
  r = draw(dim);
  EXPECT_TRUE(has(r, "polygon 3: 471,-229 463,-243 457,-237")) << r;
}

TEST_F(EGdims, ADiameterHasArrowsAtBothEnds) {
  Ccircle* c = DBnew_ccircle(d, pt(4, 3), 1);
  DBinsert(d, c);
  Dimension* dim = add(DBnew_circle_dimension(d, c, DBdiameter_dim), 5.5, 3.12);
  std::string r = draw(dim);
  EGpoint t = centre(dim);
  EXPECT_TRUE(has_segment(segments(r), {300, -300}, t)) << r;
  EXPECT_TRUE(has(r, "polygon 3: 500,-300 485,-304 485,-296")) << r;
  EXPECT_TRUE(has(r, "polygon 3: 300,-300 315,-296 315,-304")) << r;
}

TEST_F(EGdims, AnAngleDrawsItsArcThroughTheTextAndContinuesItOutside) {
  // The angle at (1, 1) from the arm towards (4, 1) to the arm towards (1, 4).
  Char_pt *a = pt(1, 4), *v = pt(1, 1), *b = pt(4, 1);
  Dimension* dim = add(DBnew_angle_dimension(d, a, v, b), 2.2, 2.8);
  std::string r = draw(dim);
  std::vector<std::string> arcs = lines_of(r, "arc ");
  ASSERT_EQ(arcs.size(), 1u) << r;
  EXPECT_EQ(lines_of(r, "polygon").size(), 2u);
  EXPECT_EQ(segments(r).size(), 2u);  // the extension lines along the arms
  // Dragged outside the angle, below the second arm: the arc goes on to it.
  dim->dim_text->x = 2.5;
  dim->dim_text->y = 0.8;
  r = draw(dim);
  EXPECT_EQ(lines_of(r, "arc ").size(), 2u) << r;
}

TEST_F(EGdims, AnAngleWhoseArmsCoincideDrawsNoArcButItsArrowsAndExtensionLines) {
  Char_pt *a = pt(4, 1), *v = pt(1, 1), *b = pt(3, 1);
  Dimension* dim = add(DBnew_angle_dimension(d, a, v, b), 2.5, 1.5);
  std::string r = draw(dim);
  EXPECT_TRUE(lines_of(r, "arc ").size() <= 1u) << r;  // at most the arc on to the text
  EXPECT_EQ(lines_of(r, "polygon").size(), 2u) << r;
}

TEST_F(EGdims, NothingIsDrawnBeyondTheLimits) {
  Dimension* dim = linear(1, 1, 4, 1, DBdim_mode_horizontal, 2.3, 2.2);
  // Highlighting draws nothing.
  EXPECT_TRUE(lines_of(draw(dim, EGmode_highlight), "polygon").empty());
  // Graphics switched off by the dimension's style.
  dim->dim_style.dim_vis &= ~16;
  EXPECT_TRUE(segments(draw(dim)).empty());
  dim->dim_style.dim_vis |= 16;
  // Out of view.
  gs_set_view(gs, 10, 0, 18, 6);
  EXPECT_TRUE(segments(draw(dim)).empty());
  view_at(0, 6);
  // A sheet whose diagonal (8 in) is shorter than a 10 in dimension.
  Dimension* longer = linear(-5, 2, 5, 2, DBdim_mode_horizontal, 0, 3);
  d->Dwg_xmin = -3.2, d->Dwg_xmax = 3.2, d->Dwg_ymin = -2.4, d->Dwg_ymax = 2.4;
  EXPECT_TRUE(segments(draw(longer)).empty());
  EXPECT_FALSE(segments(draw(dim)).empty());
}

TEST_F(EGdims, OnAPrinterNoDimensionLineCrossesItsNumber) {
  EGrecording_device::Config printer;
  printer.kind = EGdevice_printer;
  make_window(800, 600, printer);
  map();
  view_at(0, 6);
  Dimension* dim = linear(1, 1, 4, 1, DBdim_mode_horizontal, 2.3, 2.2);
  std::string r = draw(dim);
  const Text_box& b = dim->dim_text->box;
  for (const Seg& s : segments(r)) {
    if (s.a.y != s.b.y) continue;  // extension lines
    const int lo = std::min(s.a.x, s.b.x), hi = std::max(s.a.x, s.b.x);
    EXPECT_TRUE(hi <= b.left || lo >= b.right) << s.a.x << ".." << s.b.x << " crosses " << b.left << ".." << b.right;
  }
  EXPECT_EQ(lines_of(r, "polygon").size(), 2u);
}

TEST_F(EGdims, AreaAndMomentDimensionsWaitForRegions) {
  auto* dim = DBnew<Dimension>(DBarea_dim);
  dim->layer = 1;
  dim->dim_style.dim_vis = 0xFFFF;
  DBadd(d, dim);
  gs_begin(gs);
  EXPECT_EQ(dim_draw(d, gs, EGmode_draw, dim), 0);
  gs_end(gs);
}

TEST_F(EGdims, PickingNamesThePartUnderThePointer) {
  Dimension* dim = linear(1, 1, 4, 1, DBdim_mode_horizontal, 2.3, 2.2);
  gs_begin(gs);
  struct Case {
    EGpoint p;
    int part;
  } cases[] = {
      {{200, -391}, EGdim_part_line},
      {{110, -392}, EGdim_part_arrow},
      {{101, -450}, EGdim_part_extension},
      {{250, -385}, EGdim_part_text},
      {{250, -200}, EGdim_part_none},
  };
  for (const Case& c : cases) {
    double dist = -1;
    EXPECT_EQ(dim_pick(d, gs, dim, c.p, 3, &dist), c.part) << c.p.x << "," << c.p.y;
  }
  EGrect box;
  ASSERT_EQ(dim_extents(d, gs, dim, &box), 1);
  EXPECT_EQ(box.xmin, 100);
  EXPECT_EQ(box.ymin, -500);
  gs_end(gs);
}
