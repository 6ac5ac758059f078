// The painter device on an image of 100 pixels per inch (one logical unit
// is one pixel): mapping, raster operations undone by drawing again,
// clipping, saved state, arcs by direction, regions with holes, pattern
// brushes, text, off-screen copies; and the drawing window's pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <QPdfWriter>
#include <cstdio>
#include <fstream>
#include <memory>

#include "drawing_window.h"
#include "painter_device.h"

namespace {

constexpr EGrgb white = 0xFFFFFF, black = 0, red = 0xFF0000;

struct Painter : testing::Test {
  QImage image{200, 200, QImage::Format_RGB32};
  std::unique_ptr<FWqt_painter_device> dev;
  void SetUp() override {
    image.setDotsPerMeterX(3937);  // 100 pixels per inch
    image.setDotsPerMeterY(3937);
    image.fill(Qt::white);
    dev = std::make_unique<FWqt_painter_device>(&image);
  }
  EGrgb at(int x, int y) {
    dev->end();
    EGrgb c = image.pixel(x, y) & 0xFFFFFF;
    dev = std::make_unique<FWqt_painter_device>(&image);
    return c;
  }
  QImage snapshot() {
    dev->end();
    QImage copy = image.copy();
    dev = std::make_unique<FWqt_painter_device>(&image);
    return copy;
  }
  void solid(EGrgb c) {
    dev->set_pen(EGpen{EGpen_solid, 0, c});
    dev->set_brush(EGbrush{EGbrush_solid, c});
  }
};

TEST_F(Painter, LogicalUnitsMapToPixelsWithYUp) {
  EXPECT_EQ(dev->pixels_per_inch_x(), 100);
  EXPECT_EQ(dev->to_px(EGpoint{150, -40}), QPointF(150, 40));
  solid(black);
  dev->move_to({10, -20});
  dev->line_to({90, -20});
  EXPECT_EQ(at(50, 20), black);
  EXPECT_EQ(at(50, 30), white);
}

TEST_F(Painter, XorAndNotDrawingsUndoThemselves) {
  QImage before = snapshot();
  struct Case {
    int rop;
    EGrgb colour;
  } cases[] = {{EGrop_xor_pen, red}, {EGrop_not_xor_pen, black}, {EGrop_not, red}};
  for (const Case& c : cases) {
    EGpoint pts[] = {{20, -20}, {120, -40}, {60, -150}};
    for (int pass = 0; pass < 2; ++pass) {
      dev->set_rop(c.rop);  // a snapshot starts a new painter
      solid(c.colour);
      dev->polyline(pts, 3);
      dev->rectangle(EGrect{30, -100, 80, -60});
      dev->ellipse(EGrect{100, -190, 180, -110});
      if (pass == 0) {
        EXPECT_NE(snapshot(), before) << c.rop;
      }
    }
    EXPECT_EQ(snapshot(), before) << c.rop;
  }
  dev->set_rop(EGrop_copy_pen);
  dev->invert_rect(EGrect{10, -50, 60, -10});
  EXPECT_EQ(at(30, 30), black);
  dev->invert_rect(EGrect{10, -50, 60, -10});
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Painter, ClippingAndSavedStateHold) {
  solid(black);
  EGrect clip{50, -150, 150, -50};
  dev->set_clip_rect(&clip);
  dev->save_state();
  solid(red);
  dev->set_clip_rect(nullptr);
  dev->restore_state();
  dev->rectangle(EGrect{0, -200, 200, 0});
  EXPECT_EQ(at(100, 100), black);  // the saved pen and brush, inside the saved clip
  EXPECT_EQ(at(20, 20), white);
  EXPECT_EQ(at(180, 180), white);
}

TEST_F(Painter, ArcsRunCounterClockwiseFromStartToEnd) {
  solid(black);
  EGrect box{20, -180, 180, -20};  // centre (100, -100), radius 80
  dev->arc(box, EGpoint{180, -100}, EGpoint{100, -20});  // east to north
  QImage img = snapshot();
  auto any_black = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) == 0) return true;
    return false;
  };
  EXPECT_TRUE(any_black(100, 0, 200, 100));   // upper right quarter
  EXPECT_FALSE(any_black(0, 101, 99, 200));   // lower left stays empty
  EXPECT_FALSE(any_black(101, 101, 200, 200));
}

TEST_F(Painter, RegionsCutHolesAndPatternsUseTextAndBackgroundColours) {
  dev->set_brush(EGbrush{EGbrush_solid, black});
  EGregion region;
  region.parts.push_back({EGregion_part::polygon, EGcombine_copy, {{20, -20}, {180, -20}, {180, -180}, {20, -180}}, {}});
  region.parts.push_back({EGregion_part::ellipse, EGcombine_diff, {}, EGrect{60, -140, 140, -60}});
  EXPECT_TRUE(dev->paint_region(region));
  EXPECT_EQ(at(100, 100), white);
  EXPECT_EQ(at(30, 30), black);
  EXPECT_FALSE(dev->paint_region(EGregion{}));

  EGbrush pattern{EGbrush_pattern, 0, 0, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}};
  dev->set_brush(pattern);
  dev->set_pen(EGpen{EGpen_null, 0, 0});
  dev->set_text_color(red);
  dev->set_bk_color(0x00FF00);
  dev->rectangle(EGrect{0, -16, 16, 0});
  EXPECT_EQ(at(3, 2), 0x00FF00u);  // a set bit: background colour
  EXPECT_EQ(at(3, 3), red);        // a clear bit: text colour
}

TEST_F(Painter, TextHasMetricsAndDrawsInsideItsExtent) {
  EGfont f;
  f.face = "Sans";
  f.height = 30;
  dev->select_font(f);
  EGtext_metrics m = dev->text_metrics();
  EXPECT_GT(m.height, 10);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  EGsize wide = dev->text_extent("WWWW"), narrow = dev->text_extent("i");
  EXPECT_GT(wide.cx, narrow.cx);
  EXPECT_GT(narrow.cx, 0);
  dev->set_bk_mode(EGbk_transparent);
  dev->set_text_color(black);
  dev->text_out(EGpoint{10, -10}, "WWWW");
  QImage img = snapshot();
  int inside = 0, outside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      if ((img.pixel(x, y) & 0xFFFFFF) == white) continue;
      bool in = x >= 10 && x <= 10 + wide.cx && y >= 10 && y <= 10 + wide.cy;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

// A text drawn again is copied from a picture of its glyphs made the first
// time: the pixels must be those the painter draws, in every colour it is
// drawn in, for glyphs that reach below the baseline or out of their cell.
TEST_F(Painter, TextsDrawnAgainSetThePixelsThePainterDraws) {
  EGfont f;
  f.face = "Sans";
  f.height = -18;
  f.italic = true;
  dev->select_font(f);
  dev->set_bk_mode(EGbk_transparent);
  struct Case {
    EGpoint at;
    const char* text;
    EGrgb color;
  };
  const Case cases[] = {{{4, -4}, "1.20 Jgy/", black}, {{4, -40}, "1.20 Jgy/", red},
                        {{4, -76}, "1.20 Jgy/", black}, {{60, -112}, "W", 0x0000FF}};
  QImage want = image.copy();
  {
    QPainter q(&want);
    q.setRenderHint(QPainter::TextAntialiasing, false);
    const QFont qf = FWqt_painter_device::qfont_for(f, 100);
    for (const Case& c : cases) {
      QStaticText glyphs(QString::fromUtf8(c.text));
      glyphs.setTextFormat(Qt::PlainText);
      glyphs.prepare(QTransform(), qf);
      q.setFont(qf);
      q.setPen(QColor(EGred(c.color), EGgreen(c.color), EGblue(c.color)));
      q.drawStaticText(dev->to_px(c.at), glyphs);
    }
  }
  for (const Case& c : cases) {
    dev->set_text_color(c.color);
    dev->text_out(c.at, c.text);
  }
  const QImage got = snapshot();
  long differing = 0, inked = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      differing += (got.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF);
      inked += (got.pixel(x, y) & 0xFFFFFF) != white;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 100);
}

// Faces come from fontconfig: the names drawings use find their metric
// twins, and every measure is the face's own (never an estimate).
TEST_F(Painter, FontsAreFontconfigFacesMeasuredByTheirMetrics) {
  EGfont arial;
  arial.face = "Arial";
  arial.height = -22;  // 22 pixels from the top of the capitals' accents to the descenders' foot
  const EGtext_metrics m = dev->font_metrics(arial);
  // Character height asked for: the cell is a little taller.
  EXPECT_GE(m.height, 22);
  EXPECT_LT(m.height, 22 * 1.375);
  EXPECT_GT(m.ascent, m.descent);
  // Proportional: "iii" is narrower than "WWW"; the same as when selected.
  const EGsize narrow = dev->font_text_extent(arial, "iii"), wide = dev->font_text_extent(arial, "WWW");
  EXPECT_LT(narrow.cx, wide.cx);
  dev->select_font(arial);
  EXPECT_EQ(dev->text_extent("WWW"), wide);
  EXPECT_EQ(dev->text_metrics(), m);
  // Twice the height: twice the width, within a pixel's rounding.
  EGfont big = arial;
  big.height = -44;
  EXPECT_NEAR(dev->font_text_extent(big, "WWW").cx, 2 * wide.cx, 2);
  // Scalable faces offer the standard sizes.
  const std::vector<int> sizes = dev->font_sizes("Arial");
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 12), sizes.end());
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 14), sizes.end());
  EXPECT_EQ(dev->font_pitch_family("DejaVu Sans Mono") & 0x3, 1);  // fixed pitch
  EXPECT_EQ(dev->font_pitch_family("Arial") & 0x3, 2);             // variable pitch
}

TEST_F(Painter, OffscreenCopiesComeBackWhereTheyWere) {
  solid(black);
  dev->rectangle(EGrect{0, -10, 10, 0});
  std::unique_ptr<EGdevice> off = dev->create_offscreen(200, 200);
  ASSERT_NE(off, nullptr);
  off->set_pen(EGpen{EGpen_solid, 0, red});
  off->set_brush(EGbrush{EGbrush_solid, red});
  off->rectangle(EGrect{100, -150, 150, -100});
  EXPECT_EQ(at(125, 125), white);  // not on the window yet
  dev->copy_from(*off, EGrect{100, -150, 150, -100});
  EXPECT_EQ(at(125, 125), red);
  EXPECT_EQ(at(5, 5), black);
  EXPECT_EQ(dev->num_colors(), -1);
}

TEST(Drawing_window, ScrollMovesPixelsAndMarksTheExposedStrip) {
  FWqt_drawing_window w;
  w.resize(100, 80);
  w.show();
  ASSERT_EQ(w.image().size(), QSize(100, 80));
  EGdevice* d = w.get_device();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(w.get_device(), d);  // nested requests share the device
  d->set_pen(EGpen{EGpen_solid, 0, 0});
  d->set_pixel(EGpoint{EGpx_to_lu(10, d->pixels_per_inch_x()), -EGpx_to_lu(10, d->pixels_per_inch_y())}, 0);
  w.release_device(d);
  w.release_device(d);
  EXPECT_EQ(w.image().pixel(10, 10) & 0xFFFFFF, 0u);
  w.validate(nullptr);
  w.scroll(5, 3);
  EXPECT_EQ(w.image().pixel(15, 13) & 0xFFFFFF, 0u);
  EXPECT_EQ(w.image().pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(w.pending().contains(QPoint(2, 40)));
  EXPECT_TRUE(w.pending().contains(QPoint(50, 1)));
  EXPECT_FALSE(w.pending().contains(QPoint(50, 40)));
  EGdevice_rect r{10, 10, 20, 20};
  w.invalidate(&r, true);
  EXPECT_EQ(w.image().pixel(15, 13) & 0xFFFFFF, 0xFFFFFFu);
  w.set_cursor(32514);
  EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
}

}  // namespace

namespace {

TEST(Painter_pdf, AnyPaintDeviceTakesTheDrawingRasterOpsBecomeCopies) {
  std::string path = testing::TempDir() + "painter_device_test.pdf";
  {
    QPdfWriter pdf(QString::fromStdString(path));
    pdf.setResolution(300);
    FWqt_painter_device dev(&pdf, EGdevice_printer);
    EXPECT_EQ(dev.kind(), EGdevice_printer);
    EXPECT_EQ(dev.pixels_per_inch_x(), 300);
    EXPECT_EQ(dev.image(), nullptr);
    dev.set_rop(EGrop_xor_pen);
    dev.set_pen(EGpen{EGpen_dash, 2, 0xFF});
    dev.move_to({0, 0});
    dev.line_to({400, -400});
    dev.invert_rect(EGrect{0, -100, 100, 0});  // no pixels to invert: nothing
    EXPECT_EQ(dev.create_offscreen(10, 10), nullptr);
  }
  std::ifstream in(path, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
  std::remove(path.c_str());
}

}  // namespace
