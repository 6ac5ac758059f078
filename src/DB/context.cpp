#include "DB/context.h"

DBcontext& DBctx() {
  static DBcontext ctx;
  return ctx;
}
