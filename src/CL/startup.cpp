#include "CL/startup.h"

#include "CC/MACRO/ml.h"
#include "CL/pending_hooks.h"
#include "DB/TEXTELEM/text.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/OELEM/oelem.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/params.h"
#include "DB/DIM/dim.h"
#include "DB/genobj.h"
#include "EG/gstream.h"

void CLinit_core() {
  static bool done = false;
  if (done) return;
  done = true;
  DBinit_pool();  // the reserve, and the format tables checked
  DBinit_params();
  DBinit_functions();
  DBinit_constraints();
  DBinit_oelems();
  DBinit_dimensions();
  EGinit_engine();       // the view and text metrics the database asks for
  MLregister_library();  // the macro library script, text resource 2550
  // Deselecting the text being edited ends its edit.
  DBset_close_text_edit_hook(CLclose_text_edit);
  // Macro variables holding a merged point follow it to the survivor.
  DBadd_replace_listener([](Genobj* from, Genobj* to) { MLretarget_handles(from, to); });
}
