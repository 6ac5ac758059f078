// The dimension and point modes, driven by real mouse messages: picks,
// repeated picks, the text that follows the pointer and is fixed by a
// click, leaving a mode half-way, circles picked through object arcs, and
// points shown with their point graphics.
#include <map>
#include <string>
#include <vector>

#include "CL/dimcmd.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/OELEM/oelem.h"
#include "DB/delete.h"
#include "EI/memory.h"
#include "cl_fixture.h"

namespace {

struct CLdimcmd_test : CLtest {
  void TearDown() override {
    EIreset_memory_faults();
    set_mode(d, gs, CLcmd_select);
    CLtest::TearDown();
  }
  int run(int id) { return dispatch_command(id, d, gs); }
  std::vector<Dimension*> dims() {
    std::vector<Dimension*> out;
    for (Genobj* e = DBclass_chain(d, DBclass_dims); e; e = e->next) out.push_back(static_cast<Dimension*>(e));
    return out;
  }
  int points() {
    int n = 0;
    for (Genobj* e = DBclass_chain(d, DBclass_cpts); e; e = e->next) ++n;
    return n;
  }
  std::string text(int id) { return EIstring(id); }
};

TEST_F(CLdimcmd_test, TwoPointsAndATextClickMakeALinearDimension) {
  struct Case {
    int command;
    int type;
  } cases[] = {{501, DBhdim}, {502, DBvdim}, {503, DBptp_dim}};
  for (const Case& c : cases) {
    Char_pt* a = pt(1, 1);
    Char_pt* b = pt(3, 2);
    ASSERT_EQ(run(c.command), 0);
    EXPECT_EQ(gs->cursor_id, 981);
    EXPECT_EQ(last_prompt(), text(1010));
    click(1, 1);
    EXPECT_TRUE(selected(a));
    EXPECT_EQ(gs->cursor_id, 982);
    EXPECT_EQ(last_prompt(), text(1011));
    click(3, 2);
    ASSERT_EQ(dims().size(), 1u) << c.command;
    Dimension* dim = dims()[0];
    EXPECT_EQ(dim->type, c.type) << c.command;
    EXPECT_EQ(CLdim_status().placing, dim);
    EXPECT_EQ(last_prompt(), text(34));
    move(2, 4);
    click(2, 4);
    EXPECT_TRUE(CLdim_status().text_placed);
    EXPECT_EQ(CLdim_status().placing, nullptr);
    EXPECT_NEAR(dim->dim_text->x, 2, 0.02);
    EXPECT_NEAR(dim->dim_text->y, 4, 0.02);
    EXPECT_FALSE(selected(a));
    EXPECT_FALSE(selected(b));
    EXPECT_EQ(gs->cursor_id, 981);
    EXPECT_EQ(last_prompt(), text(1010));
    // Leaving keeps the finished dimension and its points.
    set_mode(d, gs, CLcmd_select);
    EXPECT_EQ(dims().size(), 1u);
    EXPECT_TRUE(DBis_live(a) && DBis_live(b));
    DBdelete_element(d, dim);
    EXPECT_EQ(FWheadless().beeps(), 0);
  }
}

TEST_F(CLdimcmd_test, PickingTheFirstPointAgainBeepsAndWaitsForAnother) {
  pt(1, 1);
  pt(3, 2);
  run(503);
  click(1, 1);
  click(1, 1);
  EXPECT_EQ(FWheadless().beeps(), 1);
  EXPECT_TRUE(dims().empty());
  EXPECT_EQ(last_prompt(), text(1011));
  // A click on nothing is forgotten the same way.
  click(6, 0);
  EXPECT_EQ(FWheadless().beeps(), 2);
  EXPECT_TRUE(dims().empty());
  click(3, 2);
  EXPECT_EQ(dims().size(), 1u);
  click(2, 4);
}

TEST_F(CLdimcmd_test, PointToPointOnOneHorizontalLineIsHorizontal) {
  Hcline* line = hline(1);
  for (Char_pt* p : {pt(1, 1), pt(3, 1)})
    ASSERT_NE(DBadd_implicit_constraint(DBpt_on_hcline_constr, p, line, d), nullptr);
  run(503);
  click(1, 1);
  click(3, 1);
  ASSERT_EQ(dims().size(), 1u);
  EXPECT_EQ(dims()[0]->type, DBhdim);
  click(2, 3);
}

TEST_F(CLdimcmd_test, LeavingWhileTheTextFollowsLeavesNothingBehind) {
  // Points on the line are made by the picks, or are the ends of an object
  // line already.
  struct Case {
    bool existing;
    int clicks;  // 1: only the first point picked, 2: the text is following
  } cases[] = {{false, 1}, {false, 2}, {true, 1}, {true, 2}};
  for (const Case& c : cases) {
    hline(1);
    if (c.existing) DBinsert(d, DBnew_oline(pt(1, 1), pt(3, 1)));
    const int before = points();
    run(503);
    click(1, 1);
    if (c.clicks == 2) click(3, 1);
    EXPECT_EQ(dims().size(), c.clicks == 2 ? 1u : 0u);
    set_mode(d, gs, CLcmd_select);
    EXPECT_TRUE(dims().empty()) << c.existing << c.clicks;
    EXPECT_EQ(points(), before) << c.existing << c.clicks;
    EXPECT_TRUE(CLselection(d).empty());
    for (int cls : {DBclass_oelems, DBclass_celems, DBclass_cpts})
      while (Genobj* e = DBclass_chain(d, cls)) ASSERT_TRUE(DBdelete_element(d, e));
  }
}

TEST_F(CLdimcmd_test, AnAngleTakesThreeDifferentPoints) {
  Char_pt* a = pt(3, 1);
  Char_pt* v = pt(1, 1);
  pt(1, 3);
  run(504);
  EXPECT_EQ(gs->cursor_id, 200);
  EXPECT_EQ(last_prompt(), text(1001));
  click(3, 1);
  EXPECT_EQ(gs->cursor_id, 300);
  EXPECT_EQ(last_prompt(), text(1002));
  click(3, 1);  // the first point as vertex
  EXPECT_EQ(FWheadless().beeps(), 1);
  click(1, 1);
  EXPECT_EQ(gs->cursor_id, 400);
  EXPECT_EQ(last_prompt(), text(1003));
  click(1, 1);  // the vertex again
  click(3, 1);  // the first point again
  EXPECT_EQ(FWheadless().beeps(), 3);
  EXPECT_TRUE(dims().empty());
  click(1, 3);
  ASSERT_EQ(dims().size(), 1u);
  EXPECT_EQ(dims()[0]->type, DBangle_dim);
  EXPECT_EQ(last_prompt(), text(1004));
  click(2, 2);
  // The next angle starts with the angle's own first prompt.
  EXPECT_EQ(gs->cursor_id, 200);
  EXPECT_EQ(last_prompt(), text(1001));
  EXPECT_FALSE(selected(a) || selected(v));
}

TEST_F(CLdimcmd_test, CirclesAreDimensionedThroughTheirConstructionCircle) {
  Ccircle* c = circle(2, 2, 1);
  Char_pt* end1 = pt(3, 2);
  Char_pt* end2 = pt(2, 3);
  Oarc* arc = DBnew_oarc(d, c, end1, end2, 1);
  DBinsert(d, arc);
  // With construction elements hidden only the object arc is under the
  // pointer.
  d->visibility.grelem_vis &= ~1u;
  struct Case {
    int command;
    int type;
  } cases[] = {{505, DBdiameter_dim}, {506, DBradius_dim}};
  for (const Case& k : cases) {
    run(k.command);
    EXPECT_EQ(gs->cursor_id, 800);
    EXPECT_EQ(last_prompt(), text(33));
    click(2 - 0.7071, 2 - 0.7071);  // on the arc, which runs from (2, 3) round to (3, 2)
    ASSERT_EQ(dims().size(), 1u);
    EXPECT_EQ(dims()[0]->type, k.type);
    const List* elements = dims()[0]->elements;
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(elements->data, c);
    click(4, 4);
    EXPECT_EQ(last_prompt(), text(33));
    DBdelete_element(d, dims()[0]);
  }
  // Far from every circle: a beep and nothing made.
  run(506);
  click(5, 0);
  EXPECT_EQ(FWheadless().beeps(), 1);
  EXPECT_TRUE(dims().empty());
}

TEST_F(CLdimcmd_test, NoMemoryAtTheFirstClickIgnoresIt) {
  pt(1, 1);
  run(501);
  FWheadless().clear();
  EIset_memory_budget(EIbytes_in_use() + 2048);
  click(1, 1);
  EIreset_memory_faults();
  EXPECT_EQ(FWheadless().count(175), 1);
  EXPECT_EQ(CLdim_status().first, nullptr);
  EXPECT_TRUE(CLselection(d).empty());
}

TEST_F(CLdimcmd_test, ThePointCommandShowsPointGraphics) {
  Char_pt* existing = pt(1, 1);
  ASSERT_EQ(run(404), 0);
  EXPECT_EQ(gs->cursor_id, 600);
  EXPECT_EQ(last_prompt(), text(1026));
  const int before = points();
  click(1, 1);
  EXPECT_EQ(points(), before);
  EXPECT_EQ(existing->point_graphics, 1);
  click(4, 3);
  EXPECT_EQ(points(), before + 1);
  Char_pt* made = nullptr;
  for (Genobj* e = DBclass_chain(d, DBclass_cpts); e; e = e->next)
    if (e != existing) made = static_cast<Char_pt*>(e);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->point_graphics, 1);
  EXPECT_NEAR(DBcpt_position(made).x, 4, 0.02);
  EXPECT_NEAR(DBcpt_position(made).y, 3, 0.02);
  EXPECT_EQ(made->chg & DBchg_redraw_mask, 0u);  // drawn at once
  set_mode(d, gs, CLcmd_select);
  EXPECT_EQ(gs->cursor_id, 32512);
}

}  // namespace

namespace {

// Each dimension starts its own undo chain at its first pick, so Undo takes
// back the last dimension only, and the command goes on.
TEST_F(CLdimcmd_test, UndoTakesBackTheLastDimensionOnly) {
  pt(1, 1);
  pt(3, 2);
  pt(5, 1);
  run(503);
  click(1, 1);
  click(3, 2);
  click(2, 4);
  click(3, 2);
  click(5, 1);
  click(4, 4);
  ASSERT_EQ(dims().size(), 2u);
  run(CLcmd_undo);
  ASSERT_EQ(dims().size(), 1u);
  EXPECT_EQ(CLcurrent_command(), 503);
  EXPECT_EQ(last_prompt(), text(1010));
}

}  // namespace

namespace {

// The text box is XOR feedback: every box drawn while the text follows the
// pointer is erased again, at the latest by the click that fixes the text.
TEST_F(CLdimcmd_test, TheTextBoxFollowsThePointerAndLeavesNoTrace) {
  pt(1, 1);
  pt(3, 2);
  run(501);
  click(1, 1);
  win->clear();
  click(3, 2);
  move(2, 4);
  move(3, 5);
  const auto boxes = [&] {
    std::vector<std::string> out;
    for (const std::string& line : win->device().calls())
      if (line.find("rectangle ") != std::string::npos) out.push_back(line);
    return out;
  };
  const std::vector<std::string> moving = boxes();
  ASSERT_FALSE(moving.empty());
  // The last box shown hangs from the pointer at (3, 5): x = 400 in this
  // view; the text's metrics make it 24 LU high (22 and 2 of leading).
  EXPECT_NE(moving.back().find("rectangle 400,-24,"), std::string::npos) << moving.back();
  click(3, 5);
  std::map<std::string, int> drawn;
  for (const std::string& line : boxes()) ++drawn[line];
  for (const auto& [line, n] : drawn) EXPECT_EQ(n % 2, 0) << line;
}

}  // namespace
