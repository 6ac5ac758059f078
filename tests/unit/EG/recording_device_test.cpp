// The recording device's text: one stable line per call.
#include <gtest/gtest.h>

#include "EG/recording_device.h"

// Drives the recording device directly and checks its text log, its drawing state and the helper
// functions that sit beside it. One test feeds several kinds of call and compares the whole dump.
// Another checks that setters return the previous value and that a restore with nothing saved is
// only logged. The last three fix the text metrics, the raster operation results and the rounding
// of the logical-unit and pixel conversions.
TEST(EGrecording, EveryCallIsOneStableLine) {
  EGrecording_device dev;
  const EGpoint pts[] = {{0, 0}, {4, 0}, {4, -4}, {1, -1}, {2, -1}, {2, -2}};
  const int counts[] = {3, 3};
  dev.poly_polygon(pts, counts, 2);
  dev.select_font(EGfont{"Arial", 20, 700, true, false, 900});
  // The quote, the backslash and the tab come back escaped, and the byte 0x01 as \x01, so each
  // call still stays on one line.
  dev.text_out(EGpoint{1, -2}, "say \"hi\"\\\t\x01");
  EGregion r;
  r.parts.push_back(EGregion_part{EGregion_part::ellipse, EGcombine_copy, {}, EGrect{0, -2, 2, 0}});
  r.parts.push_back(EGregion_part{EGregion_part::polygon, EGcombine_xor, {{0, 0}, {1, 0}, {1, 1}}, {}});
  dev.paint_region(r);
  dev.set_clip_rect(nullptr);
  EGrect clip{0, -10, 10, 0};
  dev.set_clip_rect(&clip);
  EXPECT_EQ(dev.dump(),
            "poly_polygon 2 [3: 0,0 4,0 4,-4] [3: 1,-1 2,-1 2,-2]\n"
            "font \"Arial\" h=20 w=700 italic esc=900\n"
            "text 1,-2 \"say \\\"hi\\\"\\\\\\t\\x01\"\n"
            "region [copy ellipse 0,-2,2,0] [xor polygon 3: 0,0 1,0 1,1]\n"
            "clip none\n"
            "clip 0,-10,10,0\n");
}

TEST(EGrecording, StateIsSavedRestoredAndReturnedBySetters) {
  EGrecording_device dev;
  EXPECT_EQ(dev.set_rop(EGrop_xor_pen), EGrop_copy_pen);
  dev.save_state();
  dev.set_brush(EGbrush{EGbrush_hatch, 0x123456, EGhatch_cross, {}});
  EXPECT_EQ(dev.set_rop(EGrop_not), EGrop_xor_pen);
  dev.restore_state();
  EXPECT_EQ(dev.rop(), EGrop_xor_pen);
  EXPECT_EQ(dev.brush().kind, EGbrush_null);
  dev.restore_state();  // nothing saved: recorded, no change
  // Index 2 is the third call: set_rop, then save_state, then the brush.
  EXPECT_EQ(dev.calls()[2], "brush hatch cross #123456");
  EXPECT_EQ(dev.calls().back(), "restore_state");
}

TEST(EGrecording, MetricsModel) {
  EGrecording_device dev;
  EXPECT_EQ(dev.text_metrics(), EGrecording_device::metrics_for_height(16));
  dev.select_font(EGfont{"Mono", -40, 400, false, false, 0});
  EGtext_metrics m = dev.text_metrics();
  EXPECT_EQ(m.height, 40);
  EXPECT_EQ(m.ascent + m.descent, 40);
  EXPECT_EQ(m.external_leading, 5);
  // A font 40 high gives 60 for three characters, which is 20 each.
  EXPECT_EQ(dev.text_extent("abc"), (EGsize{60, 40}));
}

TEST(EGrecording, RasterOperationsReference) {
  EXPECT_EQ(EGrop_apply(EGrop_copy_pen, 0x123456, 0xABCDEF), 0xABCDEFu);
  // The first colour is the destination, since NOT turns 0x00FF00 into 0xFF00FF within 24 bits;
  // copy_pen returns the second colour.
  EXPECT_EQ(EGrop_apply(EGrop_not, 0x00FF00, 0xABCDEF), 0xFF00FFu);
  EXPECT_EQ(EGrop_apply(EGrop_xor_pen, 0xFFFFFF, 0xFF0000), 0x00FFFFu);
  EXPECT_EQ(EGrop_apply(EGrop_not_xor_pen, 0xFFFFFF, 0xFF0000), 0xFF0000u);
}

TEST(EGrecording, PixelRuleRoundsHalvesAwayFromZero) {
  // 100 LU at 96 gives 96, so the result is lu times dpi over 100; 2147483647 times 600 over 100
  // does not fit an int, and the result stays at the int maximum.
  EXPECT_EQ(EGlu_to_px(100, 96), 96);
  EXPECT_EQ(EGlu_to_px(-50, 97), -49);  // -48.5
  EXPECT_EQ(EGlu_to_px(2147483647, 600), 2147483647);
  EXPECT_EQ(EGpx_to_lu(6, 96), 6);
  EXPECT_EQ(EGpx_to_lu(6, 0), 0);
}
