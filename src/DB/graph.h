// Graph nodes (type 57) and the matching routines behind the solver's
// structural analysis.
//
// The graph is bipartite: an A chain (say constraints) and a B chain (say
// parameters), each a chain of Node records through the header link. Edges
// are the nodes' adjacency lists (list-node lists). Scratch marks: mflg
// 0x80 excludes a node from the matching (and marks the nodes reached by
// the closure), 0x200 is the visited mark of the current search.
#pragma once

#include "DB/records.h"
#include "UT/fn_ref.h"

// A new node for `data`, pushed on `*chain` through its header link when
// `chain` is given; none when memory is exhausted.
Node* UTnew_graph_node(Genobj* data, Node** chain);
// Joins two nodes both ways; 0 when memory ran out (the graph is unchanged).
int UTjoin_nodes(Node* a, Node* b);
// Releases the node's lists and frees it (it is not unlinked from its chain).
void UTfree_graph_node(Node* node);
// Frees every node of a chain.
void UTfree_graph(Node* chain);

// Sets 0x80 on every node of both chains that has no partner.
void UTmark_unmatched(Node* chain_a, Node* chain_b);
// Drops the 0x80 nodes from every adjacency list, then unlinks and frees the
// 0x80 nodes of both chains.
void UTprune_graph(Node** chain_a, Node** chain_b);
// Maximum matching between the chains, leaving the result in `partner` (both
// ways). Nodes carrying 0x80 take no part. Returns the number of augmenting
// paths found, that is the size of the matching.
long UTmax_matching(Node* chain_a, Node* chain_b);
// Grows the 0x80 set of `chain` along alternating paths: every neighbour of
// a marked node is marked, and so is its partner, which is followed in turn.
void UTalternating_closure(Node* chain);
// Calls `visit(data)` on every node of each connected component of the 0x80
// subgraph that holds an A node, component by component, and `after()` after
// each component when given.
void UTfor_each_component(Node* chain_a, Node* chain_b, UTfn_ref<void(Genobj*)> visit);
void UTfor_each_component(Node* chain_a, Node* chain_b, UTfn_ref<void(Genobj*)> visit,
                          UTfn_ref<void()> after);
