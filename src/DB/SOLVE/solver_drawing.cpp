// The drawing level of the solver: DBsolve_drawing with its save and
// restore of every value, the check target and the independence check,
// constraint checking, the recalc modes and the Recalc command, the hooks of
// other layers, the random generator and the size limits.
#include <algorithm>
#include <vector>

#include "DB/CONSTRNT/constr_types.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/solver_impl.h"
#include "DB/genobj.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "EI/memory.h"

namespace fwsolve {
namespace {

std::vector<void (*)(Drawing*, int)> g_post_solve;
std::vector<void (*)(Drawing*)> g_old_geometry;
void (*g_recalc_feedback)(Drawing*, int) = nullptr;

constexpr int radians_unit = 1707;

// Every constraint and parameter of the drawing, in list order.
struct Everything {
  std::vector<Constraint*> cons;
  std::vector<Param*> params;
  explicit Everything(Drawing* d) {
    for (Genobj* g = d->constraints; g; g = g->next)
      if (g->type == DBconstraint) cons.push_back(static_cast<Constraint*>(g));
    for (Genobj* g = d->params; g; g = g->next)
      if (g->type == DBparam) params.push_back(static_cast<Param*>(g));
  }
  int solve(Drawing* d, bool check_only) const {
    return solve_system(d, cons.data(), static_cast<long>(cons.size()), params.data(),
                        static_cast<long>(params.size()), check_only);
  }
};

// The values before a solve, in an EIalloc block (so that an injected
// allocation failure reaches it), freed however the solve ends.
struct Old_values {
  double* values = nullptr;
  Old_values() = default;
  ~Old_values() { EIfree(values); }
  Old_values(const Old_values&) = delete;
  Old_values& operator=(const Old_values&) = delete;
};

class Wait_cursor {
 public:
  Wait_cursor() { EIwait_cursor(true); }
  ~Wait_cursor() { EIwait_cursor(false); }
  Wait_cursor(const Wait_cursor&) = delete;
  Wait_cursor& operator=(const Wait_cursor&) = delete;
};

// DBrobust_recalc with the code of the solve that failed.
int robust_recalc(Drawing* d, int trials) {
  int result = DBsolve_drawing(d);
  if (result != DBsolved) return result;
  Module& m = mod();
  Active_drawing active(d);
  Wait_cursor wait;
  Everything all(d);
  for (int t = 0; t < trials && result == DBsolved; ++t) {
    int seed;
    do seed = DBsolver_random() & 0xFF;
    while (seed == 0);
    m.trial_seed = seed;
    result = all.solve(d, true);
  }
  m.trial_seed = 0;
  DBreevaluate_dependents(d);
  return result;
}

}  // namespace
}  // namespace fwsolve

using namespace fwsolve;

// --- solving the drawing ----------------------------------------------------------------

int DBsolve_drawing(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return DBno_solution;
  if (!d->settings.recalc) return DBsolved;
  Module& m = mod();
  if (!FW_ASSERT(m.running == 0)) return DBno_solution;  // never from inside a solve
  Active_drawing active(d);
  m.out_of_memory = false;

  // One walk along each chain: every value is kept, to be put back after a
  // failure, the system is gathered, the conflict flags of the last failure
  // go and the post-solve constraints are noted.
  System system;
  std::vector<Param*> params;
  Old_values kept;
  double*& old = kept.values;
  size_t room = 0;
  for (Genobj* g = d->params; g; g = g->next) {
    if (g->type != DBparam) continue;
    auto* p = static_cast<Param*>(g);
    if (params.size() == room) {
      room = room ? 2 * room : 1024;
      auto* grown = static_cast<double*>(EIgrow(old, room * sizeof(double)));
      if (!grown) {
        m.out_of_memory = true;
        return DBno_solution;
      }
      old = grown;
    }
    old[params.size()] = p->value;
    params.push_back(p);
    system.add_param(p);
  }
  std::vector<Constraint*> post_solve;
  for (Genobj* g = d->constraints; g; g = g->next) {
    if (g->type != DBconstraint) continue;
    auto* c = static_cast<Constraint*>(g);
    c->mflg &= ~DBmark_scratch;
    system.add_constraint(c);
    if (c->constr_type == DBpost_solve_constr && c->residual) post_solve.push_back(c);
  }
  m.flags_set = false;
  const size_t n = params.size();

  int result;
  bool checked = false;
  {
    DBundo_pause pause;
    Wait_cursor wait;
    result = system.solve(d, params.data(), static_cast<long>(n), false);
    if (result != DBsolved) {
      DBmark_conflicts(d);
    } else if (DBcheck_object()) {
      checked = true;
      const int independent = DBcheck_independence(d);
      if (independent != DBsolved) result = independent;
    }
  }

  if (result != DBsolved) {
    for (size_t i = 0; i < n; ++i) params[i]->value = old[i];
    DBinvalidate_dependents();
    // The target was for this solve only; its constraint is freed next.
    DBclear_check_target();
  } else {
    if (!g_old_geometry.empty()) {
      for (size_t i = 0; i < n; ++i) std::swap(params[i]->value, old[i]);
      DBinvalidate_dependents();
      for (auto hook : g_old_geometry) hook(d);
      for (size_t i = 0; i < n; ++i) std::swap(params[i]->value, old[i]);
      DBinvalidate_dependents();
    }
    // One undoable change per moved value.
    if (DBundo_recording()) {
      for (size_t i = 0; i < n; ++i) {
        Param* p = params[i];
        if (p->state != DBparam_variable || p->value == old[i]) continue;
        const double now = p->value;
        p->value = old[i];
        DBset_double(&p->value, now);
      }
    }
    // The saved values are the old ones; only the check solves wrote others.
    if (checked)
      for (size_t i = 0; i < n; ++i) params[i]->saved_value = old[i];
    for (Constraint* c : post_solve) DBeval(c->residual);
    // Check solves that failed on the way flagged constraints; none is in
    // conflict now.
    if (m.flags_set)
      for (Genobj* g = d->constraints; g; g = g->next) g->mflg &= ~DBmark_scratch;
  }
  for (auto hook : g_post_solve) hook(d, result);
  return result;
}

// --- the check target and the independence check ---------------------------------------------

void DBset_check_target(Constraint* c) {
  if (!c) {
    DBclear_check_target();
    return;
  }
  Module& m = mod();
  m.check_constraint = c;
  m.check_tangency = c->constr_type >= DBgeneric_tan_constr && c->constr_type <= DBtan_ccircle_vcline_constr;
  DBset_check_object(c->substituted_param ? static_cast<Genobj*>(c->substituted_param) : c->residual);
  DBset_check_delta(0);
}

void DBclear_check_target() {
  Module& m = mod();
  m.check_constraint = nullptr;
  m.check_tangency = false;
  DBclear_check_object();
}

Constraint* DBcheck_target() { return mod().check_constraint; }

int DBcheck_independence(Drawing* d) {
  Module& m = mod();
  Genobj* target = DBcheck_object();
  if (!d || !target) {
    DBclear_check_target();
    return DBsolved;
  }
  Active_drawing active(d);
  const double tol = d->settings.tolerance;
  double delta = 1000 * tol;
  bool finer = false;
  if (target->type == DBparam) {
    delta = 15 * tol;
  } else {
    const Function* f = DBexpression_function(target);
    if (f && f->code == 'G') {
      delta = (d->settings.angle == radians_unit ? 175 : 1000) * tol;
      finer = true;  // an angle settles within a finer tolerance
    } else if (m.check_tangency) {
      delta = 15 * tol;
    }
  }
  if (finer) d->settings.tolerance = tol / 64;

  Everything all(d);
  DBset_check_delta(delta);
  int plus = all.solve(d, true);
  bool out_of_memory = m.out_of_memory;
  int minus = plus;
  if (plus != DBsolved && plus != DBinterrupted && !out_of_memory) {
    DBset_check_delta(-delta);
    minus = all.solve(d, true);
    out_of_memory = m.out_of_memory;
  }

  d->settings.tolerance = tol;
  DBclear_check_target();
  m.divergence_count = 0;
  DBinvalidate_dependents();

  if (plus == DBinterrupted || minus == DBinterrupted) return DBinterrupted;
  if (out_of_memory) {
    m.out_of_memory = true;
    return DBno_solution;
  }
  if (plus != DBsolved && minus != DBsolved) {
    DBmark_conflicts(d);
    return DBover_constrained;
  }
  return DBsolved;
}

int DBrobust_recalc(Drawing* d, int trials) {
  if (!FW_ASSERT(d != nullptr)) return 1;
  return robust_recalc(d, trials) == DBsolved ? 0 : 1;
}

void DBrequest_initial_perturbation(bool on) { mod().initial_perturbation = on; }

// --- recalculation ---------------------------------------------------------------------------------

int DBrecalc_mode(Drawing* d, int mode) {
  if (!FW_ASSERT(d != nullptr)) return DBno_solution;
  int& flag = d->settings.recalc;
  switch (mode) {
    case CN_RECALC_OFF:
      flag = 0;
      return DBsolved;
    case CN_RECALC_CALC_NOW:
      return DBsolve_drawing(d);
    case CN_RECALC_ON_CHECK:
      if (flag) return DBsolved;
      flag = 1;
      if (DBrobust_recalc(d, 2)) {
        flag = 0;
        return DBover_constrained;
      }
      return DBsolved;
    case CN_RECALC_ON_NOCHECK: {
      if (flag) return DBsolved;
      flag = 1;
      const int result = DBsolve_drawing(d);
      if (result != DBsolved) flag = 0;
      return result;
    }
    case CN_RECALC_ON_NOSOLVE:
      flag = 1;
      DBsubstitute_all(d);
      return DBsolved;
    case CN_RECALC_ON_NOSUBST:
      flag = 1;
      return DBsolved;
    default:
      FW_ASSERT(false);
      return DBsolved;
  }
}

int DBrecalc_command(Drawing* d, bool shift_held) {
  if (!FW_ASSERT(d != nullptr)) return DBno_solution;
  if (d->settings.recalc) {
    d->settings.recalc = 0;
    return DBsolved;
  }
  d->settings.recalc = 1;
  const int result = shift_held ? DBsolve_drawing(d) : robust_recalc(d, 2);
  if (result != DBsolved) {
    if (g_recalc_feedback) g_recalc_feedback(d, result);
    d->settings.recalc = 0;
    if (result == DBinterrupted) EIwarning(90);
    else if (DBsolver_out_of_memory()) EIwarning(905);
    else EIwarning(shift_held ? 4058 : 4049);
    return result;
  }
  DBsubstitute_all(d);
  if (g_recalc_feedback) g_recalc_feedback(d, result);
  return result;
}

// --- hooks ------------------------------------------------------------------------------------------

void DBadd_post_solve_hook(void (*hook)(Drawing*, int)) {
  if (hook && std::find(g_post_solve.begin(), g_post_solve.end(), hook) == g_post_solve.end())
    g_post_solve.push_back(hook);
}

void DBadd_old_geometry_hook(void (*hook)(Drawing*)) {
  if (hook && std::find(g_old_geometry.begin(), g_old_geometry.end(), hook) == g_old_geometry.end())
    g_old_geometry.push_back(hook);
}

void DBset_solve_step_hook(void (*hook)(Drawing*)) { mod().step_hook = hook; }
void DBset_recalc_feedback_hook(void (*hook)(Drawing*, int)) { g_recalc_feedback = hook; }

// --- the generator and the limits ----------------------------------------------------------------------

void DBsolver_seed(uint32_t seed) { mod().rng = seed; }

int DBsolver_random() {
  uint32_t& s = mod().rng;
  s = s * 214013u + 2531011u;
  return static_cast<int>((s >> 16) & 0x7FFF);
}

void DBset_solver_limits(long dense_max, long row_limit) {
  if (dense_max > 0) mod().dense_max = dense_max;
  if (row_limit > 0) mod().row_limit = row_limit;
}
long DBsolver_dense_max() { return mod().dense_max; }
long DBsolver_row_limit() { return mod().row_limit; }
