// Changs: the special horizontal and vertical ones, the current one, new
// ones from a direction, and perpendicular pairs.
#include "DB/CELEM/chang.h"

#include <cmath>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/params.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/pending_hooks.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "DB/lists.h"

namespace {

// Neither parameter can be moved by the solver.
bool constant_params(const Chang* c) {
  // Special status needs both parameters fixed: a variable chang holding (0, -1) is not
  // horizontal.
  return c && c->a && c->b && c->a->state != DBparam_variable && c->b->state != DBparam_variable;
}

Chang* as_chang(Genobj* r) {
  // A record of another type in the changs list asserts and is returned as null, which every
  // caller skips.
  if (!r || !FW_ASSERT(r->type == DBchang)) return nullptr;
  return static_cast<Chang*>(r);
}

// Special changs are recognised by their values, not by a mark: the first constant (0, ±1) or (±1,
// 0) wins.
Chang* find_special(Drawing* d, bool horizontal) {
  for (Genobj* r = d->changs; r; r = r->next) {
    Chang* c = as_chang(r);
    if (c && (horizontal ? DBchang_is_horizontal(c) : DBchang_is_vertical(c))) return c;
  }
  return nullptr;
}

// Frees a chang that is not in the drawing, together with its newly made parameters.
void discard_chang(Drawing* d, Chang* c) {
  DBdiscard_new_param(d, c->b);
  DBdiscard_new_param(d, c->a);
  DBfree_genobj(c);
}

Chang* special_chang(Drawing* d, bool horizontal) {
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  if (Chang* c = find_special(d, horizontal)) return c;
  auto* c = DBnew<Chang>(DBchang);
  if (!c) return nullptr;
  // Constant (0, -1) for the horizontal chang and (-1, 0) for the vertical one, as
  // DBcline_equation uses for Hcline and Vcline.
  c->a = DBnew_param(DBA, DBparam_constant, horizontal ? 0.0 : -1.0, d);
  // b is tried only when a exists, so the single test below covers both failures.
  c->b = c->a ? DBnew_param(DBB, DBparam_constant, horizontal ? -1.0 : 0.0, d) : nullptr;
  c->flags = DBchang_not_current;
  // Unlike new_chang's result, a special chang is added at once, so later lookups find it.
  if (!c->b || !DBadd(d, c)) {
    discard_chang(d, c);
    return nullptr;
  }
  return c;
}

// A chang with variable parameters; with `normalize` its norm constraint is
// added to the drawing and handed back in `*norm`.
Chang* new_chang(Drawing* d, double a, double b, int normalize, Constraint** norm) {
  // *norm is cleared first so that every failure path leaves it null.
  if (norm) *norm = nullptr;
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  auto* c = DBnew<Chang>(DBchang);
  if (!c) return nullptr;
  // Both coefficients are variable, so the solver may turn the direction; the chang itself is not
  // added to the drawing here.
  c->a = DBnew_param(DBcoefficient, DBparam_variable, a, d);
  c->b = c->a ? DBnew_param(DBcoefficient, DBparam_variable, b, d) : nullptr;
  c->flags = DBchang_not_current;
  if (!c->b) {
    discard_chang(d, c);
    return nullptr;
  }
  // If the norm constraint fails, the whole chang goes, so a normalized chang never exists without
  // it.
  if (normalize) {
    Constraint* k = DBmake_chang_norm_constraint(c, d);
    if (!k || !DBadd(d, k)) {
      if (k) DBfree_unlinked_constraint(k);
      discard_chang(d, c);
      return nullptr;
    }
    if (norm) *norm = k;
  }
  return c;
}

// The list (a, b); none when memory is exhausted.
List* pair_list(Genobj* a, Genobj* b) {
  // The tail is built first so that a failing second cons can free it.
  List* tail = UTcons(b, nullptr);
  List* list = tail ? UTcons(a, tail) : nullptr;
  if (!list) UTfree_list(tail);
  return list;
}

}  // namespace

bool DBchang_is_horizontal(const Chang* chang) {
  // The comparisons are exact: a computed, nearly horizontal chang does not count.
  return constant_params(chang) && chang->a->value == 0.0 && std::fabs(chang->b->value) == 1.0;
}

bool DBchang_is_vertical(const Chang* chang) {
  return constant_params(chang) && chang->b->value == 0.0 && std::fabs(chang->a->value) == 1.0;
}

Chang* DBhor_chang(Drawing* drawing) { return special_chang(drawing, true); }
Chang* DBver_chang(Drawing* drawing) { return special_chang(drawing, false); }

Chang* DBspecial_chang(Drawing* drawing, int code) {
  if (!FW_ASSERT(code == DBhor_chang_code || code == DBver_chang_code)) return nullptr;
  Chang* c = special_chang(drawing, code == DBhor_chang_code);
  // Only this entry point makes the special chang current; DBhor_chang and DBver_chang leave the
  // current one alone.
  if (c) DBmake_current_chang(drawing, c);
  return c;
}

Chang* DBg_current_chang(Drawing* drawing) {
  if (!FW_ASSERT(drawing != nullptr)) return nullptr;
  // The first flagged chang wins; with none flagged, the horizontal chang is fetched or made and
  // made current.
  for (Genobj* r = drawing->changs; r; r = r->next) {
    Chang* c = as_chang(r);
    if (c && (c->flags & DBchang_current)) return c;
  }
  Chang* c = DBhor_chang(drawing);
  if (c) DBmake_current_chang(drawing, c);
  return c;
}

void DBmake_current_chang(Drawing* drawing, Chang* chang) {
  if (!FW_ASSERT(drawing != nullptr && chang != nullptr)) return;
  for (Genobj* r = drawing->changs; r; r = r->next) {
    Chang* c = as_chang(r);
    // flags is compared as a whole value, and DBset_flags is called only when it differs.
    if (c && c != chang && c->flags != DBchang_not_current) DBset_flags(&c->flags, DBchang_not_current, ~0u);
  }
  if (chang->flags != DBchang_current) DBset_flags(&chang->flags, DBchang_current, ~0u);
}

Chang* DBnew_chang(Drawing* drawing, double a, double b, int normalize) {
  return new_chang(drawing, a, b, normalize, nullptr);
}

void DBdirection_normal(double dx, double dy, double* a, double* b) {
  // Gives the unit normal (-dy, dx) / len: dx 3 and dy 4 give (-0.8, 0.6). A zero or non-finite
  // length falls back to the horizontal normal (0, -1).
  double len = std::hypot(dx, dy);
  if (len == 0 || !std::isfinite(len)) {
    *a = 0.0;
    *b = -1.0;
    return;
  }
  *a = -dy / len + 0.0;  // + 0.0 turns a negative zero into zero
  *b = dx / len + 0.0;
}

int DBdiscard_new_chang(Drawing* drawing, Chang* chang) {
  if (!FW_ASSERT(drawing != nullptr && chang != nullptr)) return 0;
  for (Genobj* r = drawing->constraints; r;) {
    // The next link is read first, because removing the constraint unlinks r.
    Genobj* following = r->next;
    auto* k = static_cast<Constraint*>(r);
    // A norm constraint that stayed would name the freed chang.
    if (r->type == DBconstraint && k->constr_type == DBchang_norm_constr && k->element1 == chang &&
        !FW_ASSERT(DBremove_constraint(k, drawing)))
      return 0;
    r = following;
  }
  bool in_drawing = false;
  // A chang that is not in the list was never added, so its record and parameters are simply
  // freed.
  for (Genobj* r = drawing->changs; r && !in_drawing; r = r->next) in_drawing = r == chang;
  if (!in_drawing) {
    discard_chang(drawing, chang);
    return 1;
  }
  // Its addition was recorded, so is its removal; while the undo chain keeps
  // the chang, its parameters must live on too.
  if (!DBremove(drawing, chang)) return 0;
  // Each parameter is freed only when its removal succeeded.
  for (Param* p : {chang->a, chang->b})
    if (p && DBremove(drawing, p)) DBfree_genobj(p);
  DBfree_genobj(chang);
  return 1;
}

Chang* DBchang_from_direction(Drawing* drawing, double dx, double dy) {
  double a, b;
  DBdirection_normal(dx, dy, &a, &b);
  // Normalized with its norm constraint added; the caller still has to add the chang itself.
  return DBnew_chang(drawing, a, b, 1);
}

Chang* DBfind_perp_chang(Drawing* drawing, Chang* chang) {
  if (!FW_ASSERT(drawing != nullptr && chang != nullptr)) return nullptr;
  // The special changs are each other's perpendiculars; any other chang is found through a
  // perpendicular constraint that names it on either side.
  if (DBchang_is_horizontal(chang)) return DBver_chang(drawing);
  if (DBchang_is_vertical(chang)) return DBhor_chang(drawing);
  for (Genobj* r = drawing->constraints; r; r = r->next) {
    auto* k = static_cast<Constraint*>(r);
    if (r->type != DBconstraint || k->constr_type != DBperp_changs_constr) continue;
    Genobj* other = k->element1 == chang ? k->element2 : k->element2 == chang ? k->element1 : nullptr;
    if (other && other->type == DBchang) return static_cast<Chang*>(other);
  }
  return nullptr;
}

Chang* DBcreate_perp_chang(Drawing* drawing, Chang* chang) {
  if (!FW_ASSERT(drawing != nullptr && chang != nullptr && chang->a && chang->b)) return nullptr;
  Constraint* norm = nullptr;
  // Starts from the turned normal (b, -a), which is already perpendicular: (0.6, -0.8) gives
  // (-0.8, -0.6).
  Chang* c = new_chang(drawing, chang->b->value, -chang->a->value, 1, &norm);
  if (!c) return nullptr;
  Constraint* perp = DBmake_perp_changs_constraint(chang, c, drawing);
  bool linked = perp && DBadd(drawing, perp);
  int result = DBno_solution;
  if (linked) {
    List* constraints = pair_list(norm, perp);
    List* params = pair_list(c->a, c->b);
    // Only the new chang's a and b are in the parameter list, solved against its norm and
    // perpendicular constraints.
    if (constraints && params) result = DBsolve_system(drawing, constraints, params, 0);
    // The lists are freed whatever the outcome; a list that failed to build leaves result at
    // DBno_solution.
    UTfree_list(constraints);
    UTfree_list(params);
  }
  if (result == DBsolved) return c;
  // Nothing of the attempt stays: its constraints and the new chang go.
  if (linked)
    DBremove_constraint(perp, drawing);
  else if (perp)
    DBfree_unlinked_constraint(perp);
  // This also removes the norm constraint that new_chang added.
  DBdiscard_new_chang(drawing, c);
  return nullptr;
}

Chang* DBfind_or_create_perp_chang(Drawing* drawing, Chang* chang) {
  if (Chang* found = DBfind_perp_chang(drawing, chang)) return found;
  Chang* made = DBcreate_perp_chang(drawing, chang);
  // Only a newly made chang is added; a found one is already in the drawing.
  if (made) DBadd(drawing, made);
  return made;
}

List* DBperp_changs(Drawing* drawing, Chang* chang) {
  if (!FW_ASSERT(drawing != nullptr && chang != nullptr)) return nullptr;
  List* found = nullptr;
  auto keep = [&found](Genobj* c) {
    if (!c) return;
    // A failed cons drops that chang and the search goes on, so the list may come out short when
    // memory is exhausted.
    if (List* more = UTcons(c, found)) found = more;
  };
  if (constant_params(chang)) {
    // The tolerance here is 1e-6, unlike DBchang_is_horizontal's exact test: a constant (1e-9, 1)
    // still pairs with the vertical chang.
    if (std::fabs(chang->a->value) < 1e-6)
      keep(DBver_chang(drawing));
    else if (std::fabs(chang->b->value) < 1e-6)
      keep(DBhor_chang(drawing));
  }
  for (Genobj* r = drawing->constraints; r; r = r->next) {
    auto* k = static_cast<Constraint*>(r);
    if (r->type != DBconstraint || k->constr_type != DBperp_changs_constr) continue;
    Genobj* other = k->element1 == chang ? k->element2 : k->element2 == chang ? k->element1 : nullptr;
    if (other && other->type == DBchang) keep(other);
  }
  // After reversal, any special chang comes first, then the others in constraint-list order.
  return UTreverse(found);
}

Chang* DBchang_of(Genobj* element) {
  if (!element) return nullptr;
  switch (element->type) {
    case DBhcline:
    case DBvcline:
    // Only lines carry a chang; circles and every other record give null.
    case DBacline: return static_cast<Cline*>(element)->chang;
    default: return nullptr;
  }
}
