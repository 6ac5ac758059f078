// The equation commands and the Equations dialog's model: the Equation mode
// without an editor, Animate through the dispatcher, the Delete command's
// refusal of a called function, and the dialog's list, Recalc, New, Delete,
// To Top and To Bottom, Find, and its keeping current.
#include "CL/dialogs/equations_dialog.h"

#include <string>
#include <vector>

#include "CL/delete_command.h"
#include "CL/equation_commands.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/TEXTELEM/text.h"
#include "DB/grelem.h"
#include "DB/string_record.h"
#include "CL/text_editor.h"
#include "cl_fixture.h"

namespace {

struct CLequations_test : CLtest {
  CLequations_dialog dialog;
  void TearDown() override {
    CLequations_close(dialog);
    CLtest::TearDown();
  }
  // An equation with its text at the top-left corner (x, y).
  Equation* equation(const char* text, double x, double y) {
    CLrestart_undo();
    Equation* e = DBnew_equation({x, y});
    EXPECT_EQ(DBinsert(d, e), 1);
    EXPECT_EQ(DBcommit_equation(e, text, DBeq_plain), 0) << text;
    DBreplace_text_string(e, DBnew_string(text), 0);
    return e;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& e : dialog.entries) out.push_back(e.text);
    return out;
  }
  long equations() const {
    long n = 0;
    for (Genobj* g = d->grelem_set ? d->grelem_set->texts : nullptr; g; g = g->next) n += g->type == DBequation;
    return n;
  }
  double var(const char* name) { return DBeval(DBlookup_variable(name, d)); }
};

// A click in Equation mode opens a new equation in the in-place editor; left
// empty, it does not stay.
TEST_F(CLequations_test, EquationModeOpensTheEditorAndAnEmptyEquationGoes) {
  EXPECT_EQ(dispatch_command(CLcmd_equation, d, gs), 0);
  EXPECT_EQ(CLcurrent_command(), CLcmd_equation);
  click(1, 1);
  EXPECT_EQ(equations(), 1);
  ASSERT_NE(CLedited_text(), nullptr);
  EXPECT_EQ(CLedited_text()->type, DBequation);
  FWheadless().editor_key(EIkey_escape);
  EXPECT_EQ(CLedited_text(), nullptr);
  EXPECT_EQ(equations(), 0);
}

TEST_F(CLequations_test, AnimateThroughTheDispatcher) {
  EXPECT_EQ(dispatch_command(CLcmd_animate, d, gs), -1);
  EXPECT_EQ(FWheadless().count(369), 1);
  equation("n > -100", 0, 0);
  equation("new_n = 4", 0, 1);
  EXPECT_EQ(dispatch_command(CLcmd_animate, d, gs), -1);
  EXPECT_NEAR(var("n"), 4, 1e-6);
  // A variable an equation holds cannot take its new value.
  equation("m = 1", 0, 2);
  equation("new_m = 2", 0, 3);
  FWheadless().clear();
  EXPECT_EQ(dispatch_command(CLcmd_animate, d, gs), -1);
  EXPECT_EQ(FWheadless().count(65) + FWheadless().count(66), 1);
  EXPECT_NEAR(var("m"), 1, 1e-6);
}

TEST_F(CLequations_test, DeleteRefusesACalledFunction) {
  Equation* f = equation("f(x) := x + 1", 0, 0);
  Equation* user = equation("v = f(1)", 0, 1);
  DBselect(f, 1);
  EXPECT_EQ(CLdelete_command(d), 0);
  EXPECT_EQ(FWheadless().count(300), 1);
  EXPECT_EQ(equations(), 2);
  // With its caller it may go.
  DBselect(user, 1);
  EXPECT_EQ(CLdelete_command(d), 1);
  EXPECT_EQ(equations(), 0);
  EXPECT_EQ(DBlookup_user_function("f", d), nullptr);
}

TEST_F(CLequations_test, TheListIsOrderedByTopThenLeftAndShowsPrintableText) {
  equation("a = 1", 0, 0);
  equation("b = 2", 5, 3);
  equation("c = 3", 2, 3);
  equation("d =\n4", 1, 1);
  CLequations_open(dialog, d);
  EXPECT_EQ(lines(), (std::vector<std::string>{"b = 2", "c = 3", "d =4", "a = 1"}));
  EXPECT_EQ(dialog.selected, 0);
  EXPECT_EQ(dialog.edit, "b = 2");
  EXPECT_FALSE(dialog.recalc_enabled);
  EXPECT_EQ(CLequations_open_dialog(), &dialog);
  CLequations_select(dialog, 2);
  EXPECT_EQ(dialog.edit, "d =\n4");
  CLequations_edit_changed(dialog, "");
  EXPECT_FALSE(dialog.recalc_enabled);
  CLequations_edit_changed(dialog, "d = 5");
  EXPECT_TRUE(dialog.recalc_enabled);
  EXPECT_EQ(dialog.default_button, CLeqdlg_recalc);
  // To Top and To Bottom change only the list's order.
  CLequations_to_top(dialog);
  EXPECT_EQ(lines(), (std::vector<std::string>{"d =4", "b = 2", "c = 3", "a = 1"}));
  EXPECT_EQ(dialog.selected, 0);
  CLequations_to_bottom(dialog);
  EXPECT_EQ(lines(), (std::vector<std::string>{"b = 2", "c = 3", "a = 1", "d =4"}));
  EXPECT_EQ(dialog.selected, 3);
  // The menu item is checked while the dialog is open.
  std::vector<CLmenu_item_state> items(1);
  items[0].id = CLcmd_equations;
  update_menu(d, 3, &items);
  EXPECT_TRUE(items[0].checked);
  CLequations_close(dialog);
  EXPECT_EQ(CLequations_open_dialog(), nullptr);
  update_menu(d, 3, &items);
  EXPECT_FALSE(items[0].checked);
}

TEST_F(CLequations_test, RecalcCommitsEditsAndRefusesWithTheOldTextKept) {
  Equation* a = equation("a = 1", 0, 2);
  equation("b = a + 1", 0, 1);
  CLequations_open(dialog, d);
  CLequations_select(dialog, 0);
  CLequations_edit_changed(dialog, "a = 5");
  EXPECT_EQ(CLequations_recalc(dialog), 0);
  EXPECT_STREQ(DBstring_text(a->text), "a = 5");
  EXPECT_EQ(lines()[0], "a = 5");
  EXPECT_NEAR(var("b"), 6, 1e-6);
  EXPECT_EQ(dialog.default_button, CLeqdlg_close);
  // Refused: the message, the old text, nothing to undo.
  CLequations_edit_changed(dialog, "a = = 5");
  EXPECT_EQ(CLequations_recalc(dialog), 63);
  EXPECT_EQ(FWheadless().count(63), 1);
  EXPECT_STREQ(DBstring_text(a->text), "a = 5");
  EXPECT_FALSE(DBundo_available(d));
  // Frozen.
  DBraise_freeze_level(a, 16);
  CLequations_edit_changed(dialog, "a = 7");
  EXPECT_EQ(CLequations_recalc(dialog), 4070);
  DBclear_freeze_level(a, 16);
  // White space only deletes the equation.
  CLequations_select(dialog, 1);
  CLequations_edit_changed(dialog, "   ");
  EXPECT_EQ(CLequations_recalc(dialog), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"a = 5"}));
}

TEST_F(CLequations_test, NewMakesAnEquationBelowTheLastOne) {
  CLequations_open(dialog, d);
  CLequations_new(dialog);
  EXPECT_EQ(dialog.selected, -1);
  EXPECT_TRUE(dialog.edit_focus);
  CLequations_edit_changed(dialog, "p = 2");
  EXPECT_EQ(CLequations_recalc(dialog), 0);  // at the origin: the list was empty
  ASSERT_EQ(dialog.entries.size(), 1u);
  Equation* first = dialog.entries[0].equation;
  EXPECT_EQ(first->x, 0);
  EXPECT_EQ(first->y, 0);
  CLequations_new(dialog);
  CLequations_edit_changed(dialog, "q = p * 3");
  EXPECT_EQ(CLequations_recalc(dialog), 0);
  ASSERT_EQ(dialog.entries.size(), 2u);
  Equation* second = dialog.entries[1].equation;
  EXPECT_EQ(second->x, first->x);
  EXPECT_LT(second->y, first->y);
  EXPECT_NEAR(var("q"), 6, 1e-6);
  // A refused new equation leaves nothing behind.
  CLequations_new(dialog);
  CLequations_edit_changed(dialog, "q = 1");
  EXPECT_EQ(CLequations_recalc(dialog), 65);
  EXPECT_EQ(equations(), 2);
  EXPECT_EQ(dialog.entries.size(), 2u);
}

TEST_F(CLequations_test, DeleteFindAndKeepingCurrent) {
  equation("alpha = 1", 0, 3);
  equation("Beta = 2", 0, 2);
  equation("gamma = alpha", 0, 1);
  CLequations_open(dialog, d);
  // Find: after the selected entry, then from the first; any letter case.
  CLequations_edit_changed(dialog, "ALPHA");
  EXPECT_TRUE(CLequations_find(dialog));
  EXPECT_EQ(dialog.selected, 2);
  EXPECT_EQ(dialog.edit, "ALPHA");
  EXPECT_TRUE(CLequations_find(dialog));
  EXPECT_EQ(dialog.selected, 0);
  CLequations_edit_changed(dialog, "delta");
  EXPECT_FALSE(CLequations_find(dialog));
  EXPECT_EQ(dialog.selected, 0);
  // Delete runs the Delete command on the chosen equation.
  CLequations_select(dialog, 1);
  EXPECT_EQ(CLequations_delete(dialog), 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{"alpha = 1", "gamma = alpha"}));
  // Made elsewhere: appended; edited elsewhere: its entry follows.
  Equation* made = equation("eps = 5", 0, 9);
  CLequations_changed(d);
  EXPECT_EQ(lines().back(), "eps = 5");
  DBcommit_equation(made, "eps = 6", DBeq_plain);
  DBreplace_text_string(made, DBnew_string("eps = 6"), 0);
  CLequations_changed(d);
  EXPECT_EQ(lines().back(), "eps = 6");
}

}  // namespace
