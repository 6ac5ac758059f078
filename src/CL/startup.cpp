#include "CL/startup.h"

#include "CC/MACRO/ml.h"
#include "CL/text_editor.h"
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
  // The in-place editor: the host's edit control, and deselecting the text
  // being edited ends its edit.
  CLinit_text_editor();
  // Macro variables holding a merged point follow it to the survivor.
  DBadd_replace_listener([](Genobj* from, Genobj* to) { MLretarget_handles(from, to); });
}
