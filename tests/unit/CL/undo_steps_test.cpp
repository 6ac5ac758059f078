// One Undo takes back exactly the last command, whichever way the commands
// came: through the dispatcher (Delete from the keys, Move to Layer, Solve
// Now, the pre-selected Delete finished by a double click), through the
// mouse (a drag, a box selection) or by the clicks of a mode (lines,
// circles, points). After the Undo the drawing is the one just before the
// last command, never the one before the command ahead of it.
#include <string>

#include "CL/create.h"
#include "CL/delete_command.h"
#include "CL/dimcmd.h"
#include "DB/OELEM/oelem.h"
#include "cl_fixture.h"
#include "drawing_snapshot.h"

namespace {

struct CLundo_steps_test : CLtest {
  std::string drawing_now() { return FWdrawing_snapshot(d); }
  void command(int id) { dispatch_command(id, d, gs); }
  void right_click() { send(CLmsg_right_down, device(0, 0)); }
  // A line from (0, 0) to (2, 0) and a circle about (5, 3) of radius 0.5,
  // drawn with their commands.
  void line_and_circle() {
    command(CLcmd_lines);
    click(0, 0);
    click(2, 0);
    click(2, 0);  // the pen is lifted
    right_click();
    command(CLcmd_ocircle_centre);
    click(5, 3);
    click(5.5, 3);
    right_click();
  }
  // The line's second end dragged by 40 pixels to the right.
  void drag_line_end() {
    Oline* line = nullptr;
    for (Genobj* g = DBfirst_grelem(d); g; g = DBnext_grelem(d))
      if (g->type == DBoline) line = static_cast<Oline*>(g);
    ASSERT_NE(line, nullptr);
    const DBpoint end = DBcpt_position(line->pt2);
    click(8, 1);  // empty space: nothing selected
    drag_pixels(end.x, end.y, 40, 0);
  }
  // A box from (4, 2) to (6, 4): the circle and its centre.
  void box_select_circle() {
    press(4, 2);
    move(5, 3);
    move(6, 4);
    release(6, 4);
  }
  Genobj* circle_on_drawing() {
    for (Genobj* g = DBfirst_grelem(d); g; g = DBnext_grelem(d))
      if (g->type == DBocircle) return g;
    return nullptr;
  }
};

// Draw a line and a circle, drag an end of the line, box-select the circle
// and press Delete, then Undo: the circle comes back, the drag stays.
TEST_F(CLundo_steps_test, UndoAfterDeleteGivesBackTheDeleteOnlyNotTheDragBeforeIt) {
  line_and_circle();
  drag_line_end();
  box_select_circle();
  ASSERT_NE(circle_on_drawing(), nullptr);
  ASSERT_TRUE(selected(circle_on_drawing()));
  const std::string before_delete = drawing_now();
  command(CLcmd_delete);
  ASSERT_EQ(circle_on_drawing(), nullptr);
  command(CLcmd_undo);
  EXPECT_EQ(drawing_now(), before_delete);
  command(CLcmd_undo);  // Redo: the delete again
  EXPECT_EQ(circle_on_drawing(), nullptr);
}

// Each last command, after the same history of commands and gestures.
TEST_F(CLundo_steps_test, UndoGivesBackTheDrawingJustBeforeTheLastCommand) {
  struct Case {
    const char* what;
    void (*last)(CLundo_steps_test& t);
  };
  const Case cases[] = {
      {"a drag", [](CLundo_steps_test& t) { t.drag_line_end(); }},
      {"Delete of a box selection",
       [](CLundo_steps_test& t) {
         t.box_select_circle();
         t.command(CLcmd_delete);
       }},
      {"Delete pre-selected, finished by a double click",
       [](CLundo_steps_test& t) {
         EIsettings_in_use().pre_select = 1;
         t.command(CLcmd_delete);
         t.box_select_circle();
         t.double_click(8, 1);
         EIsettings_in_use().pre_select = 0;
       }},
      {"Move to Layer",
       [](CLundo_steps_test& t) {
         t.box_select_circle();
         t.command(CLcmd_move_to_layer);
       }},
      {"Solve Now",
       [](CLundo_steps_test& t) {
         t.d->settings.recalc = 1;
         t.command(CLcmd_calculate);
       }},
      {"Recalc (solving switched on)", [](CLundo_steps_test& t) { t.command(CLcmd_recalc); }},
      {"a line drawn",
       [](CLundo_steps_test& t) {
         t.command(CLcmd_lines);
         t.click(1, 4);
         t.click(3, 4);
         t.click(3, 4);
         t.right_click();
       }},
      {"a circle drawn",
       [](CLundo_steps_test& t) {
         t.command(CLcmd_ocircle_centre);
         t.click(1, 4);
         t.click(1.5, 4);
         t.right_click();
       }},
      {"a point placed",
       [](CLundo_steps_test& t) {
         t.command(CLcmd_point);
         t.click(1, 4);
         t.right_click();
       }},
  };
  CLset_dialog_runner([](int id, Drawing* d, GraphicsStream*) {
    return id == CLcmd_move_to_layer ? CLmove_to_layer_command(d, 5) : CLnot_available;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The history: a delete, a line and a circle drawn, drags without
    // solving (the last one takes the circle's point off the circle, so
    // that Solve Now has something to do), a click on empty space.
    pt(7, 1);
    click(7, 1);
    command(CLcmd_delete);
    line_and_circle();
    d->settings.recalc = 0;
    drag_line_end();
    click(8, 1);
    drag_pixels(5.5, 3, 0, 30);
    click(8, 1);
    const std::string before = drawing_now();
    c.last(*this);
    EXPECT_NE(drawing_now(), before) << "the last command changed nothing";
    command(CLcmd_undo);
    EXPECT_EQ(drawing_now(), before);
    // A clean slate for the next case.
    command(CLcmd_select);
    select_all(d);
    CLdelete_command(d);
    CLreset_select();
    CLdrawing_changed();
    DBend_undo();
    d->settings.recalc = 1;
  }
}

}  // namespace
