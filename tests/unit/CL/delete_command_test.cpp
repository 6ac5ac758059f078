// The Delete and Move to Layer commands: their refusals, what they change,
// and that each is one undo step of its own, so that Undo after them never
// takes back the command before.
#include "../DB/celem_fixture.h"
#include "CL/delete_command.h"
#include "DB/DRAWING/settings.h"
#include "DB/OELEM/oelem.h"

namespace {

struct CLdelete_command_test : DBcelem_test {
  Oline* line(double x1, double y1, double x2, double y2) {
    Oline* l = DBnew_oline(pt(x1, y1), pt(x2, y2));
    DBinsert(d, l);
    return l;
  }
  bool on_drawing(const Genobj* e) {
    for (Genobj* g = DBfirst_grelem(d); g; g = DBnext_grelem(d))
      if (g == e) return true;
    return false;
  }
  // An earlier command whose change must survive an Undo of the next one.
  Char_pt* earlier_command() {
    Char_pt* p = pt(9, 9);
    command();
    DBset_double(&p->xparam->value, 10);
    return p;
  }
};

TEST_F(CLdelete_command_test, DeleteRefusesFrozenOrFixedElementsAndAnEmptySelection) {
  Hcline* h = hline(1);
  Char_pt* fixed = pt(3, 3);
  fixed->fixed_point = 1;
  EXPECT_EQ(CLdelete_command(d), 0);  // nothing selected
  DBselect(h, 1);
  DBselect(fixed, 1);
  EXPECT_EQ(CLdelete_command(d), 0);
  EXPECT_EQ(FWheadless().count(437), 1);
  EXPECT_EQ(FWheadless().last_text(),
            "Unable to delete frozen elements or fixed points.  Please unfreeze or unfix as needed and try again.");
  EXPECT_TRUE(on_drawing(h));
  DBdeselect_all(d);
}

// Delete after another command, then Undo: the element comes back and the
// other command's change stays.
TEST_F(CLdelete_command_test, DeleteIsOneUndoStepOfItsOwn) {
  Hcline* h = hline(1);
  Char_pt* p = earlier_command();
  DBselect(h, 1);
  ASSERT_EQ(CLdelete_command(d), 1);
  EXPECT_FALSE(on_drawing(h));
  DBundo(d);
  EXPECT_TRUE(on_drawing(h));
  EXPECT_EQ(p->xparam->value, 10) << "the undo took back the command before the delete";
}

TEST_F(CLdelete_command_test, MoveToLayerTakesTheEndPointsAlongAndIsOneUndoStep) {
  Oline* l = line(0, 0, 1, 0);
  Oline* other = line(5, 5, 6, 6);
  d->visibility.layer_vis = ~0u;
  Char_pt* p = earlier_command();
  DBselect(l, 1);
  EXPECT_EQ(CLmove_to_layer_command(d, 33), 0);
  EXPECT_EQ(l->sel, 1) << "a refused layer changes nothing";
  ASSERT_EQ(CLmove_to_layer_command(d, 7), 1);
  EXPECT_EQ(l->layer, 7);
  EXPECT_EQ(l->pt1->layer, 7);
  EXPECT_EQ(l->pt2->layer, 7);
  EXPECT_NE(other->layer, 7);
  EXPECT_EQ(l->sel, 0);
  DBundo(d);
  EXPECT_NE(l->layer, 7);
  EXPECT_EQ(p->xparam->value, 10) << "the undo took back the command before the move";
}

}  // namespace
