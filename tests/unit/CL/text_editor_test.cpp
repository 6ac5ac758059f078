// The in-place text editor through the headless host's edit control: a
// double click opens a dimension text, a note or an equation; typing, the
// keys of the editor, the length limits, growth, a refused text with its
// two answers, an emptied note deleted, the edit ended by a click, by a
// new command or by zooming, Paste Link, and one Undo for a typed value and
// the geometry it moved.
#include <string>
#include <utility>

#include "CL/freeze_commands.h"
#include "CL/text_editor.h"
#include "DB/DIM/dim.h"
#include "DB/SOLVE/expr.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/TEXTELEM/text.h"
#include "DB/context.h"
#include "DB/string_record.h"
#include "cl_fixture.h"
#include "drawing_snapshot.h"

namespace {

struct CLtext_editor_test : CLtest {
  FWheadless_host& host = FWheadless();
  FWheadless_host::Editor& ed = FWheadless().editor;

  void SetUp() override {
    CLtest::SetUp();
    d->settings.ndigits = 2;
  }
  void TearDown() override {
    // Whatever a test left open is ended (Undo editing for a refused text).
    CLclose_text_edit();
    CLtest::TearDown();
  }
  int run(int id) { return dispatch_command(id, d, gs); }

  // Points a (fixed) and b with a horizontal dimension between them.
  struct Dimensioned {
    Char_pt* a;
    Char_pt* b;
    Dimension* dim;
  };
  Dimensioned dimensioned(double ax, double bx, double y) {
    Dimensioned r{pt(ax, y), pt(bx, y), nullptr};
    CLselect(d, r.a, 1);
    EXPECT_EQ(run(CLcmd_fix), -1);
    CLdeselect_all(d);
    CLrestart_undo();
    r.dim = DBnew_linear_dimension(d, r.a, r.b, DBdim_mode_horizontal);
    EXPECT_NE(r.dim, nullptr);
    EXPECT_EQ(DBadd_dimension(d, r.dim), 1);
    CLrestart_undo();
    CLpick_index_drop();
    return r;
  }
  Text_note* note(const char* text, double x, double y) {
    CLrestart_undo();
    Text_note* n = DBnew_text_note(text, DBpoint{x, y});
    EXPECT_NE(n, nullptr);
    DBinsert(d, n);
    CLrestart_undo();
    CLpick_index_drop();
    return n;
  }
  DBpoint centre(Text_elem* t) {
    const DBbox b = DBtext_box(d, t);
    return DBpoint{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
  }
  // A double click on the text, as the mouse sends it.
  void open(Text_elem* t) {
    const DBpoint c = centre(t);
    click(c.x, c.y);
    double_click(c.x, c.y);
    release(c.x, c.y);
  }
  static std::string text_of(Text_elem* t) { return DBstring_text(t->text); }
  static double x(Char_pt* p) { return DBeval(p->xparam); }
  void replace_with(const std::string& s) {
    host.editor_select_all();
    host.editor_type(s);
  }
  bool live_note(Text_note* n) {
    for (Genobj* g = DBclass_chain(d, DBclass_texts); g; g = g->next)
      if (g == n) return true;
    return false;
  }
};

// The user-level loop: double-click a dimension, type a value, Enter; the
// free point follows; one Undo gives back both the value and the geometry.
TEST_F(CLtext_editor_test, ATypedDimensionValueMovesTheGeometryAndOneUndoTakesItBack) {
  Dimensioned r = dimensioned(0, 3, 1);
  Dim_text* t = r.dim->dim_text;
  const std::string before = FWdrawing_snapshot(d);
  open(t);
  ASSERT_EQ(CLedited_text(), t);
  EXPECT_EQ(DBtext_being_edited(), t);
  EXPECT_TRUE(ed.shown && ed.focused);
  EXPECT_EQ(ed.text, "3.00");
  EXPECT_EQ(ed.limit, 99);
  EXPECT_EQ(last_prompt(), EIstring(76));
  {
    // The typing box (with room for the caret) is the editor's; the text
    // keeps the box it is drawn with.
    const Text_box seen = t->box;
    gs_begin(gs);
    const EGrect drawn = gs_text_box(gs, t, DBstring_text(t->text), 0);
    gs_end(gs);
    EXPECT_EQ(seen.right, drawn.xmax);
    EXPECT_EQ(seen.bottom, drawn.ymin);
  }
  EXPECT_FALSE(selected(t)) << "everything is deselected while typing";
  // The editor covers the text's box.
  const EGpoint tl = device(t->x, t->y);
  EXPECT_LE(ed.left, tl.x);
  EXPECT_LE(ed.top, tl.y);
  EXPECT_GT(ed.width, 0);
  EXPECT_GT(ed.height, 0);

  replace_with("5");
  host.editor_key(EIkey_enter);
  EXPECT_EQ(CLedited_text(), nullptr);
  EXPECT_FALSE(ed.shown);
  EXPECT_EQ(last_prompt(), EIstring(9));
  EXPECT_NEAR(x(r.b), 5, 1e-9);
  EXPECT_NEAR(x(r.a), 0, 1e-9);
  EXPECT_EQ(text_of(t), "5");

  EXPECT_EQ(run(CLcmd_undo), 0);
  EXPECT_NEAR(x(r.b), 3, 1e-9);
  EXPECT_NEAR(DBeval(r.dim->value), 3, 1e-9);
  EXPECT_EQ(FWdrawing_snapshot(d), before);
  EXPECT_EQ(host.count(4011), 0);
}

// A text the dimension refuses asks "Undo editing" or "Continue editing":
// Continue keeps the editor open with what was typed; Undo editing leaves
// the drawing as it was. Each of the dimension's messages comes through.
TEST_F(CLtext_editor_test, ARefusedTextAsksAndContinueKeepsTheEditorOpen) {
  Dimensioned r = dimensioned(0, 3, 1);
  Dim_text* t = r.dim->dim_text;
  const std::string before = FWdrawing_snapshot(d);
  struct Case {
    const char* typed;
    int message;
  } cases[] = {{"abc", 67}, {"", 68}, {"3x", 69}, {"2 REF", 183}, {"-", 68}};
  for (const Case& c : cases) {
    host.clear();
    open(t);
    ASSERT_EQ(CLedited_text(), t) << c.typed;
    replace_with(c.typed);
    if (!*c.typed) host.editor_key(EIkey_backspace);
    host.push_answer(EIbutton_cancel);  // the second button: Continue editing
    host.editor_key(EIkey_enter);
    EXPECT_EQ(host.count(c.message), 1) << c.typed;
    EXPECT_EQ(CLedited_text(), t) << c.typed;
    EXPECT_TRUE(ed.shown && ed.focused) << c.typed;
    EXPECT_EQ(ed.text, c.typed);
    host.push_answer(EIbutton_ok);  // Undo editing
    host.editor_key(EIkey_escape);
    EXPECT_EQ(CLedited_text(), nullptr) << c.typed;
    EXPECT_EQ(text_of(t), "3.00") << c.typed;
    EXPECT_EQ(FWdrawing_snapshot(d), before) << c.typed;
  }
  EXPECT_NEAR(x(r.b), 3, 1e-9);
}

// The editor's keys for notes and dimension texts.
TEST_F(CLtext_editor_test, TheEditorsKeys) {
  Text_note* n = note("ab", 1, 3);
  open(n);
  ASSERT_EQ(CLedited_text(), n);
  EXPECT_EQ(ed.limit, 4000);
  EXPECT_EQ(last_prompt(), EIstring(75));
  host.editor_key(EIkey_enter, EIkey_shift);
  host.editor_key(EIkey_enter, EIkey_control);
  EXPECT_EQ(ed.text, "ab\r\n\r\n") << "Shift+Enter and Ctrl+Enter break the line";
  host.editor_key(EIkey_insert);
  EXPECT_EQ(ed.text, "ab\r\n\r\n") << "Insert alone does nothing";
  host.editor_select_all();
  host.editor_key(EIkey_insert, EIkey_control);
  EXPECT_EQ(host.clipboard["text"], "ab\r\n\r\n") << "Ctrl+Insert copies";
  host.editor_type("c");
  EXPECT_EQ(ed.text, "c");
  host.editor_key(EIkey_backspace, EIkey_alt);
  EXPECT_EQ(ed.text, "ab\r\n\r\n") << "Alt+Backspace undoes in the editor";
  host.editor_key(EIkey_insert, EIkey_shift);
  EXPECT_EQ(ed.text, "ab\r\n\r\nab\r\n\r\n") << "Shift+Insert pastes";
  win->clear();
  host.editor_key(EIkey_f3);
  EXPECT_EQ(CLedited_text(), n) << "F3 redraws and goes on editing";
  host.editor_key(EIkey_escape);
  EXPECT_EQ(CLedited_text(), nullptr);
  EXPECT_EQ(text_of(n), "ab\r\n\r\nab\r\n\r\n") << "Escape ends the edit and keeps the text";
}

// 99 characters for a dimension text, 4000 for a note: the next one beeps.
TEST_F(CLtext_editor_test, TheLengthLimitBeeps) {
  Dimensioned r = dimensioned(0, 3, 1);
  Text_note* n = note("", 1, 4);
  struct Case {
    Text_elem* text;
    size_t limit;
  } cases[] = {{r.dim->dim_text, 99}, {n, 4000}};
  for (const Case& c : cases) {
    host.clear();
    open(c.text);
    ASSERT_EQ(CLedited_text(), c.text);
    replace_with(std::string(c.limit - 1, 'x'));
    EXPECT_EQ(host.beeps(), 0);
    host.editor_type("x");
    EXPECT_EQ(ed.text.size(), c.limit);
    EXPECT_EQ(host.beeps(), 0);
    host.editor_type("x");
    EXPECT_EQ(ed.text.size(), c.limit);
    EXPECT_EQ(host.beeps(), 1) << c.limit;
    host.push_answer(EIbutton_ok);  // a refused value: Undo editing
    host.editor_key(EIkey_escape);
  }
}

// Typing a long line widens the editor; deleting never shrinks it.
TEST_F(CLtext_editor_test, TheEditorGrowsAndNeverShrinks) {
  Text_note* n = note("ab", 1, 3);
  open(n);
  const int width = ed.width, height = ed.height, left = ed.left, top = ed.top;
  host.editor_type("cdefghijklmnop");
  EXPECT_GT(ed.width, width);
  EXPECT_EQ(ed.left, left);
  EXPECT_EQ(ed.top, top);
  const int wide = ed.width;
  host.editor_type("\r\nq");
  EXPECT_GT(ed.height, height) << "a new line makes it taller";
  for (int i = 0; i < 10; ++i) host.editor_key(EIkey_backspace);
  EXPECT_EQ(ed.width, wide);
  EXPECT_GT(ed.height, height);
}

// Clearing a note's text and pressing Enter deletes the note; Undo gives it
// back with its text. A dimension text emptied is refused instead.
TEST_F(CLtext_editor_test, AnEmptiedNoteIsDeleted) {
  Text_note* n = note("hello", 1, 3);
  open(n);
  host.editor_select_all();
  host.editor_key(EIkey_backspace);
  EXPECT_EQ(ed.text, "");
  host.editor_key(EIkey_enter);
  EXPECT_EQ(CLedited_text(), nullptr);
  EXPECT_FALSE(live_note(n));
  EXPECT_EQ(run(CLcmd_undo), 0);
  ASSERT_TRUE(live_note(n));
  EXPECT_EQ(text_of(n), "hello");
}

// A note made to be typed and left empty does not stay.
TEST_F(CLtext_editor_test, ANewNoteNeverTypedGoes) {
  Text_note* n = note("", 1, 3);
  ASSERT_TRUE(CLopen_text_edit(d, gs, n, gs_dwg_to_lp(gs, DBpoint{1, 3})));
  EXPECT_EQ(ed.text, "");
  host.editor_key(EIkey_escape);
  EXPECT_FALSE(live_note(n));
}

// Shift+Enter in an equation ends it and starts a new one a line below, at
// the same left edge; Ctrl+Enter only breaks the line.
TEST_F(CLtext_editor_test, ShiftEnterInAnEquationStartsTheNextBelow) {
  CLrestart_undo();
  Equation* first = DBnew_equation(DBpoint{1, 3});
  ASSERT_NE(first, nullptr);
  DBinsert(d, first);
  ASSERT_TRUE(CLopen_text_edit(d, gs, first, gs_dwg_to_lp(gs, DBpoint{1, 3})));
  EXPECT_EQ(last_prompt(), EIstring(77));
  EXPECT_EQ(ed.limit, 4000);
  host.editor_type("w1 = 2");
  host.editor_key(EIkey_enter, EIkey_control);
  EXPECT_EQ(ed.text, "w1 = 2\r\n");
  host.editor_key(EIkey_backspace);
  host.editor_key(EIkey_backspace);
  host.editor_key(EIkey_enter, EIkey_shift);
  EXPECT_EQ(text_of(first), "w1 = 2");
  auto* next = static_cast<Equation*>(CLedited_text());
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next, first);
  EXPECT_EQ(next->type, DBequation);
  EXPECT_DOUBLE_EQ(next->x, first->x);
  EXPECT_LT(next->y, first->y);
  EXPECT_EQ(ed.text, "");
  host.editor_key(EIkey_escape);  // left empty, it goes
  EXPECT_EQ(CLedited_text(), nullptr);
  int equations = 0;
  for (Genobj* g = DBclass_chain(d, DBclass_texts); g; g = g->next) equations += g->type == DBequation;
  EXPECT_EQ(equations, 1);
}

// A click outside the text ends the edit; a new command first ends it, and
// is abandoned when the user goes on editing a refused text.
TEST_F(CLtext_editor_test, AClickOrANewCommandEndsTheEdit) {
  Dimensioned r = dimensioned(0, 3, 1);
  Dim_text* t = r.dim->dim_text;
  open(t);
  replace_with("4");
  click(5, 0);
  EXPECT_EQ(CLedited_text(), nullptr);
  EXPECT_NEAR(x(r.b), 4, 1e-9);

  open(t);
  replace_with("x");
  host.push_answer(EIbutton_cancel);  // Continue editing
  EXPECT_EQ(run(CLcmd_lines), -1);
  EXPECT_EQ(CLedited_text(), t);
  EXPECT_EQ(CLcurrent_command(), CLcmd_select) << "the command was abandoned";
  replace_with("2");
  EXPECT_EQ(run(CLcmd_lines), 0);
  EXPECT_EQ(CLedited_text(), nullptr);
  EXPECT_EQ(CLcurrent_command(), CLcmd_lines);
  EXPECT_NEAR(x(r.b), 2, 1e-9);
}

// A zoom or a scroll moves the editor with its text.
TEST_F(CLtext_editor_test, TheEditorFollowsZoomAndScroll) {
  Text_note* n = note("hello", 1, 3);
  open(n);
  auto offset = [&] {
    const EGpoint tl = device(n->x, n->y);
    return std::pair<int, int>(tl.x - ed.left, tl.y - ed.top);
  };
  const auto before = offset();
  const int left = ed.left, top = ed.top;
  zoom_by_factor(d, gs, 0.5);
  EXPECT_TRUE(ed.left != left || ed.top != top);
  EXPECT_EQ(offset(), before);
  const int zoomed_left = ed.left, zoomed_top = ed.top;
  gs_scroll_by(d, gs, 0.5, -0.5);
  EXPECT_NE(ed.left, zoomed_left);
  EXPECT_NE(ed.top, zoomed_top);
  EXPECT_EQ(offset(), before);
}

// Edit commands go to the focused editor; Paste Link inserts the link of
// the clipboard's "Link" format.
TEST_F(CLtext_editor_test, EditCommandsAndPasteLink) {
  Text_note* n = note("v=", 1, 3);
  open(n);
  host.clipboard["Link"] = std::string("Sheet\0Book1\0R1C1\0", 17);
  host.clipboard_ours = false;
  EXPECT_EQ(run(CLcmd_paste_link), -1);
  EXPECT_EQ(ed.text, "v=Sheet|Book1!R1C1");
  host.clipboard_ours = true;
  EXPECT_EQ(run(CLcmd_paste_link), -1);
  EXPECT_EQ(ed.text, "v=Sheet|Book1!R1C1R1C1") << "our own link: the item alone";
  struct Case {
    const char* bytes;
    size_t size;
  } refused[] = {{"", 0}, {"Sheet\0Book1", 11}};
  for (const Case& c : refused) {
    host.clear();
    ed.shown = ed.focused = true;
    ed.text = "v=";
    if (c.size) host.clipboard["Link"] = std::string(c.bytes, c.size);
    EXPECT_EQ(run(CLcmd_paste_link), -1);
    EXPECT_EQ(host.count(4038), 1) << c.size;
    EXPECT_EQ(ed.text, "v=");
  }
  // Delete and Undo act in the editor, not on the drawing.
  host.editor_select_all();
  EXPECT_EQ(run(CLcmd_delete), -1);
  EXPECT_EQ(ed.text, "");
  EXPECT_EQ(run(CLcmd_undo), -1);
  EXPECT_EQ(ed.text, "v=");
  EXPECT_TRUE(live_note(n));
}

}  // namespace
