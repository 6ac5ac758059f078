// Drawing attributes and primitives, compared through the recording device.
#include <string>

#include "eg_fixture.h"

namespace {

// Fixture for the drawing tests: SetUp maps the window, puts the view's top-left at the drawing
// origin (100 logical units per drawing unit, as the text and invalidation cases show), begins the
// stream and empties the log, so each test starts inside a begin/end pair and its dump holds only
// its own calls.
struct EGprims : EGtest {
  void SetUp() override {
    EGtest::SetUp();
    map();
    view_at(0, 0);
    gs_begin(gs);
    // The clear must come after gs_begin, because begin itself records the device defaults (clip,
    // font, brush, background mode, raster op, pen, background colour), which would otherwise lead
    // every expected dump.
    clear();
  }
  // A stream on a printer of its own (colour unless `colors` says 2).
  GraphicsStream* printer_stream(EGrecording_device* printer) {
    // A stream made without a window gets its device only from gs_attach_dc; the caller owns the
    // result and must end and free it, as each test using this helper does.
    GraphicsStream* ps = gs_create(nullptr);
    gs_attach_dc(ps, printer, 800, 600);
    // Drops the calls made while attaching, so printer.dump() shows only what the test draws.
    printer->clear();
    return ps;
  }
};

// Builds a printer-like device configuration without an off-screen surface; kind and colour count
// can be overridden, as the plotter case of the hatch test does.
EGrecording_device::Config printer_config(int kind = EGdevice_printer, int colors = -1) {
  EGrecording_device::Config c;
  c.kind = kind;
  c.num_colors = colors;
  c.offscreen = false;
  return c;
}

}  // namespace

// --- colours ------------------------------------------------------------------------

TEST_F(EGprims, ColourCodesMapByTheTable) {
  // Codes 1 to 8 index this table at code - 1; code 9 is past its end, gives 0 and raises
  // assertion 4011 exactly once.
  const EGrgb table[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFF00};
  for (int code = 1; code <= 8; ++code) EXPECT_EQ(color_to_rgb(gs, code), table[code - 1]) << code;
  EXPECT_EQ(color_to_rgb(gs, 9), 0u);
  EXPECT_EQ(FWheadless().count(4011), 1);
}

TEST_F(EGprims, MonochromeScreensAndPrintersFollowTheBackground) {
  // With two colours the stream is monochrome: on a screen the background's own code takes the
  // background's shade (black for a dark one such as 1 or 3, white for a light one such as 2 or 7)
  // and every other code takes the opposite shade; on a printer the background code becomes paper
  // white and the rest black.
  gs->num_colors = 2;
  struct Case {
    int printer, background, code;
    EGrgb rgb;
  } cases[] = {
      {0, 1, 1, 0x000000}, {0, 1, 3, 0xFFFFFF}, {0, 1, 2, 0xFFFFFF},  // black screen: all else white
      {0, 2, 2, 0xFFFFFF}, {0, 2, 4, 0x000000},                       // white screen: all else black
      {0, 3, 3, 0x000000}, {0, 3, 1, 0xFFFFFF},                       // red counts as dark
      {0, 7, 7, 0xFFFFFF}, {0, 7, 8, 0x000000},                       // cyan as light
      {1, 1, 1, 0xFFFFFF}, {1, 1, 2, 0x000000}, {1, 2, 5, 0x000000},  // printers: paper white
  };
  for (const Case& c : cases) {
    gs->is_printer = c.printer;
    d->settings.background_color = c.background;
    EXPECT_EQ(color_to_rgb(gs, c.code), c.rgb) << c.printer << " " << c.background << " " << c.code;
  }
}

// Expected nearest codes for full colour, a monochrome screen and a monochrome printer; the greys
// 0x808080 and 0x818181 land on 1 and 2, so the dark/light split lies between them.
TEST_F(EGprims, NearestColourCode) {
  struct Case {
    EGrgb rgb;
    int colour, mono_screen, mono_printer;
  } cases[] = {
      {0x000000, 1, 1, 1}, {0x0000FF, 5, 1, 1}, {0x00FF00, 4, 2, 2}, {0x00FFFF, 7, 2, 2},
      {0xFF0000, 3, 2, 1}, {0xFF00FF, 6, 2, 1}, {0xFFFF00, 8, 2, 2}, {0xFFFFFF, 2, 2, 2},
      {0x808080, 1, 1, 1}, {0x818181, 2, 2, 2},
  };
  for (const Case& c : cases) {
    // Both fields are reset each pass because the previous pass left them at 2 and 1.
    gs->num_colors = -1;
    gs->is_printer = 0;
    EXPECT_EQ(rgb_to_color(gs, c.rgb), c.colour) << std::hex << c.rgb;
    gs->num_colors = 2;
    EXPECT_EQ(rgb_to_color(gs, c.rgb), c.mono_screen) << std::hex << c.rgb;
    gs->is_printer = 1;  // on white paper
    EXPECT_EQ(rgb_to_color(gs, c.rgb), c.mono_printer) << std::hex << c.rgb;
  }
}

// --- pens -------------------------------------------------------------------------------

TEST_F(EGprims, PenRuleMakesStyledAndThinPensOnePixel) {
  // On a printer, thin pens are raised to this plot width of 4, even when dotted, while 6 stays 6;
  // on the screen width 1 and every non-solid style become device width 0 (one pixel).
  EGset_plot_line_width(4);
  struct Case {
    int printer, style, width, device_width;
  } cases[] = {
      {0, EGpen_solid, 1, 0}, {0, EGpen_solid, 3, 3}, {0, EGpen_solid, 6, 6}, {0, EGpen_dash, 1, 0},
      {0, EGpen_dash, 6, 0},  // thick and dashed: thin dashed
      {1, EGpen_solid, 1, 4}, {1, EGpen_dot, 3, 4},   {1, EGpen_solid, 6, 6},
  };
  for (const Case& c : cases) {
    gs->is_printer = c.printer;
    EGpen p = EGpen_for(gs, c.style, c.width, 0);
    EXPECT_EQ(p.width, c.device_width) << c.printer << " " << c.style << " " << c.width;
    EXPECT_EQ(p.style, c.style);
  }
  gs->is_printer = 0;
  // The device gets width 0 for the thick dashed pen, but EGlast_pen keeps the asked width 6, so a
  // later restore rebuilds the pen from the request and not from the device width.
  gs_set_pen(gs, EGpen_dash, 6, EGblue_code);
  EXPECT_EQ(dump(), "pen dash 0 #0000FF\n");
  EXPECT_EQ(EGlast_pen(), (EGpen_code{EGpen_dash, 6, EGblue_code}));
}

TEST_F(EGprims, SwapPenGivesBackThePenItReplaced) {
  gs_set_pen(gs, EGpen_solid, 3, EGred_code);
  // The returned code is the requested pen that was in force, so passing its fields back to
  // gs_set_pen recreates exactly the solid 3 red pen, as the last dump line shows.
  EGpen_code old = gs_swap_pen(gs, EGpen_dot, 1, EGgreen_code);
  EXPECT_EQ(old, (EGpen_code{EGpen_solid, 3, EGred_code}));
  gs_set_pixel(gs, EGpoint{1, -1});
  gs_set_pen(gs, old.style, old.width, old.color);
  EXPECT_EQ(dump(),
            "pen solid 3 #FF0000\n"
            "pen dot 0 #00FF00\n"
            "pixel 1,-1 #00FF00\n"
            "pen solid 3 #FF0000\n");
}

TEST_F(EGprims, XorPenTakesTheBackgroundOut) {
  // The pen colour is the code's colour XORed with the white background: 0xFF0000 ^ 0xFFFFFF =
  // 0x00FFFF, so XOR-drawing over white shows red; the background mode turns transparent so gaps
  // are left untouched.
  gs_xor_pen(gs, EGpen_solid, 1, EGred_code);
  EXPECT_EQ(dump(), "pen solid 0 #00FFFF\nbk_mode transparent\n");
}

TEST_F(EGprims, SavePenAroundABand) {
  gs_set_pen(gs, EGpen_solid, 3, EGred_code);
  // Restoring records restore_state followed by the saved pen again, and EGlast_pen returns to
  // solid 3 red, discarding the black pen set in between.
  gs_save_pen(gs);
  gs_set_pen(gs, EGpen_solid, 1, EGblack);
  gs_restore_pen(gs);
  EXPECT_EQ(EGlast_pen(), (EGpen_code{EGpen_solid, 3, EGred_code}));
  EXPECT_NE(dump().find("restore_state\npen solid 3 #FF0000\n"), std::string::npos) << dump();
}

// --- the attribute stack -----------------------------------------------------------------

TEST_F(EGprims, PushAndPopRestoreRasterOpModeAndPen) {
  // Depth starts at -1 for the empty stack, so one push gives 0; the push applies raster op,
  // background mode and pen in that order, and the pop puts back copy, opaque and the default
  // black pen in the same order.
  gs_push_attrs(EGred_code, 3, EGpen_solid, EGrop_xor_pen, EGbk_transparent);
  EXPECT_EQ(EGattr_depth(), 0);
  gs_pop_attrs();
  EXPECT_EQ(EGattr_depth(), -1);
  EXPECT_EQ(dump(),
            "rop xor\n"
            "bk_mode transparent\n"
            "pen solid 3 #FF0000\n"
            "rop copy\n"
            "bk_mode opaque\n"
            "pen solid 0 #000000\n");
}

// An eleventh push used to go on counting, and its pop read a level past the
// end of the stack.
TEST_F(EGprims, AttributeStackOverflowStaysPaired) {
  // EGattr_levels pushes fill the stack without an assertion; the next push raises 4011 and leaves
  // the pen red, showing it changed nothing.
  for (int i = 0; i < EGattr_levels; ++i) gs_push_attrs(EGred_code, 1, EGpen_solid, EGrop_xor_pen, EGbk_transparent);
  EXPECT_EQ(FWheadless().count(4011), 0);
  gs_push_attrs(EGgreen_code, 1, EGpen_solid, EGrop_not, EGbk_opaque);
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_EQ(EGlast_pen().color, EGred_code);  // the overflowing push changed nothing
  // EGattr_levels + 1 pops: the first matches the refused push and raises no assertion, keeping
  // pushes and pops paired, and the rest unwind to the defaults.
  for (int i = 0; i <= EGattr_levels; ++i) gs_pop_attrs();
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_EQ(win->device().rop(), EGrop_copy_pen);
  EXPECT_EQ(EGlast_pen(), (EGpen_code{EGpen_solid, 1, EGblack}));
  EXPECT_EQ(EGattr_max_depth(), EGattr_levels);
  // Only a pop on the already empty stack asserts; the depth stays at -1 rather than going
  // negative.
  gs_pop_attrs();  // the empty stack
  EXPECT_EQ(FWheadless().count(4011), 2);
  EXPECT_EQ(EGattr_depth(), -1);
}

// For every background b and tracking colour t, drawing once with the chosen raster op must change
// the background unless t equals b, and drawing twice must give it back; on black or white the
// first drawing must show exactly the tracking colour.
TEST_F(EGprims, TrackingFigureDrawnTwiceDisappearsAndShowsTheTrackingColour) {
  for (int b = 1; b <= 8; ++b) {
    for (int t = 1; t <= 8; ++t) {
      int pen = 0, rop = 0;
      EGtracking_attrs(gs, b, t, &pen, &rop);
      EGrgb bg = EGcode_rgb(b), once = EGrop_apply(rop, bg, EGcode_rgb(pen));
      EXPECT_EQ(EGrop_apply(rop, once, EGcode_rgb(pen)), bg) << b << " " << t;
      EXPECT_NE(once == bg, t != b) << b << " " << t;  // it shows, unless it is the background
      if (b == EGblack || b == EGwhite) {
        EXPECT_EQ(once, EGcode_rgb(t)) << b << " " << t;
      }
    }
  }
  d->settings.background_color = EGwhite;
  d->settings.tracking_color = EGred_code;
  // On white with red tracking the op is notxor with a red pen: NOT(0xFFFFFF ^ 0xFF0000) =
  // 0xFF0000, so red shows on white; the pop afterwards undoes the attributes it set.
  gs_tracking_pen();
  EXPECT_EQ(dump(), "rop notxor\nbk_mode transparent\npen solid 0 #FF0000\n");
  gs_pop_attrs();
}

// --- shapes --------------------------------------------------------------------------------

TEST_F(EGprims, CirclesAndArcsHaveSizeLimits) {
  // An ellipse is refused (0) once either side passes 8176 with a 1-unit pen, and already at 3000
  // with a 3-unit pen, while 2854 still passes; arcs ignore the pen width up to 8176; wide and
  // tall boxes give the same answers.
  struct Case {
    int size, pen_width, ellipse, arc;
  } cases[] = {
      {2854, 3, 1, 1}, {3000, 1, 1, 1}, {3000, 3, 0, 1}, {8176, 1, 1, 1}, {8177, 1, 0, 0}, {9000, 6, 0, 0},
  };
  for (const Case& c : cases) {
    gs_set_pen(gs, EGpen_solid, c.pen_width, EGblack);
    EGrect wide{0, -10, c.size, 0}, tall{0, -c.size, 10, 0};
    EXPECT_EQ(gs_ellipse(gs, wide), c.ellipse) << c.size << " " << c.pen_width;
    EXPECT_EQ(gs_ellipse(gs, tall), c.ellipse) << c.size << " " << c.pen_width;
    EXPECT_EQ(gs_arc(gs, wide, EGpoint{0, 0}, EGpoint{1, 1}), c.arc) << c.size;
    EXPECT_EQ(gs_arc(gs, tall, EGpoint{0, 0}, EGpoint{1, 1}), c.arc) << c.size;
  }
}

TEST_F(EGprims, ArcsRunCounterClockwiseFromTheSecondPoint) {
  // gs_arc records its two points swapped (from 0,10 to 10,0), while gs_arc_centre builds the box
  // -10..10 from the centre and radius 10 and keeps its points in order.
  gs_arc(gs, EGrect{-10, -10, 10, 10}, EGpoint{10, 0}, EGpoint{0, 10});
  gs_arc_centre(gs, EGpoint{0, 0}, 10, EGpoint{10, 0}, EGpoint{0, 10});
  EXPECT_EQ(dump(),
            "arc -10,-10,10,10 from 0,10 to 10,0\n"
            "arc -10,-10,10,10 from 10,0 to 0,10\n");
}

TEST_F(EGprims, LinesAndPolygons) {
  const EGpoint pts[] = {{0, 0}, {10, 0}, {10, -10}};
  gs_move_to(gs, pts[0]);
  gs_line_to(gs, pts[1]);
  gs_polyline(gs, pts, 3);
  gs_polygon(gs, pts, 3);
  // A polygon of zero points records nothing, which is why the dump has a single polygon line.
  gs_polygon(gs, pts, 0);
  gs_rectangle(gs, EGrect{0, -10, 10, 0});
  EXPECT_EQ(dump(),
            "move_to 0,0\n"
            "line_to 10,0\n"
            "polyline 3: 0,0 10,0 10,-10\n"
            "polygon 3: 0,0 10,0 10,-10\n"
            "rectangle 0,-10,10,0\n");
}

TEST_F(EGprims, DrawingOutsideBeginAndEndAssertsAndDrawsNothing) {
  // After gs_end the stream is outside begin/end: each draw asserts and records nothing; the
  // gs_begin at the end returns the stream to the state the fixture set up.
  gs_end(gs);
  clear();
  gs_move_to(gs, EGpoint{0, 0});
  gs_ellipse(gs, EGrect{0, 0, 10, 10});
  gs_fill_marker(gs, EGpoint{0, 0}, EGred_code, EGrop_copy_pen);
  EXPECT_EQ(dump(), "");
  EXPECT_GE(FWheadless().count(4011), 3);
  gs_begin(gs);
}

// --- markers --------------------------------------------------------------------------------

TEST_F(EGprims, Markers) {
  // Marker squares reach 5 units each side of the point, so (100,-100) gives 95..105 and
  // -105..-95.
  EGpoint p{100, -100};
  gs_invert_marker(gs, p);
  EXPECT_EQ(dump(), "invert 95,-105,105,-95\n");
  clear();
  // The fill marker sets brush, raster op, transparent mode and a pen of the same colour, draws
  // the square, then puts back the null brush and default op, mode and pen.
  gs_fill_marker(gs, p, EGred_code, EGrop_copy_pen);
  EXPECT_EQ(dump(),
            "brush solid #FF0000\n"
            "rop copy\n"
            "bk_mode transparent\n"
            "pen solid 0 #FF0000\n"
            "rectangle 95,-105,105,-95\n"
            "brush null\n"
            "rop copy\n"
            "bk_mode opaque\n"
            "pen solid 0 #000000\n");
  clear();
  // The ghost marker fills the square with a pattern brush using op not, then outlines it
  // transparently; its text colour is black here because the fixture's background is white.
  gs_ghost_marker(gs, p);
  EXPECT_EQ(dump(),
            "brush pattern AA 00 55 00 AA 00 55 00\n"
            "text_color #000000\n"
            "rop not\n"
            "bk_mode opaque\n"
            "rectangle 95,-105,105,-95\n"
            "bk_mode transparent\n"
            "brush null\n"
            "rectangle 95,-105,105,-95\n"
            "rop copy\n"
            "bk_mode opaque\n");
  clear();
  gs_xor_marker(gs, p);
  EXPECT_EQ(dump(),
            "rop not\n"
            "bk_mode transparent\n"
            "brush null\n"
            "rectangle 95,-105,105,-95\n"
            "rop copy\n"
            "bk_mode opaque\n");
  clear();
  // 6/96 inch is 6.25 logical units at 100 per inch, drawn as 6 each side of the centre: 94..106
  // across, -106..-94 down.
  gs_cross_marker(gs, p);  // arm: 6 pixels at 96 per inch
  EXPECT_EQ(dump(), "move_to 94,-100\nline_to 106,-100\nmove_to 100,-106\nline_to 100,-94\n");
  clear();
  // The centroid marker outlines a circle of radius 20, then fills two opposite quarter pies, from
  // (20,0) to (0,20) and from (-20,0) to (0,-20).
  gs_centroid_marker(gs, EGpoint{0, 0}, 20, EGblue_code);
  EXPECT_EQ(dump(),
            "rop copy\n"
            "pen solid 0 #0000FF\n"
            "brush null\n"
            "ellipse -20,-20,20,20\n"
            "brush solid #0000FF\n"
            "pie -20,-20,20,20 from 20,0 to 0,20\n"
            "pie -20,-20,20,20 from -20,0 to 0,-20\n"
            "brush null\n"
            "rop copy\n");
  clear();
  // Each handle is a 10-unit square inverted around one of the four corners of the box from (0,0)
  // to (20,-20).
  gs_box_handles(gs, EGpoint{0, 0}, EGpoint{20, -20});
  EXPECT_EQ(dump(), "invert -5,-5,5,5\ninvert 15,-25,25,-15\ninvert -5,-25,5,-15\ninvert 15,-5,25,5\n");
}

TEST_F(EGprims, PrintersGetNoInvertingMarkers) {
  EGrecording_device printer(printer_config());
  GraphicsStream* ps = printer_stream(&printer);
  // Inverting, ghost and XOR markers and box handles all record nothing on a printer stream.
  gs_invert_marker(ps, EGpoint{0, 0});
  gs_ghost_marker(ps, EGpoint{0, 0});
  gs_xor_marker(ps, EGpoint{0, 0});
  gs_box_handles(ps, EGpoint{0, 0}, EGpoint{9, 9}, 1);
  EXPECT_EQ(printer.dump(), "");
  gs_end(ps);
  gs_free(ps);
}

TEST_F(EGprims, GhostMarkerOnBlackUsesWhite) {
  d->settings.background_color = EGblack;
  gs_ghost_marker(gs, EGpoint{0, 0});
  // Index 1 is the call right after the pattern brush; on a black background the ghost marker's
  // text colour is white instead of black.
  EXPECT_EQ(win->device().calls()[1], "text_color #FFFFFF");
}

// --- text ------------------------------------------------------------------------------------

TEST_F(EGprims, ThreeLinesAreOutputOneAdvanceApart) {
  // Drawing (1,-1) maps to logical (100,-100); each line is 18 below the last (16 high plus 2
  // leading), three lines end at -154, and the right edge 148 is 100 plus the width of the longest
  // line.
  Text_note t{};
  t.x = 1;
  t.y = -1;
  // The system font of the recording device: 16 high, 2 external leading.
  EGrect box = gs_text_out(gs, &t, "ab\r\nlonger\r\nc", 0);
  // The returned box is also written into the note's stored box, checked field by field below.
  EXPECT_EQ(box, (EGrect{100, -154, 148, -100}));
  EXPECT_EQ(dump(),
            "text 100,-100 \"ab\"\n"
            "text 100,-118 \"longer\"\n"
            "text 100,-136 \"c\"\n");
  EXPECT_EQ(t.box.top, -100);
  EXPECT_EQ(t.box.left, 100);
  EXPECT_EQ(t.box.bottom, -154);
  EXPECT_EQ(t.box.right, 148);
}

TEST_F(EGprims, TextBoxesForEditingHitsAndHighlight) {
  Text_note t{};
  t.x = 1;
  t.y = -1;
  // With the editing flag the box extends beyond the drawn box (bottom -172, right 164 for three
  // lines), and the hit box also reaches 16 units left of and above the text origin.
  EXPECT_EQ(gs_text_box(gs, &t, "ab\r\nlonger\r\nc", 1), (EGrect{100, -172, 164, -100}));
  EXPECT_EQ(gs_text_box(gs, &t, "ab", 1), (EGrect{100, -124, 132, -100}));
  EXPECT_EQ(gs_text_hit_box(gs, &t, "ab"), (EGrect{84, -134, 132, -84}));
  clear();
  gs_text_out(gs, &t, "ab\r\nlonger\r\nc", 1);
  // Drawing with the flag ends by inverting the drawn box moved up one unit: -153..-99 instead of
  // -154..-100.
  EXPECT_EQ(win->device().calls().back(), "invert 100,-153,148,-99");
}

// A picture stream spread the stored box over the number of line feeds, so a
// text of one line divided by zero.
TEST_F(EGprims, PictureTextUsesTheStoredBox) {
  EGrecording_device pic(EGrecording_device::Config{EGdevice_metafile, -1, 100, 100, false, false});
  GraphicsStream* ps = gs_new_picture_stream(gs, &pic, nullptr);
  pic.clear();
  Text_note t{};
  // On a picture stream the note's position is ignored; text starts at the stored box's top-left,
  // and a one-line text returns the stored box unchanged.
  t.x = 5;  // not used: the box is kept as it was computed on the screen
  t.box = Text_box{-100, 100, -154, 148};
  EXPECT_EQ(gs_text_out(ps, &t, "one line", 0), (EGrect{100, -154, 148, -100}));
  // Several lines still step down by 18 from the stored box's top.
  gs_text_out(ps, &t, "a\r\nb\r\nc", 0);
  EXPECT_EQ(pic.dump(),
            "text 100,-100 \"one line\"\n"
            "text 100,-100 \"a\"\n"
            "text 100,-118 \"b\"\n"
            "text 100,-136 \"c\"\n");
  gs_end(ps);
  gs_free(ps);
}

// --- icons -------------------------------------------------------------------------------------

TEST_F(EGprims, IconsPlainCentredAndWithLeader) {
  // The plain icon is drawn at the point; the centred one 8 units left of and above it; the leader
  // is drawn with op not from the point to (90,-70), with the icon at (74,-80).
  gs_icon(gs, EGpoint{10, -10}, 5);
  gs_icon_centred(gs, EGpoint{100, -100}, 6);
  gs_icon_with_leader(gs, EGpoint{100, -100}, 7);
  EXPECT_EQ(dump(),
            "icon 5 at 10,-10\n"
            "icon 6 at 92,-92\n"
            "rop not\n"
            "move_to 100,-100\n"
            "line_to 90,-70\n"
            "rop copy\n"
            "icon 7 at 74,-80\n");
}

// --- hatching -----------------------------------------------------------------------------------

namespace {
// A 100-unit square with a 50-unit square hole inside it.
const EGpoint outer[] = {{0, 0}, {100, 0}, {100, -100}, {0, -100}};
const EGpoint hole[] = {{25, -25}, {75, -25}, {75, -75}, {25, -75}};

void hatch_with_hole(GraphicsStream* gs, Drawing* d, int pattern) {
  // ASSERT_EQ in a void helper returns only from this helper, so a failed begin skips the drawing
  // but not the caller's checks.
  ASSERT_EQ(gs_begin_hatch_with(gs, d, EGred_code, pattern), 1);
  gs_hatch_polygon(gs, outer, 4);
  gs_hatch_polygon(gs, outer, 2);  // too few points: ignored
  // Hole mode makes the following polygons holes in the figure built so far.
  gs_hole_mode(gs);
  gs_hatch_polygon(gs, hole, 4);
  gs_end_hatch(gs);
}
}  // namespace

TEST_F(EGprims, HoleStaysUnhatchedThroughRegions) {
  hatch_with_hole(gs, d, 2);
  // Pattern 2 gives a forward-diagonal hatch; the outline is copied into a region and the hole
  // subtracted from it (diff), so the hole stays unhatched; on white the op is notxor.
  EXPECT_EQ(dump(),
            "save_state\n"
            "pen null 0 #000000\n"
            "brush hatch fdiagonal #FF0000\n"
            "fill_mode winding\n"
            "bk_mode transparent\n"
            "rop notxor\n"
            "bk_color #FFFFFF\n"
            "region [copy polygon 4: 0,0 100,0 100,-100 0,-100] [diff polygon 4: 25,-25 75,-25 75,-75 25,-75]\n"
            "brush null\n"
            "restore_state\n");
  // Every save_state was matched by a restore_state.
  EXPECT_EQ(win->device().saved_states(), 0);
}

TEST_F(EGprims, DirectHatchingFillsTheHoleLikeTheOutline) {
  // Hatch style 0 draws each polygon directly, so the hole is just another filled polygon; pattern
  // 0 gives a solid brush.
  EGset_hatch_style(0);
  hatch_with_hole(gs, d, 0);
  EXPECT_EQ(dump(),
            "save_state\n"
            "pen null 0 #000000\n"
            "brush solid #FF0000\n"
            "fill_mode winding\n"
            "bk_mode transparent\n"
            "rop notxor\n"
            "bk_color #FFFFFF\n"
            "polygon 4: 0,0 100,0 100,-100 0,-100\n"
            "polygon 4: 25,-25 75,-25 75,-75 25,-75\n"
            "brush null\n"
            "restore_state\n");
}

TEST_F(EGprims, HatchColoursOnBlackAndEllipses) {
  // On black the op becomes xor and the background colour black; pattern 5 gives a cross-diagonal
  // hatch, and an ellipse joins the region like a polygon.
  d->settings.background_color = EGblack;
  ASSERT_EQ(gs_begin_hatch_with(gs, d, EGred_code, 5), 1);
  gs_hatch_ellipse(gs, EGrect{0, -10, 10, 0});
  gs_end_hatch(gs);
  EXPECT_EQ(dump(),
            "save_state\n"
            "pen null 0 #000000\n"
            "brush hatch diagcross #FF0000\n"
            "fill_mode winding\n"
            "bk_mode transparent\n"
            "rop xor\n"
            "bk_color #000000\n"
            "region [copy ellipse 0,-10,10,0]\n"
            "brush null\n"
            "restore_state\n");
}

TEST_F(EGprims, FailedRegionIsNotHatched) {
  win->device().fail_regions = true;
  hatch_with_hole(gs, d, 1);
  // When the device cannot build the region, nothing is filled, yet the brush is reset and the
  // saved state restored, so the states stay balanced.
  EXPECT_NE(dump().find("] failed\nbrush null\nrestore_state\n"), std::string::npos) << dump();
  EXPECT_EQ(win->device().saved_states(), 0);
  win->device().fail_regions = false;
  clear();
  hatch_with_hole(gs, d, 1);  // the next region is hatched as usual
  EXPECT_EQ(dump().find("failed"), std::string::npos);
}

TEST_F(EGprims, UnhatchedAndUnknownPatterns) {
  // EGhatch_none declines quietly, while the unknown pattern 6 declines with one assertion;
  // neither records a call.
  EXPECT_EQ(gs_begin_hatch_with(gs, d, EGred_code, EGhatch_none), 0);
  EXPECT_EQ(FWheadless().count(4011), 0);
  EXPECT_EQ(gs_begin_hatch_with(gs, d, EGred_code, 6), 0);
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_EQ(dump(), "");
  Region r{};
  r.color = EGblue_code;
  r.hatch_pattern = 3;
  // gs_begin_hatch takes the colour and pattern from the region: pattern 3 is a backward-diagonal
  // hatch in blue.
  EXPECT_EQ(gs_begin_hatch(gs, d, &r), 1);
  gs_end_hatch(gs);
  EXPECT_NE(dump().find("brush hatch bdiagonal #0000FF\n"), std::string::npos) << dump();
}

TEST_F(EGprims, PrinterHatchStyle) {
  // Printers draw polygons directly only when the print hatch style is 1; styles 0 and -1 use
  // regions; the plotter draws directly even with -1; all use op copy, not notxor.
  struct Case {
    int kind, print_style;
    bool direct;
  } cases[] = {
      {EGdevice_printer, 1, true}, {EGdevice_printer, 0, false}, {EGdevice_printer, -1, false},
      {EGdevice_plotter, -1, true},
  };
  for (const Case& c : cases) {
    EGset_print_hatch_style(c.print_style);
    EGrecording_device printer(printer_config(c.kind));
    GraphicsStream* ps = printer_stream(&printer);
    ASSERT_EQ(gs_begin_hatch_with(ps, d, EGred_code, 0), 1);
    gs_hatch_polygon(ps, outer, 4);
    gs_end_hatch(ps);
    std::string out = printer.dump();
    EXPECT_NE(out.find("brush solid #FF0000\nfill_mode winding\nbk_mode transparent\nrop copy\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("\npolygon 4:") != std::string::npos, c.direct) << c.kind << " " << c.print_style;
    EXPECT_EQ(out.find("\nregion ") != std::string::npos, !c.direct) << c.kind << " " << c.print_style;
    gs_end(ps);
    gs_free(ps);
  }
}

// --- cursors, invalidation, off-screen drawing, palettes ----------------------------------------------

TEST_F(EGprims, CursorReturnsThePreviousId) {
  // Each call returns the cursor it replaces, 0 at first, and records the new one on the window.
  EXPECT_EQ(gs_set_cursor(gs, 32515), 0);
  EXPECT_EQ(gs_set_cursor(gs, 700), 32515);
  EXPECT_EQ(gs->cursor_id, 700);
  EXPECT_EQ(dump(), "win cursor 32515\nwin cursor 700\n");
}

TEST_F(EGprims, InvalidateADrawingRectangleOrAll) {
  DBbox r{1, -2, 3, -1};
  // The view's top-left is (0,0) at 100 units per drawing unit, so y = -1 lies 100 pixels down and
  // -2 lies 200 down, giving 100,100,300,200.
  gs_invalidate(gs, &r);
  gs_invalidate(gs, nullptr);
  DBbox reversed{3, -1, 1, -2};
  // Reversed corners are put in order and invalidate the same rectangle, but raise assertion 4011
  // once.
  gs_invalidate(gs, &reversed);
  EXPECT_EQ(FWheadless().count(4011), 1);
  DBbox far{-1000, -1000, 1000, 1000};
  // A box far past the logical range, ±1000 to ±100000, is passed on whole without a beep.
  gs_invalidate(gs, &far);
  EXPECT_EQ(FWheadless().beeps(), 0);
  EXPECT_EQ(dump(),
            "win invalidate 100,100,300,200 erase\n"
            "win invalidate all erase\n"
            "win invalidate 100,100,300,200 erase\n"
            "win invalidate -100000,-100000,100000,100000 erase\n");
}

TEST_F(EGprims, OffscreenDrawingGoesToTheCopyAndIsShown) {
  gs_set_pen(gs, EGpen_solid, 3, EGred_code);
  clear();
  // The first begin creates an 800x600 surface and replays the defaults and the current red pen
  // onto it; a second begin returns 0.
  EXPECT_EQ(gs_offscreen_begin(gs), 1);
  EXPECT_EQ(gs_offscreen_begin(gs), 0);  // once
  gs_line_to(gs, EGpoint{10, -10});
  // Showing copies the whole surface onto the window and flushes; after the end, drawing goes
  // straight to the window again.
  gs_offscreen_show(gs);
  gs_offscreen_end(gs);
  gs_line_to(gs, EGpoint{20, -20});
  EXPECT_EQ(dump(),
            "create_offscreen 800x600\n"
            "off font system\n"
            "off brush null\n"
            "off bk_mode opaque\n"
            "off rop copy\n"
            "off pen solid 0 #000000\n"
            "off bk_color #FFFFFF\n"
            "off pen solid 3 #FF0000\n"
            "off line_to 10,-10\n"
            "copy_from offscreen 0,-600,800,0\n"
            "flush\n"
            "line_to 20,-20\n");
  EXPECT_EQ(gs->memory_dc, nullptr);
}

TEST_F(EGprims, EndDropsTheOffscreenSurface) {
  ASSERT_EQ(gs_offscreen_begin(gs), 1);
  // gs_end discards the surface; the gs_begin at the end returns the stream to the fixture's
  // state.
  gs_end(gs);
  EXPECT_EQ(gs->offscreen_valid, 0);
  EXPECT_EQ(gs->memory_dc, nullptr);
  gs_begin(gs);
}

TEST_F(EGprims, NoOffscreenSurfaceDrawsDirectly) {
  EGrecording_device::Config c;
  c.offscreen = false;
  // make_window replaces the window, so the stream is begun again; without an off-screen surface,
  // begin returns 0 and drawing goes directly to the window.
  make_window(800, 600, c);
  gs_begin(gs);
  clear();
  EXPECT_EQ(gs_offscreen_begin(gs), 0);
  gs_line_to(gs, EGpoint{1, 1});
  EXPECT_EQ(dump(), "line_to 1,1\n");
}

TEST_F(EGprims, PalettesOnPaletteDevicesOnly) {
  // The fixture's device has no palette, so selection returns 0 and records nothing.
  EXPECT_EQ(gs_select_palette(gs, 5), 0);
  EXPECT_EQ(dump(), "");
  EGrecording_device::Config c;
  c.palette = true;
  make_window(800, 600, c);
  gs_begin(gs);
  clear();
  EXPECT_EQ(gs_select_palette(gs, 5), 0);
  // Each selection returns the previous palette and realises the new one; restoring selects
  // palette 0.
  EXPECT_EQ(gs_select_palette(gs, 6), 5);
  gs_restore_palette(gs);
  EXPECT_EQ(win->device().palette(), 0);
  EXPECT_EQ(dump(), "select_palette 5\nrealize_palette\nselect_palette 6\nrealize_palette\nselect_palette 0\n");
}

TEST_F(EGprims, DefaultsTakeTheDrawingBackground) {
  gs_end(gs);
  // Begin takes the background colour from the drawing, so code blue gives #0000FF.
  d->settings.background_color = EGblue_code;
  clear();
  gs_begin(gs);
  EXPECT_NE(dump().find("bk_color #0000FF\n"), std::string::npos) << dump();
}

// A text with a font is measured and drawn in it (realised for the
// stream's scale when it is selected).
TEST_F(EGprims, TextWithAFontIsDrawnInIt) {
  Font f{};
  f.size = 12;
  Text_note t{};
  t.x = 1;
  t.y = -1;
  t.font = &f;
  EGrect box = gs_text_out(gs, &t, "ab", 0);
  // The expected box is one line tall (height plus external leading) and two average characters
  // wide, taken from the recording device's metrics for the height of the font actually selected.
  const EGtext_metrics m = EGrecording_device::metrics_for_height(win->device().font().height);
  EXPECT_NE(win->device().font().height, 0);
  EXPECT_EQ(box, (EGrect{100, -100 - m.height - m.external_leading, 100 + 2 * m.ave_char_width, -100}));
  EXPECT_NE(dump().find("text 100,-100 \"ab\"\n"), std::string::npos) << dump();
  // The first recorded call selects the note's font, before any text is drawn.
  EXPECT_EQ(dump().rfind("font ", 0), 0u) << dump();
}

TEST_F(EGprims, ForeignDeviceBeginsAgainOnItself) {
  EGrecording_device printer(printer_config());
  GraphicsStream* ps = printer_stream(&printer);
  // Ending a stream on a device it was given leaves the device pointer set, and a new begin
  // resends the defaults to it with no window get_device call.
  EXPECT_EQ(gs_end(ps), 0);
  EXPECT_EQ(ps->dc, &printer);  // handed in: not given back
  printer.clear();
  EXPECT_EQ(gs_begin(ps), 1);
  gs_move_to(ps, EGpoint{1, 2});
  EXPECT_EQ(printer.dump(),
            "clip none\n"
            "font system\n"
            "brush null\n"
            "bk_mode opaque\n"
            "rop copy\n"
            "pen solid 0 #000000\n"
            "bk_color #FFFFFF\n"
            "move_to 1,2\n");
  gs_end(ps);
  gs_free(ps);
}
