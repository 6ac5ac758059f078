// The drawing window's view and redraw as the shell drives them: a drawing
// shown in the window is painted in idle slices, zoom and scroll go through
// the stream, and without a window nothing is claimed done.
#include <string>

#include "../EG/eg_fixture.h"
#include "EG/render.h"
#include "CL/view.h"

namespace {

struct EIview : EGtest {
  // The window's own stream, made the way the desktop makes it.
  void SetUp() override {
    EGtest::SetUp();
    gs_free(gs);
    gs = CLcreate_drawing_stream(win);
    map();
  }
};

}  // namespace

TEST_F(EIview, AShownDrawingIsPaintedInIdleSlicesUntilNothingWaits) {
  for (int i = 0; i < 4; ++i) DBcreate_cpt(d, i, 0)->point_graphics = 1;
  EXPECT_EQ(EGmain_stream(), gs);
  EXPECT_EQ(CLshow_drawing(d, gs, 0), 1);  // a new drawing: centred on the origin
  EXPECT_NE(dump().find("win invalidate all erase"), std::string::npos) << dump();
  CLwindow_painted(d, gs, nullptr);
  EXPECT_TRUE(CLredraw_pending(d));
  clear();
  while (CLredraw_pending(d)) ASSERT_EQ(CLredraw_step(d, gs), 1);
  // Four crosses, two strokes each.
  size_t strokes = 0;
  for (size_t at = dump().find("line_to"); at != std::string::npos; at = dump().find("line_to", at + 1)) ++strokes;
  EXPECT_EQ(strokes, 8u) << dump();
  EXPECT_EQ(win->devices_out, 0);
}

TEST_F(EIview, ZoomAndScrollGoThroughTheStream) {
  DBcreate_cpt(d, 1, 1);
  DBcreate_cpt(d, 3, 2);
  EXPECT_EQ(CLzoom_to_fit(d, gs), 1);
  DBbox v = gs_get_view(gs);
  EXPECT_LT(v.xmin, 1);
  EXPECT_GT(v.xmax, 3);
  EXPECT_EQ(CLscroll_command(d, gs, EGscroll_horizontal, EGsb_line_down, 0), 1);
  EXPECT_GT(gs_get_view(gs).xmin, v.xmin);
  EXPECT_EQ(CLactual_size(d, gs), 1);
  EXPECT_NEAR(gs->scale, 100, 1e-9);
}

TEST_F(EIview, WithoutAStreamNothingIsClaimedDone) {
  EXPECT_EQ(CLcreate_drawing_stream(nullptr), nullptr);
  EXPECT_EQ(CLshow_drawing(d, nullptr, 0), 0);
  EXPECT_EQ(CLzoom_to_fit(d, nullptr), 0);
  EXPECT_EQ(CLactual_size(d, nullptr), 0);
  EXPECT_EQ(CLscroll_command(d, nullptr, 0, EGsb_line_up, 0), 0);
  EXPECT_EQ(CLredraw_step(d, nullptr), 0);
  CLwindow_painted(d, nullptr, nullptr);
  EXPECT_FALSE(CLredraw_pending(nullptr));
}
