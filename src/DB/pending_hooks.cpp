// Stand-ins for layers that are not built yet: each answers "not available".
#include "DB/pending_hooks.h"

int DBsolve_drawing(Drawing*) { return DBsolver_not_available; }
int DBmark_conflicts(Drawing*) { return 0; }
void DBreevaluate_dependents(Drawing*) {}
int DBlink_constraint(Drawing*, Constraint*) { return 0; }
int DBunlink_constraint(Drawing*, Constraint*) { return 0; }
void DBcpt_tree_insert(Drawing*, Char_pt*) {}
void DBcpt_tree_remove(Drawing*, Char_pt*) {}
int DBbuild_fit_constraints(Spline*, Drawing*) { return 0; }
int DBdde_request_link(const char*) { return 0; }
int DBdde_drop_link(const char*) { return 0; }

// --- Selection, constraint dropping and the settings conversions ------------

void DBdeselect_grelem(Genobj* element, Drawing*) {
  if (!element) return;
  element->sel = 0;
  element->chg |= DBchg_unselected;
}
int DBdelete_marked_constraints(Drawing*) { return 0; }
int units_change(Drawing*, GraphicsStream*, int, int, int) { return 0; }
int scale_change(Drawing*, GraphicsStream*, double) { return 0; }
void DBformat_all_dimension_texts(Drawing*) {}

// --- Parameters, symbols and freezing -----------------------------------------

Constraint* DBmake_equality(Param*, Param*, Drawing*) { return nullptr; }
int DBremove_constraint(Constraint*, Drawing*) { return 0; }
int DBgive_up_substitution(Constraint*, Drawing*) { return 0; }
int DBrefresh_dimension_text(Dimension*, Drawing*) { return 0; }
