// The built-ins that reach the constraint layer and the solver: the recalc
// modes of `set`, and the tangency, go-through and perpendicular constraints
// between elements.
//
// A constraint is added the way the commands add one: built outside the
// drawing, then added if the drawing solves with it (with recalc off it is
// simply added). A failure is reported as the commands report it and the
// call gives a null handle. GET looks for a constraint of the same kind
// between the same two elements first, through an index of the run built on
// first use.
#include <unordered_map>
#include <vector>

#include "CC/MACRO/ml_internal.h"
#include "CC/MACRO/ml_library_numbers.h"
#include "DB/CELEM/chang.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/solver.h"
#include "EI/message_ids.h"

namespace {

// The mode bits, as the library script names them.
enum : long { mode_get = MLlibrary::GET, mode_create = MLlibrary::CREATE };

enum Relation { tangency, go_through, perpendicular };

struct Index {
  Drawing* drawing = nullptr;
  bool valid = false;
  std::unordered_map<const Genobj*, std::vector<Constraint*>> by_element;
};
Index g_index;

void index_constraint(Constraint* c) {
  if (!g_index.valid) return;
  if (c->element1) g_index.by_element[c->element1].push_back(c);
  if (c->element2 && c->element2 != c->element1) g_index.by_element[c->element2].push_back(c);
}

bool of_relation(int type, Relation r) {
  switch (r) {
    case tangency: return type >= DBgeneric_tan_constr && type <= DBtan_ccircle_vcline_constr;
    case go_through:
      return (type >= DBgeneric_pt_on_constr && type <= DBpt_on_ccircle_constr) || type == DBpt_on_oline_constr ||
             type == DBpt_on_oarc_constr || type == DBequal_cpt_xparams;
    case perpendicular: return type == DBperp_changs_constr;
  }
  return false;
}

Constraint* find_between(Drawing* d, Relation r, const Genobj* e1, const Genobj* e2) {
  if (g_index.drawing != d) g_index = Index{d, false, {}};
  if (!g_index.valid) {
    g_index.valid = true;
    for (Genobj* c = d->constraints; c; c = c->next)
      if (c->type == DBconstraint) index_constraint(static_cast<Constraint*>(c));
  }
  auto it = g_index.by_element.find(e1);
  if (it == g_index.by_element.end()) return nullptr;
  for (Constraint* c : it->second) {
    if (!DBis_live(c) || c->type != DBconstraint || !of_relation(c->constr_type, r)) continue;
    if ((c->element1 == e1 && c->element2 == e2) || (c->element1 == e2 && c->element2 == e1)) return c;
  }
  return nullptr;
}

// A constraint the drawing does not take is reported as the commands report
// one.
void report_failure(Drawing* d, int result, const DBsolve_report& report) {
  DBreport_constraint_failure(d, result, report, EImsg_over_constrained, EImsg_no_solution);
}

// Adds `c` if the drawing solves with it; the failure is reported and the
// constraint freed. True when added.
bool add(Drawing* d, Constraint* c) {
  if (!c) MLfatal(MLmsg_allocate);
  DBsolve_report report;
  int result = DBadd_constraint_and_solve(c, d, &report);
  MLgeometry_changed();
  if (result != DBsolved) {
    DBfree_unlinked_constraint(c);
    report_failure(d, result, report);
    return false;
  }
  index_constraint(c);
  return true;
}

bool is_line(const Genobj* e) { return e->type == DBhcline || e->type == DBvcline || e->type == DBacline; }
bool is_celem(const Genobj* e) { return is_line(e) || e->type == DBccircle; }

// The relation's constraint between the elements, found or made by the
// mode; its handle (the first one made) or a null handle.
void relate(Relation r) {
  Genobj* e2 = MLpop_handle();
  Genobj* e1 = MLpop_handle();
  long mode = MLpop_int();
  Drawing* d = MLpop_drawing();

  // Which elements each relation takes.
  Char_pt* point = nullptr;
  Genobj* other = nullptr;
  Chang* c1 = nullptr;
  Chang* c2 = nullptr;
  switch (r) {
    case tangency:
      if (!((e1->type == DBccircle && is_celem(e2)) || (e2->type == DBccircle && is_celem(e1))))
        MLfatal(MLmsg_bad_data_type);
      break;
    case go_through: {
      bool p1 = e1->type == DBchar_pt, p2 = e2->type == DBchar_pt;
      point = static_cast<Char_pt*>(p1 ? e1 : e2);
      other = p1 ? e2 : e1;
      bool thru = is_celem(other) || other->type == DBoline || other->type == DBoarc;
      if (!(p1 || p2) || (!(p1 && p2) && !thru) || e1 == e2) MLfatal(MLmsg_bad_data_type);
      break;
    }
    case perpendicular:
      c1 = e1->type == DBchang ? static_cast<Chang*>(e1) : is_line(e1) ? DBchang_of(e1) : nullptr;
      c2 = e2->type == DBchang ? static_cast<Chang*>(e2) : is_line(e2) ? DBchang_of(e2) : nullptr;
      if (!c1 || !c2 || c1 == c2) MLfatal(MLmsg_bad_data_type);
      e1 = c1;
      e2 = c2;
      break;
  }

  if (!(mode & mode_create)) {
    if (Constraint* found = find_between(d, r, e1, e2)) return MLpush_handle(found);
    if (!(mode & mode_get)) return MLpush_handle(nullptr);
  }
  MLpropagate_pending_freeze();
  Constraint* made = nullptr;
  switch (r) {
    case tangency: made = DBmake_geom_constraint(DBgeneric_tan_constr, d, e1, e2, nullptr); break;
    case perpendicular: made = DBmake_perp_changs_constraint(c1, c2, d); break;
    case go_through:
      if (other->type == DBchar_pt) {
        // A point through a point: the two coincide, by a pair of
        // constraints made together or not at all. The x half is only
        // checked, so nothing moves until the y half's solve, which leaves
        // the drawing as it was when it fails; the x half then goes again.
        made = DBmake_geom_constraint(DBequal_cpt_xparams, d, e1, e2, nullptr);
        if (!made) MLfatal(MLmsg_allocate);
        DBsolve_report report;
        int result = DBadd_constraint_checked(made, d, &report);
        if (result != DBsolved) {
          DBfree_unlinked_constraint(made);
          report_failure(d, result, report);
          return MLpush_handle(nullptr);
        }
        Constraint* y = DBmake_geom_constraint(DBequal_cpt_yparams, d, e1, e2, nullptr);
        if (!y || !add(d, y)) {
          DBremove_constraint(made, d);
          MLgeometry_changed();
          if (!y) MLfatal(MLmsg_allocate);
          return MLpush_handle(nullptr);
        }
        index_constraint(made);
        return MLpush_handle(made);
      }
      made = DBmake_thru_constraint(d, other, point);
      break;
  }
  MLpush_handle(add(d, made) ? made : nullptr);
}

}  // namespace

// The database runs the recalc modes by the numbers the library names.
static_assert(MLlibrary::CN_RECALC_OFF == CN_RECALC_OFF && MLlibrary::CN_RECALC_CALC_NOW == CN_RECALC_CALC_NOW &&
                  MLlibrary::CN_RECALC_ON_CHECK == CN_RECALC_ON_CHECK &&
                  MLlibrary::CN_RECALC_ON_NOCHECK == CN_RECALC_ON_NOCHECK &&
                  MLlibrary::CN_RECALC_ON_NOSOLVE == CN_RECALC_ON_NOSOLVE &&
                  MLlibrary::CN_RECALC_ON_NOSUBST == CN_RECALC_ON_NOSUBST,
              "the library's recalc modes are the database's");

// set(d, CN_RECALC, mode, ...): the solver's result (0 for the modes that
// do not solve)
int MLrecalc(Drawing* d, int mode) {
  MLpropagate_pending_freeze();
  int result = DBrecalc_mode(d, mode);
  MLgeometry_changed();
  return result;
}

// get_tangency(d, m, element 1, element 2)
void MLbi_get_tangency() { relate(tangency); }
// get_gothru(d, m, element 1, element 2): a point and the element it goes through
void MLbi_get_gothru() { relate(go_through); }
// get_perpto(d, m, line or chang 1, line or chang 2)
void MLbi_get_perpto() { relate(perpendicular); }

void MLconstraints_end_run() { g_index = Index{}; }
