// Graph nodes: maximum matching, alternating closure, components, pruning.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "DB/graph.h"
#include "DB/lists.h"
#include "list_fixture.h"

namespace {

using Edges = std::vector<std::pair<int, int>>;

// A bipartite graph whose chains run in index order. Node data are tags:
// A(i) for A node i, B(j) for B node j.
struct Bigraph {
  int na, nb;
  std::vector<Genobj> tags;
  Node* a = nullptr;
  Node* b = nullptr;
  std::vector<Node*> an, bn;

  Bigraph(int na_, int nb_, const Edges& edges)
      : na(na_), nb(nb_), tags(static_cast<size_t>(na_ + nb_)), an(static_cast<size_t>(na_)),
        bn(static_cast<size_t>(nb_)) {
    for (int i = na - 1; i >= 0; --i) an[i] = UTnew_graph_node(A(i), &a);
    for (int j = nb - 1; j >= 0; --j) bn[j] = UTnew_graph_node(B(j), &b);
    for (auto [i, j] : edges) UTjoin_nodes(an[i], bn[j]);
  }
  ~Bigraph() {
    UTfree_graph(a);
    UTfree_graph(b);
  }
  Genobj* A(int i) { return &tags[static_cast<size_t>(i)]; }
  Genobj* B(int j) { return &tags[static_cast<size_t>(na + j)]; }
  bool marked(Node* n) const { return (n->mflg & DBmark_scratch) != 0; }
};

// A matching read from the partners must be symmetric, along edges, clear
// of excluded nodes, of the size reported, and leave no predecessor lists.
void expect_valid_matching(const Bigraph& g, long count) {
  long matched = 0;
  for (Node* n : g.an) {
    if (!n->partner) continue;
    ++matched;
    EXPECT_EQ(n->partner->partner, n);
    EXPECT_TRUE(UTmember(n->partner, n->adjacent));
    EXPECT_FALSE(g.marked(n) || g.marked(n->partner));
  }
  for (Node* n : g.bn) {
    if (n->partner) {
      EXPECT_EQ(n->partner->partner, n);
    }
    EXPECT_EQ(n->predecessors, nullptr);
  }
  EXPECT_EQ(matched, count);
}

// The textbook augmenting search, one path at a time, as a reference.
long reference_matching(int na, int nb, const Edges& edges, const std::vector<bool>& out_a,
                        const std::vector<bool>& out_b) {
  std::vector<std::vector<int>> adj(static_cast<size_t>(na));
  for (auto [i, j] : edges)
    if (!out_a[i] && !out_b[j]) adj[i].push_back(j);
  std::vector<int> owner(static_cast<size_t>(nb), -1);
  std::vector<bool> seen;
  auto augment = [&](auto& self, int i) -> bool {
    for (int j : adj[i]) {
      if (seen[j]) continue;
      seen[j] = true;
      if (owner[j] < 0 || self(self, owner[j])) {
        owner[j] = i;
        return true;
      }
    }
    return false;
  };
  long size = 0;
  for (int i = 0; i < na; ++i) {
    seen.assign(static_cast<size_t>(nb), false);
    if (augment(augment, i)) ++size;
  }
  return size;
}

using UTgraph = UTtest;

TEST_F(UTgraph, JoinLinksBothWays) {
  Bigraph g(1, 2, {{0, 0}, {0, 1}});
  EXPECT_EQ(UTlength(g.an[0]->adjacent), 2);
  EXPECT_TRUE(UTmember(g.an[0], g.bn[1]->adjacent));
  EXPECT_EQ(g.a, g.an[0]);
  EXPECT_EQ(g.b->next, g.bn[1]);
}

TEST_F(UTgraph, MatchingFindsTheMaximum) {
  struct Case {
    const char* what;
    int na, nb;
    Edges edges;
    std::vector<int> out_a, out_b;  // nodes marked 0x80
    long expected;
  };
  const Case cases[] = {
      // Taking each A node's first free neighbour would match A0-B0 and strand A1.
      {"greedy falls short", 2, 2, {{0, 0}, {0, 1}, {1, 0}}, {}, {}, 2},
      // The last path runs A0-B1=A1-B2, through a node matched in the first phase.
      {"second phase", 3, 3, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 0}}, {}, {}, 3},
      {"excluded A node", 2, 1, {{0, 0}, {1, 0}}, {1}, {}, 1},
      {"excluded B node", 1, 2, {{0, 0}, {0, 1}}, {}, {1}, 1},
      {"everything excluded", 1, 1, {{0, 0}}, {0}, {}, 0},
      {"no edges", 3, 3, {}, {}, {}, 0},
      {"no nodes", 0, 0, {}, {}, {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bigraph g(k.na, k.nb, k.edges);
    for (int i : k.out_a) g.an[i]->mflg |= DBmark_scratch;
    for (int j : k.out_b) g.bn[j]->mflg |= DBmark_scratch;
    const long count = UTmax_matching(g.a, g.b);
    EXPECT_EQ(count, k.expected);
    expect_valid_matching(g, count);
    for (int i : k.out_a) EXPECT_EQ(g.an[i]->partner, nullptr);
    for (int j : k.out_b) EXPECT_EQ(g.bn[j]->partner, nullptr);
    // A second run starts again from no partners.
    EXPECT_EQ(UTmax_matching(g.a, g.b), k.expected);
  }
}

TEST_F(UTgraph, CompleteBipartiteMatchesEveryNode) {
  for (int n : {1, 4, 16}) {
    Edges edges;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) edges.emplace_back(i, j);
    Bigraph g(n, n, edges);
    EXPECT_EQ(UTmax_matching(g.a, g.b), n);
    expect_valid_matching(g, n);
  }
}

TEST_F(UTgraph, MatchingAgreesWithAPlainAugmentingSearch) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 300; ++trial) {
    const int na = 1 + static_cast<int>(rng() % 14);
    const int nb = 1 + static_cast<int>(rng() % 14);
    const unsigned density = 1 + rng() % 4;  // in eighths
    Edges edges;
    for (int i = 0; i < na; ++i)
      for (int j = 0; j < nb; ++j)
        if (rng() % 8 < density) edges.emplace_back(i, j);
    std::vector<bool> out_a(static_cast<size_t>(na)), out_b(static_cast<size_t>(nb));
    for (size_t i = 0; i < out_a.size(); ++i) out_a[i] = rng() % 10 == 0;
    for (size_t j = 0; j < out_b.size(); ++j) out_b[j] = rng() % 10 == 0;

    Bigraph g(na, nb, edges);
    for (int i = 0; i < na; ++i)
      if (out_a[i]) g.an[i]->mflg |= DBmark_scratch;
    for (int j = 0; j < nb; ++j)
      if (out_b[j]) g.bn[j]->mflg |= DBmark_scratch;
    const long count = UTmax_matching(g.a, g.b);
    ASSERT_EQ(count, reference_matching(na, nb, edges, out_a, out_b)) << "trial " << trial;
    expect_valid_matching(g, count);
  }
}

TEST_F(UTgraph, AlternatingClosureFollowsEdgeThenMatchingEdge) {
  // a2 is free; a0=b0, a1=b1 and a3=b3 are matched.
  Bigraph g(4, 4, {{2, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 2}, {3, 2}, {3, 3}});
  auto match = [&](int i, int j) {
    g.an[i]->partner = g.bn[j];
    g.bn[j]->partner = g.an[i];
  };
  match(0, 0);
  match(1, 1);
  match(3, 3);
  g.an[2]->mflg |= DBmark_scratch;
  UTalternating_closure(g.a);

  const std::vector<bool> expect_a = {true, true, true, false};
  // b2 is reached from a1, but it has no partner to lead on to a3.
  const std::vector<bool> expect_b = {true, true, true, false};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g.marked(g.an[i]), expect_a[i]) << "a" << i;
  for (int j = 0; j < 4; ++j) EXPECT_EQ(g.marked(g.bn[j]), expect_b[j]) << "b" << j;
}

TEST_F(UTgraph, ComponentsOfTheMarkedSubgraph) {
  Bigraph g(4, 3, {{0, 0}, {1, 0}, {2, 1}, {1, 1}, {3, 2}});
  // The edge a1-b1 would join a2 to the first component, but b1 is not
  // marked. b2 is marked, but no marked A node reaches it.
  for (Node* n : {g.an[0], g.an[1], g.bn[0], g.an[2], g.bn[2]}) n->mflg |= DBmark_scratch;
  g.an[2]->mflg |= DBmark_200;  // a stale visited mark from an earlier walk

  std::vector<std::vector<Genobj*>> components(1);
  UTfor_each_component(
      g.a, g.b, [&](Genobj* data) { components.back().push_back(data); },
      [&] { components.emplace_back(); });
  components.pop_back();
  EXPECT_EQ(components, (std::vector<std::vector<Genobj*>>{{g.A(0), g.B(0), g.A(1)}, {g.A(2)}}));

  std::vector<Genobj*> all;
  UTfor_each_component(g.a, g.b, [&](Genobj* data) { all.push_back(data); });
  EXPECT_EQ(all, (std::vector<Genobj*>{g.A(0), g.B(0), g.A(1), g.A(2)}));
}

TEST_F(UTgraph, PruneDropsTheUnmatchedNodes) {
  Bigraph g(3, 3, {{0, 0}, {1, 0}, {2, 1}, {2, 2}});
  EXPECT_EQ(UTmax_matching(g.a, g.b), 2);
  UTmark_unmatched(g.a, g.b);
  UTprune_graph(&g.a, &g.b);

  std::set<Node*> kept;
  for (Node* chain : {g.a, g.b})
    for (Node* n = chain; n; n = static_cast<Node*>(n->next)) {
      EXPECT_NE(n->partner, nullptr);
      kept.insert(n);
    }
  EXPECT_EQ(kept.size(), 4u);
  for (Node* n : kept)
    UTmap([&](Genobj* v) { EXPECT_TRUE(kept.count(static_cast<Node*>(v))) << "edge to a pruned node"; },
          n->adjacent);
}

}  // namespace
