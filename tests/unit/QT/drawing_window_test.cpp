// The drawing window hands what is to be drawn again to the renderer: the
// area erased to the drawing's background, as one rectangle.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "drawing_window.h"

TEST(Drawing_window, APaintErasesTheBoxOfThePendingAreaToTheBackgroundAndAsksForIt) {
  FWqt_drawing_window w;
  w.resize(100, 80);
  w.show();
  std::vector<QRect> asked;
  w.on_render = [&](const QRegion& area) { asked.push_back(area.boundingRect()); };
  w.background = [] { return EGrgb{0x000000}; };
  w.validate(nullptr);
  EGdevice_rect a{10, 10, 20, 20}, b{60, 50, 70, 60};
  w.invalidate(&a, true);
  w.invalidate(&b, true);
  ASSERT_EQ(asked.size(), 2u);
  // The second paint covers both areas and what lies between them: drawn
  // afresh on a clean background.
  EXPECT_EQ(asked.back(), QRect(QPoint(10, 10), QPoint(69, 59)));
  EXPECT_EQ(w.image().pixel(40, 30) & 0xFFFFFF, 0u);
  EXPECT_EQ(w.image().pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);  // outside: untouched
}
