// Parameters: creation, states, the freeness test, making a parameter
// constant, the refresh after undo, and parameter sets.
#include "DB/SOLVE/params.h"

#include "DB/SOLVE/expr.h"
#include "DB/context.h"
#include "DB/genobj.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/pending_hooks.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "DB/olists.h"

namespace {

// Indexed by the kind value, so the order must match the kind enum in params.h.
const char* const kind_names[DBparam_kind_count] = {
    "DBxcoordinate", "DBycoordinate", "DBdim_value", "DBangle", "DBradius",      "DBcoefficient",
    "DBA",           "DBB",           "DBC",         "DBlabel", "DBvirgin_label", "DBformal_parameter",
};

// Set once by DBinit_params, so the undo refresh is registered only once even though DBnew_param
// also calls it.
bool g_params_initialised = false;

}  // namespace

// Starts above the 0 of a new record, whose flag must not count.
uint64_t DBg_value_generation = 1;

const char* DBparam_kind_name(int kind) {
  // Any kind outside 0..DBparam_kind_count-1 (for example -1 or 12) gets "?" rather than reading
  // past the table.
  if (kind < 0 || kind >= DBparam_kind_count) return "?";
  return kind_names[kind];
}

Param* DBnew_param(int kind, int state, double value, Drawing* drawing) {
  if (!g_params_initialised) DBinit_params();
  auto* p = DBnew<Param>(DBparam);
  if (!p) return nullptr;
  p->kind = kind;
  p->state = state;
  p->value = value;
  // The parameter goes on the front, which keeps the drawing's list newest first.
  if (drawing) drawing->params = OLpush(p, drawing->params);
  return p;
}

bool DBparam_is_free(const Param* p) {
  if (!p) return false;
  // Constants and permanent constants are never free, and neither is a variable with any freeze
  // bit set.
  return p->state == DBparam_variable && (p->chg & DBchg_freeze_mask) == 0;
}

void DBset_param_state(Param* p, int state) {
  if (!FW_ASSERT(p != nullptr)) return;
  // An unchanged state records nothing for undo.
  if (p->state != state) DBset_int(&p->state, state);
}

int DBmake_param_constant(Param* p) {
  if (!FW_ASSERT(p != nullptr)) return 0;
  // Without a substitution, setting the state is enough.
  if (!DBparam_is_dependent(p)) {
    DBset_param_state(p, DBparam_constant);
    return 1;
  }
  // Only the constraint that substituted it can give the definition up.
  Drawing* d = DBctx().active_drawing;
  if (!d) return 0;
  Constraint* owner = nullptr;
  // The first constraint of the active drawing whose substituted parameter is p is taken as the
  // owner.
  for (Genobj* c = d->constraints; c; c = c->next) {
    if (c->type == DBconstraint && static_cast<Constraint*>(c)->substituted_param == p) {
      owner = static_cast<Constraint*>(c);
      break;
    }
  }
  if (!FW_ASSERT(owner != nullptr)) return 0;
  // Unlinking comes before the state change, so relinking re-runs substitution with p already
  // constant.
  if (!DBunlink_constraint(d, owner)) return 0;
  DBset_param_state(p, DBparam_constant);
  if (!DBlink_constraint(d, owner)) {
    // The constraint must not get lost: it goes back on the list as it is.
    FW_ASSERT(false);
    d->constraints = OLpush(owner, d->constraints);
    return 0;
  }
  return 1;
}

void DBrefresh_param_values(Drawing* drawing) {
  if (!drawing) return;
  // The generation increment comes first, so the re-evaluation computes every dependent value
  // afresh instead of reusing cached ones.
  DBinvalidate_dependents();
  DBreevaluate_dependents(drawing);
}

void DBinit_params() {
  if (g_params_initialised) return;
  g_params_initialised = true;
  DBadd_undo_refresh(DBrefresh_param_values);
}

// --- parameter sets ----------------------------------------------------------

Param_set* DBnew_param_set() { return DBnew<Param_set>(DBparam_set); }

void DBparam_set_add(Param_set* set, Param* p) {
  if (!FW_ASSERT(set != nullptr && p != nullptr)) return;
  set->params = static_cast<Param*>(OLpush(p, set->params));
}

long DBparam_set_count(const Param_set* set) {
  long n = 0;
  // A null set counts 0.
  for (const Genobj* p = set ? set->params : nullptr; p; p = p->next) ++n;
  return n;
}

void DBfree_param_set(Param_set* set) {
  if (!set) return;
  Genobj* p = set->params;
  set->params = nullptr;
  while (p) {
    // The next link is read before the free, and each link is cleared so the freed record carries
    // no chain.
    Genobj* following = p->next;
    p->next = nullptr;
    DBfree_genobj(p);
    p = following;
  }
  DBfree_genobj(set);
}
