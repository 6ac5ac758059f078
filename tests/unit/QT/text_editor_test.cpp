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
#include <memory>

#include "CL/text_editor.h"
#include "DB/CELEM/cpt.h"
#include "DB/DIM/dim.h"
#include "DB/SOLVE/freeze.h"
#include "DB/undo.h"
#include "CL/commands.h"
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

// Down, up, double click, up: as the window system sends them.
void double_click(QWidget* canvas, QPoint at) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    const bool down = type != QEvent::MouseButtonRelease;
    QMouseEvent e(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &e);
  }
}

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
    window.reset();
    desktop.shut_down();
    EIset_host(old);
  }

  std::unique_ptr<FWmain_window> window;
  Drawing* d = nullptr;
  GraphicsStream* gs = nullptr;
  QWidget* canvas = nullptr;

  // The desktop program's window, shown and activated, with a new drawing
  // and the focus in the drawing window.
  FWmain_window& open_window() {
    window = std::make_unique<FWmain_window>(&desktop, &qt);
    window->resize(800, 600);
    window->show();
    window->activateWindow();
    desktop.start(EIparse_command_line(1, std::vector<const char*>{"-c"}.data()), false);
    d = desktop.drawing();
    gs = desktop.stream();
    canvas = window->drawing_window();
    canvas->setFocus();
    return *window;
  }
  // A drawing point in the drawing window's pixels.
  QPoint device(DBpoint p) const {
    EGpoint e = gs_lp_to_dp(gs, gs_dwg_to_lp(gs, p));
    return QPoint(e.x, e.y);
  }
};

TEST_F(Editor_window, DoubleClickADimensionTypeAValueAndTheGeometryFollows) {
  FWmain_window& w = open_window();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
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
    double_click(canvas, at);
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

// Equations typed on the drawing drive labelled dimensions: w = 2*h, then
// h = 3; both dimensions and their geometry follow. A value typed into a
// labelled dimension is refused (70), and so is an equation that
// over-constrains (65); after "Undo editing" the drawing is as it was.
TEST_F(Editor_window, EquationsTypedOnTheDrawingDriveLabelledDimensions) {
  FWmain_window& w = open_window();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // A fixed corner, w across and h up from it.
  Char_pt* a = DBcreate_cpt(d, 0, 0);
  Char_pt* b = DBcreate_cpt(d, 3, 0);
  Char_pt* c = DBcreate_cpt(d, 0, 2);
  DBset_fixed_point(d, a, true);
  Dimension* dims[2] = {};
  const char* texts[2] = {"w 3", "h 2"};
  for (int i = 0; i < 2; ++i) {
    CLrestart_undo();
    dims[i] = DBnew_linear_dimension(d, a, i ? c : b, i ? DBdim_mode_vertical : DBdim_mode_horizontal);
    ASSERT_EQ(DBadd_dimension(d, dims[i]), 1);
    CLrestart_undo();
    ASSERT_EQ(DBset_dimension_text(dims[i]->dim_text, texts[i]), 0);
  }
  QTest::qWait(50);
  QPlainTextEdit* editor = nullptr;
  // Draw > Equation, a click on an empty place, the text, Enter.
  // Equations go in the view's upper left, one under the other.
  const DBbox view = gs_get_view(gs);
  auto place = [&](int row) {
    return DBpoint{view.xmin + 0.1 * (view.xmax - view.xmin), view.ymax - (0.1 + 0.08 * row) * (view.ymax - view.ymin)};
  };
  auto equation = [&](DBpoint at, const char* text) {
    w.action(CLcmd_equation)->trigger();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, device(at));
    editor = qt.text_editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    QTest::keyClicks(editor, QString::fromLatin1(text));
    QTest::keyClick(editor, Qt::Key_Return);
  };
  equation(place(0), "w = 2*h");
  ASSERT_FALSE(editor->isVisible());
  EXPECT_NEAR(DBcpt_position(b).x, 2 * DBcpt_position(c).y, 1e-6);
  equation(place(1), "h = 3");
  EXPECT_NEAR(DBcpt_position(c).y, 3, 1e-6);
  EXPECT_NEAR(DBcpt_position(b).x, 6, 1e-6);
  EXPECT_EQ(std::string(DBstring_text(dims[0]->dim_text->text)).substr(0, 3), "w 6");
  EXPECT_EQ(std::string(DBstring_text(dims[1]->dim_text->text)).substr(0, 3), "h 3");

  // Typing into w's dimension: refused, the drawing as it was.
  const std::string before = FWdrawing_snapshot(d);
  {
    QTest::qWait(50);
    const DBbox box = DBtext_box(d, dims[0]->dim_text);
    const QPoint at = device(DBpoint{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2});
    desktop.command(CLcmd_select);
    double_click(canvas, at);
    ASSERT_TRUE(editor->isVisible());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "w 70");
    FWbox_answerer answerer;
    answerer.then(FWbox_answerer::press_text(QString::fromUtf8(EIstring(73))));  // Undo editing
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text.toStdString(), EIstring(70));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(FWdrawing_snapshot(d), before);
  }
  // An equation that over-constrains.
  {
    FWbox_answerer answerer;
    answerer.then(FWbox_answerer::press_text(QString::fromUtf8(EIstring(73))));
    equation(place(2), "w = 5");
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text.toStdString(), EIstring(65));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(FWdrawing_snapshot(d), before);
    EXPECT_NEAR(DBcpt_position(b).x, 6, 1e-6);
  }
}

}  // namespace
