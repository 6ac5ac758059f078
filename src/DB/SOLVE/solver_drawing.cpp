// The drawing level of the solver: DBsolve_drawing with its save and
// restore of every value, the check target and the independence check,
// constraint checking, the recalc modes, the hooks of other layers, the
// random generator and the size limits.
//
// Every restore here is a scope's end, not code after a call: a failure
// raised through the failure trap (a corrupt record met by the evaluator,
// a hook) passes through the solver and must find the drawing as it was.
#include <algorithm>
#include <vector>

#include "DB/CONSTRNT/constr_types.h"
#include "DB/DRAWING/units.h"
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
  Outcome solve(Drawing* d, bool check_only) const {
    return solve_system(d, cons.data(), static_cast<long>(cons.size()), params.data(),
                        static_cast<long>(params.size()), check_only);
  }
};

// The values before a solve, in an EIalloc block (so that an injected
// allocation failure reaches it). Until the solve is kept, however
// DBsolve_drawing is left (a failure, or a raised failure passing through)
// every value and saved value is put back from it and the check target,
// which was for this solve only, is forgotten.
class Old_values {
 public:
  Old_values() = default;
  ~Old_values() {
    if (!kept_) {
      if (swapped_) swap();
      for (size_t i = 0; i < params_.size(); ++i) {
        params_[i]->value = values_[i];
        params_[i]->saved_value = values_[i];
      }
      DBinvalidate_dependents();
      DBclear_check_target();
    }
    EIfree(values_);
  }
  Old_values(const Old_values&) = delete;
  Old_values& operator=(const Old_values&) = delete;

  // Keeps the value of `p`; false when memory ran out.
  bool add(Param* p) {
    if (params_.size() == room_) {
      const size_t room = room_ ? 2 * room_ : 1024;
      auto* grown = static_cast<double*>(EIgrow(values_, room * sizeof(double)));
      if (!grown) return false;
      values_ = grown;
      room_ = room;
    }
    values_[params_.size()] = p->value;
    params_.push_back(p);
    return true;
  }
  size_t size() const { return params_.size(); }
  Param* param(size_t i) const { return params_[i]; }
  Param* const* params() const { return params_.data(); }
  double old(size_t i) const { return values_[i]; }
  // Old and new values change places (the hooks of the old geometry look
  // at the old values); twice puts them back.
  void swap() {
    for (size_t i = 0; i < params_.size(); ++i) std::swap(params_[i]->value, values_[i]);
    DBinvalidate_dependents();
    swapped_ = !swapped_;
  }
  void keep() { kept_ = true; }

 private:
  std::vector<Param*> params_;
  double* values_ = nullptr;
  size_t room_ = 0;
  bool swapped_ = false;
  bool kept_ = false;
};

// What the independence check changes for its duration, back however it
// ends: the tolerance, the check target and offset, the divergence memory.
class Check_scope {
 public:
  explicit Check_scope(Drawing* d) : d_(d), tolerance_(d->settings.tolerance) {}
  ~Check_scope() { end(); }
  Check_scope(const Check_scope&) = delete;
  Check_scope& operator=(const Check_scope&) = delete;
  void end() {
    if (ended_) return;
    ended_ = true;
    d_->settings.tolerance = tolerance_;
    DBclear_check_target();
    mod().divergence_count = 0;
    DBinvalidate_dependents();
  }

 private:
  Drawing* d_;
  double tolerance_;
  bool ended_ = false;
};

// The trial seed of constraint checking lives as long as its trials.
class Trial_scope {
 public:
  Trial_scope() = default;
  ~Trial_scope() { mod().trial_seed = 0; }
  Trial_scope(const Trial_scope&) = delete;
  Trial_scope& operator=(const Trial_scope&) = delete;
};

void report_to(DBsolve_report* report, const Outcome& out) {
  if (report) report->out_of_memory = out.out_of_memory;
}

Outcome solve_drawing(Drawing* d);

// The independence check of the check target.
Outcome check_independence(Drawing* d) {
  Genobj* target = DBcheck_object();
  if (!d || !target) {
    DBclear_check_target();
    return Outcome{};
  }
  Active_drawing active(d);
  Check_scope scope(d);
  const double tol = d->settings.tolerance;
  double delta = 1000 * tol;
  bool finer = false;
  if (target->type == DBparam) {
    delta = 15 * tol;
  } else {
    const Function* f = DBexpression_function(target);
    if (f && f->code == 'G') {
      delta = (d->settings.angle == DBangle_radians ? 175 : 1000) * tol;
      finer = true;  // an angle settles within a finer tolerance
    } else if (mod().check_tangency) {
      delta = 15 * tol;
    }
  }
  if (finer) d->settings.tolerance = tol / 64;

  Everything all(d);
  DBset_check_delta(delta);
  const Outcome plus = all.solve(d, true);
  Outcome minus = plus;
  if (plus.code != DBsolved && plus.code != DBinterrupted && !plus.out_of_memory) {
    DBset_check_delta(-delta);
    minus = all.solve(d, true);
  }
  scope.end();

  Outcome out;
  out.flagged = plus.flagged || minus.flagged;
  out.out_of_memory = plus.out_of_memory || minus.out_of_memory;
  if (plus.code == DBinterrupted || minus.code == DBinterrupted) {
    out.code = DBinterrupted;
  } else if (out.out_of_memory) {
    out.code = DBno_solution;
  } else if (plus.code != DBsolved && minus.code != DBsolved) {
    DBmark_conflicts(d);
    out.code = DBover_constrained;
  }
  return out;
}

// Constraint checking, with the code of the solve that failed.
Outcome solve_with_checking(Drawing* d, int trials) {
  Outcome out = solve_drawing(d);
  if (out.code != DBsolved) return out;
  Active_drawing active(d);
  EIwait_scope wait;
  Everything all(d);
  {
    Trial_scope scope;
    for (int t = 0; t < trials && out.code == DBsolved; ++t) {
      int seed;
      do seed = DBsolver_random() & 0xFF;
      while (seed == 0);
      mod().trial_seed = seed;
      out = all.solve(d, true);
    }
  }
  DBreevaluate_dependents(d);
  return out;
}

// DBsolve_drawing without the post-solve hooks: by the time they hear of a
// failure, every value is back.
Outcome solve_values(Drawing* d) {
  Module& m = mod();
  if (!FW_ASSERT(m.running == 0)) return Outcome{DBno_solution};  // never from inside a solve
  Active_drawing active(d);

  // One walk along each chain: every value is kept, to be put back after a
  // failure, the system is gathered, the conflict flags of the last failure
  // go and the post-solve constraints are noted.
  System system;
  Old_values old;
  for (Genobj* g = d->params; g; g = g->next) {
    if (g->type != DBparam) continue;
    auto* p = static_cast<Param*>(g);
    if (!old.add(p)) {
      Outcome out{DBno_solution};
      out.out_of_memory = true;
      return out;
    }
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
  const size_t n = old.size();

  Outcome out;
  bool checked = false;
  bool check_flagged = false;
  {
    DBundo_pause pause;
    EIwait_scope wait;
    out = system.solve(d, old.params(), static_cast<long>(n), false);
    if (out.code != DBsolved) {
      DBmark_conflicts(d);
    } else if (DBcheck_object()) {
      checked = true;
      const Outcome check = check_independence(d);
      check_flagged = check.flagged;
      if (check.code != DBsolved) out = check;
    }
  }

  if (out.code == DBsolved) {
    if (!g_old_geometry.empty()) {
      old.swap();
      for (auto hook : g_old_geometry) hook(d);
      old.swap();
    }
    // One undoable change per moved value.
    if (DBundo_recording()) {
      for (size_t i = 0; i < n; ++i) {
        Param* p = old.param(i);
        if (p->state != DBparam_variable || p->value == old.old(i)) continue;
        const double now = p->value;
        p->value = old.old(i);
        DBset_double(&p->value, now);
      }
    }
    // The saved values are the old ones; only the check solves wrote others.
    if (checked)
      for (size_t i = 0; i < n; ++i) old.param(i)->saved_value = old.old(i);
    for (Constraint* c : post_solve) DBeval(c->residual);
    // Check solves that failed on the way flagged constraints; none is in
    // conflict now.
    if (check_flagged)
      for (Genobj* g = d->constraints; g; g = g->next) g->mflg &= ~DBmark_scratch;
    old.keep();
  }
  return out;
}

Outcome solve_drawing(Drawing* d) {
  if (!d->settings.recalc) return Outcome{};
  const Outcome out = solve_values(d);
  for (auto hook : g_post_solve) hook(d, out.code);
  return out;
}

}  // namespace
}  // namespace fwsolve

using namespace fwsolve;

// --- solving the drawing ----------------------------------------------------------------

int DBsolve_drawing(Drawing* d, DBsolve_report* report) {
  if (!FW_ASSERT(d != nullptr)) return DBno_solution;
  const Outcome out = solve_drawing(d);
  report_to(report, out);
  return out.code;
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

void DBset_check_small_offset() {
  if (mod().check_constraint) mod().check_tangency = true;
}

int DBcheck_independence(Drawing* d, DBsolve_report* report) {
  const Outcome out = check_independence(d);
  report_to(report, out);
  return out.code;
}

int DBsolve_with_checking(Drawing* d, int trials, DBsolve_report* report) {
  if (!FW_ASSERT(d != nullptr)) return DBno_solution;
  const Outcome out = solve_with_checking(d, trials);
  report_to(report, out);
  return out.code;
}

int DBrobust_recalc(Drawing* d, int trials, DBsolve_report* report) {
  if (!FW_ASSERT(d != nullptr)) return 1;
  return DBsolve_with_checking(d, trials, report) == DBsolved ? 0 : 1;
}

void DBrequest_initial_perturbation(bool on) { mod().initial_perturbation = on; }

// --- recalculation ---------------------------------------------------------------------------------

int DBrecalc_mode(Drawing* d, int mode, DBsolve_report* report) {
  if (report) *report = DBsolve_report{};
  if (!FW_ASSERT(d != nullptr)) return DBno_solution;
  int& flag = d->settings.recalc;
  switch (mode) {
    case CN_RECALC_OFF:
      flag = 0;
      return DBsolved;
    case CN_RECALC_CALC_NOW:
      return DBsolve_drawing(d, report);
    case CN_RECALC_ON_CHECK:
      if (flag) return DBsolved;
      flag = 1;
      if (DBrobust_recalc(d, 2, report)) {
        flag = 0;
        return DBover_constrained;
      }
      return DBsolved;
    case CN_RECALC_ON_NOCHECK: {
      if (flag) return DBsolved;
      flag = 1;
      const int result = DBsolve_drawing(d, report);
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
