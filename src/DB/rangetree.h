// The search tree over the characteristic points of a drawing (type 56,
// "Range Tree"), rooted in the drawing's `cpt_tree`: a two-dimensional tree
// whose levels compare x and y in turn, so that the point nearest to a
// position is found by looking at the few nodes around it.
//
// A tree is built on demand (DBcpt_tree_build) and freed afterwards
// (DBcpt_tree_free); while it exists the points added to and removed from its
// drawing go in and out of it too. It stays balanced: a build splits at
// medians, an insertion that lands too deep rebuilds the smallest subtree
// that has grown lopsided, and removals that leave many empty leaves
// rebuild the whole tree. Every walk keeps its own stack.
//
// Keys compare by one coordinate, ties broken by the other coordinate and
// then by creation order, so that coincident points cannot pile up in one
// branch. A point that moves while it is in the tree can no longer be found
// by position (the tree is meant for work that does not move points), but
// it can always be removed.
#pragma once

#include "DB/records.h"

// Builds the trees of the root drawing of `drawing` and of each of its block
// definitions, each over its own characteristic points (an existing tree is
// built anew). 0 when memory ran out (the trees then hold fewer points).
int DBcpt_tree_build(Drawing* drawing);
// Frees the trees of the root drawing of `drawing` and of all its block
// definitions.
void DBcpt_tree_free(Drawing* drawing);
// Inserts one point into the tree of `drawing` (starting one when it has
// none); a point already in it stays once. 0 when memory is exhausted.
int DBcpt_tree_insert(Char_pt* point, Drawing* drawing);
// The point nearest to (x, y) at a distance below `radius`, or none (also
// when the drawing has no tree).
Char_pt* DBnearest_cpt(double x, double y, double radius, Drawing* drawing);

// Called as points go into and out of a drawing: a point added while the
// drawing has a tree is inserted; a removed point leaves the tree.
void DBcpt_tree_added(Drawing* drawing, Char_pt* point);
void DBcpt_tree_remove(Drawing* drawing, Char_pt* point);

// Whether the drawing has a tree (the tree-building mode is on for it).
bool DBcpt_tree_on(Drawing* drawing);
// The number of points in the drawing's tree.
long DBcpt_tree_size(Drawing* drawing);
// The depth of the tree (a single node: 1), for the tests and the benchmark.
int DBcpt_tree_depth(Drawing* drawing);
