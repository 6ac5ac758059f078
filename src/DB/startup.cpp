#include "DB/startup.h"

#include "DB/SOLVE/params.h"
#include "DB/genobj.h"

void DBinit_database() {
  static bool done = false;
  if (done) return;
  done = true;
  DBinit_pool();  // the reserve, and the format tables checked
  DBinit_params();
}
