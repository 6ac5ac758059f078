// The reachability sweep, deep freeing of owned node chains, the
// consistency checks and the record counts.
#include <vector>

#include "DB/dbcheck.h"
#include "DB/records.h"
#include "DB/sweep.h"
#include "db_fixture.h"

namespace {

// A small drawing: one point with its two parameters, a constraint relating
// the point, and whatever a case adds. Everything made is freed at the end.
struct Check : DBtest {
  // Every record built through make, in creation order. TearDown frees them newest first and skips
  // any a test has already freed, so nothing is freed twice.
  std::vector<Genobj*> made;
  Drawing* d = nullptr;
  Char_pt* pt = nullptr;
  Constraint* con = nullptr;

  // Records made here are freed by TearDown. Records a test allocates with DBnew directly are not
  // tracked, so that test must free them itself.
  template <class T>
  T* make(int type) {
    T* r = DBnew<T>(type);
    made.push_back(r);
    return r;
  }
  // Prepends through next, so the newest record becomes the head. After SetUp pushes x then y,
  // d->params runs yparam then xparam.
  static void push(Genobj*& head, Genobj* r) {
    r->next = head;
    head = r;
  }
  // Builds six records reachable from the drawing: the drawing, its grelem set, the point, its two
  // parameters and the constraint.
  void SetUp() override {
    DBtest::SetUp();
    d = make<Drawing>(DBdrawing);
    d->grelem_set = make<Grelem_set>(DBgrelem_set);
    pt = make<Char_pt>(DBchar_pt);
    pt->xparam = make<Param>(DBparam);
    pt->yparam = make<Param>(DBparam);
    // Only the x parameter is made variable. The y parameter keeps its default state, which
    // CountsForTheDebugLine counts as constant.
    pt->xparam->state = 1;  // variable
    push(d->grelem_set->cpts, pt);
    push(d->params, pt->xparam);
    push(d->params, pt->yparam);
    con = make<Constraint>(DBconstraint);
    con->element1 = pt;
    // The x parameter is now reachable three ways: from the point, from the params chain and from
    // this constraint.
    con->residual = pt->xparam;
    push(d->constraints, con);
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (*it && DBis_live(*it)) DBfree_genobj(*it);
    DBtest::TearDown();
  }
};

// Reaching xparam three ways still counts it once, giving 6. The loose parameter is linked from
// nothing, so it is never visited.
TEST_F(Check, SweepReachesChainsAndReferencesOnce) {
  Genobj* loose = make<Param>(DBparam);
  std::vector<Genobj*> seen;
  // DBsweep calls the callback once per record it visits and returns how many it visited, so the
  // two must agree.
  long n = DBsweep(d, [&](Genobj* r) { seen.push_back(r); });
  EXPECT_EQ(n, 6);  // drawing, grelem set, point, two params, constraint
  EXPECT_EQ(static_cast<long>(seen.size()), n);
  EXPECT_FALSE(loose->mflg & DBmark_visited);
  EXPECT_TRUE(pt->xparam->mflg & DBmark_visited);
}

TEST_F(Check, SweepSurvivesALoopedChain) {
  // The sweep must still stop on this chain, and the report is expected exactly once.
  d->params->next = d->params;  // corrupt: a chain that loops on itself
  DBsweep(d, [](Genobj*) {});
  EXPECT_EQ(FWheadless().count(4032), 1);
  // The loop is undone before TearDown, which frees these records.
  d->params->next = nullptr;
}

TEST_F(Check, SoundDrawingLooksOk) {
  // A sound drawing returns 0, and the event log holds just this one message and no other.
  EXPECT_EQ(DBcheck_database(d), 0);
  EXPECT_EQ(FWheadless().count(10000), 1);
  EXPECT_EQ(FWheadless().events().size(), 1u);
}

TEST_F(Check, ReferenceToAFreedRecordIsFound) {
  // Not made through make, because it is freed below and TearDown must not see it again.
  auto* gone = DBnew<Param>(DBparam);
  push(d->params, gone);
  DBfree_genobj(gone);
  EXPECT_EQ(DBcheck_database(d), 1);
  EXPECT_EQ(FWheadless().count(10001), 1);
  // push put `gone` at the head, so the previous head yparam becomes the head again and the freed
  // record is unlinked.
  d->params = pt->yparam;  // the head before `gone`
}

TEST_F(Check, ConstraintOnARecordOutsideTheDrawingIsFound) {
  con->element2 = make<Char_pt>(DBchar_pt);  // never added to the drawing
  EXPECT_EQ(DBcheck_database(d), 1);
  EXPECT_EQ(FWheadless().count(10002), 1);
}

TEST_F(Check, SparePoolHoldingANonListIsFound) {
  auto* stranger = make<Node>(DBnode);
  // A Node is forced into the pool's List slot. It is reset afterwards so the context does not
  // keep a record that TearDown frees.
  DBctx().spare_nodes = reinterpret_cast<List*>(stranger);
  EXPECT_EQ(DBcheck_database(d), 1);
  EXPECT_EQ(FWheadless().count(10003), 1);
  DBctx().spare_nodes = nullptr;
}

TEST_F(Check, RecordOwnedByTwoUndoRecordsIsFound) {
  auto* victim = make<Char_pt>(DBchar_pt);
  auto* u1 = make<Ptr_undo>(DBptr_undo);
  auto* u2 = make<Ptr_undo>(DBptr_undo);
  // Both undo records point at the same point. Only the owning flags decide whether it is owned
  // once or twice.
  u1->old = u2->old = victim;
  u1->owning = 1;
  u1->next = u2;
  d->undo_chain = u1;
  EXPECT_EQ(DBcheck_database(d), 0);  // owned once: fine
  // Clears the first run's message so the count below sees only the second check.
  FWheadless().clear();
  u2->owning = 1;
  EXPECT_EQ(DBcheck_database(d), 1);
  EXPECT_EQ(FWheadless().count(10004), 1);
  // Unlinked so the check and TearDown no longer follow these undo records.
  d->undo_chain = nullptr;
}

TEST_F(Check, CountsForTheDebugLine) {
  make<Param>(DBparam);  // loose
  auto* sub = make<Constraint>(DBconstraint);
  // sub substitutes yparam, which gets a defining expression. Of the two constraints, one is then
  // substituted and one solvable, and of the two parameters, one is substituted.
  sub->substituted_param = pt->yparam;
  pt->yparam->defining_expression = pt->xparam;
  push(d->constraints, sub);
  DBrecord_counts c = DBcount_records(d);
  EXPECT_EQ(c.constraints, 2);
  EXPECT_EQ(c.substituted_constraints, 1);
  EXPECT_EQ(c.solvable_constraints, 1);
  EXPECT_EQ(c.params, 2);
  EXPECT_EQ(c.substituted_params, 1);
  EXPECT_EQ(c.constant_params, 1);  // the y parameter is not variable
  EXPECT_EQ(c.loose, 1);
  EXPECT_EQ(DBcount_text(c), "Cnstrs=2, sub=1, sol=1.  Params=2, sub=1, const=1  Loose GO=1, Free=0");
}

TEST_F(Check, DeepFreeTakesTheOwnedNodesUpToTheFirstNonList) {
  // dim, n1 and n2 are allocated outside make because the deep free below takes them. `after` is
  // tracked, since it must survive.
  auto* dim = DBnew<Dimension>(DBhdim);
  auto* n2 = DBnew<List>(DBlist);
  auto* n1 = DBnew<List>(DBlist);
  auto* after = make<Node>(DBnode);  // not a List: the freeing stops there
  n1->data = pt;
  n1->next = n2;
  n2->next = reinterpret_cast<List*>(after);
  dim->elements = n1;
  push(d->grelem_set->dims, dim);
  std::vector<List*> owned;
  // Walks the owned nodes from the drawing: the walk follows dim's element chain n1 then n2 and
  // stops at the Node.
  DBfor_each_owned_node([&](List* l) { owned.push_back(l); }, d);
  EXPECT_EQ(owned, (std::vector<List*>{n1, n2}));
  // Unlinked before freeing, so the drawing never points at a freed dimension.
  d->grelem_set->dims = nullptr;
  long live = DBlive_count();
  DBfree_genobj_deep(dim);
  // Exactly three records go: dim, n1 and n2.
  EXPECT_EQ(DBlive_count(), live - 3);
  EXPECT_FALSE(DBis_live(n1));
  EXPECT_FALSE(DBis_live(n2));
  EXPECT_TRUE(DBis_live(after));
}

}  // namespace
