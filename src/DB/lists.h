// List-node lists and the spare-node pool.
//
// A list-node list is a chain of List records (type 36), each referring to
// any record; a record may be on any number of lists. A list is named by its
// first node and the empty list is none. Released nodes are not freed but
// kept on the spare-node pool of the database context, with their data
// cleared, and handed out again by UTcons; UTflush_node_pool frees them.
//
// Plain cells, the same shape outside the record pool, and the bit helpers
// live in UT/cells.h.
#pragma once

#include "DB/records.h"
#include "UT/cells.h"
#include "UT/fn_ref.h"

// ---------------------------------------------------------------------------
// List-node lists.

// A node holding `data` in front of `list` (taken from the spare pool when it
// has one); the new first node, or none when memory is exhausted.
List* UTcons(Genobj* data, List* list);
// Removes the first element and returns its data (none for an empty list).
// The first node stays where it is: the second node's contents move into it
// and the second node is released, so a list held elsewhere stays valid.
Genobj* UTpop(List** list);
// Removes the first node holding `data`, by the same rule as UTpop when that
// is the first node; 1 when found, else 0.
int UTremove(Genobj* data, List** list);
// Sets the data of the first node holding `old_data` to `new_data` through an
// undoable write; 1 when found, else 0.
int UTreplace(Genobj* old_data, Genobj* new_data, List* list);

inline Genobj* UTcar(const List* node) { return node ? node->data : nullptr; }
inline List* UTcdr(const List* node) { return node ? node->next : nullptr; }
inline Genobj** UTcar_address(List* node) { return node ? &node->data : nullptr; }

long UTlength(const List* list);
int UTmember(const Genobj* data, const List* list);
// Data of the last node; none for an empty list.
Genobj* UTlast(const List* list);
// Appends `b` after the last node of `a`; returns `a`, or `b` when `a` is empty.
List* UTconcat(List* a, List* b);
// Reverses in place; returns the new first node.
List* UTreverse(List* list);
// Calls `visit(data)` for each node in order. The list must not change meanwhile.
void UTmap(UTfn_ref<void(Genobj*)> visit, const List* list);
// Removes and releases every node whose data satisfies `test`.
void UTremove_free_if(UTfn_ref<int(Genobj*)> test, List** list);
// Moves the first node holding `data` to the end (`to_end` 1) or the front
// (0); returns the new first node. Absent data leaves the list as it was.
List* UTmove_to_end(List* list, Genobj* data, int to_end);
// Stable merge sort: afterwards compare(earlier, later) >= 0 for neighbours,
// and equal elements keep their order. Returns the new first node.
List* UTsort(List* list, UTfn_ref<int(Genobj*, Genobj*)> compare);
// Releases every node to the spare pool.
void UTfree_list(List* list);
// Frees every node of the spare pool for real.
void UTflush_node_pool();
