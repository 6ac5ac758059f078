// The desktop shell with the headless host: start-up with and without a
// drawing named, the close questions, Save that never loses the file it
// replaces, Open that keeps the work when the file cannot be read, the
// commands not yet available; and the main window's menus and close.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DB/DRAWING/drawing.h"
#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/OELEM/oelem.h"
#include "DB/dwgfile.h"
#include "DB/genobj.h"
#include "EG/gstream.h"
#include "drawing_window.h"
#include "EI/files.h"
#include "EI/shell.h"
#include "config_env.h"
#include "desktop.h"
#include "drawing_snapshot.h"
#include "headless_host.h"
#include "main_window.h"
#include "qt_host.h"

namespace {

// Reads a whole file as raw bytes, so a file can be compared byte for byte before and after a
// save.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a temporary configuration and one desktop whose file dialogs are replaced by
// lambdas, so no real dialog opens. Open counts its calls and returns an empty path; Save As
// returns save_answer.
struct Desktop : testing::Test {
  FWtemp_config config;
  FWdesktop desktop;
  int open_dialogs = 0;
  std::string save_answer;
  // This is the DBlive_count value taken in SetUp. TearDown shuts the desktop down and expects the
  // same value, so a test that leaves a drawing or element alive fails.
  long live = 0;

  void SetUp() override {
    // The headless host is shared, so its recorded messages and queued answers are cleared to make
    // each test's counts start at zero.
    FWheadless().clear();
    live = DBlive_count();
    desktop.choose_open_path = [this] {
      ++open_dialogs;
      return std::string();
    };
    desktop.choose_save_path = [this](const std::string&) { return save_answer; };
  }
  void TearDown() override {
    desktop.shut_down();
    EXPECT_EQ(DBlive_count(), live);
  }
  std::string file(const char* name) const { return config.dir + "/" + name; }
  // A drawing file with `points` points.
  std::string make_drawing(const char* name, int points) {
    Drawing* d = DBnew_drawing();
    DBset_active_drawing(d);
    for (int i = 0; i < points; ++i) DBcreate_cpt(d, i, i);
    std::string path = file(name);
    EXPECT_EQ(DBsave_drawing_file(d, path.c_str(), nullptr), 0);
    DBset_active_drawing(nullptr);
    DBfree_drawing(d);
    return path;
  }
  EIcommand_line args(std::vector<const char*> a) {
    return EIparse_command_line(static_cast<int>(a.size()), a.data());
  }
  // Marks the desktop's drawing as changed, so that closing it or starting New asks the save
  // question, message 31.
  void modify() { desktop.drawing()->settings.modified = 1; }
};

TEST_F(Desktop, ANameWithoutExtensionOpensTheFwFile) {
  std::string path = make_drawing("part.fw", 3);
  std::string bare = file("part");
  // The name has no extension; the desktop finds the same name with .fw, so path() is the full
  // part.fw path and the title shows the extension.
  ASSERT_TRUE(desktop.start(args({bare.c_str()}), false));
  EXPECT_EQ(desktop.path(), path);
  EXPECT_EQ(desktop.title(), "Formwright - part.fw");
  EXPECT_NE(DBfirst_cpt(desktop.drawing()), nullptr);
  // A drawing just opened counts as unmodified even though it holds points.
  EXPECT_EQ(desktop.drawing()->settings.modified, 0u);
  EXPECT_EQ(open_dialogs, 0);
  EXPECT_EQ(FWheadless().count(154), 0);
}

TEST_F(Desktop, AMissingFileGivesMessage154AndAnUntitledDrawing) {
  std::string missing = file("nothing");
  ASSERT_TRUE(desktop.start(args({missing.c_str()}), false));
  // The missing file gives message 154, yet start still returns true and leaves an untitled
  // drawing active.
  EXPECT_EQ(FWheadless().count(154), 1);
  EXPECT_EQ(desktop.path(), "");
  EXPECT_EQ(desktop.title(), "Formwright - Untitled");
  ASSERT_NE(desktop.drawing(), nullptr);
  EXPECT_EQ(DBactive_drawing(), desktop.drawing());
}

TEST_F(Desktop, TheOpenDialogAtStartUnlessShiftOrMinusC) {
  struct Case {
    std::vector<const char*> args;
    bool shift;
    int dialogs;
  } cases[] = {{{}, false, 1}, {{}, true, 0}, {{"-c"}, false, 0}};
  for (const Case& c : cases) {
    open_dialogs = 0;
    desktop.start(args(c.args), c.shift);
    EXPECT_EQ(open_dialogs, c.dialogs) << c.shift;
  }
}

TEST_F(Desktop, PrintAndExitEndsTheProgramAfterTheOpenedDrawing) {
  std::string path = make_drawing("p.fw", 1);
  // With -p the named drawing is opened and start returns false so the program ends. Printing is
  // not built, so message 40 is shown instead.
  EXPECT_FALSE(desktop.start(args({"-p", path.c_str()}), false));
  EXPECT_EQ(FWheadless().count(40), 1);  // printing is not available yet
  // Without a drawing opened, -p does nothing.
  FWheadless().clear();
  EXPECT_TRUE(desktop.start(args({"-pc"}), false));
  EXPECT_EQ(FWheadless().count(40), 0);
}

TEST_F(Desktop, TheMacroOfMinusMRunsOnTheFirstDrawing) {
  std::string macro = file("m.fwx");
  // The macro holds one print statement; its text arriving at the headless host as a prompt event
  // shows that it ran.
  std::ofstream(macro) << "print \"from the macro\"\n";
  ASSERT_TRUE(desktop.start(args({"-c", "-m", macro.c_str()}), false));
  bool printed = false;
  for (const auto& e : FWheadless().events())
    printed |= e.kind == FWheadless_host::Event::prompt && e.text == "from the macro";
  EXPECT_TRUE(printed);
  EXPECT_EQ(desktop.path(), "");  // the macro is not taken for the drawing
}

TEST_F(Desktop, CancelOnTheCloseQuestionKeepsEverything) {
  desktop.start(args({"-c"}), false);
  Drawing* d = desktop.drawing();
  DBcreate_cpt(d, 1, 2);
  modify();
  // push_answer queues the button that the next question box receives. Cancel makes
  // close_questions return false and leaves the drawing, its point and its modified flag alone.
  FWheadless().push_answer(EIbutton_cancel);
  EXPECT_FALSE(desktop.close_questions());
  EXPECT_EQ(FWheadless().count(31), 1);
  EXPECT_EQ(desktop.drawing(), d);
  EXPECT_EQ(d->settings.modified, 1u);
  EXPECT_NE(DBfirst_cpt(d), nullptr);

  // No answers the same question without saving, and the close goes ahead.
  FWheadless().push_answer(EIbutton_no);
  EXPECT_TRUE(desktop.close_questions());
}

TEST_F(Desktop, YesSavesAndAFailedOrCancelledSaveStopsTheClose) {
  desktop.start(args({"-c"}), false);
  modify();
  save_answer = "";  // Save As cancelled
  FWheadless().push_answer(EIbutton_yes);
  EXPECT_FALSE(desktop.close_questions());

  // The answered name has no extension, so the save adds .fw. Afterwards the flag is clear, so the
  // third close asks nothing: the question was shown twice in all.
  save_answer = file("saved");
  FWheadless().push_answer(EIbutton_yes);
  EXPECT_TRUE(desktop.close_questions());
  EXPECT_EQ(desktop.path(), file("saved.fw"));
  EXPECT_TRUE(std::filesystem::exists(file("saved.fw")));
  EXPECT_EQ(desktop.drawing()->settings.modified, 0u);
  EXPECT_EQ(desktop.title(), "Formwright - saved.fw");
  EXPECT_TRUE(desktop.close_questions());  // nothing to ask any more
  EXPECT_EQ(FWheadless().count(31), 2);
}

TEST_F(Desktop, CloseIsRefusedWhileADialogIsOpen) {
  desktop.start(args({"-c"}), false);
  // While a dialog reports itself open, the close is refused with message 79.
  desktop.dialog_open = [] { return true; };
  EXPECT_FALSE(desktop.close_questions());
  EXPECT_EQ(FWheadless().count(79), 1);
}

// A save that fails half-way must not cost the file it was to replace, nor
// the backup; the next save that succeeds keeps the old file as the backup.
TEST_F(Desktop, AFailedSaveLeavesTheOldFileAsItWas) {
  std::string path = make_drawing("keep.fw", 2);
  std::string before = read_all(path);
  ASSERT_TRUE(desktop.start(args({path.c_str()}), false));
  DBcreate_cpt(desktop.drawing(), 7, 7);
  modify();
  // With backups on, a successful save keeps the file it replaces as keep.bkp; the failed save
  // must not have made that backup yet.
  desktop.make_backup = true;
  // Writes fail with ENOSPC until EIreset_file_faults. The save returns -1 and shows message 2028,
  // and the drawing stays marked as modified.
  EIfail_file_call(EIcall_write, ENOSPC);
  EXPECT_EQ(desktop.save(), -1);
  EIreset_file_faults();
  EXPECT_EQ(read_all(path), before);
  EXPECT_FALSE(std::filesystem::exists(file("keep.bkp")));
  EXPECT_EQ(desktop.drawing()->settings.modified, 1u);
  EXPECT_EQ(FWheadless().count(2028), 1);
  EXPECT_EQ(desktop.save(), 0);
  EXPECT_NE(read_all(path), before);
  EXPECT_EQ(read_all(file("keep.bkp")), before);
  // Only the drawing and its backup may remain; the .ini configuration and any directories are
  // skipped, so a temporary file left by either save would fail the check.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(config.dir))
    if (e.path().extension() != ".ini" && !e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"keep.bkp", "keep.fw"})) << "no temporary file is left";
}

TEST_F(Desktop, AnUnreadableFileKeepsTheWorkInHand) {
  desktop.start(args({"-c"}), false);
  Drawing* d = desktop.drawing();
  DBcreate_cpt(d, 3, 3);
  std::string junk = file("junk.fw");
  std::ofstream(junk) << "not a drawing at all";
  // The file has a .fw name but not a drawing's content. open_by_name returns -1, the drawing in
  // hand stays, still untitled, and at least one message reaches the host.
  EXPECT_EQ(desktop.open_by_name(junk), -1);
  EXPECT_EQ(desktop.drawing(), d);
  EXPECT_EQ(desktop.path(), "");
  EXPECT_GT(FWheadless().events().size(), 0u);
}

TEST_F(Desktop, CommandsNotYetBuiltAnswerMessage40) {
  desktop.start(args({"-c"}), false);
  // Each id here returns -1 and shows message 40 once; clearing the host for each id keeps the
  // counts apart.
  for (int id : {415, 853, 961, 9999}) {
    FWheadless().clear();
    EXPECT_EQ(desktop.command(id), -1) << id;
    EXPECT_EQ(FWheadless().count(40), 1) << id;
  }
  FWheadless().clear();
  modify();
  FWheadless().push_answer(EIbutton_cancel);
  Drawing* d = desktop.drawing();
  EXPECT_EQ(desktop.command(CLcmd_new), -1);  // asks first; Cancel keeps the drawing
  EXPECT_EQ(desktop.drawing(), d);
  FWheadless().push_answer(EIbutton_no);
  // No throws the changes away, so New returns 0 and a drawing is present. The save question was
  // asked both times, which gives two 31 messages.
  EXPECT_EQ(desktop.command(CLcmd_new), 0);
  EXPECT_NE(desktop.drawing(), nullptr);
  EXPECT_EQ(FWheadless().count(31), 2);
}

// Inherits the Desktop setup and its live-count check; each test builds its main window over the
// same desktop.
struct Window : Desktop {
  FWqt_host qt;  // the window's host parts; the boxes stay with the headless host
};

TEST_F(Window, MenusCarryCommandsAndUnbuiltOnesSayNotImplemented) {
  FWmain_window w(&desktop, &qt);
  desktop.start(args({"-c"}), false);
  QStringList titles;
  for (QAction* a : w.menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles.front(), "&File");
  EXPECT_FALSE(titles.contains("De&bug"));  // only with EnableDebug
  ASSERT_NE(w.action(112), nullptr);
  EXPECT_EQ(w.action(112)->text(), "E&xit");
  ASSERT_NE(w.action(415), nullptr);
  w.action(415)->trigger();
  EXPECT_EQ(FWheadless().count(40), 1);
  EXPECT_EQ(w.scroll_bar(0)->maximum(), 1000);
  EXPECT_EQ(w.scroll_bar(1)->minimum(), 0);
  EXPECT_EQ(w.windowTitle(), "Formwright - Untitled");
}

TEST_F(Window, TheDebugMenuAndLogWindowComeWithEnableDebug) {
  config.write_file("[Formwright]\nEnableDebug=1\n");
  // The file written after SetUp takes effect through EIapply_settings. The window lives in its
  // own scope so that it is destroyed before EIdebug_reset.
  EIapply_settings();
  ASSERT_TRUE(EIdebug_setup("formwright"));
  {
    FWmain_window w(&desktop, &qt);
    QStringList titles;
    for (QAction* a : w.menuBar()->actions()) titles << a->text();
    EXPECT_TRUE(titles.contains("De&bug"));
    ASSERT_NE(w.action(CLcmd_debug_panel), nullptr);
    EXPECT_EQ(w.action(CLcmd_debug_panel)->text(), "&Debug...");
    ASSERT_NE(w.debug_window(), nullptr);
    // The log window exists from the start but stays hidden until it is asked for.
    EXPECT_FALSE(w.debug_window()->isVisible());
  }
  EIdebug_reset();
}

// The program starts in Select mode; a click in the drawing window selects
// the point under the pointer.
TEST_F(Window, AClickInSelectModeSelectsThePointUnderThePointer) {
  FWmain_window w(&desktop, &qt);
  w.resize(640, 480);
  w.show();
  desktop.start(args({"-c"}), false);
  // Command 201 is the Select mode the program starts in.
  EXPECT_EQ(EGcommand_id(), 201);
  Drawing* d = desktop.drawing();
  GraphicsStream* gs = desktop.stream();
  ASSERT_NE(gs, nullptr);
  gs_begin(gs);
  gs_end(gs);
  DBbox view = gs_get_view(gs);
  // The point is placed at the centre of the stream's view, so it lies inside the window.
  Char_pt* p = DBcreate_cpt(d, (view.xmin + view.xmax) / 2, (view.ymin + view.ymax) / 2);
  // Its pixel position comes from two mappings: drawing to logical units, then logical units to
  // device pixels.
  EGpoint at = gs_lp_to_dp(gs, gs_dwg_to_lp(gs, DBcpt_position(p)));
  // A press with the left button held, then a release with no button held, makes one left click at
  // the point, sent straight to the drawing window.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(at.x, at.y), w.drawing_window()->mapToGlobal(QPointF(at.x, at.y)), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.drawing_window(), &e);
  }
  EXPECT_GT(p->sel, 0);
}

// The accelerator table becomes the window's shortcuts; "." is Fix, which
// asks for one selected point.
TEST_F(Window, AcceleratorsReachTheDispatcher) {
  FWmain_window w(&desktop, &qt);
  desktop.start(args({"-c"}), false);
  QAction* fix = nullptr;
  // The "." shortcut may sit on an action that belongs to no menu, so the search covers all of the
  // window's actions.
  for (QAction* a : w.actions())
    if (a->shortcut() == QKeySequence(QStringLiteral("."))) fix = a;
  ASSERT_NE(fix, nullptr);
  FWheadless().clear();
  fix->trigger();
  // With nothing selected, Fix shows message 32, its request for one selected point.
  EXPECT_EQ(FWheadless().count(32), 1);
  EXPECT_EQ(w.action(203)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z"))) << "the menu keeps its own key";
}

TEST_F(Window, OpeningAMenuGreysWhatCannotApply) {
  FWmain_window w(&desktop, &qt);
  desktop.start(args({"-c"}), false);
  // The second menu-bar entry is taken as the Edit menu. Emitting aboutToShow runs the same update
  // as opening the menu, so 203 (Undo, on Ctrl+Z) and 202 can be checked before and after a point
  // exists.
  QMenu* edit = w.menuBar()->actions().at(1)->menu();
  ASSERT_NE(edit, nullptr);
  emit edit->aboutToShow();
  EXPECT_FALSE(w.action(203)->isEnabled()) << "nothing to undo";
  EXPECT_FALSE(w.action(202)->isEnabled()) << "no elements to select";
  DBcreate_cpt(desktop.drawing(), 1, 1);
  emit edit->aboutToShow();
  EXPECT_TRUE(w.action(202)->isEnabled());
}

// Through the real window: a line and a circle drawn with their menu items
// and the mouse, an end of the line dragged, the circle box-selected and
// deleted with the Delete key; Ctrl+Z gives back the drawing as it was just
// before the Delete, with the line still where the drag left it.
TEST_F(Window, CtrlZAfterDeleteGivesBackTheDeleteOnlyNotTheDragBeforeIt) {
  FWmain_window w(&desktop, &qt);
  w.resize(800, 600);
  w.show();
  // The window is shown and waited on until it is active, and the canvas is given focus, before
  // the Delete and Ctrl+Z key clicks.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  desktop.start(args({"-c"}), false);
  Drawing* d = desktop.drawing();
  GraphicsStream* gs = desktop.stream();
  QWidget* canvas = w.drawing_window();
  canvas->setFocus();
  // Maps a drawing point to canvas pixels by the same two steps the stream uses.
  auto device = [&](DBpoint p) {
    EGpoint e = gs_lp_to_dp(gs, gs_dwg_to_lp(gs, p));
    return QPoint(e.x, e.y);
  };
  // Walks the drawing's elements with DBfirst_grelem and DBnext_grelem and returns the first of
  // the given type, or null if there is none.
  auto first_of = [&](int type) -> Genobj* {
    for (Genobj* g = DBfirst_grelem(d); g; g = DBnext_grelem(d))
      if (g->type == type) return g;
    return nullptr;
  };
  const QPoint mid(canvas->width() / 2, canvas->height() / 2);

  ASSERT_NE(w.action(401), nullptr);
  w.action(401)->trigger();  // object lines
  // The line runs 150 pixels, 100 below the centre from x -200 to -50. The box later drawn around
  // the circle spans x +60 to +240 and y -190 to -10, so it cannot catch the line.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, mid + QPoint(-200, 100));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, mid + QPoint(-50, 100));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, mid + QPoint(-50, 100));  // the pen is lifted
  QTest::mouseClick(canvas, Qt::RightButton, {}, mid);
  ASSERT_NE(w.action(418), nullptr);
  w.action(418)->trigger();  // object circle by centre and radius
  // The centre is at (+150, -100) and the second click is 50 pixels to its right, so the radius is
  // 50 pixels and the 180-pixel box later encloses the whole circle.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, mid + QPoint(150, -100));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, mid + QPoint(200, -100));
  QTest::mouseClick(canvas, Qt::RightButton, {}, mid);
  auto* line = static_cast<Oline*>(first_of(DBoline));
  auto* circle = static_cast<Ocircle*>(first_of(DBocircle));
  ASSERT_NE(line, nullptr);
  ASSERT_NE(circle, nullptr);

  // The drag of the line's second end.
  const QPoint end = device(DBcpt_position(line->pt2));
  const DBpoint end_before = DBcpt_position(line->pt2);
  // The press on the end, two moves and a release 40 and 20 pixels away make one drag; the end's x
  // must change for it to count.
  QTest::mousePress(canvas, Qt::LeftButton, {}, end);
  QTest::mouseMove(canvas, end + QPoint(20, 10));
  QTest::mouseMove(canvas, end + QPoint(40, 20));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, end + QPoint(40, 20));
  const DBpoint end_dragged = DBcpt_position(line->pt2);
  ASSERT_NE(end_dragged.x, end_before.x) << "the drag did not move the end";

  // A box around the circle.
  const QPoint centre = device(DBccircle_center(circle->ccircle));
  // The box runs from 90 pixels up-left of the centre to 90 pixels down-right of it, enclosing the
  // circle of radius 50.
  QTest::mousePress(canvas, Qt::LeftButton, {}, centre + QPoint(-90, -90));
  QTest::mouseMove(canvas, centre);
  QTest::mouseMove(canvas, centre + QPoint(90, 90));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, centre + QPoint(90, 90));
  ASSERT_GT(circle->sel, 0);

  // The snapshot is taken after the drag and the selection, so Ctrl+Z must bring back exactly this
  // state and not the one from before the drag.
  const std::string before_delete = FWdrawing_snapshot(d);
  QTest::keyClick(canvas, Qt::Key_Delete);
  EXPECT_EQ(first_of(DBocircle), nullptr) << "Delete did not delete the circle";
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(FWdrawing_snapshot(d), before_delete);
  EXPECT_EQ(DBcpt_position(line->pt2).x, end_dragged.x) << "Ctrl+Z took back the drag too";
}

TEST_F(Window, ExitAsksAboutChangesAndCancelKeepsTheWindow) {
  FWmain_window w(&desktop, &qt);
  w.show();
  desktop.start(args({"-c"}), false);
  modify();
  // Exit (112) asks the save question. Cancel keeps the window and its drawing; No then closes the
  // window and leaves the desktop without a drawing, with message 31 shown twice.
  FWheadless().push_answer(EIbutton_cancel);
  w.action(112)->trigger();
  EXPECT_TRUE(w.isVisible());
  EXPECT_NE(desktop.drawing(), nullptr);
  FWheadless().push_answer(EIbutton_no);
  w.action(112)->trigger();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(desktop.drawing(), nullptr);
  EXPECT_EQ(FWheadless().count(31), 2);
}

}  // namespace
