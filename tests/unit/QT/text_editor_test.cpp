// The in-place editor in the desktop program, driven through its real
// widgets on the offscreen platform: two points drawn, one fixed, a
// horizontal dimension between them; a double click on its text opens the
// one edit control over it, a typed value and Enter move the free point; a
// text the dimension refuses shows its message and leaves the drawing as it
// was.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "CL/text_editor.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/TEXTELEM/text.h"
#include "DB/genobj.h"
#include "DB/grelem.h"
#include "DB/string_record.h"
#include "EG/gstream.h"
#include "EI/shell.h"
#include "box_answerer.h"
#include "config_env.h"
#include "desktop.h"
#include "drawing_snapshot.h"
#include "drawing_window.h"
#include "headless_host.h"
#include "main_window.h"
#include "qt_host.h"

namespace {

struct Editor_window : testing::Test {
  FWtemp_config config;
  FWdesktop desktop;
  FWqt_host qt;
  EIhost* old = nullptr;

  void SetUp() override {
    FWheadless().clear();
    desktop.choose_open_path = [] { return std::string(); };
    old = EIset_host(&qt);
  }
  void TearDown() override {
    desktop.shut_down();
    EIset_host(old);
  }
};

TEST_F(Editor_window, DoubleClickADimensionTypeAValueAndTheGeometryFollows) {
  FWmain_window w(&desktop, &qt);
  w.resize(800, 600);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  desktop.start(EIparse_command_line(1, std::vector<const char*>{"-c"}.data()), false);
  Drawing* d = desktop.drawing();
  GraphicsStream* gs = desktop.stream();
  QWidget* canvas = w.drawing_window();
  canvas->setFocus();
  auto device = [&](DBpoint p) {
    EGpoint e = gs_lp_to_dp(gs, gs_dwg_to_lp(gs, p));
    return QPoint(e.x, e.y);
  };
  const QPoint mid(canvas->width() / 2, canvas->height() / 2);

  // Two points.
  ASSERT_NE(w.action(404), nullptr);
  w.action(404)->trigger();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, mid + QPoint(-150, 60));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, mid + QPoint(100, 60));
  QTest::mouseClick(canvas, Qt::RightButton, {}, mid);
  Char_pt* a = DBfirst_cpt(d);
  ASSERT_NE(a, nullptr);
  Char_pt* b = DBnext_cpt(d);
  ASSERT_NE(b, nullptr);
  if (DBcpt_position(b).x < DBcpt_position(a).x) std::swap(a, b);

  // The left one fixed.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, device(DBcpt_position(a)));
  ASSERT_GT(a->sel, 0);
  desktop.command(309);
  const double ax = DBcpt_position(a).x;

  // The horizontal dimension, its text placed above.
  ASSERT_NE(w.action(501), nullptr);
  w.action(501)->trigger();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, device(DBcpt_position(a)));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, device(DBcpt_position(b)));
  QTest::mouseMove(canvas, mid + QPoint(-20, -60));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, mid + QPoint(-20, -60));
  QTest::mouseClick(canvas, Qt::RightButton, {}, mid);
  Genobj* first = DBclass_chain(d, DBclass_dims);
  ASSERT_NE(first, nullptr);
  auto* dim = static_cast<Dimension*>(first);
  Dim_text* t = dim->dim_text;
  QTest::qWait(50);  // the idle redraw lays the text out

  auto open = [&] {
    const DBbox box = DBtext_box(d, t);
    const QPoint at = device(DBpoint{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2});
    // Down, up, double click, up: as the window system sends them.
    const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease};
    for (QEvent::Type type : types) {
      const bool down = type != QEvent::MouseButtonRelease;
      QMouseEvent e(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(canvas, &e);
    }
  };
  open();
  QPlainTextEdit* editor = qt.text_editor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->parentWidget(), canvas);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(CLedited_text(), t);
  EXPECT_EQ(editor->toPlainText().toStdString(), DBstring_text(t->text));
  const QPoint corner = device(DBpoint{t->x, t->y});
  EXPECT_TRUE(editor->geometry().adjusted(-1, -1, 1, 1).contains(corner)) << "laid over the text";

  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "1.5");
  EXPECT_EQ(editor->toPlainText(), "1.5") << "'.' is typed, not the Fix accelerator";
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(CLedited_text(), nullptr);
  EXPECT_NEAR(DBcpt_position(a).x, ax, 1e-9);
  EXPECT_NEAR(DBcpt_position(b).x, ax + 1.5, 1e-9);
  EXPECT_NEAR(DBeval(dim->value), 1.5, 1e-9);

  // A text the dimension refuses: its message, Undo editing, nothing changed.
  const std::string before = FWdrawing_snapshot(d);
  open();
  ASSERT_TRUE(editor->isVisible());
  EXPECT_EQ(qt.text_editor(), editor) << "one control for every edit";
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "abc");
  FWbox_answerer answerer;
  answerer.then(FWbox_answerer::press_text(QString::fromUtf8(EIstring(73))));  // Undo editing
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].text.toStdString(), EIstring(67));
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(FWdrawing_snapshot(d), before);
  EXPECT_NEAR(DBcpt_position(b).x, ax + 1.5, 1e-9);
}

}  // namespace
