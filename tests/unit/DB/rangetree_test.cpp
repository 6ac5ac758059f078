// The search tree of characteristic points: lookups agree with a search of
// every point, the tree stays balanced whatever the order of insertion and
// removal, follows the points added to and removed from its drawing, and
// leaves nothing behind.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "DB/dbcheck.h"
#include "EI/memory.h"
#include "celem_fixture.h"

namespace {

struct Rangetree_test : DBcelem_test {
  std::mt19937 rng{20240611};

  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

  // The nearest point at a distance below `radius` by looking at every one.
  Char_pt* brute_nearest(double x, double y, double radius) {
    Char_pt* best = nullptr;
    double best_distance = radius;
    for (Genobj* g = d->grelem_set->cpts; g; g = g->next) {
      DBpoint at = DBcpt_position(static_cast<Char_pt*>(g));
      double dist = std::hypot(at.x - x, at.y - y);
      if (dist < best_distance) {
        best_distance = dist;
        best = static_cast<Char_pt*>(g);
      }
    }
    return best;
  }
  static double distance(const Char_pt* p, double x, double y) {
    DBpoint at = DBcpt_position(p);
    return std::hypot(at.x - x, at.y - y);
  }

  // Random queries, some on points, some between them, with radii from tiny
  // to everything.
  void expect_agreement(int queries, const char* when) {
    for (int i = 0; i < queries; ++i) {
      double x = uniform(-110, 110), y = uniform(-110, 110);
      double radius = i % 3 == 0 ? 1e9 : uniform(0.001, 20);
      Char_pt* tree = DBnearest_cpt(x, y, radius, d);
      Char_pt* brute = brute_nearest(x, y, radius);
      ASSERT_EQ(tree == nullptr, brute == nullptr) << when << ": query " << i;
      if (tree) {
        ASSERT_EQ(distance(tree, x, y), distance(brute, x, y)) << when << ": query " << i;
      }
    }
  }
  // A bound on the depth that only a balanced tree meets.
  static int depth_bound(long n) { return 2 * static_cast<int>(std::ceil(std::log2(static_cast<double>(n) + 1))) + 2; }
};

TEST_F(Rangetree_test, NoTreeNoPoint) {
  pt(0, 0);
  EXPECT_FALSE(DBcpt_tree_on(d));
  EXPECT_EQ(DBnearest_cpt(0, 0, 1, d), nullptr);
  EXPECT_EQ(d->cpt_tree, nullptr);
}

TEST_F(Rangetree_test, LookupsAgreeWithSearchingEveryPoint) {
  for (int i = 0; i < 3000; ++i) pt(uniform(-100, 100), uniform(-100, 100));
  ASSERT_EQ(DBcpt_tree_build(d), 1);
  EXPECT_EQ(DBcpt_tree_size(d), 3000);
  EXPECT_LE(DBcpt_tree_depth(d), depth_bound(3000));
  expect_agreement(2000, "built");
  // A query on a point finds it (distance 0 is below any radius > 0).
  Char_pt* p = static_cast<Char_pt*>(d->grelem_set->cpts->next);
  DBpoint at = DBcpt_position(p);
  EXPECT_EQ(DBnearest_cpt(at.x, at.y, 1e-9, d), p);
  EXPECT_EQ(DBnearest_cpt(at.x, at.y, 0, d), nullptr);
}

TEST_F(Rangetree_test, TheRadiusBoundsStrictly) {
  Char_pt* p = pt(0, 0);
  pt(0, 3);
  ASSERT_EQ(DBcpt_tree_build(d), 1);
  EXPECT_EQ(DBnearest_cpt(0, 0.5, 0.5, d), nullptr);
  EXPECT_EQ(DBnearest_cpt(0.5, 0, 0.5, d), nullptr);
  EXPECT_EQ(DBnearest_cpt(0, 0.5, 0.5000001, d), p);
  EXPECT_EQ(DBnearest_cpt(0, 1.4, 1e9, d), p);
}

TEST_F(Rangetree_test, TheTreeFollowsPointsInAndOutAndStaysBalanced) {
  ASSERT_EQ(DBcpt_tree_build(d), 1);  // on an empty drawing: the mode is on
  EXPECT_TRUE(DBcpt_tree_on(d));
  // Points made in order along a line would make a naive tree a list.
  std::vector<Char_pt*> points;
  for (int i = 0; i < 2000; ++i) points.push_back(pt(i * 0.1 - 100, i * 0.05 - 50));
  EXPECT_EQ(DBcpt_tree_size(d), 2000);
  EXPECT_LE(DBcpt_tree_depth(d), depth_bound(2000));
  expect_agreement(500, "after sorted insertion");

  // Remove most of them in random order, adding a few scattered ones.
  std::shuffle(points.begin(), points.end(), rng);
  long expected = 2000;
  for (size_t i = 0; i < 1800; ++i) {
    ASSERT_EQ(DBdelete_cpt(d, points[i]), 1);
    --expected;
    if (i % 4 == 0) {
      pt(uniform(-100, 100), uniform(-100, 100));
      ++expected;
    }
    if (i % 300 == 0) expect_agreement(50, "while removing");
  }
  EXPECT_EQ(DBcpt_tree_size(d), expected);
  EXPECT_LE(DBcpt_tree_depth(d), depth_bound(expected) + 8);
  expect_agreement(500, "after removals");
  EXPECT_EQ(DBcheck_database(d), 0);

  // Remove every point: the tree empties, and takes new points again.
  while (Genobj* g = d->grelem_set->cpts) ASSERT_EQ(DBdelete_cpt(d, static_cast<Char_pt*>(g)), 1);
  EXPECT_EQ(DBcpt_tree_size(d), 0);
  EXPECT_EQ(DBnearest_cpt(0, 0, 1e9, d), nullptr);
  Char_pt* again = pt(1, 1);
  EXPECT_EQ(DBnearest_cpt(0, 0, 2, d), again);
}

TEST_F(Rangetree_test, CoincidentPointsDoNotPileUp) {
  for (int i = 0; i < 1000; ++i) pt(5, 5);
  for (int i = 0; i < 1000; ++i) pt(5, i);  // one x
  ASSERT_EQ(DBcpt_tree_build(d), 1);
  EXPECT_LE(DBcpt_tree_depth(d), depth_bound(2000));
  for (int i = 0; i < 1000; ++i) pt(7, 7);  // inserted one by one
  EXPECT_LE(DBcpt_tree_depth(d), depth_bound(3000));
  Char_pt* p = DBnearest_cpt(5.1, 5, 1, d);
  ASSERT_TRUE(p);
  EXPECT_NEAR(distance(p, 5.1, 5), 0.1, 1e-12);
  expect_agreement(300, "coincident");
}

TEST_F(Rangetree_test, APointGoesInOnce) {
  Char_pt* p = pt(1, 2);
  ASSERT_EQ(DBcpt_tree_build(d), 1);
  EXPECT_EQ(DBcpt_tree_insert(p, d), 1);
  p->xparam->value = 50;  // moved: its key no longer leads to its node
  EXPECT_EQ(DBcpt_tree_insert(p, d), 1);
  EXPECT_EQ(DBcpt_tree_size(d), 1);
}

TEST_F(Rangetree_test, AMovedPointStillLeavesTheTree) {
  std::vector<Char_pt*> points;
  for (int i = 0; i < 200; ++i) points.push_back(pt(uniform(-10, 10), uniform(-10, 10)));
  ASSERT_EQ(DBcpt_tree_build(d), 1);
  Char_pt* p = points[17];
  p->xparam->value += 1000;
  p->yparam->value -= 1000;
  ASSERT_EQ(DBdelete_cpt(d, p), 1);  // freed: no node may keep it
  EXPECT_EQ(DBcpt_tree_size(d), 199);
  for (int i = 0; i < 50; ++i) {
    Char_pt* q = points[static_cast<size_t>(i) * 3 + 20];
    EXPECT_EQ(DBnearest_cpt(DBcpt_position(q).x, DBcpt_position(q).y, 1e-9, d), q);
  }
}

TEST_F(Rangetree_test, FreeingLeavesNoNodeBehind) {
  for (int i = 0; i < 100; ++i) pt(uniform(-10, 10), uniform(-10, 10));
  long live = DBlive_count();
  ASSERT_EQ(DBcpt_tree_build(d), 1);
  EXPECT_EQ(DBlive_count(), live + 100);
  ASSERT_EQ(DBcpt_tree_build(d), 1);  // built again, not twice
  EXPECT_EQ(DBlive_count(), live + 100);
  DBcpt_tree_free(d);
  EXPECT_EQ(DBlive_count(), live);
  EXPECT_FALSE(DBcpt_tree_on(d));
  pt(0, 0);  // the mode is off: no tree starts
  EXPECT_EQ(d->cpt_tree, nullptr);
}

TEST_F(Rangetree_test, BlockDefinitionsHaveTreesOfTheirOwn) {
  Drawing* block = DBnew_block_drawing("bolt", d);
  ASSERT_TRUE(block);
  Char_pt* in_block = DBcreate_cpt(block, 3, 3);
  Char_pt* in_root = pt(3.1, 3);
  ASSERT_EQ(DBcpt_tree_build(block), 1);  // from a block: the root and every block
  EXPECT_EQ(DBnearest_cpt(3, 3, 1, d), in_root);
  EXPECT_EQ(DBnearest_cpt(3, 3, 1, block), in_block);
  long live = DBlive_count();
  DBcpt_tree_free(d);
  EXPECT_EQ(DBlive_count(), live - 2);
  EXPECT_EQ(block->cpt_tree, nullptr);
}

TEST_F(Rangetree_test, ATreeItDidNotBuildIsTakenOver) {
  // As a file could hold it: lopsided, with a point twice and an empty node.
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(1, 1);
  Char_pt* c = pt(2, 2);
  Range_tree* chain = nullptr;
  for (Char_pt* p : {a, b, c, b, static_cast<Char_pt*>(nullptr)}) {
    auto* n = DBnew<Range_tree>(DBrange_tree);
    n->point = p;
    n->split_x = 1;
    n->high = chain;
    chain = n;
  }
  d->cpt_tree = chain;
  EXPECT_EQ(DBnearest_cpt(1.9, 2, 1, d), c);
  EXPECT_EQ(DBcpt_tree_size(d), 3);
  EXPECT_LE(DBcpt_tree_depth(d), 2);
  Char_pt* e = pt(4, 4);  // a tree exists: the point goes in
  EXPECT_EQ(DBnearest_cpt(4, 4.1, 1, d), e);
}

TEST_F(Rangetree_test, AFreedDrawingTakesItsTreeAlong) {
  for (int i = 0; i < 10; ++i) pt(i, i);
  ASSERT_EQ(DBcpt_tree_build(d), 1);
  DBfree_drawing(d);  // without freeing the tree first
  d = DBnew_drawing();
  DBset_active_drawing(d);
  EXPECT_FALSE(DBcpt_tree_on(d));
  pt(0, 0);
  EXPECT_EQ(d->cpt_tree, nullptr);
}

TEST_F(Rangetree_test, OutOfMemoryWhileBuilding) {
  for (int i = 0; i < 50; ++i) pt(i, 0);
  EIset_fail_at(20, true);
  EXPECT_EQ(DBcpt_tree_build(d), 0);
  EIreset_memory_faults();
  EXPECT_LT(DBcpt_tree_size(d), 50);
  // What is there is a sound tree.
  for (Genobj* g = d->grelem_set->cpts; g; g = g->next) {
    Char_pt* p = static_cast<Char_pt*>(g);
    Char_pt* found = DBnearest_cpt(DBcpt_position(p).x, 0, 0.5, d);
    if (found) {
      EXPECT_EQ(found, p);
    }
  }
}

}  // namespace
