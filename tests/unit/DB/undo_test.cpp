// Undo and redo: writes and events undone and redone as one step, ownership
// of removed and created records, the no-undo option and running out of
// memory while recording.
#include "DB/DRAWING/drawing.h"
#include "DB/records.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "DB/lists.h"
#include "db_fixture.h"

namespace {

struct Undo : DBtest {
  Drawing* d = nullptr;
  void SetUp() override {
    DBtest::SetUp();
    DBset_no_undo_option(false);
    d = DBnew_drawing();
    DBset_active_drawing(d);
  }
  void TearDown() override {
    DBset_no_undo_option(false);
    DBend_undo();
    DBfree_drawing(d);
    UTflush_node_pool();
    DBtest::TearDown();
  }
  // A command: the previous chain goes, this one records.
  void command() {
    DBend_undo();
    DBbegin_undo();
  }
  Char_pt* new_point() {
    auto* p = DBnew<Char_pt>(DBchar_pt);
    p->xparam = DBnew<Param>(DBparam);
    p->yparam = DBnew<Param>(DBparam);
    DBadd(d, p->xparam);
    DBadd(d, p->yparam);
    DBadd(d, p);
    return p;
  }
};

struct Snapshot {
  int32_t i;
  int32_t l;
  uint32_t f;
  double e;
  Genobj* r;
  bool operator==(const Snapshot& o) const { return i == o.i && l == o.l && f == o.f && e == o.e && r == o.r; }
};

TEST_F(Undo, WritesAndEventsUndoAndRedoAsOneStepTwiceOver) {
  Char_pt* p = new_point();
  Param* extra = nullptr;
  auto snap = [&] {
    return Snapshot{p->layer, d->settings.frozen_flags, p->fixed_point, p->xparam->value, p->yparam};
  };
  Snapshot before = snap();
  command();
  DBset_int(&p->layer, 7);
  DBset_int(&p->layer, 9);  // the same field twice in one command
  DBset_long(&d->settings.frozen_flags, 2);
  DBset_flags(&p->fixed_point, 1, 1);
  DBset_double(&p->xparam->value, 2.5);
  extra = DBnew<Param>(DBparam);
  DBadd(d, extra);
  DBset_ref(&p->yparam, extra);
  Snapshot after = snap();
  EXPECT_EQ(d->params, extra);
  EXPECT_STREQ(DBundo_menu_text(), "&Undo\tCtrl+Z");

  for (int round = 0; round < 2; ++round) {
    DBundo(d);
    EXPECT_TRUE(snap() == before);
    EXPECT_NE(d->params, extra);  // the added parameter left the drawing
    EXPECT_STREQ(DBundo_menu_text(), "&Redo\tCtrl+Z");
    DBundo(d);
    EXPECT_TRUE(snap() == after);
    EXPECT_EQ(d->params, extra);
    EXPECT_STREQ(DBundo_menu_text(), "&Undo\tCtrl+Z");
  }
  EXPECT_TRUE(DBundo_available(d));
}

TEST_F(Undo, RemovedRecordStaysAllocatedAndComesBackWithItsSerial) {
  Char_pt* p = new_point();
  int32_t serial = p->serial;
  command();
  DBremove(d, p);
  DBfree_genobj(p);  // deferred: the removal event owns it
  EXPECT_TRUE(DBis_live(p));
  EXPECT_EQ(d->grelem_set->cpts, nullptr);
  DBundo(d);
  EXPECT_EQ(d->grelem_set->cpts, p);
  EXPECT_EQ(p->serial, serial);
  command();  // the undone removal no longer owns it
  EXPECT_TRUE(DBis_live(p));
}

TEST_F(Undo, RemovedRecordIsFreedWhenTheChainGoes) {
  Char_pt* p = new_point();
  command();
  DBremove(d, p);
  DBfree_genobj(p);
  long live = DBlive_count();
  command();
  EXPECT_FALSE(DBis_live(p));
  EXPECT_LT(DBlive_count(), live);
}

TEST_F(Undo, UndoneAdditionIsFreedWithTheChain) {
  command();
  Char_pt* p = new_point();
  DBundo(d);
  EXPECT_EQ(d->grelem_set->cpts, nullptr);
  EXPECT_TRUE(DBis_live(p));
  command();
  EXPECT_FALSE(DBis_live(p));
}

TEST_F(Undo, NoUndoOptionLeavesAnEmptyChain) {
  DBset_no_undo_option(true);
  Char_pt* p = new_point();
  command();
  DBset_int(&p->layer, 3);
  EXPECT_EQ(d->undo_chain, nullptr);
  EXPECT_FALSE(DBundo_available(d));
}

TEST_F(Undo, CreatedRecordBelongsToTheChain) {
  command();
  auto* s = DBnew_string("temporary");
  EXPECT_EQ(DBnote_created(s), 1);
  DBfree_genobj(s);  // deferred
  EXPECT_TRUE(DBis_live(s));
  command();
  EXPECT_FALSE(DBis_live(s));
  // With recording off the record goes at once.
  DBstop_undo();
  auto* t = DBnew_string("x");
  EXPECT_EQ(DBnote_created(t), 0);
  EXPECT_FALSE(DBis_live(t));
}

TEST_F(Undo, OutOfMemoryWhileRecordingStopsRecordingAndKeepsWhatTheChainOwns) {
  Char_pt* p = new_point();
  Char_pt* q = new_point();
  command();
  DBremove(d, p);
  DBfree_genobj(p);  // owned by the chain
  EIset_fail_at(1, true);
  DBset_int(&q->layer, 5);  // no undo record can be made
  EIreset_memory_faults();
  EXPECT_EQ(q->layer, 5);  // the write itself is done
  EXPECT_EQ(FWheadless().count(186), 1);
  EXPECT_FALSE(DBundo_recording());
  DBbegin_undo();  // stays off for the rest of the command
  DBset_int(&q->layer, 6);
  EXPECT_EQ(FWheadless().count(186), 1);
  EXPECT_FALSE(DBundo_available(d));
  DBundo(d);  // nothing happens
  EXPECT_EQ(q->layer, 6);
  EXPECT_TRUE(DBis_live(p));  // kept until the command has ended
  command();
  EXPECT_FALSE(DBis_live(p));
  DBset_int(&q->layer, 8);
  EXPECT_TRUE(DBundo_available(d));
}

// A write into a list node (as replacing a point in a list does) whose node
// then goes back to the spare pool: the undo record is neutralised at once,
// so an undo can neither write into the spare node nor into the list that
// reuses it, nor into freed memory once the pool is flushed.
TEST_F(Undo, WriteIntoAFreedListNodeIsNeverUndone) {
  Char_pt* p = new_point();
  command();
  List* l = UTcons(p, nullptr);
  DBset_ref(&l->data, nullptr);
  auto* write = static_cast<Undo_record*>(d->undo_chain);
  ASSERT_NE(write, nullptr);
  ASSERT_EQ(write->address, reinterpret_cast<Genobj*>(&l->data));
  UTfree_list(l);
  EXPECT_EQ(write->address, nullptr) << "the record still points into the recycled node";
  List* reused = UTcons(d, nullptr);
  EXPECT_EQ(reused, l) << "the spare node is taken again";
  DBundo(d);
  EXPECT_EQ(reused->data, d) << "the undo wrote into the list that reuses the node";
  DBundo(d);
  EXPECT_EQ(reused->data, d);
  UTfree_list(reused);
  UTflush_node_pool();  // the node is really freed
  DBundo(d);            // must not write into it
}

TEST_F(Undo, RetargetMovesOwnershipToTheNewRecord) {
  Char_pt* p = new_point();
  auto* replacement = DBnew<Char_pt>(DBchar_pt);
  command();
  DBremove(d, p);
  DBretarget_undo(p, replacement);
  DBfree_genobj(p);  // nothing remembers p now
  EXPECT_FALSE(DBis_live(p));
  DBfree_genobj(replacement);  // deferred
  EXPECT_TRUE(DBis_live(replacement));
  command();
  EXPECT_FALSE(DBis_live(replacement));
}

TEST_F(Undo, DiscardingAnUndoneChainCollectsUnreachedParameters) {
  DBstop_undo();
  auto* orphan = DBnew<Param>(DBparam);
  DBadd(d, orphan);
  Char_pt* p = new_point();
  command();
  DBset_int(&p->layer, 2);
  DBundo(d);
  command();
  EXPECT_FALSE(DBis_live(orphan));
  EXPECT_TRUE(DBis_live(p->xparam));
}

}  // namespace
