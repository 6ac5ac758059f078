// The operations behind the constraint commands (the commands themselves,
// which read the selection and show its messages, are the command layer's):
// a tangency, a go-through, two lines made parallel or perpendicular, two
// points merged, and the failure report every one of them shares with the
// macro language.
//
// Parallel lines share one chang: making two lines parallel turns one of
// them by a temporary constraint, then moves every line of its chang onto
// the other chang and rebuilds the constraints that named those lines.
// Merging two points solves them onto each other, then puts the surviving
// point wherever the other was referred to.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/chang.h"
#include "DB/CELEM/cpt.h"
#include "DB/CELEM/intersect.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/solver.h"
#include "DB/pending_hooks.h"
#include "DB/registry.h"
#include "DB/sweep.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "EI/message_ids.h"
#include "DB/lists.h"

namespace {

constexpr uint32_t kConflict = DBmark_scratch;  // the solver's conflict flag

bool is_point_on_type(int t) { return t >= DBgeneric_pt_on_constr && t <= DBpt_on_ccircle_constr; }

bool names(const Constraint* c, const Genobj* e) {
  return e && (c->element1 == e || c->element2 == e || c->element3 == e);
}

std::vector<Constraint*> constraints_of(Drawing* d) {
  std::vector<Constraint*> out;
  for (Genobj* g = d->constraints; g; g = g->next)
    if (g->type == DBconstraint) out.push_back(static_cast<Constraint*>(g));
  return out;
}

// The construction elements a point lies on: the other elements of the
// point-on constraints that name it.
std::vector<Genobj*> celems_of_point(Drawing* d, const Char_pt* p) {
  std::vector<Genobj*> out;
  for (Constraint* c : constraints_of(d)) {
    if (!is_point_on_type(c->constr_type) || !names(c, p)) continue;
    for (Genobj* e : {c->element1, c->element2, c->element3})
      if (e && DBis_celem(e->type) && std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
  }
  return out;
}

bool some_constraint_names_both(Drawing* d, const Genobj* a, const Genobj* b) {
  for (Constraint* c : constraints_of(d))
    if (names(c, a) && names(c, b)) return true;
  return false;
}

bool any_conflict_flagged(Drawing* d) {
  for (Genobj* g = d->constraints; g; g = g->next)
    if (g->mflg & kConflict) return true;
  return false;
}

// The construction line through both end points of an object line: the
// first line of the first point's list that the second point's list has too.
Genobj* cline_of_oline(Drawing* d, Oline* l) {
  if (!l->pt1 || !l->pt2) return nullptr;
  std::vector<Genobj*> second = celems_of_point(d, l->pt2);
  for (Genobj* e : celems_of_point(d, l->pt1))
    if (e->type != DBccircle && std::find(second.begin(), second.end(), e) != second.end()) return e;
  return nullptr;
}

// The solve's initial perturbation, asked for while one solve runs and given
// up however the solve ends (also through the failure trap).
class Initial_perturbation {
 public:
  explicit Initial_perturbation(bool on) : on_(on) {
    if (on_) DBrequest_initial_perturbation(true);
  }
  ~Initial_perturbation() {
    if (on_) DBrequest_initial_perturbation(false);
  }
  Initial_perturbation(const Initial_perturbation&) = delete;
  Initial_perturbation& operator=(const Initial_perturbation&) = delete;

 private:
  bool on_;
};

// Adds a built constraint with a solve; on failure frees it and reports.
int add_or_report(Drawing* d, Constraint* c, int over_id, int no_solution_id) {
  if (!c) {
    DBreport_constraint_failure(d, DBno_solution, DBsolve_report{}, over_id, no_solution_id);
    return 0;
  }
  DBsolve_report report;
  const int result = DBadd_constraint_and_solve(c, d, &report);
  if (result == DBsolved) return 1;
  DBfree_unlinked_constraint(c);
  DBreport_constraint_failure(d, result, report, over_id, no_solution_id);
  return 0;
}

// --- parallel lines ------------------------------------------------------------------

// The types whose constraints can be built again when a line they name
// moves to another chang.
bool rebuildable(int t) {
  return (t >= DBhor_dim_constr && t <= DBang_dim_constr) ||
         (t >= DBgeneric_pt_on_constr && t <= DBtan_ccircle_vcline_constr) || t == DBpt_on_oline_constr ||
         t == DBpt_on_oarc_constr;
}

// A dimension constraint's value parameter: its dimension's, else the
// DBdim_value parameter of its residual.
Param* value_param_of(Drawing* d, Constraint* c) {
  for (Genobj* g = d->grelem_set ? d->grelem_set->dims : nullptr; g; g = g->next)
    if (g->type == DBdimension || DBis_dim(g->type))
      if (static_cast<Dimension*>(g)->constraint == c) return static_cast<Dimension*>(g)->value;
  Param* found = nullptr;
  DBfor_each_param(c->residual, [&](Param* p) {
    if (!found && p->kind == DBdim_value) found = p;
  });
  return found;
}

// Builds again a constraint that names a line whose chang changed, and puts
// the new one in its place (a dimension refers to the new one).
void rebuild(Drawing* d, Constraint* old) {
  int type = old->constr_type;
  if (type >= DBpt_on_angcline_constr && type <= DBpt_on_ccircle_constr) type = DBgeneric_pt_on_constr;
  if (type == DBpt_on_oline_constr || type == DBpt_on_oarc_constr) type = DBgeneric_pt_on_constr;
  if (type >= DBtan_ccircle_ccircle_constr && type <= DBtan_ccircle_vcline_constr) type = DBgeneric_tan_constr;
  Constraint* made;
  if (type >= DBhor_dim_constr && type <= DBang_dim_constr) {
    Param* value = value_param_of(d, old);
    made = value ? DBmake_dimension_constraint(type, d, old->element1, old->element2, old->element3, value) : nullptr;
  } else {
    made = DBmake_geom_constraint(type, d, old->element1, old->element2, old->element3);
  }
  if (!FW_ASSERT(made != nullptr)) return;
  made->constr_class = old->constr_class;
  for (Genobj* g = d->grelem_set ? d->grelem_set->dims : nullptr; g; g = g->next) {
    auto* dim = static_cast<Dimension*>(g);
    if ((g->type == DBdimension || DBis_dim(g->type)) && dim->constraint == old) DBset_ref(&dim->constraint, made);
  }
  DBremove_constraint(old, d);
  if (!DBadd(d, made)) DBfree_unlinked_constraint(made);
}

// Moves every line of `turning` onto `other` (the two are parallel now).
void merge_changs(Drawing* d, Chang* turning, Chang* other) {
  const double tol = d->settings.tolerance;
  const bool opposite = std::fabs(-other->a->value - turning->a->value) <= tol &&
                        std::fabs(-other->b->value - turning->b->value) <= tol;
  std::vector<Cline*> lines;
  for (Genobj* e = d->grelem_set->celems; e; e = e->next)
    if (e->type == DBacline && static_cast<Cline*>(e)->chang == turning) lines.push_back(static_cast<Cline*>(e));
  std::unordered_set<const Genobj*> moved(lines.begin(), lines.end());
  std::vector<Constraint*> naming_lines, naming_chang;
  for (Constraint* c : constraints_of(d)) {
    if (names(c, turning)) naming_chang.push_back(c);
    else if (moved.count(c->element1) || moved.count(c->element2) || moved.count(c->element3))
      naming_lines.push_back(c);
  }
  for (Cline* l : lines) {
    if (opposite && l->coord) DBset_double(&l->coord->value, -l->coord->value);
    DBset_ref(&l->chang, other);
  }
  for (Constraint* c : naming_chang) {
    Genobj* partner = c->element1 == turning ? c->element2 : c->element1;
    const bool perp = c->constr_type == DBperp_changs_constr;
    DBremove_constraint(c, d);
    if (!perp || !partner || partner->type != DBchang || partner == other) continue;
    List* known = DBperp_changs(d, other);
    const bool already = UTmember(partner, known);
    UTfree_list(known);
    if (already) continue;
    Constraint* k = DBmake_perp_changs_constraint(other, static_cast<Chang*>(partner), d);
    if (k && !DBadd(d, k)) DBfree_unlinked_constraint(k);
  }
  for (Constraint* c : naming_lines) rebuild(d, c);
  if (turning->flags & DBchang_current) DBmake_current_chang(d, other);
  Param* a = turning->a;
  Param* b = turning->b;
  if (DBremove(d, turning)) {
    for (Param* p : {a, b})
      if (p && DBremove(d, p)) DBfree_genobj(p);
    DBfree_genobj(turning);
  }
}

bool turns(const Cline* l) {
  return l->type == DBacline && l->chang && l->chang->a && l->chang->b && l->chang->a->state == DBparam_variable &&
         l->chang->b->state == DBparam_variable;
}

// --- merging points ------------------------------------------------------------------

bool same_element(Drawing* d, const Char_pt* p, const Char_pt* q) {
  for (Genobj* e = d->grelem_set->oelems; e; e = e->next) {
    const Char_pt *a = nullptr, *b = nullptr;
    if (e->type == DBoline) {
      a = static_cast<Oline*>(e)->pt1;
      b = static_cast<Oline*>(e)->pt2;
    } else if (e->type == DBoarc) {
      a = static_cast<Oarc*>(e)->pt1;
      b = static_cast<Oarc*>(e)->pt2;
    } else if (e->type == DBspline) {
      auto* s = static_cast<Spline*>(e);
      bool has_p = false, has_q = false;
      for (long i = 0, n = std::min<long>(s->npoints, DBgroup_capacity(s)); i < n; ++i) {
        has_p |= s->points()[i] == p;
        has_q |= s->points()[i] == q;
      }
      if (has_p && has_q) return true;
      continue;
    }
    if ((a == p && b == q) || (a == q && b == p)) return true;
  }
  return false;
}

// Step 1 of a merge: the point-on constraints that would say the same
// thing twice once the points are one.
void drop_redundant(Drawing* d, Char_pt* p, Char_pt* q) {
  std::unordered_set<const Genobj*> on_element, spline_x, spline_y;
  for (Genobj* g = d->constraints; g; g = g->next) g->mflg &= ~DBmark_a;
  bool any = false;
  for (Constraint* c : constraints_of(d)) {
    if (!names(c, p) && !names(c, q)) continue;
    const int t = c->constr_type;
    Genobj* other = c->element1 == p || c->element1 == q ? c->element2 : c->element1;
    bool drop = false;
    if (is_point_on_type(t)) {
      drop = other && !on_element.insert(other).second;
    } else if (t == DBpt_on_oline_constr || t == DBpt_on_oarc_constr) {
      const Char_pt* the_other_point = (c->element1 == p || c->element2 == p) ? q : p;
      const Char_pt *e1 = nullptr, *e2 = nullptr;
      if (other && other->type == DBoline) {
        e1 = static_cast<Oline*>(other)->pt1;
        e2 = static_cast<Oline*>(other)->pt2;
      } else if (other && other->type == DBoarc) {
        e1 = static_cast<Oarc*>(other)->pt1;
        e2 = static_cast<Oarc*>(other)->pt2;
      }
      drop = the_other_point == e1 || the_other_point == e2 || (other && !on_element.insert(other).second);
    } else if (t == DBpt_on_spline_x_constr) {
      drop = other && !spline_x.insert(other).second;
    } else if (t == DBpt_on_spline_y_constr) {
      drop = other && !spline_y.insert(other).second;
    }
    if (drop) {
      c->mflg |= DBmark_a;
      any = true;
    }
  }
  if (any) DBdelete_marked_constraints(d);
  for (Genobj* g = d->constraints; g; g = g->next) g->mflg &= ~DBmark_a;
}

// Pushes the coincidence constraint of `type` without substitution, solves
// with it as the check target and takes it off again, also when a raised
// failure passes through.
int trial_solve(Drawing* d, Constraint* c, DBsolve_report* report) {
  *report = DBsolve_report{};
  if (!c || !DBlink_constraint_unsubstituted(d, c)) return DBno_solution;
  struct Off {
    Drawing* d;
    Constraint* c;
    ~Off() {
      DBunlink_constraint(d, c);
      DBclear_check_target();
    }
  } off{d, c};
  DBset_check_target(c);
  return DBsolve_drawing(d, report);
}

// Step 3: every reference to p and its parameters becomes one to q and its.
void replace_point(Drawing* d, Char_pt* p, Char_pt* q) {
  Genobj* from[3] = {p, p->xparam, p->yparam};
  Genobj* to[3] = {q, q->xparam, q->yparam};
  std::vector<std::pair<Genobj**, Genobj*>> writes;
  DBsweep(d, [&](Genobj* r) {
    if (r == p || r->type == DBrange_tree || DBis_undo(r->type)) return;
    DBfor_each_ref_field(r, [&](char letter, Genobj** field) {
      if (letter == 'L' || letter == 'l' || letter == 'Z') return;
      for (int i = 0; i < 3; ++i)
        if (from[i] && *field == from[i] && from[i] != to[i]) writes.emplace_back(field, to[i]);
    });
  });
  for (auto& [field, value] : writes) DBset_ref(field, value);
  DBindex_invalidate(d);
}

}  // namespace

// --- the failure report --------------------------------------------------------------

void DBreport_constraint_failure(Drawing* drawing, int code, const DBsolve_report& report, int over_id,
                                 int no_solution_id) {
  int id = no_solution_id;
  if (code == DBinterrupted) id = EImsg_interrupted;
  else if (code == DBover_constrained) id = over_id;
  else if (report.out_of_memory) id = EImsg_solve_out_of_memory;
  if (drawing && id != EImsg_interrupted && id != EImsg_solve_out_of_memory && any_conflict_flagged(drawing)) {
    std::string text = std::string(EIstring(id)) + EIstring(EImsg_show_related);
    if (EImessage_text(text, EIstyle_yes_no) == EIanswer_ok) DBenter_conflict_display(drawing);
  } else {
    EIwarning(id);
  }
  DBend_undo();
}

// --- queries the commands check the selection with ---------------------------------------

bool DBpoint_lies_on(Drawing* d, const Char_pt* p, const Genobj* element) {
  std::vector<Genobj*> on = celems_of_point(d, p);
  return std::find(on.begin(), on.end(), element) != on.end();
}

bool DBconstrained_together(Drawing* d, const Genobj* a, const Genobj* b) { return some_constraint_names_both(d, a, b); }

Genobj* DBcline_of_oline(Drawing* d, Oline* line) { return cline_of_oline(d, line); }

int DBadd_constraint_or_report(Drawing* d, Constraint* c, int over_id, int no_solution_id) {
  return add_or_report(d, c, over_id, no_solution_id);
}

// --- Tangent ---------------------------------------------------------------------------

int DBadd_tangency(Drawing* d, Genobj* e1, Genobj* e2, Oline* to_make) {
  if (!FW_ASSERT(d && e1 && e2)) return 0;
  if (to_make) {
    Genobj* made = DBcline_through_points(d, to_make->pt1, to_make->pt2);
    if (!made) {
      DBreport_constraint_failure(d, DBno_solution, DBsolve_report{}, EImsg_over_constrained, EImsg_no_solution);
      return 0;
    }
    (e1 == to_make ? e1 : e2) = made;
  }
  Constraint* c = DBmake_geom_constraint(DBgeneric_tan_constr, d, e1, e2, nullptr);
  DBsolve_report report;
  const int result = c ? DBadd_constraint_and_solve(c, d, &report) : DBno_solution;
  if (result == DBsolved) return 1;
  if (c) DBfree_unlinked_constraint(c);
  // The line made for the object line goes again, with what names it.
  if (to_make && DBundo_available(d)) {
    DBundo(d);
    DBend_undo();
  }
  DBreport_constraint_failure(d, result, report, EImsg_over_constrained, EImsg_no_solution);
  return 0;
}

// --- Perpendicular and Parallel ------------------------------------------------------------

int DBmake_perpendicular(Drawing* d, Cline* l1, Cline* l2) {
  if (!FW_ASSERT(d && l1 && l2 && l1->chang && l2->chang)) return 0;
  Constraint* c = DBmake_perp_changs_constraint(l1->chang, l2->chang, d);
  // Equal first components make a degenerate start for the solve.
  const bool degenerate = l1->chang->a->value == l2->chang->a->value;
  if (!c) {
    DBreport_constraint_failure(d, DBno_solution, DBsolve_report{}, EImsg_not_added_parallel, EImsg_not_added_parallel);
    return 0;
  }
  DBsolve_report report;
  int result;
  {
    Initial_perturbation start(degenerate);
    result = DBadd_constraint_and_solve(c, d, &report);
  }
  if (result == DBsolved) return 1;
  DBfree_unlinked_constraint(c);
  DBreport_constraint_failure(d, result, report, EImsg_not_added_parallel, EImsg_not_added_parallel);
  return 0;
}

int DBmake_parallel(Drawing* d, Cline* l1, Cline* l2) {
  if (!FW_ASSERT(d && l1 && l2 && l1->chang && l2->chang)) return 0;
  Cline* turning = turns(l1) ? l1 : turns(l2) ? l2 : nullptr;
  if (!turning) {
    DBreport_constraint_failure(d, DBover_constrained, DBsolve_report{}, EImsg_not_added_parallel, EImsg_not_added_parallel);
    return 0;
  }
  Chang* t = turning->chang;
  Chang* o = (turning == l1 ? l2 : l1)->chang;
  // Every constraint that names a line of the turning chang must be built
  // again afterwards; the ones whose builders are not here yet stop it now.
  std::unordered_set<const Genobj*> moving;
  for (Genobj* e = d->grelem_set->celems; e; e = e->next)
    if (e->type == DBacline && static_cast<Cline*>(e)->chang == t) moving.insert(e);
  for (Constraint* c : constraints_of(d))
    if ((moving.count(c->element1) || moving.count(c->element2) || moving.count(c->element3)) &&
        !rebuildable(c->constr_type))
      return DBconstraint_not_available;

  // The turn: a1·b2 - b1·a2 = 0, solved with the drawing.
  Genobj* r = DBbuild_from_template("-*ad*bc", {t->a, t->b, o->a, o->b}, d);
  Constraint* turn = r ? DBnew_constraint(r, nullptr, nullptr, nullptr) : nullptr;
  if (!turn) {
    DBfree_expression(r);
    DBreport_constraint_failure(d, DBno_solution, DBsolve_report{}, EImsg_not_added_parallel, EImsg_not_added_parallel);
    return 0;
  }
  const bool degenerate = std::fabs(o->b->value) == t->a->value;
  int result = DBno_solution;
  DBsolve_report report;
  if (DBlink_constraint(d, turn)) {
    struct Off {
      Drawing* d;
      Constraint* c;
      ~Off() { DBunlink_constraint(d, c); }
    } off{d, turn};
    Initial_perturbation start(degenerate);
    result = DBsolve_drawing(d, &report);
  }
  DBfree_unlinked_constraint(turn);
  if (result != DBsolved) {
    DBreport_constraint_failure(d, result, report, EImsg_not_added_parallel, EImsg_not_added_parallel);
    return 0;
  }
  merge_changs(d, t, o);
  return 1;
}

// --- Merge points -------------------------------------------------------------------------

int DBmerge_points(Drawing* d, Char_pt* p, Char_pt* q) {
  if (!FW_ASSERT(d != nullptr && p != nullptr && q != nullptr && p != q)) return 0;
  if (d->block_editing && ((p->chg & DBchg_exported) || (q->chg & DBchg_exported))) {
    EIwarning(3546);
    return 0;
  }
  if (same_element(d, p, q)) {
    EIwarning(3545);
    return 0;
  }
  drop_redundant(d, p, q);

  // The two coordinates are solved equal, one after the other.
  Constraint* x = DBmake_geom_constraint(DBequal_cpt_xparams, d, p, q, nullptr);
  DBsolve_report report;
  int result = trial_solve(d, x, &report);
  if (result == DBsolved && !DBlink_constraint_recorded(d, x)) result = DBno_solution;
  if (result != DBsolved) {
    if (x) DBfree_unlinked_constraint(x);
    x = nullptr;
  } else {
    Constraint* y = DBmake_geom_constraint(DBequal_cpt_yparams, d, p, q, nullptr);
    result = trial_solve(d, y, &report);
    if (y) DBfree_unlinked_constraint(y);
    DBremove_constraint(x, d);
  }
  if (result != DBsolved) {
    if (DBundo_available(d)) {
      DBundo(d);
      DBend_undo();
    }
    DBreport_constraint_failure(d, result, report, EImsg_over_constrained, EImsg_no_solution);
    return 0;
  }

  // p becomes q: its definitions go, its states move, its references follow.
  for (Constraint* c : constraints_of(d))
    if (c->substituted_param && (c->substituted_param == p->xparam || c->substituted_param == p->yparam))
      DBgive_up_substitution(c, d);
  bool propagate = false;
  if (p->fixed_point && !q->fixed_point) {
    DBset_flags(&q->fixed_point, 1, ~0u);
    DBset_flags(&p->fixed_point, 0, ~0u);
    propagate = true;
  }
  if ((p->chg & DBchg_exported) && !(q->chg & DBchg_exported)) {
    DBset_flags(&q->chg, DBchg_exported, DBchg_exported);
    DBset_flags(&p->chg, 0, DBchg_exported);
  }
  if (p->point_graphics && !q->point_graphics) {
    DBset_int(&q->point_graphics, p->point_graphics);
    DBset_int(&p->point_graphics, 0);
  }
  if (DBfreeze_level(p) == DBchg_frozen_user && DBfreeze_level(q) != DBchg_frozen_user) {
    DBraise_freeze_level(q, DBchg_frozen_user);
    DBclear_freeze_level(p, DBchg_frozen_user);
    propagate = true;
  }
  replace_point(d, p, q);
  DBnotify_replaced(p, q);
  Param* px = p->xparam;
  Param* py = p->yparam;
  if (DBremove(d, p)) {
    for (Param* param : {px, py})
      if (param && param != q->xparam && param != q->yparam && DBremove(d, param)) DBfree_genobj(param);
    DBfree_genobj(p);
  }
  if (propagate) DBpropagate_freeze(d);
  return 1;
}
