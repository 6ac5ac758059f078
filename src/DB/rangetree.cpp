// The search tree of characteristic points: building at medians, insertion
// with the scapegoat rule (a subtree that has grown lopsided is rebuilt),
// removal by moving the nearest key up, and the nearest-point search.
//
// Beside the records, this module keeps per drawing a table from each point
// to its node and the count of empty leaves. The table is what lets a point
// leave the tree even after it has moved, and keeps a point from going in
// twice. It is checked against the drawing (its allocation sequence, which
// is never reused, and its `cpt_tree`) on every use, so a drawing freed with
// its tree, or a tree put there by someone else (read from a file), is
// noticed: a foreign tree is taken over and rebuilt.
#include "DB/rangetree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "DB/genobj.h"
#include "EI/ei.h"

namespace {

// A subtree is rebuilt when one side holds more than this share of it.
constexpr double kBalance = 0.7;

struct Tree_state {
  uint64_t drawing_seq = 0;
  Range_tree* root = nullptr;                               // as this module last left it
  std::unordered_map<const Char_pt*, Range_tree*> node_of;  // every point's node
  long empty = 0;                                           // leaves whose point left
  long nodes() const { return static_cast<long>(node_of.size()) + empty; }
};

std::unordered_map<const Drawing*, Tree_state> g_trees;

// --- keys --------------------------------------------------------------------

struct Key {
  double x;
  double y;
  uint64_t seq;
};

// A NaN would break the ordering the tree relies on; it sorts last instead.
double clean(double v) { return std::isnan(v) ? HUGE_VAL : v; }

// The tree reads the parameters themselves: a block's tree is in the
// block's own coordinates, whatever instance is being drawn.
Key key_of(const Char_pt* p) {
  return Key{clean(p->xparam ? p->xparam->value : 0.0), clean(p->yparam ? p->yparam->value : 0.0), DBsequence_of(p)};
}

// The order of a level that compares x (split_x 1) or y: that coordinate,
// then the other one, then creation order. No two points compare equal.
bool key_less(const Key& a, const Key& b, int split_x) {
  double a1 = split_x ? a.x : a.y, b1 = split_x ? b.x : b.y;
  if (a1 != b1) return a1 < b1;
  double a2 = split_x ? a.y : a.x, b2 = split_x ? b.y : b.x;
  if (a2 != b2) return a2 < b2;
  return a.seq < b.seq;
}

// --- walks ---------------------------------------------------------------------

// Every node of the subtree.
void collect(Range_tree* top, std::vector<Range_tree*>& out) {
  std::vector<Range_tree*> stack;
  if (top) stack.push_back(top);
  while (!stack.empty()) {
    Range_tree* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    if (n->low) stack.push_back(n->low);
    if (n->high) stack.push_back(n->high);
  }
}

long count_nodes(Range_tree* top) {
  long count = 0;
  std::vector<Range_tree*> stack;
  if (top) stack.push_back(top);
  while (!stack.empty()) {
    Range_tree* n = stack.back();
    stack.pop_back();
    ++count;
    if (n->low) stack.push_back(n->low);
    if (n->high) stack.push_back(n->high);
  }
  return count;
}

// --- building --------------------------------------------------------------------

struct Item {
  Range_tree* node;
  Key key;
};

// Hangs the nodes in `items` (each holding a point) at `slot` as a balanced
// tree whose top compares by `split_x`: the median of each range becomes the
// range's node, the halves its subtrees.
void build_balanced(std::vector<Item>& items, int split_x, Range_tree** slot) {
  struct Task {
    size_t begin, end;
    int split_x;
    Range_tree** slot;
  };
  std::vector<Task> tasks{{0, items.size(), split_x, slot}};
  while (!tasks.empty()) {
    Task t = tasks.back();
    tasks.pop_back();
    if (t.begin == t.end) {
      *t.slot = nullptr;
      continue;
    }
    size_t mid = t.begin + (t.end - t.begin) / 2;
    std::nth_element(items.begin() + static_cast<long>(t.begin), items.begin() + static_cast<long>(mid),
                     items.begin() + static_cast<long>(t.end),
                     [s = t.split_x](const Item& a, const Item& b) { return key_less(a.key, b.key, s); });
    Range_tree* n = items[mid].node;
    n->split_x = t.split_x;
    *t.slot = n;
    tasks.push_back({t.begin, mid, !t.split_x, &n->low});
    tasks.push_back({mid + 1, t.end, !t.split_x, &n->high});
  }
}

// Rebuilds the subtree at `slot` balanced, freeing its empty leaves.
void rebuild(Tree_state& s, Range_tree** slot) {
  Range_tree* top = *slot;
  if (!top) return;
  int split_x = top->split_x;
  std::vector<Range_tree*> nodes;
  collect(top, nodes);
  std::vector<Item> items;
  items.reserve(nodes.size());
  for (Range_tree* n : nodes) {
    if (n->point) {
      items.push_back({n, key_of(n->point)});
    } else {
      DBfree_genobj(n);
      --s.empty;
    }
  }
  for (Item& it : items) it.node->low = it.node->high = nullptr;
  build_balanced(items, split_x, slot);
}

void rebuild_all(Drawing* d, Tree_state& s) {
  rebuild(s, &d->cpt_tree);
  s.root = d->cpt_tree;
}

// The deepest an insertion may land before a subtree is rebuilt.
long depth_limit(long nodes) {
  return static_cast<long>(std::log(static_cast<double>(std::max(nodes, 2L))) / std::log(1.0 / kBalance)) + 1;
}

// After an insertion along `path` (root first, the new node last) landed too
// deep: rebuild the subtree of the lowest ancestor one of whose sides holds
// more than its share, or the whole tree when none does.
void rebalance(Drawing* d, Tree_state& s, const std::vector<Range_tree*>& path) {
  long size = 1;
  for (size_t i = path.size() - 1; i-- > 0;) {
    Range_tree* n = path[i];
    Range_tree* child = path[i + 1];
    long below = size;
    size = 1 + below + count_nodes(n->low == child ? n->high : n->low);
    if (static_cast<double>(below) > kBalance * static_cast<double>(size)) {
      Range_tree** slot = i == 0 ? &d->cpt_tree : (path[i - 1]->low == n ? &path[i - 1]->low : &path[i - 1]->high);
      rebuild(s, slot);
      s.root = d->cpt_tree;
      return;
    }
  }
  rebuild_all(d, s);
}

// --- the per-drawing state ------------------------------------------------------------

void free_nodes(Range_tree* top, bool own) {
  std::vector<Range_tree*> stack;
  std::unordered_set<Range_tree*> seen;
  if (top) stack.push_back(top);
  while (!stack.empty()) {
    Range_tree* n = stack.back();
    stack.pop_back();
    // A tree this module did not build is walked with care: no node twice,
    // nothing that is not a live node.
    if (!own && (!DBis_live(n) || n->type != DBrange_tree || !seen.insert(n).second)) continue;
    if (n->low) stack.push_back(n->low);
    if (n->high) stack.push_back(n->high);
    DBfree_genobj(n);
  }
}

// Takes over the tree that `d` holds without this module knowing it: its
// nodes are kept for the distinct live points they hold and rebuilt.
Tree_state& adopt(Drawing* d) {
  Tree_state& s = g_trees[d];
  s = Tree_state{};
  s.drawing_seq = DBsequence_of(d);
  std::vector<Range_tree*> stack;
  std::unordered_set<Range_tree*> seen;
  std::vector<Item> items;
  if (d->cpt_tree) stack.push_back(d->cpt_tree);
  while (!stack.empty()) {
    Range_tree* n = stack.back();
    stack.pop_back();
    if (!DBis_live(n) || n->type != DBrange_tree || !seen.insert(n).second) continue;
    if (n->low) stack.push_back(n->low);
    if (n->high) stack.push_back(n->high);
    Char_pt* p = n->point;
    if (p && DBis_live(p) && p->type == DBchar_pt && s.node_of.emplace(p, n).second) {
      items.push_back({n, key_of(p)});
    } else {
      DBfree_genobj(n);
    }
  }
  for (Item& it : items) it.node->low = it.node->high = nullptr;
  build_balanced(items, 1, &d->cpt_tree);
  s.root = d->cpt_tree;
  return s;
}

// The state of `d`'s tree, or none when the drawing has no tree.
Tree_state* state_of(Drawing* d) {
  if (!d) return nullptr;
  auto it = g_trees.find(d);
  if (it != g_trees.end()) {
    Tree_state& s = it->second;
    if (s.drawing_seq == DBsequence_of(d)) {
      if (s.root == d->cpt_tree) return &s;
      return &adopt(d);  // the tree was replaced behind our back
    }
    g_trees.erase(it);  // another drawing now lives at that address
  }
  if (d->cpt_tree) return &adopt(d);
  return nullptr;
}

Tree_state& start_state(Drawing* d) {
  if (Tree_state* s = state_of(d)) return *s;
  Tree_state& s = g_trees[d];
  s = Tree_state{};
  s.drawing_seq = DBsequence_of(d);
  return s;
}

void free_tree(Drawing* d) {
  auto it = g_trees.find(d);
  bool own = it != g_trees.end() && it->second.drawing_seq == DBsequence_of(d) && it->second.root == d->cpt_tree;
  free_nodes(d->cpt_tree, own);
  d->cpt_tree = nullptr;
  if (it != g_trees.end()) g_trees.erase(it);
}

// Forgets the states of drawings that are gone.
void prune_states() {
  for (auto it = g_trees.begin(); it != g_trees.end();) {
    const Drawing* d = it->first;
    if (DBis_live(d) && d->type == DBdrawing && DBsequence_of(d) == it->second.drawing_seq)
      ++it;
    else
      it = g_trees.erase(it);
  }
}

int build_one(Drawing* d) {
  free_tree(d);
  Tree_state& s = start_state(d);
  std::vector<Item> items;
  int ok = 1;
  for (Genobj* r = d->grelem_set ? d->grelem_set->cpts : nullptr; r; r = r->next) {
    if (!FW_ASSERT(r->type == DBchar_pt)) continue;
    auto* p = static_cast<Char_pt*>(r);
    if (s.node_of.count(p)) continue;
    auto* n = DBnew<Range_tree>(DBrange_tree);
    if (!n) {
      ok = 0;
      break;
    }
    n->point = p;
    s.node_of.emplace(p, n);
    items.push_back({n, key_of(p)});
  }
  build_balanced(items, 1, &d->cpt_tree);
  s.root = d->cpt_tree;
  return ok;
}

// --- insertion and removal ------------------------------------------------------------

int insert(Drawing* d, Tree_state& s, Char_pt* p) {
  if (s.node_of.count(p)) return 1;  // no duplicate
  const Key k = key_of(p);
  std::vector<Range_tree*> path;
  Range_tree** slot = &d->cpt_tree;
  int split_x = 1;
  while (Range_tree* n = *slot) {
    path.push_back(n);
    if (!n->point) {
      // An empty leaf: nothing hangs below it, and the walk that led here
      // is the one the new point would take, so it takes the leaf.
      n->point = p;
      --s.empty;
      s.node_of.emplace(p, n);
      return 1;
    }
    slot = key_less(k, key_of(n->point), n->split_x) ? &n->low : &n->high;
    split_x = !n->split_x;
  }
  auto* n = DBnew<Range_tree>(DBrange_tree);
  if (!n) return 0;
  n->point = p;
  n->split_x = split_x;
  *slot = n;
  s.node_of.emplace(p, n);
  s.root = d->cpt_tree;
  path.push_back(n);
  if (static_cast<long>(path.size()) - 1 > depth_limit(s.nodes())) rebalance(d, s, path);
  return 1;
}

// The node of the subtree with the smallest (or largest) key in the order of
// a level comparing by `split_x`, among nodes holding a point; none when the
// subtree holds none (it is then a single empty leaf).
Range_tree* extreme(Range_tree* top, int split_x, bool smallest) {
  Range_tree* best = nullptr;
  Key best_key{};
  std::vector<Range_tree*> stack{top};
  while (!stack.empty()) {
    Range_tree* n = stack.back();
    stack.pop_back();
    if (n->point) {
      Key k = key_of(n->point);
      if (!best || (smallest ? key_less(k, best_key, split_x) : key_less(best_key, k, split_x))) {
        best = n;
        best_key = k;
      }
    }
    // A level comparing the same coordinate keeps the far side out.
    bool same = n->split_x == split_x;
    if (n->low && (!same || smallest)) stack.push_back(n->low);
    if (n->high && (!same || !smallest)) stack.push_back(n->high);
  }
  return best;
}

void remove(Drawing* d, Tree_state& s, Char_pt* p) {
  auto it = s.node_of.find(p);
  if (it == s.node_of.end()) return;
  Range_tree* x = it->second;
  s.node_of.erase(it);
  // The node gives up its point; the next key on its side (the smallest of
  // the high subtree, else the largest of the low one) moves up into it,
  // and that key's node is emptied the same way, down to a leaf.
  for (;;) {
    Range_tree** side = x->high ? &x->high : &x->low;
    if (!*side) {
      x->point = nullptr;
      ++s.empty;
      break;
    }
    Range_tree* m = extreme(*side, x->split_x, side == &x->high);
    if (!m) {  // that side is one empty leaf: drop it and look again
      DBfree_genobj(*side);
      *side = nullptr;
      --s.empty;
      continue;
    }
    x->point = m->point;
    s.node_of[x->point] = x;
    x = m;
  }
  if (s.empty > static_cast<long>(s.node_of.size())) rebuild_all(d, s);
}

}  // namespace

int DBcpt_tree_build(Drawing* drawing) {
  if (!FW_ASSERT(drawing != nullptr)) return 0;
  prune_states();
  Drawing* root = DBroot_drawing(drawing);
  int ok = build_one(root);
  for (Genobj* b = root->blocks; b; b = b->next)
    if (b->type == DBdrawing && !build_one(static_cast<Drawing*>(b))) ok = 0;
  return ok;
}

void DBcpt_tree_free(Drawing* drawing) {
  if (!drawing) return;
  Drawing* root = DBroot_drawing(drawing);
  free_tree(root);
  for (Genobj* b = root->blocks; b; b = b->next)
    if (b->type == DBdrawing) free_tree(static_cast<Drawing*>(b));
}

int DBcpt_tree_insert(Char_pt* point, Drawing* drawing) {
  if (!FW_ASSERT(point != nullptr && drawing != nullptr)) return 0;
  return insert(drawing, start_state(drawing), point);
}

void DBcpt_tree_added(Drawing* drawing, Char_pt* point) {
  if (Tree_state* s = state_of(drawing)) insert(drawing, *s, point);
}

void DBcpt_tree_remove(Drawing* drawing, Char_pt* point) {
  if (Tree_state* s = state_of(drawing)) remove(drawing, *s, point);
}

bool DBcpt_tree_on(Drawing* drawing) { return state_of(drawing) != nullptr; }

long DBcpt_tree_size(Drawing* drawing) {
  Tree_state* s = state_of(drawing);
  return s ? static_cast<long>(s->node_of.size()) : 0;
}

int DBcpt_tree_depth(Drawing* drawing) {
  if (!state_of(drawing)) return 0;
  int deepest = 0;
  std::vector<std::pair<Range_tree*, int>> stack;
  if (drawing->cpt_tree) stack.push_back({drawing->cpt_tree, 1});
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    if (n->low) stack.push_back({n->low, depth + 1});
    if (n->high) stack.push_back({n->high, depth + 1});
  }
  return deepest;
}

Char_pt* DBnearest_cpt(double x, double y, double radius, Drawing* drawing) {
  Tree_state* s = state_of(drawing);
  if (!s || !drawing->cpt_tree || !(radius > 0)) return nullptr;
  // Depth first, the side of the query first, each subtree with a lower
  // bound of its distance from the query: the best distance so far (at
  // first `radius`) is the half-side of the square still searched.
  struct Entry {
    Range_tree* node;
    double bound;
  };
  std::vector<Entry> stack{{drawing->cpt_tree, 0.0}};
  double best = radius;
  Char_pt* found = nullptr;
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    if (e.bound >= best) continue;
    Range_tree* n = e.node;
    Char_pt* p = n->point;
    if (!p) continue;  // an empty leaf
    const double px = p->xparam ? p->xparam->value : 0.0;
    const double py = p->yparam ? p->yparam->value : 0.0;
    const double dx = px - x, dy = py - y;
    if (std::fabs(dx) <= best && std::fabs(dy) <= best) {
      double dist = std::sqrt(dx * dx + dy * dy);
      if (dist < best) {
        best = dist;
        found = p;
      }
    }
    // `low` holds keys up to this node's, `high` keys from it on.
    const double gap = n->split_x ? x - px : y - py;
    Range_tree* near_side = gap >= 0 ? n->high : n->low;
    Range_tree* far_side = gap >= 0 ? n->low : n->high;
    double far_bound = std::max(e.bound, std::fabs(gap));
    if (far_side && far_bound < best) stack.push_back({far_side, far_bound});
    if (near_side) stack.push_back({near_side, e.bound});
  }
  return found;
}
