// Graphics streams: begin and end, the view and its rules, the transforms,
// zoom, pan and the scroll bars, picture streams.
#include <cmath>
#include <limits>

#include "DB/DRAWING/units.h"
#include "DB/TEXTELEM/text.h"
#include "DB/grelem.h"
#include "EG/fonts.h"
#include "EG/pending_hooks.h"
#include "eg_fixture.h"

namespace {

void expect_view(GraphicsStream* gs, double xmin, double ymin, double xmax, double ymax) {
  DBbox v = gs_get_view(gs);
  EXPECT_NEAR(v.xmin, xmin, 1e-9);
  EXPECT_NEAR(v.ymin, ymin, 1e-9);
  EXPECT_NEAR(v.xmax, xmax, 1e-9);
  EXPECT_NEAR(v.ymax, ymax, 1e-9);
}

int beeps() { return FWheadless().beeps(); }

}  // namespace

// --- begin, end and the size rule -------------------------------------------------

TEST_F(EGtest, FirstBeginShowsTheUnitSquareClampedToTheSheet) {
  EXPECT_EQ(gs_begin(gs), 1);
  EXPECT_EQ(gs_end(gs), 0);
  EXPECT_EQ(gs->ext_x, 800);
  EXPECT_EQ(gs->ext_y, -600);
  // (0, 0, 100, 100) fits by its height; its top (100) is above the sheet.
  EXPECT_DOUBLE_EQ(gs->scale, 6.0);
  EXPECT_DOUBLE_EQ(gs->origin_x, 0.0);
  EXPECT_DOUBLE_EQ(gs->origin_y, 22.0);
  EXPECT_DOUBLE_EQ(d->top, 22.0);
  EXPECT_DOUBLE_EQ(d->left, 0.0);
  EXPECT_DOUBLE_EQ(d->dwg_to_gs_scale, 6.0);
  EXPECT_EQ(dump(),
            "win get_device\n"
            "clip none\n"
            "font system\n"
            "brush null\n"
            "bk_mode opaque\n"
            "rop copy\n"
            "pen solid 0 #000000\n"
            "bk_color #FFFFFF\n"
            "font system\n"
            "clip none\n"
            "win release_device\n");
}

TEST_F(EGtest, NestedBeginsTakeTheDeviceOnce) {
  EXPECT_EQ(gs_begin(gs), 1);
  EXPECT_EQ(gs_begin(gs), 2);
  EXPECT_EQ(win->devices_out, 1);
  EXPECT_EQ(gs_end(gs), 1);
  EXPECT_EQ(gs->drawing_active, 1);
  EXPECT_EQ(gs_end(gs), 0);
  EXPECT_EQ(gs->drawing_active, 0);
  EXPECT_EQ(win->devices_out, 0);
}

TEST_F(EGtest, BeginWithoutWindowOrDeviceAssertsAndFails) {
  GraphicsStream* lone = gs_create(nullptr);
  EXPECT_EQ(gs_begin(lone), 0);
  EXPECT_EQ(lone->begin_count, 0);
  EXPECT_EQ(FWheadless().count(4011), 1);
  gs_free(lone);

  win->no_device = true;
  EXPECT_EQ(gs_begin(gs), 0);
  EXPECT_EQ(gs->begin_count, 0);
  EXPECT_EQ(FWheadless().count(4011), 2);
}

TEST_F(EGtest, ClientRectangleOffTheCornerAsserts) {
  win->client_left = 3;
  EXPECT_EQ(gs_begin(gs), 1);
  EXPECT_EQ(FWheadless().count(4011), 1);
  gs_end(gs);
}

TEST_F(EGtest, TinyWindowStillGetsTenUnitsAndAFiniteScale) {
  for (int w : {0, 5}) {
    make_window(w, w / 2, EGrecording_device::Config{});
    map();
    EXPECT_EQ(gs->ext_x, 10);
    EXPECT_EQ(gs->ext_y, -10);
    EXPECT_TRUE(std::isfinite(gs->scale));
    EXPECT_GT(gs->scale, 0);
  }
}

TEST_F(EGtest, ResizeKeepsTheScaleAndTheTopLeftCorner) {
  map();
  view_at(1, 2);
  win->resize(400, 300);
  gs_begin(gs);
  gs_end(gs);
  EXPECT_DOUBLE_EQ(gs->scale, 100.0);
  EXPECT_DOUBLE_EQ(gs->origin_x, 1.0);
  EXPECT_DOUBLE_EQ(gs->origin_y, 2.0);
  EXPECT_DOUBLE_EQ(gs->width, 4.0);
  EXPECT_DOUBLE_EQ(gs->height, -3.0);
  EXPECT_EQ(gs->ext_x, 400);
  EXPECT_EQ(gs->ext_y, -300);
}

// --- gs_set_view --------------------------------------------------------------------

TEST_F(EGtest, SetViewFitsTheRectangleWithoutDistortion) {
  map();
  struct Case {
    double xmin, ymin, xmax, ymax;
    double scale, ox, oy;
  } cases[] = {
      {0, -6, 8, 0, 100, 0, 0},        // the window's own shape
      {0, -1, 8, 0, 100, 0, 0},        // wide: fits by x, keeps the top-left
      {1, 0, 1, 5, 120, 1, 5},         // zero width: dx 0.001, the scale from y
      {8, 0, 0, -6, 100, 0, 0},        // corners the wrong way round
      {-50, 0, -42, 6, 100, -34, 6},   // the left edge clamps to the sheet
      {0, 24, 8, 30, 100, 0, 22},      // so does the top
      {30, -30, 38, -24, 100, 30, -24},  // right and bottom may pass the sheet
  };
  for (const Case& c : cases) {
    gs_set_view(gs, c.xmin, c.ymin, c.xmax, c.ymax);
    EXPECT_NEAR(gs->scale, c.scale, 1e-9) << c.xmin << "," << c.ymin;
    EXPECT_NEAR(gs->origin_x, c.ox, 1e-9) << c.xmin << "," << c.ymin;
    EXPECT_NEAR(gs->origin_y, c.oy, 1e-9) << c.xmin << "," << c.ymin;
    EXPECT_NEAR(gs->width, gs->ext_x / gs->scale, 1e-9);
    EXPECT_NEAR(gs->height, gs->ext_y / gs->scale, 1e-9);
  }
}

// A single-point request used to give dy = +0.001 and so a negative scale
// (a mirrored view) in a window taller than wide.
TEST_F(EGtest, PointViewKeepsYUp) {
  make_window(300, 600, EGrecording_device::Config{});
  map();
  gs_set_view(gs, 1, 1, 1, 1);
  EXPECT_GT(gs->scale, 0);
  EXPECT_GT(gs->width, 0);
  EXPECT_LT(gs->height, 0);
}

TEST_F(EGtest, ZoomCommandsCentreTheRequestedRectangle) {
  map();
  gs_set_view(gs, 0, -1, 8, 0);
  EXPECT_DOUBLE_EQ(gs->origin_y, 0.0);
  for (int cmd : {EGcmd_zoom_window, EGcmd_zoom_to_fit, EGcmd_print_to_fit}) {
    EGset_command_id(cmd);
    gs_set_view(gs, 0, -1, 8, 0);
    EXPECT_DOUBLE_EQ(gs->origin_y, 2.5) << cmd;  // 6 tall shown for 1 asked
    EXPECT_DOUBLE_EQ(gs->origin_x, 0.0) << cmd;
  }
}

TEST_F(EGtest, UndoableSetViewIsUndone) {
  map();
  DBset_no_undo_option(false);
  DBend_undo();
  DBbegin_undo();
  gs_set_view(gs, 1, -5, 9, 1, 1);
  EXPECT_DOUBLE_EQ(gs->scale, 100.0);
  EXPECT_DOUBLE_EQ(d->left, 1.0);
  DBstop_undo();
  DBundo(d);
  EXPECT_DOUBLE_EQ(gs->scale, 6.0);
  EXPECT_DOUBLE_EQ(gs->origin_y, 22.0);
  EXPECT_DOUBLE_EQ(gs->origin_x, 0.0);
  EXPECT_DOUBLE_EQ(d->top, 22.0);
  EXPECT_DOUBLE_EQ(d->left, 0.0);
  EXPECT_DOUBLE_EQ(d->dwg_to_gs_scale, 6.0);
}

// Undoing Set Origin after its window closed must not write the freed stream.
TEST_F(EGtest, UndoAfterTheStreamIsFreedLeavesItAlone) {
  map();
  DBset_no_undo_option(false);
  DBend_undo();
  DBbegin_undo();
  gs_set_view(gs, 1, -5, 9, 1, 1);
  DBstop_undo();
  gs_free(gs);
  gs = nullptr;
  DBundo(d);  // AddressSanitizer reports a write into the freed stream
  EXPECT_DOUBLE_EQ(d->left, 0.0);
}

// Every view used to be copied into the drawing, so printing to fit replaced
// the window's saved view with the printer's.
TEST_F(EGtest, PrinterAndPictureViewsAreNotSavedInTheDrawing) {
  map();
  view_at(1, 2);
  EGrecording_device printer(EGrecording_device::Config{EGdevice_printer, 2, 300, 300, false, false});
  GraphicsStream* ps = gs_create(nullptr);
  gs_attach_dc(ps, &printer, 2400, 3000);
  gs_set_view(ps, -5, -5, 5, 5);
  EXPECT_DOUBLE_EQ(d->left, 1.0);
  EXPECT_DOUBLE_EQ(d->top, 2.0);
  EXPECT_DOUBLE_EQ(d->dwg_to_gs_scale, 100.0);
  EXPECT_EQ(ps->is_printer, 1);
  gs_end(ps);
  gs_free(ps);
}

// --- transforms -----------------------------------------------------------------------

TEST_F(EGtest, DrawingToLogicalRoundsHalvesAwayFromTheOrigin) {
  map();
  view_at(0, 0);
  struct Case {
    double x, y;
    int32_t lx, ly;
  } cases[] = {
      {0, 0, 0, 0},          {0.125, -0.125, 13, -13}, {-0.125, 0.125, -13, 13},
      {0.004, -0.004, 0, 0}, {1.5, -2.25, 150, -225},  {327.5, -327.5, 32750, -32750},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gs_dwg_to_lp(gs, DBpoint{c.x, c.y}), (EGpoint{c.lx, c.ly})) << c.x << "," << c.y;
  }
  EXPECT_EQ(beeps(), 0);
  view_at(1, 1);
  EXPECT_EQ(gs_dwg_to_lp(gs, DBpoint{1, 1}), (EGpoint{0, 0}));
  EXPECT_EQ(gs_dwg_to_lp(gs, DBpoint{1.125, 0.875}), (EGpoint{13, -13}));
}

TEST_F(EGtest, PointsOffTheLogicalRangeBeepOncePerConversion) {
  map();
  view_at(0, 0);
  EXPECT_EQ(gs_dwg_to_lp(gs, DBpoint{400, -400}), (EGpoint{40000, -40000}));
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(gs_dwg_to_lp(gs, DBpoint{400.5, 0}).x, 40050);
  EXPECT_EQ(beeps(), 2);
}

// Converting a far-off point used to truncate a double beyond the int range
// (undefined behaviour); it now stops at the range, and a NaN gives 0.
TEST_F(EGtest, FarOffPointsStopAtTheIntRange) {
  map();
  view_at(0, 0);
  EGpoint p = gs_dwg_to_lp(gs, DBpoint{1e300, std::nan("")});
  EXPECT_EQ(p.x, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(gs_len_to_lu(gs, -1e300), -std::numeric_limits<int32_t>::max());
}

TEST_F(EGtest, LogicalToDrawingAndLengths) {
  map();
  view_at(1, 1);
  DBpoint p = gs_lp_to_dwg(gs, EGpoint{13, -13});
  EXPECT_NEAR(p.x, 1.13, 1e-12);
  EXPECT_NEAR(p.y, 0.87, 1e-12);
  EXPECT_TRUE(EGis_undefined(gs_lp_to_dwg(gs, EGundefined_lp())));
  EXPECT_TRUE(EGis_undefined(gs_lp_to_dwg(gs, static_cast<const EGpoint*>(nullptr))));
  EXPECT_EQ(gs_len_to_lu(gs, 0.125), 13);
  EXPECT_NEAR(gs_lu_to_len(gs, 13), 0.13, 1e-12);
  EXPECT_EQ(gs_rect_to_lu(gs, DBbox{1.1, 0.8, 1.3, 1.0}), (EGrect{10, -20, 30, 0}));
}

TEST_F(EGtest, LogicalAndDevicePixels) {
  EGrecording_device::Config c;
  c.ppi_x = c.ppi_y = 96;
  make_window(800, 600, c);
  map();
  EXPECT_EQ(gs->ext_x, 833);
  EXPECT_EQ(gs->ext_y, -625);
  EXPECT_EQ(gs_lp_to_dp(gs, EGpoint{100, -100}), (EGpoint{96, 96}));
  EXPECT_EQ(gs_dp_to_lp(gs, EGpoint{96, 96}), (EGpoint{100, -100}));
  EXPECT_EQ(gs_lp_to_dp(gs, EGrect{0, -200, 100, 0}), (EGdevice_rect{0, 0, 96, 192}));
  EXPECT_EQ(gs_dp_to_lp(gs, EGdevice_rect{0, 0, 96, 192}), (EGrect{0, -200, 100, 0}));
}

// --- actual size --------------------------------------------------------------------------

TEST_F(EGtest, ActualSizeShowsAnInchPerLogicalInch) {
  map();
  gs_set_actual_size(gs, DBunit_inches);
  EXPECT_DOUBLE_EQ(gs->scale, 100.0);
  EXPECT_DOUBLE_EQ(gs->width, 8.0);
  EXPECT_DOUBLE_EQ(gs->height, -6.0);
  gs_set_actual_size(gs, DBunit_millimetres);
  EXPECT_NEAR(gs->scale, 100 / 25.4, 1e-12);
  EXPECT_NEAR(gs->width, 203.2, 1e-9);
}

// Actual size read the client size without the 10-unit floor: a window of no
// size left ext_x 0, and the next view divided by a zero scale.
TEST_F(EGtest, ActualSizeOfAnEmptyWindowKeepsTheFloor) {
  make_window(0, 0, EGrecording_device::Config{});
  map();
  gs_set_actual_size(gs, DBunit_inches);
  EXPECT_EQ(gs->ext_x, 10);
  EXPECT_EQ(gs->ext_y, -10);
  gs_set_view(gs, 0, 0, 1, 1);
  EXPECT_TRUE(std::isfinite(gs->width));
  EXPECT_GT(gs->scale, 0);
}

// --- zoom -----------------------------------------------------------------------------------

TEST_F(EGtest, ZoomToRectShiftsIntoTheSheetAndCutsToIt) {
  map();
  zoom_to_rect(d, gs, DBpoint{30, 0}, DBpoint{40, 5});
  expect_view(gs, 24, -2.5, 34, 5);  // shifted left, its size kept
  zoom_to_rect(d, gs, DBpoint{-100, -100}, DBpoint{100, 100});
  EXPECT_DOUBLE_EQ(gs->origin_x, -34);
  EXPECT_DOUBLE_EQ(gs->origin_y, 22);
  EXPECT_NEAR(gs->width, 68, 1e-9);  // cut to the sheet, fitted by x
}

TEST_F(EGtest, ZoomRepaintsUpdatesBarsAndMarksTheDrawing) {
  map();
  d->settings.modified = 0;
  zoom_to_rect(d, gs, DBpoint{0, -6}, DBpoint{16, 6});
  EXPECT_EQ(d->settings.modified, 1u);
  std::string out = dump();
  EXPECT_NE(out.find("win invalidate all erase\n"), std::string::npos) << out;
  EXPECT_NE(out.find("win scroll_pos h "), std::string::npos) << out;
  EXPECT_NE(out.find("win scroll_pos v "), std::string::npos) << out;
  // The pick tolerance follows: 6 screen pixels (96 per inch) at 50 LU per inch.
  EXPECT_DOUBLE_EQ(gs->scale, 50.0);
  EXPECT_DOUBLE_EQ(d->settings.pick_tol, 6.25 / 50.0);
}

TEST_F(EGtest, ZoomByFactorKeepsTheCentre) {
  map();
  view_at(0, 0);
  zoom_by_factor(d, gs, 2);
  expect_view(gs, -4, -9, 12, 3);
  zoom_by_factor(d, gs, 0.5);
  expect_view(gs, 0, -6, 8, 0);
  zoom_by_factor(d, gs, 0);  // refused
  EXPECT_EQ(FWheadless().count(4011), 1);
  expect_view(gs, 0, -6, 8, 0);
}

TEST_F(EGtest, PreviousZoomTwiceReturnsToTheViewBeforeTheFirst) {
  map();
  zoom_previous(d, gs);
  EXPECT_EQ(beeps(), 1);  // nothing to go back to
  zoom_to_rect(d, gs, DBpoint{0, -6}, DBpoint{8, 0});
  DBbox a = gs_get_view(gs);
  zoom_to_rect(d, gs, DBpoint{1, -2}, DBpoint{5, 1});
  DBbox b = gs_get_view(gs);
  zoom_previous(d, gs);
  expect_view(gs, a.xmin, a.ymin, a.xmax, a.ymax);
  zoom_previous(d, gs);
  expect_view(gs, b.xmin, b.ymin, b.xmax, b.ymax);
}

// The first zoom of a window left `current` empty, so Previous went to a
// point at the origin (a view of enormous scale) instead of the first view.
TEST_F(EGtest, PreviousAfterTheFirstZoomGoesBackToTheFirstView) {
  map();
  view_at(0, 0);
  zoom_to_rect(d, gs, DBpoint{1, -2}, DBpoint{5, 1});
  zoom_previous(d, gs);
  expect_view(gs, 0, -6, 8, 0);
}

TEST_F(EGtest, WholeDrawingAndActualSize) {
  map();
  zoom_whole_drawing(d, gs);
  EXPECT_DOUBLE_EQ(gs->origin_x, -34);
  EXPECT_NEAR(gs->width, 68, 1e-9);
  view_at(0, 0);
  zoom_by_factor(d, gs, 2);
  zoom_actual_size(d, gs);
  EXPECT_DOUBLE_EQ(gs->scale, 100.0);
  expect_view(gs, 0, -6, 8, 0);  // centred where it was
}

TEST_F(EGtest, NewDrawingIsShownAtActualSizeOnTheOrigin) {
  map();
  gs_new_drawing_view(d, gs);
  EXPECT_DOUBLE_EQ(gs->scale, 100.0);
  expect_view(gs, -4, -3, 4, 3);
  EXPECT_NE(dump().find("win scroll_pos h 500 noredraw\n"), std::string::npos) << dump();
  // At scale 2 the model is drawn twice its size.
  d->settings.scale = 2;
  gs_new_drawing_view(d, gs);
  EXPECT_DOUBLE_EQ(gs->scale, 200.0);
  expect_view(gs, -2, -1.5, 2, 1.5);
}

TEST_F(EGtest, OpeningRestoresTheSavedView) {
  map();
  d->left = 1;
  d->top = 2;
  d->dwg_to_gs_scale = 100;
  gs_restore_view(d, gs);
  expect_view(gs, 1, -4, 9, 2);
  EXPECT_EQ(gs->no_previous_view, 1);
  zoom_previous(d, gs);
  EXPECT_EQ(beeps(), 1);
}

// A damaged file's zero view scale divided the window's extent by zero.
TEST_F(EGtest, OpeningWithAZeroViewScaleUsesTheDefault) {
  map();
  d->left = 1;
  d->top = 2;
  d->dwg_to_gs_scale = 0;
  gs_restore_view(d, gs);
  EXPECT_DOUBLE_EQ(gs->scale, 100.0);
  expect_view(gs, 1, -4, 9, 2);
}

TEST_F(EGtest, ZoomWindowRefusesASmallBoxAndZoomsCentred) {
  map();
  view_at(0, 0);
  EGset_command_id(42);
  EGzoom_window zw;
  zoom_window_begin(&zw, gs);
  EXPECT_EQ(EGcommand_id(), EGcmd_zoom_window);
  EXPECT_EQ(win->cursor, 700);
  ASSERT_FALSE(FWheadless().events().empty());
  EXPECT_EQ(FWheadless().events().back().text, "Drag a box around the region to enlarge.");

  EXPECT_EQ(zoom_window_click(&zw, d, gs, EGpoint{0, 0}), 0);
  EXPECT_EQ(win->cursor, 710);
  EXPECT_EQ(zoom_window_click(&zw, d, gs, EGpoint{400, -10}), 0);  // 0.1 in high
  EXPECT_EQ(FWheadless().count(133), 1);

  EXPECT_EQ(zoom_window_click(&zw, d, gs, EGpoint{0, 0}), 0);
  clear();
  zoom_window_track(&zw, gs, EGpoint{50, -50});
  zoom_window_track(&zw, gs, EGpoint{60, -60});
  std::string band = dump();
  EXPECT_NE(band.find("rectangle 0,-50,50,0\nrop copy\n"), std::string::npos) << band;
  EXPECT_EQ(zoom_window_click(&zw, d, gs, EGpoint{400, -100}), 1);
  // The second band was erased before the zoom: drawn twice in all.
  std::string out = dump();
  size_t first = out.find("rectangle 0,-60,60,0");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find("rectangle 0,-60,60,0", first + 1), std::string::npos);
  // (0, 0)-(4, -1) fitted by x and centred in y.
  EXPECT_DOUBLE_EQ(gs->scale, 200.0);
  EXPECT_DOUBLE_EQ(gs->origin_x, 0.0);
  EXPECT_DOUBLE_EQ(gs->origin_y, 1.0);
  EXPECT_EQ(EGcommand_id(), 42);
  EXPECT_EQ(win->cursor, 0);
}

TEST_F(EGtest, ZoomWindowCancelRestoresCursorAndCommand) {
  map();
  EGset_command_id(7);
  gs_set_cursor(gs, 32512);
  EGzoom_window zw;
  zoom_window_begin(&zw, gs);
  zoom_window_click(&zw, d, gs, EGpoint{0, 0});
  zoom_window_cancel(&zw, gs);
  EXPECT_EQ(EGcommand_id(), 7);
  EXPECT_EQ(win->cursor, 32512);
  EXPECT_EQ(zw.active, 0);
}

TEST_F(EGtest, ZoomToFitNeedsExtentsInOneDirection) {
  map();
  view_at(0, 0);
  EXPECT_EQ(zoom_to_fit(d, gs), 0);  // nothing at all
  EXPECT_EQ(FWheadless().count(371), 1);

  Char_pt* p = DBcreate_cpt(d, 1, 1);
  EXPECT_EQ(zoom_to_fit(d, gs), 0);  // a point: no size either way
  EXPECT_EQ(FWheadless().count(371), 2);
  DBselect(p, 1);
  EXPECT_EQ(zoom_to_fit(d, gs), 0);
  EXPECT_EQ(FWheadless().count(133), 1);
  expect_view(gs, 0, -6, 8, 0);
  DBselect(p, 0);

  // A horizontal line of points: small in y only, so it fits, centred.
  DBcreate_cpt(d, 3, 1);
  EGset_command_id(5);
  EXPECT_EQ(zoom_to_fit(d, gs), 1);
  EXPECT_EQ(EGcommand_id(), 5);
  DBbox v = gs_get_view(gs);
  EXPECT_NEAR(v.xmin, 0.9, 1e-9);
  EXPECT_NEAR(v.xmax, 3.1, 1e-9);
  EXPECT_NEAR((v.ymin + v.ymax) / 2, 1.0, 1e-3);
}

// --- pan and the scroll bars ---------------------------------------------------------------

TEST_F(EGtest, ScrollMovesPixelsAndRepaintsTheMarginStrips) {
  map();
  view_at(0, 0);
  gs_scroll_by(d, gs, 1, 0);
  expect_view(gs, 1, -6, 9, 0);
  EXPECT_EQ(dump(),
            "win get_device\n"
            "clip none\n"
            "font system\n"
            "brush null\n"
            "bk_mode opaque\n"
            "rop copy\n"
            "pen solid 0 #000000\n"
            "bk_color #FFFFFF\n"
            "win scroll -100,0\n"
            "win invalidate 693,0,700,600 erase\n"
            "win invalidate 0,0,7,600 erase\n"
            "win scroll_pos h 583\n"
            "win scroll_pos v 578\n"
            "font system\n"
            "clip none\n"
            "win release_device\n");
  clear();
  gs_scroll_by(d, gs, 0, 1);  // the view goes up, the contents down
  std::string out = dump();
  EXPECT_NE(out.find("win scroll 0,100\n"
                     "win invalidate 0,593,800,600 erase\n"
                     "win invalidate 0,100,800,107 erase\n"),
            std::string::npos)
      << out;
}

TEST_F(EGtest, ScrollStopsAtTheSheetEdges) {
  map();
  view_at(-34, 0);
  gs_scroll_by(d, gs, -1, 0);
  EXPECT_EQ(beeps(), 1);
  expect_view(gs, -34, -6, -26, 0);
  view_at(-33, 0);
  gs_scroll_by(d, gs, -5, 0);  // only one inch is left
  expect_view(gs, -34, -6, -26, 0);
  EXPECT_NE(dump().find("win scroll 100,0\nwin invalidate 793,0,800,600 erase\nwin invalidate 100,0,107,600 erase\n"),
            std::string::npos)
      << dump();
  view_at(20, 0);
  gs_scroll_by(d, gs, 10, 0);
  expect_view(gs, 26, -6, 34, 0);
  view_at(0, 22);
  gs_scroll_by(d, gs, 0, 1);
  EXPECT_EQ(beeps(), 1);
}

TEST_F(EGtest, ScrollInAFlatWindowOnlyBeeps) {
  make_window(800, 5, EGrecording_device::Config{});
  map();
  double ox = gs->origin_x;
  gs_scroll_by(d, gs, 1, 0);
  EXPECT_EQ(beeps(), 1);
  EXPECT_DOUBLE_EQ(gs->origin_x, ox);
}

TEST_F(EGtest, ScrollBarRequests) {
  map();
  struct Case {
    int bar, request, thumb;
    double ox, oy;
  } cases[] = {
      {EGscroll_horizontal, EGsb_line_down, 0, 0.8, 0},
      {EGscroll_horizontal, EGsb_line_up, 0, -0.8, 0},
      {EGscroll_horizontal, EGsb_page_down, 0, 7.2, 0},
      {EGscroll_vertical, EGsb_line_up, 0, 0, 0.6},
      {EGscroll_vertical, EGsb_page_down, 0, 0, -5.4},
      {EGscroll_horizontal, EGsb_thumb_position, 500, -4, 0},
      {EGscroll_vertical, EGsb_thumb_position, 0, 0, 22},
  };
  for (const Case& c : cases) {
    view_at(0, 0);
    gs_scroll_command(d, gs, c.bar, c.request, c.thumb);
    EXPECT_NEAR(gs->origin_x, c.ox, 1e-9) << c.bar << " " << c.request;
    EXPECT_NEAR(gs->origin_y, c.oy, 1e-9) << c.bar << " " << c.request;
  }
}

// A view reaching past the right edge put the thumb beyond 1000.
TEST_F(EGtest, ScrollBarThumbFollowsTheView) {
  map();
  struct Case {
    double x, y;
    int h, v;
  } cases[] = {
      {-34, 22, 0, 0},      // top-left of the sheet
      {26, -16, 1000, 1000},  // bottom-right
      {1, 0, 583, 578},
      {30, 0, 1000, 578},   // past the right edge: the thumb stops at the end
  };
  for (const Case& c : cases) {
    view_at(c.x, c.y);
    EXPECT_EQ(gs_update_scrollbar(d, gs, EGscroll_horizontal), c.h) << c.x;
    EXPECT_EQ(gs_update_scrollbar(d, gs, EGscroll_vertical), c.v) << c.y;
  }
  EXPECT_EQ(win->scroll_pos[EGscroll_horizontal], 1000);
  gs_set_view(gs, -34, -22, 34, 22);  // as wide as the sheet: nowhere to go
  EXPECT_EQ(gs_update_scrollbar(d, gs, EGscroll_horizontal), 0);
}

TEST_F(EGtest, DragScrollingRepairsWhatItUncoveredAtTheEnd) {
  map();
  view_at(0, 0);
  gs_set_drag_scrolling(gs, 1);
  gs_scroll_by(d, gs, 1, 0);
  gs_scroll_by(d, gs, 1, 0);
  EXPECT_EQ(dump().find("win invalidate"), std::string::npos) << dump();
  clear();
  gs_set_drag_scrolling(gs, 0);
  EXPECT_EQ(dump(),
            "win invalidate 600,0,800,600 erase\n"
            "win invalidate 593,0,600,600 erase\n"
            "win invalidate 0,0,7,600 erase\n");
  clear();
  gs_set_drag_scrolling(gs, 1);
  gs_scroll_by(d, gs, 9, 0);  // more than the window is wide
  clear();
  gs_set_drag_scrolling(gs, 0);
  EXPECT_EQ(dump(), "win invalidate all erase\n");
}

// --- pictures ---------------------------------------------------------------------------------

TEST_F(EGtest, PictureStreamTakesTheWindowView) {
  map();
  view_at(0, 0);
  EGrecording_device pic(EGrecording_device::Config{EGdevice_metafile, -1, 100, 100, false, false});
  GraphicsStream* ps = gs_new_picture_stream(gs, &pic, nullptr);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->ext_x, 800);
  EXPECT_EQ(ps->ext_y, -600);
  EXPECT_EQ(ps->is_metafile, 1);
  EXPECT_EQ(ps->foreign_dc, 1);
  EXPECT_EQ(pic.calls().front(), "window_extent 800,-600");
  gs_end(ps);
  gs_free(ps);
}

TEST_F(EGtest, SelectionPictureGrowsToTheSelectionAndFillsTheBackground) {
  map();
  view_at(0, 0);
  EGrecording_device pic(EGrecording_device::Config{EGdevice_metafile, -1, 100, 100, false, false});
  DBbox sel{-2, -2, 2, 2};
  GraphicsStream* ps = gs_new_picture_stream(gs, &pic, &sel);
  EXPECT_NEAR(ps->origin_x, -2.12, 1e-12);
  EXPECT_NEAR(ps->origin_y, 2.12, 1e-12);
  EXPECT_NEAR(ps->width, 10.12, 1e-12);
  EXPECT_NEAR(ps->height, -8.12, 1e-12);
  EXPECT_NE(pic.dump().find("brush solid #FFFFFF\nrectangle 0,-32767,32767,0\nbrush null\n"), std::string::npos)
      << pic.dump();
  gs_end(ps);
  gs_free(ps);
}

// The halving test compared height × scale, which is negative, so a tall
// picture never halved and its extent overflowed 32 bits.
TEST_F(EGtest, TallPictureHalvesItsScaleToFit) {
  map();
  view_at(0, 0);
  EGrecording_device pic(EGrecording_device::Config{EGdevice_metafile, -1, 100, 100, false, false});
  DBbox sel{0, -1e8, 1, 1e8};
  GraphicsStream* ps = gs_new_picture_stream(gs, &pic, &sel);
  EXPECT_LE(-ps->height * ps->scale, 2147483647.0);
  EXPECT_EQ(ps->ext_y, static_cast<int32_t>(std::trunc(ps->height * ps->scale)));
  EXPECT_LT(ps->scale, 100.0);
  gs_end(ps);
  gs_free(ps);
}

// --- start-up ------------------------------------------------------------------------

// The database measures text boxes with the engine's metrics: start-up (the
// test programs start as the program does) hands them over.
TEST(EGstart_up, GivesTheDatabaseTheEnginesTextMetrics) {
  const DBtext_extent_fn installed = DBset_text_extent_hook(nullptr);
  DBset_text_extent_hook(installed);
  EXPECT_EQ(installed, &EGtext_extent);
}
