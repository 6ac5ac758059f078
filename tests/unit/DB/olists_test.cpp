// Owner chains (header link) and payload-linked chains (first payload field).
#include <gtest/gtest.h>

#include <vector>

#include "DB/records.h"
#include "DB/olists.h"
#include "list_fixture.h"

namespace {

using Members = std::vector<Genobj*>;

// Follows the owner link in each record's header through OLnext until it reaches null.
Members owner_chain(Genobj* head) {
  Members out;
  for (Genobj* r = head; r; r = OLnext(r)) out.push_back(r);
  return out;
}

Members linked_chain(Genobj* head) {
  Members out;
  // OLlink_field returns a pointer to the record's first payload field, and the walk reads the
  // next record through it.
  for (Genobj* r = head; r; r = *OLlink_field(r)) out.push_back(r);
  return out;
}

struct OLchains : UTtest {
  // Graph nodes serve as plain records: valid type, a reference as the
  // first payload field.
  Node rec[4] = {};
  Genobj* a = &rec[0];
  Genobj* b = &rec[1];
  Genobj* c = &rec[2];
  Genobj* d = &rec[3];
  void SetUp() override {
    UTtest::SetUp();
    // Every record gets the valid type DBnode. The chain calls check types, as the stranger case
    // shows with type 99.
    for (Node& n : rec) n.type = DBnode;
  }
};

TEST_F(OLchains, OwnerChainPushUnlinkReverse) {
  Genobj* head = nullptr;
  // OLpush puts the record at the front and returns the new head, so pushing c, b, a gives a, b,
  // c.
  for (Genobj* r : {c, b, a}) head = OLpush(r, head);
  EXPECT_EQ(owner_chain(head), (Members{a, b, c}));

  // Unlinking closes the gap and clears b's own next.
  OLunlink(b, &head);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(owner_chain(head), (Members{a, c}));
  OLunlink(d, &head);  // absent: nothing happens
  EXPECT_EQ(owner_chain(head), (Members{a, c}));
  OLunlink(a, &head);
  EXPECT_EQ(head, c);

  head = OLpush(a, OLpush(b, head));
  head = OLreverse(head);
  EXPECT_EQ(owner_chain(head), (Members{c, b, a}));
  Members seen;
  // OLfor_each visits the records in chain order.
  OLfor_each([&](Genobj* r) { seen.push_back(r); }, head);
  EXPECT_EQ(seen, (Members{c, b, a}));
  EXPECT_EQ(OLnext(nullptr), nullptr);
  EXPECT_EQ(FWheadless().count(4011), 0);
}

TEST_F(OLchains, RemoveIfMayFreeWhatItRemoves) {
  Genobj* head = nullptr;
  for (int i = 0; i < 5; ++i) {
    Genobj* r = DBnew<Node>(DBnode);
    r->sel = i;
    head = OLpush(r, head);
  }
  // Records with sel 0 to 4 are pushed, so the chain runs 4 down to 0. The predicate frees each
  // even record and returns 1 to remove it, which leaves 3 then 1.
  OLremove_if(
      [](Genobj* r) {
        if (r->sel % 2) return 0;
        DBfree_genobj(r);
        return 1;
      },
      &head);
  std::vector<int> kept;
  for (Genobj* r = head; r; r = OLnext(r)) kept.push_back(r->sel);
  EXPECT_EQ(kept, (std::vector<int>{3, 1}));
  OLremove_if(
      [](Genobj* r) {
        DBfree_genobj(r);
        return 1;
      },
      &head);
  EXPECT_EQ(head, nullptr);
}

TEST_F(OLchains, OwnerChainChecksItsArguments) {
  Genobj* head = OLpush(a, nullptr);
  // A null record raises report 4011 and leaves the head unchanged.
  EXPECT_EQ(OLpush(nullptr, head), head);
  EXPECT_EQ(FWheadless().count(4011), 1);

  Genobj stranger{};
  stranger.type = 99;
  head = OLpush(&stranger, head);  // reported, and the push goes on
  EXPECT_EQ(FWheadless().count(4011), 2);
  EXPECT_EQ(owner_chain(head).size(), 2u);
}

TEST_F(OLchains, PayloadLinkedChain) {
  Genobj* head = nullptr;
  // Pushes go to the front and OLappend_linked goes to the end, which gives a, b, c.
  OLpush_linked(&head, b);
  OLpush_linked(&head, a);
  OLappend_linked(&head, c);
  EXPECT_EQ(linked_chain(head), (Members{a, b, c}));

  // The call returns 1 when it found and removed the record, and 0 for the absent d.
  EXPECT_EQ(OLremove_linked(&head, d), 0);
  EXPECT_EQ(OLremove_linked(&head, a), 1);
  EXPECT_EQ(head, b);
  EXPECT_EQ(linked_chain(head), (Members{b, c}));

  OLpush_linked(&head, a);
  // A flag of 1 moves a to the end and 0 moves it to the front. An absent record returns 0 and
  // leaves the order unchanged.
  EXPECT_EQ(OLmove_linked(&head, a, 1), 1);
  EXPECT_EQ(linked_chain(head), (Members{b, c, a}));
  EXPECT_EQ(OLmove_linked(&head, a, 0), 1);
  EXPECT_EQ(linked_chain(head), (Members{a, b, c}));
  EXPECT_EQ(OLmove_linked(&head, d, 0), 0);
  EXPECT_EQ(linked_chain(head), (Members{a, b, c}));

  // Only the two link fields change places; swapping again restores them.
  OLswap_linked(a, c);
  // a takes c's old null link and c takes a's old link to b, so the head still reaches b and the
  // walk looks like a and stops there.
  EXPECT_EQ(*OLlink_field(a), nullptr);
  EXPECT_EQ(*OLlink_field(c), b);
  OLswap_linked(a, c);
  EXPECT_EQ(linked_chain(head), (Members{a, b, c}));
}

}  // namespace
