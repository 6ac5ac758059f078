// Graph nodes and the matching routines: the layered augmenting-path
// matching, the alternating closure and the component walk.
//
// All walks are iterative. Queues and the augmenting stack are threaded
// through the nodes' `link` field, so a search allocates nothing but the
// predecessor lists, whose nodes come back through the spare pool.
#include "DB/graph.h"

#include <vector>

#include "DB/genobj.h"
#include "EI/ei.h"
#include "DB/lists.h"

namespace {

constexpr uint32_t kExcluded = DBmark_scratch;  // 0x80
constexpr uint32_t kVisited = DBmark_200;

Node* next_node(const Node* n) { return static_cast<Node*>(n->next); }
Node* as_node(Genobj* g) { return static_cast<Node*>(g); }

// FIFO through `link`.
struct Node_queue {
  Node* head = nullptr;
  Node* tail = nullptr;
  void push(Node* n) {
    n->link = nullptr;
    if (tail) tail->link = n;
    else head = n;
    tail = n;
  }
  Node* pop() {
    Node* n = head;
    if (n) {
      head = n->link;
      if (!head) tail = nullptr;
    }
    return n;
  }
};

void free_marked(Node** chain) {
  Node** link = chain;
  while (Node* n = *link) {
    if (n->mflg & kExcluded) {
      *link = next_node(n);
      UTfree_graph_node(n);
    } else {
      link = reinterpret_cast<Node**>(&n->next);
    }
  }
}

// One breadth-first search from the free A nodes, building the layers and
// the predecessor lists of the B nodes. Returns the free B nodes reached in
// the shallowest layer that has any.
void layered_search(Node* chain_a, Node* chain_b, std::vector<Node*>& free_b) {
  free_b.clear();
  for (Node* n = chain_b; n; n = next_node(n)) {
    n->layer = 0;
    UTfree_list(n->predecessors);
    n->predecessors = nullptr;
    n->mflg &= ~kVisited;
  }
  Node_queue queue;
  for (Node* n = chain_a; n; n = next_node(n)) {
    n->mflg &= ~kVisited;
    if (!n->partner && !(n->mflg & kExcluded)) {
      n->layer = 1;
      queue.push(n);
    } else {
      n->layer = 0;
    }
  }
  int current = 0;
  while (Node* u = queue.pop()) {
    // Paths longer than the shortest ones wait for a later phase.
    if (!free_b.empty() && u->layer > current) break;
    current = u->layer;
    for (List* e = u->adjacent; e; e = e->next) {
      Node* v = as_node(e->data);
      if (v->mflg & kExcluded) continue;
      if (v->layer == 0) v->layer = u->layer + 1;
      if (v->layer != u->layer + 1) continue;
      if (List* p = UTcons(u, v->predecessors)) v->predecessors = p;
      if (!v->partner) {
        if (!(v->mflg & kVisited)) {
          v->mflg |= kVisited;
          free_b.push_back(v);
        }
      } else {
        Node* w = v->partner;
        if (w->layer == 0 && !(w->mflg & kExcluded)) {
          w->layer = v->layer;
          queue.push(w);
        }
      }
    }
  }
}

// Walks back from a free B node through the predecessor lists, on a stack
// of B nodes threaded through `link`, and flips the first complete path.
// Each A node is taken once per phase, so the paths found are disjoint.
long augment_from(Node* start) {
  Node* stack = start;
  start->link = nullptr;
  while (stack) {
    Node* top = stack;
    while (top->predecessors && (top->predecessors->data->mflg & kVisited)) UTpop(&top->predecessors);
    if (!top->predecessors) {
      stack = top->link;
      continue;
    }
    Node* u = as_node(UTpop(&top->predecessors));
    u->mflg |= kVisited;
    if (!u->partner) {
      // A free A node ends the path: each B node on the stack takes the node
      // below it on the path as partner.
      Node* current = u;
      while (stack) {
        Node* popped = stack;
        stack = popped->link;
        Node* former = popped->partner;
        popped->partner = current;
        current->partner = popped;
        current = former;
      }
      return 1;
    }
    if (!(u->partner->mflg & kVisited)) {
      u->partner->link = stack;
      stack = u->partner;
    }
  }
  return 0;
}

void walk_components(Node* chain_a, Node* chain_b, UTfn_ref<void(Genobj*)> visit,
                     const UTfn_ref<void()>* after) {
  for (Node* n = chain_a; n; n = next_node(n)) n->mflg &= ~kVisited;
  for (Node* n = chain_b; n; n = next_node(n)) n->mflg &= ~kVisited;
  for (Node* a = chain_a; a; a = next_node(a)) {
    if (!(a->mflg & kExcluded) || (a->mflg & kVisited)) continue;
    Node_queue queue;
    a->mflg |= kVisited;
    queue.push(a);
    while (Node* n = queue.pop()) {
      visit(n->data);
      for (List* e = n->adjacent; e; e = e->next) {
        Node* v = as_node(e->data);
        if ((v->mflg & kExcluded) && !(v->mflg & kVisited)) {
          v->mflg |= kVisited;
          queue.push(v);
        }
      }
    }
    if (after) (*after)();
  }
}

}  // namespace

// --- nodes -------------------------------------------------------------------

Node* UTnew_graph_node(Genobj* data, Node** chain) {
  Node* node = DBnew<Node>(DBnode);
  if (!node) return nullptr;
  node->data = data;
  if (chain) {
    node->next = *chain;
    *chain = node;
  }
  return node;
}

int UTjoin_nodes(Node* a, Node* b) {
  if (!FW_ASSERT(a && b)) return 0;
  List* a_side = UTcons(b, a->adjacent);
  if (!a_side) return 0;
  List* b_side = UTcons(a, b->adjacent);
  if (!b_side) {
    a_side->next = nullptr;  // give back only the half-made edge
    UTfree_list(a_side);
    return 0;
  }
  a->adjacent = a_side;
  b->adjacent = b_side;
  return 1;
}

void UTfree_graph_node(Node* node) {
  if (!node) return;
  if (!FW_ASSERT(node->type == DBnode)) return;
  UTfree_list(node->adjacent);
  UTfree_list(node->predecessors);
  DBfree_genobj(node);
}

void UTfree_graph(Node* chain) {
  while (chain) {
    Node* following = next_node(chain);
    UTfree_graph_node(chain);
    chain = following;
  }
}

// --- matching ----------------------------------------------------------------

void UTmark_unmatched(Node* chain_a, Node* chain_b) {
  for (Node* n = chain_a; n; n = next_node(n))
    if (!n->partner) n->mflg |= kExcluded;
  for (Node* n = chain_b; n; n = next_node(n))
    if (!n->partner) n->mflg |= kExcluded;
}

void UTprune_graph(Node** chain_a, Node** chain_b) {
  if (!FW_ASSERT(chain_a && chain_b)) return;
  auto excluded = [](Genobj* g) { return (g->mflg & kExcluded) ? 1 : 0; };
  for (Node* chain : {*chain_a, *chain_b})
    for (Node* n = chain; n; n = next_node(n))
      if (!(n->mflg & kExcluded)) UTremove_free_if(excluded, &n->adjacent);
  free_marked(chain_a);
  free_marked(chain_b);
}

long UTmax_matching(Node* chain_a, Node* chain_b) {
  for (Node* n = chain_a; n; n = next_node(n)) n->partner = nullptr;
  for (Node* n = chain_b; n; n = next_node(n)) n->partner = nullptr;
  long count = 0;
  std::vector<Node*> free_b;
  for (;;) {
    layered_search(chain_a, chain_b, free_b);
    if (free_b.empty()) break;
    for (Node* start : free_b) count += augment_from(start);
  }
  for (Node* n = chain_b; n; n = next_node(n)) {
    UTfree_list(n->predecessors);
    n->predecessors = nullptr;
  }
  return count;
}

void UTalternating_closure(Node* chain) {
  Node_queue queue;
  for (Node* n = chain; n; n = next_node(n))
    if (n->mflg & kExcluded) queue.push(n);
  while (Node* u = queue.pop()) {
    for (List* e = u->adjacent; e; e = e->next) {
      Node* v = as_node(e->data);
      if (v->mflg & kExcluded) continue;
      v->mflg |= kExcluded;
      Node* w = v->partner;
      if (w && !(w->mflg & kExcluded)) {
        w->mflg |= kExcluded;
        queue.push(w);
      }
    }
  }
}

void UTfor_each_component(Node* chain_a, Node* chain_b, UTfn_ref<void(Genobj*)> visit) {
  walk_components(chain_a, chain_b, visit, nullptr);
}

void UTfor_each_component(Node* chain_a, Node* chain_b, UTfn_ref<void(Genobj*)> visit,
                          UTfn_ref<void()> after) {
  walk_components(chain_a, chain_b, visit, &after);
}
