// List-node lists and the spare-node pool that recycles their nodes, plus
// the bit and word-chain helpers.
//
// Nothing here recurses along a list: the solver builds lists of tens of
// thousands of nodes. The merge sort recurses only on the halves, so its
// depth is log n.
#include "DB/lists.h"

#include "DB/context.h"
#include "DB/undo.h"

namespace {

// Puts a node on the spare pool. Its header is left alone, so a reused node
// keeps its serial. An undo record that wrote into the node can no longer
// be undone: on undo it would write into whatever list reuses the node.
void release_node(List* node) {
  DBundo_forget_fields_of(node);
  DBcontext& ctx = DBctx();
  node->data = nullptr;
  node->next = ctx.spare_nodes;
  ctx.spare_nodes = node;
  ++ctx.spare_count;
}

// The copy-forward removal of a list's first node: the first node stays and
// takes over the second node's contents, or the list becomes empty.
void drop_first(List** list) {
  List* first = *list;
  List* second = first->next;
  if (second) {
    first->data = second->data;
    first->next = second->next;
    release_node(second);
  } else {
    release_node(first);
    *list = nullptr;
  }
}

List* merge(List* left, List* right, UTfn_ref<int(Genobj*, Genobj*)> compare) {
  List* head = nullptr;
  List** tail = &head;
  while (left && right) {
    if (compare(left->data, right->data) >= 0) {
      *tail = left;
      left = left->next;
    } else {
      *tail = right;
      right = right->next;
    }
    tail = &(*tail)->next;
  }
  *tail = left ? left : right;
  return head;
}

}  // namespace

// --- list-node lists ---------------------------------------------------------

List* UTcons(Genobj* data, List* list) {
  DBcontext& ctx = DBctx();
  List* node = ctx.spare_nodes;
  if (node) {
    ctx.spare_nodes = node->next;
    --ctx.spare_count;
  } else {
    node = DBnew<List>(DBlist);
    if (!node) return nullptr;
  }
  node->data = data;
  node->next = list;
  return node;
}

Genobj* UTpop(List** list) {
  if (!list || !*list) return nullptr;
  Genobj* data = (*list)->data;
  drop_first(list);
  return data;
}

int UTremove(Genobj* data, List** list) {
  if (!list || !*list) return 0;
  if ((*list)->data == data) {
    drop_first(list);
    return 1;
  }
  for (List* prev = *list; prev->next; prev = prev->next) {
    List* node = prev->next;
    if (node->data == data) {
      prev->next = node->next;
      release_node(node);
      return 1;
    }
  }
  return 0;
}

int UTreplace(Genobj* old_data, Genobj* new_data, List* list) {
  for (List* node = list; node; node = node->next)
    if (node->data == old_data) {
      DBset_ref(&node->data, new_data);
      return 1;
    }
  return 0;
}

long UTlength(const List* list) {
  long n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

int UTmember(const Genobj* data, const List* list) {
  for (; list; list = list->next)
    if (list->data == data) return 1;
  return 0;
}

Genobj* UTlast(const List* list) {
  if (!list) return nullptr;
  while (list->next) list = list->next;
  return list->data;
}

List* UTconcat(List* a, List* b) {
  if (!a) return b;
  List* last = a;
  while (last->next) last = last->next;
  last->next = b;
  return a;
}

List* UTreverse(List* list) {
  List* reversed = nullptr;
  while (list) {
    List* following = list->next;
    list->next = reversed;
    reversed = list;
    list = following;
  }
  return reversed;
}

void UTmap(UTfn_ref<void(Genobj*)> visit, const List* list) {
  for (; list; list = list->next) visit(list->data);
}

void UTremove_free_if(UTfn_ref<int(Genobj*)> test, List** list) {
  if (!list) return;
  List** link = list;
  while (List* node = *link) {
    if (test(node->data)) {
      *link = node->next;
      release_node(node);
    } else {
      link = &node->next;
    }
  }
}

List* UTmove_to_end(List* list, Genobj* data, int to_end) {
  List** link = &list;
  while (*link && (*link)->data != data) link = &(*link)->next;
  List* node = *link;
  if (!node) return list;
  *link = node->next;
  if (!to_end) {
    node->next = list;
    return node;
  }
  node->next = nullptr;
  List** end = link;  // everything before `link` is already known
  while (*end) end = &(*end)->next;
  *end = node;
  return list;
}

List* UTsort(List* list, UTfn_ref<int(Genobj*, Genobj*)> compare) {
  if (!list || !list->next) return list;
  // Slow and fast cursors: the left part keeps ceil(n/2) nodes.
  List* slow = list;
  for (List* fast = list->next; fast && fast->next; fast = fast->next->next) slow = slow->next;
  List* right = slow->next;
  slow->next = nullptr;
  return merge(UTsort(list, compare), UTsort(right, compare), compare);
}

void UTfree_list(List* list) {
  while (list) {
    List* following = list->next;
    release_node(list);
    list = following;
  }
}

void UTflush_node_pool() {
  DBcontext& ctx = DBctx();
  List* node = ctx.spare_nodes;
  ctx.spare_nodes = nullptr;
  ctx.spare_count = 0;
  while (node) {
    List* following = node->next;
    DBfree_genobj(node);
    node = following;
  }
}
