// The dimension and point commands: modes that place dimensions by clicking
// on points or circles and then on the spot for the dimension's text, and
// the mode that makes points (and shows their point graphics) where the
// user clicks.
//
// A dimension command cycles: picks -> dimension made, its text box
// following the pointer -> text placed -> picks of the next dimension. Only
// one dimension is ever unplaced; leaving the mode removes it, and the
// points its picks created.
#pragma once

#include "CL/commands.h"  // the command ids
#include "DB/records.h"

struct Drawing;
struct GraphicsStream;

// Enters dimension mode `id` (501..506). 0 (a mode), -1 when the mode
// could not be entered.
int CLdimension_command(int id, Drawing* d, GraphicsStream* gs);
// Enters the point mode (404). 0, or -1 when it could not be entered.
int CLpoint_command(Drawing* d, GraphicsStream* gs);

// What a dimension command holds between clicks.
struct CLdim_state {
  int command = 0;
  Char_pt* first = nullptr;   // the first point (501..504)
  Char_pt* vertex = nullptr;  // the vertex (504)
  bool first_created = false;
  bool vertex_created = false;
  Dimension* placing = nullptr;  // the dimension whose text follows the pointer
  bool text_placed = false;      // the last dimension's text was fixed
};
const CLdim_state& CLdim_status();
