// The effective residual of a constraint: what the solver drives to zero.
#include <cstring>

#include "DB/CONSTRNT/constr_types.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "EI/ei.h"

namespace {

double tolerance() {
  Drawing* d = DBactive_drawing();
  return d ? d->settings.tolerance : 1e-5;
}

const char* function_of(Genobj* e) {
  if (!e || e->type != DBexpression) return nullptr;
  return DBfunction_name(static_cast<Expression*>(e)->function);
}

bool is(const char* name, const char* want) { return name && std::strcmp(name, want) == 0; }

// Branch selection of an if-constraint over E; iterative, since a chain of
// nested "if" can be as long as a user makes it.
Genobj* select_branch(Genobj* e) {
  double tol = tolerance();
  for (int guard = 0; e && guard < 1 << 20; ++guard) {
    const char* f = function_of(e);
    if (is(f, ">") || is(f, "ge")) return DBeval(e) > -tol ? nullptr : e;
    if (is(f, "<") || is(f, "le")) return DBeval(e) < tol ? nullptr : e;
    if (!is(f, "if")) return e;
    auto* x = static_cast<Expression*>(e);
    if (!FW_ASSERT(x->arg_count >= 3)) return nullptr;
    double v = DBeval(x->args()[0]);
    e = (-tol < v && v < tol) ? x->args()[1] : x->args()[2];
  }
  return e;
}

}  // namespace

bool DBis_inequality_satisfied(Constraint* c) {
  if (!c || !c->residual) return false;
  double tol = tolerance();
  if (c->constr_type == DBgreater_than_constr) return DBeval(c->residual) >= -tol;
  if (c->constr_type == DBless_than_constr) return DBeval(c->residual) <= tol;
  return false;
}

Genobj* DBconstraint_residual(Constraint* c) {
  if (!c || !c->residual || c->substituted_param) return nullptr;
  if (DBis_inequality_type(c->constr_type)) return DBis_inequality_satisfied(c) ? nullptr : c->residual;
  if (c->constr_type == DBif_constr) return select_branch(c->residual);
  return c->residual;
}
