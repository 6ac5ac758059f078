// The database context: the database's shared state. The active drawing, the
// spare-node pool of the list-node lists, and (as the modules that use them
// arrive) the iteration cursors and the command state kept between calls.
#pragma once

#include "DB/records.h"

struct DBcontext {
  Drawing* active_drawing = nullptr;
  List* spare_nodes = nullptr;  // freed List records, linked through `next`
  long spare_count = 0;
};

DBcontext& DBctx();
