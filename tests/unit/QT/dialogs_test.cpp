// The desktop's dialogs as a user meets them: the Equations window opened
// from its menu item, equations typed into it, committed with Recalc or
// Enter, refused with the drawing left as it was, and closed; the font
// dialog choosing the default text style.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <tuple>

#include "CL/dialogs/equations_dialog.h"
#include "CL/commands.h"
#include "DB/CELEM/cpt.h"
#include "DB/DIM/dim.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/freeze.h"
#include "DB/TEXTELEM/font.h"
#include "DB/TEXTELEM/text.h"
#include "DB/undo.h"
#include "DB/records.h"
#include "EI/shell.h"
#include "config_env.h"
#include "desktop.h"
#include "dialog_runner.h"
#include "equations_window.h"
#include "font_window.h"
#include "headless_host.h"
#include "main_window.h"
#include "qt_host.h"

namespace {

struct Dialogs : testing::Test {
  FWtemp_config config;
  FWdesktop desktop;
  FWqt_host qt;  // the window's host parts; the boxes stay with the headless host

  void SetUp() override { FWheadless().clear(); }
  void TearDown() override { desktop.shut_down(); }
  void start() {
    const char* a[] = {"formwright", "-c"};
    desktop.start(EIparse_command_line(2, a), false);
  }
  // The item is checked as the Settings menu shows it.
  bool checked(FWmain_window& w, int id) {
    for (QAction* m : w.menuBar()->actions())
      if (m->menu() && m->menu()->actions().contains(w.action(id))) emit m->menu()->aboutToShow();
    return w.action(id)->isChecked();
  }
};

double x(Char_pt* p) { return DBcpt_position(p).x; }
double y(Char_pt* p) { return DBcpt_position(p).y; }

TEST_F(Dialogs, EquationsTypedIntoTheWindowReshapeTheDrawing) {
  FWmain_window w(&desktop, &qt);
  w.resize(800, 600);
  w.show();
  start();
  Drawing* d = desktop.drawing();
  // Two labelled dimensions from a fixed corner: w across, h up.
  Char_pt* a = DBcreate_cpt(d, 0, 0);
  Char_pt* b = DBcreate_cpt(d, 3, 0);
  Char_pt* c = DBcreate_cpt(d, 0, 2);
  DBset_fixed_point(d, a, true);
  for (auto [to, mode, text] : {std::tuple{b, DBdim_mode_horizontal, "w 3"}, std::tuple{c, DBdim_mode_vertical, "h 2"}}) {
    CLrestart_undo();
    Dimension* dim = DBnew_linear_dimension(d, a, to, mode);
    ASSERT_EQ(DBadd_dimension(d, dim), 1);
    CLrestart_undo();
    ASSERT_EQ(DBset_dimension_text(dim->dim_text, text), 0);
  }

  ASSERT_NE(w.action(CLcmd_equations), nullptr);
  EXPECT_EQ(w.action(CLcmd_equations)->text(), "  &Equations...");
  w.action(CLcmd_equations)->trigger();
  FWequations_window* eq = FWequations_window_now();
  ASSERT_NE(eq, nullptr);
  EXPECT_TRUE(eq->isVisible());
  EXPECT_TRUE(checked(w, CLcmd_equations));
  EXPECT_EQ(eq->list()->count(), 0);
  EXPECT_FALSE(eq->button(CLeqdlg_recalc)->isEnabled());

  auto type = [&](const char* text) {
    QTest::mouseClick(eq->button(CLeqdlg_new), Qt::LeftButton);
    eq->edit()->clear();
    QTest::keyClicks(eq->edit(), QString::fromLatin1(text));
  };
  type("w = 2*h");
  EXPECT_TRUE(eq->button(CLeqdlg_recalc)->isEnabled());
  QTest::mouseClick(eq->button(CLeqdlg_recalc), Qt::LeftButton);
  ASSERT_EQ(eq->list()->count(), 1);
  EXPECT_EQ(eq->list()->item(0)->text(), "w = 2*h");
  EXPECT_NEAR(x(b) - x(a), 2 * (y(c) - y(a)), 1e-6);

  // Enter presses Recalc, the default button while a text waits.
  type("h = 3");
  QTest::keyClick(eq->edit(), Qt::Key_Return);
  EXPECT_EQ(eq->list()->count(), 2);
  EXPECT_NEAR(y(c), 3, 1e-6);
  EXPECT_NEAR(x(b), 6, 1e-6);

  // An equation that over-constrains is refused: its message, no entry,
  // the geometry where it was.
  FWheadless().clear();
  type("w = 5");
  QTest::mouseClick(eq->button(CLeqdlg_recalc), Qt::LeftButton);
  EXPECT_EQ(FWheadless().count(65), 1);
  EXPECT_EQ(eq->list()->count(), 2);
  EXPECT_NEAR(x(b), 6, 1e-6);

  // Editing an entry: select it, change its text, Recalc.
  eq->list()->setCurrentRow(1);
  EXPECT_EQ(eq->edit()->text(), "h = 3");
  eq->edit()->clear();
  QTest::keyClicks(eq->edit(), QStringLiteral("h = 4"));
  QTest::mouseClick(eq->button(CLeqdlg_recalc), Qt::LeftButton);
  EXPECT_EQ(eq->list()->item(1)->text(), "h = 4");
  EXPECT_NEAR(x(b), 8, 1e-6);

  QTest::mouseClick(eq->button(CLeqdlg_close), Qt::LeftButton);
  EXPECT_FALSE(eq->isVisible());
  EXPECT_EQ(CLequations_open_dialog(), nullptr);
  EXPECT_FALSE(checked(w, CLcmd_equations));
}

// A new drawing closes the window: its list named the old drawing's
// equations.
TEST_F(Dialogs, TheEquationsWindowClosesWithItsDrawing) {
  FWmain_window w(&desktop, &qt);
  w.show();
  start();
  w.action(CLcmd_equations)->trigger();
  ASSERT_TRUE(FWequations_window_now()->isVisible());
  desktop.drawing()->settings.modified = 0;
  w.action(CLcmd_new)->trigger();
  EXPECT_EQ(CLequations_open_dialog(), nullptr);
  EXPECT_FALSE(FWequations_window_now()->isVisible());
}

TEST_F(Dialogs, TheFontDialogSetsTheDefaultTextStyle) {
  FWmain_window w(&desktop, &qt);
  w.show();
  start();
  ASSERT_NE(w.action(701), nullptr);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<FWfont_window*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = true;
    EXPECT_GT(dialog->faces()->count(), 0);
    dialog->size()->setEditText(QStringLiteral("20"));
    dialog->findChildren<QCheckBox*>().at(0)->setChecked(true);  // Bold
    dialog->accept();
  });
  w.action(701)->trigger();
  EXPECT_TRUE(seen);
  Font* f = desktop.drawing()->fonts;  // the first of the chain is the default for new texts
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, 20);
  EXPECT_TRUE(f->bold);
}

}  // namespace
