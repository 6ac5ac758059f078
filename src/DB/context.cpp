/*
 * Keeps the one database context in a function-local static made on first use, and resets its
 * walks, command state and node pool.
 */
#include "DB/context.h"

#include "DB/lists.h"

DBcontext& DBctx() {
  static DBcontext ctx;
  return ctx;
}

DBwalk_state& DBwalks(const Drawing* d) { return DBctx().walks[d]; }

void DBreset_context() {
  DBcontext& ctx = DBctx();
  ctx.walks.clear();
  ctx.dimension_being_placed = ctx.element_being_created = ctx.text_being_edited = nullptr;
  UTflush_node_pool();
}
