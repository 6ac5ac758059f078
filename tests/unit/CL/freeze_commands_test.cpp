// The freeze commands and Fix: which elements each command takes from the
// selection, one undoable step per command, and the messages of Fix.
#include "CL/freeze_commands.h"

#include <string>

#include "../DB/solve_fixture.h"
#include "DB/SOLVE/freeze.h"

namespace {

// point_levels ORs the freeze levels of a point's x and y parameters, so a single check covers
// both coordinates.
struct Freeze_commands : DBsolve_test {
  uint32_t level(const Genobj* r) { return DBfreeze_level(r); }
  uint32_t point_levels(const Char_pt* p) { return level(p->xparam) | level(p->yparam); }
};

// The user freeze commands set L16; in these tests L8 appears only as a stale bit set by hand.
constexpr uint32_t L8 = DBchg_frozen_prop;
constexpr uint32_t L16 = DBchg_frozen_user;

// Each command acts on the sel flags. Freeze and unfreeze selected touch only a; freeze unselected
// touches only b; unfreeze all clears everything left frozen.
TEST_F(Freeze_commands, EachCommandTakesItsElementsFromTheSelection) {
  Char_pt* a = point();
  Char_pt* b = point();
  a->sel = 1;
  EXPECT_EQ(CLfreeze_command(d, CLcmd_freeze_selected), 1);
  EXPECT_EQ(point_levels(a), L16);
  EXPECT_EQ(point_levels(b), 0u);
  EXPECT_EQ(CLfreeze_command(d, CLcmd_unfreeze_selected), 1);
  EXPECT_EQ(point_levels(a), 0u);
  EXPECT_EQ(CLfreeze_command(d, CLcmd_freeze_unselected), 1);
  EXPECT_EQ(point_levels(a), 0u);
  EXPECT_EQ(point_levels(b), L16);
  EXPECT_EQ(CLfreeze_command(d, CLcmd_unfreeze_all), 1);
  EXPECT_EQ(point_levels(b), 0u);
  EXPECT_FALSE(DBhas_frozen_items(d));
}

// With an empty selection every element and every parameter on the params chain gets L16. The
// line's redraw bits stay DBchg_new, so the freeze adds no other redraw bits.
TEST_F(Freeze_commands, FreezeUnselectedWithNothingSelectedFreezesEveryElement) {
  Char_pt* a = point(0, 0);
  Char_pt* b = point(1, 0);
  Oline* l = line(a, b);
  Hcline* h = hline(0);
  Char_pt* c = point(5, 5);
  Ccircle* k = ccircle(c, 2);
  EXPECT_EQ(CLfreeze_command(d, CLcmd_freeze_unselected), 1);
  for (Genobj* e : {static_cast<Genobj*>(a), static_cast<Genobj*>(b), static_cast<Genobj*>(l),
                    static_cast<Genobj*>(h), static_cast<Genobj*>(c), static_cast<Genobj*>(k)})
    EXPECT_EQ(level(e), L16) << DBdebug_name(e->type);
  for (Genobj* p = d->params; p; p = p->next) EXPECT_EQ(level(p), L16);
  EXPECT_TRUE(DBhas_frozen_items(d));
  EXPECT_EQ(l->chg & DBchg_redraw_mask, DBchg_new);  // still pending its first drawing
}

// With nothing frozen, Unfreeze All returns 0 and the hand-set L8 bit survives. An unknown command
// id also returns 0.
TEST_F(Freeze_commands, UnfreezeAllWithNothingFrozenDoesNothing) {
  Char_pt* p = point();
  p->xparam->chg |= L8;  // stale, but the command does not run
  EXPECT_EQ(CLfreeze_command(d, CLcmd_unfreeze_all), 0);
  EXPECT_EQ(level(p->xparam), L8);
  EXPECT_EQ(CLfreeze_command(d, 42), 0);
}

// One Undo takes back the whole Freeze Unselected on points, line and parameters; a second Undo
// redoes it.
TEST_F(Freeze_commands, ACommandIsOneUndoableStep) {
  Char_pt* a = point();
  Char_pt* b = point();
  Oline* l = line(a, b);
  CLfreeze_command(d, CLcmd_freeze_unselected);
  DBundo(d);
  for (Genobj* e : {static_cast<Genobj*>(a), static_cast<Genobj*>(b), static_cast<Genobj*>(l)}) EXPECT_EQ(level(e), 0u);
  EXPECT_EQ(point_levels(a), 0u);
  EXPECT_FALSE(DBhas_frozen_items(d));
  DBundo(d);
  EXPECT_EQ(level(l), L16);
  EXPECT_EQ(point_levels(b), L16);
  EXPECT_TRUE(DBhas_frozen_items(d));
}

// Zero or two selected points are both refused with message 32, and neither point becomes fixed.
TEST_F(Freeze_commands, FixNeedsExactlyOneSelectedPoint) {
  Char_pt* a = point();
  Char_pt* b = point();
  EXPECT_EQ(CLfix_command(d), 0);
  EXPECT_EQ(FWheadless().count(32), 1);
  a->sel = b->sel = 1;
  EXPECT_EQ(CLfix_command(d), 0);
  EXPECT_EQ(FWheadless().count(32), 2);
  EXPECT_EQ(a->fixed_point | b->fixed_point, 0u);
  EXPECT_EQ(std::string(EIstring(32)), "Please select one point to fix.");
}

// The selected line is skipped. Fix marks p fixed and freezes both its parameters at L16, Undo and
// redo follow, and a second Fix on the fixed point unfixes it. Message 432 never appears.
TEST_F(Freeze_commands, FixTogglesAndIsUndoable) {
  Char_pt* p = point();
  Oline* l = line(p, point());
  l->sel = 1;  // not a point: does not count
  p->sel = 1;
  ASSERT_EQ(CLfix_command(d), 1);
  EXPECT_EQ(p->fixed_point, 1u);
  EXPECT_EQ(point_levels(p), L16);
  EXPECT_EQ(level(l), 0u);
  DBundo(d);
  EXPECT_EQ(p->fixed_point, 0u);
  EXPECT_EQ(point_levels(p), 0u);
  DBundo(d);
  EXPECT_EQ(p->fixed_point, 1u);
  ASSERT_EQ(CLfix_command(d), 1);  // unfix
  EXPECT_EQ(p->fixed_point, 0u);
  EXPECT_EQ(point_levels(p), 0u);
  EXPECT_FALSE(DBhas_frozen_items(d));
  EXPECT_EQ(FWheadless().count(432), 0);
}

// Fixing a succeeds. Fixing b too is refused with message 432, so b stays unfixed and unfrozen
// while a keeps its fix.
TEST_F(Freeze_commands, AFixThatWouldOverdetermineAFreePointIsTakenBack) {
  // c shares its x with a and with b: fixing both leaves c's x told twice.
  Char_pt* a = point(0, 0);
  Char_pt* b = point(0, 5);
  Char_pt* c = point(0, 3);
  constraint(DBbuild_from_template("-ab", {c->xparam, a->xparam}, d), c, a);
  constraint(DBbuild_from_template("-ab", {c->xparam, b->xparam}, d), c, b);
  a->sel = 1;
  ASSERT_EQ(CLfix_command(d), 1);
  a->sel = 0;
  b->sel = 1;
  EXPECT_EQ(CLfix_command(d), 0);
  EXPECT_EQ(FWheadless().count(432), 1);
  EXPECT_EQ(b->fixed_point, 0u);
  EXPECT_EQ(point_levels(b), 0u);
  EXPECT_EQ(a->fixed_point, 1u);
  EXPECT_EQ(point_levels(a), L16);
  EXPECT_EQ(std::string(EIstring(432)), "Fixed point not added.  Design would be overconstrained.");
}

}  // namespace
