// The database context: the database's shared state. The active drawing, the
// spare-node pool of the list-node lists, the positions of the drawing
// iterators, and (as the modules that use them arrive) the command state
// kept between calls.
#pragma once

#include <unordered_map>

#include "DB/records.h"

// The iterators over one class of a drawing's records. The all-elements
// walk keeps its state in the drawing itself (`cursor`, `iter_class`,
// `iter_first`); every other walk keeps it here, per drawing, so that walks
// of different kinds nest and the same kind can run on two drawings at once.
enum DBwalk_kind : int {
  DBwalk_celem,
  DBwalk_oelem,
  DBwalk_dim,
  DBwalk_cpt,
  DBwalk_text,
  DBwalk_region,
  DBwalk_instance,
  DBwalk_chang,
  DBwalk_block,
  DBwalk_constraint,
  DBwalk_param,
  DBwalk_selected,
  DBwalk_count
};

// Where the walks of one drawing stand. A cursor is the record the walk
// looks at next, so the caller may take the record it was just given out of
// its chain.
struct DBwalk_state {
  Genobj* cursor[DBwalk_count] = {};
  int selected_class = 0;      // the selected walk's class, as `iter_class`
  int selected_first = 0;      // as `iter_first`
};

struct DBcontext {
  Drawing* active_drawing = nullptr;
  List* spare_nodes = nullptr;  // freed List records, linked through `next`
  long spare_count = 0;
  // Iteration cursors by drawing (the constraint and parameter iterators
  // among them). Entries of freed drawings are dropped by DBfree_drawing.
  std::unordered_map<const Drawing*, DBwalk_state> walks;
  // Command state kept between calls: the dimension a dimension command is
  // placing, the element a creation command is making, and the text being
  // typed in place (the edit focus); none while no such command runs. The
  // command layer sets them; visibility and snapping skip what they name.
  Genobj* dimension_being_placed = nullptr;
  Genobj* element_being_created = nullptr;
  Genobj* text_being_edited = nullptr;
};

DBcontext& DBctx();
inline Genobj* DBdimension_being_placed() { return DBctx().dimension_being_placed; }
inline Genobj* DBelement_being_created() { return DBctx().element_being_created; }
inline Genobj* DBtext_being_edited() { return DBctx().text_being_edited; }
// The walk state of a drawing, made on first use.
DBwalk_state& DBwalks(const Drawing* d);
// Clears everything but the active drawing (and the tables of later
// modules that survive a reset) and empties the spare-node pool.
void DBreset_context();
