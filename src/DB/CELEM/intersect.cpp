// Points on and at the crossing of construction elements, tangent points,
// and the snapping that finds or creates the point the cursor means.
#include "DB/CELEM/intersect.h"

#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/context.h"
#include "DB/pending_hooks.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "DB/lists.h"

namespace {

// The list (a, b); none when memory is exhausted.
List* pair_list(Genobj* a, Genobj* b) {
  List* tail = UTcons(b, nullptr);
  List* list = tail ? UTcons(a, tail) : nullptr;
  if (!list) UTfree_list(tail);
  return list;
}

bool is_line(const Genobj* e) { return e->type == DBhcline || e->type == DBvcline || e->type == DBacline; }

double distance(DBpoint a, DBpoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A point at the crossing of a horizontal and a vertical line: its
// parameters become the lines' coordinates, nothing is solved.
Char_pt* at_crossing(Drawing* d, Cline* horizontal, Cline* vertical, double x, double y) {
  Char_pt* p = DBcreate_cpt(d, x, y);
  if (!p) return nullptr;
  Constraint* on_v = DBadd_implicit_constraint(DBpt_on_vcline_constr, p, vertical, d);
  Constraint* on_h = on_v ? DBadd_implicit_constraint(DBpt_on_hcline_constr, p, horizontal, d) : nullptr;
  if (on_h) return p;
  if (on_v) DBremove_constraint(on_v, d);
  DBdelete_cpt(d, p);
  return nullptr;
}

// A point on both elements, solved onto them from (x, y), or at their
// tangent point when a tangency constraint joins them.
Char_pt* on_both(Drawing* d, Genobj* e1, Genobj* e2, double x, double y) {
  const bool tangent = DBtangency_between(d, e1, e2) != nullptr;
  DBpoint at{x, y};
  if (tangent && !FW_ASSERT(DBtangent_point(e1, e2, &at))) return nullptr;
  Char_pt* p = DBcreate_cpt(d, at.x, at.y);
  if (!p) return nullptr;
  Constraint* k1 = DBmake_geom_constraint(DBgeneric_pt_on_constr, d, p, e1, nullptr);
  Constraint* k2 = k1 ? DBmake_geom_constraint(DBgeneric_pt_on_constr, d, p, e2, nullptr) : nullptr;
  bool ok = k2 != nullptr;
  if (ok && !tangent) {
    List* constraints = pair_list(k1, k2);
    List* params = pair_list(p->xparam, p->yparam);
    ok = constraints && params && DBsolve_system(d, constraints, params, 0) == DBsolved;
    UTfree_list(constraints);
    UTfree_list(params);
  }
  bool added1 = ok && DBadd(d, k1);
  bool added2 = added1 && DBadd(d, k2);
  if (added2) return p;
  // No trace: the constraints, the point and its parameters go.
  if (added1)
    DBremove_constraint(k1, d);
  else if (k1)
    DBfree_unlinked_constraint(k1);
  if (k2) DBfree_unlinked_constraint(k2);
  DBdelete_cpt(d, p);
  return nullptr;
}

// A point on one element, from (x, y).
Char_pt* on_one(Drawing* d, Genobj* e, double x, double y) {
  if (e->type == DBchar_pt || e->type == DBocircle) return nullptr;  // nothing goes through them
  Char_pt* p = DBcreate_cpt(d, x, y);
  if (!p) return nullptr;
  Constraint* k = DBmake_thru_constraint(d, e, p);
  bool ok = k != nullptr;
  if (ok) {
    // The point was made just now, so its first values need no undo.
    Param* coord = e->type == DBhcline || e->type == DBvcline ? static_cast<Cline*>(e)->coord : nullptr;
    if (coord && e->type == DBhcline) {
      p->yparam->value = coord->value;
    } else if (coord) {
      p->xparam->value = coord->value;
    } else {
      List* constraints = UTcons(k, nullptr);
      List* params = pair_list(p->xparam, p->yparam);
      ok = constraints && params && DBsolve_system(d, constraints, params, 0) == DBsolved;
      UTfree_list(constraints);
      UTfree_list(params);
    }
  }
  if (ok && DBadd(d, k)) return p;
  if (k) DBfree_unlinked_constraint(k);
  DBdelete_cpt(d, p);
  return nullptr;
}

// A tangent point of the best trial: the line perpendicular to the other
// element through it carries the circle's centre and the point, and stands
// in for the tangency constraint, which goes.
void finish_tangent_point(Drawing* d, Char_pt* p, Genobj* e1, Genobj* e2) {
  auto* circle = static_cast<Ccircle*>(e1->type == DBccircle ? e1 : e2);
  Genobj* other = circle == e1 ? e2 : e1;
  Constraint* tangency = DBtangency_between(d, circle, other);
  Cline* line = DBperpendicular_celem(d, other, p);
  if (!line) return;
  // The line through another circle's centre was made with the point on it.
  std::vector<Char_pt*> on{circle->center};
  if (other->type != DBccircle) on.push_back(p);
  for (Char_pt* q : on) {
    Constraint* k = q ? DBmake_thru_constraint(d, line, q) : nullptr;
    if (k && !DBadd(d, k)) DBfree_unlinked_constraint(k);
  }
  if (tangency) DBremove_constraint(tangency, d);
}

// The snapping trials run with undo recording suspended; a trial that is
// not kept goes at once.
void drop_trial(Drawing* d, Char_pt* p) {
  DBundo_pause pause;
  DBdelete_cpt(d, p);
}

}  // namespace

Constraint* DBtangency_between(Drawing* drawing, Genobj* e1, Genobj* e2) {
  if (!drawing || !e1 || !e2) return nullptr;
  for (Genobj* r = drawing->constraints; r; r = r->next) {
    auto* k = static_cast<Constraint*>(r);
    if (r->type != DBconstraint || k->constr_type < DBgeneric_tan_constr ||
        k->constr_type > DBtan_ccircle_vcline_constr)
      continue;
    if ((k->element1 == e1 && k->element2 == e2) || (k->element1 == e2 && k->element2 == e1)) return k;
  }
  return nullptr;
}

bool DBtangent_point(Genobj* e1, Genobj* e2, DBpoint* at) {
  if (!e1 || !e2 || !at) return false;
  if (e1->type != DBccircle) std::swap(e1, e2);
  if (e1->type != DBccircle) return false;
  auto* circle = static_cast<Ccircle*>(e1);
  const DBpoint m = DBccircle_center(circle);
  switch (e2->type) {
    case DBhcline:
    case DBvcline:
    case DBacline: {
      // The foot of the perpendicular from the centre.
      double a, b, c;
      if (!DBcline_equation(e2, &a, &b, &c)) return false;
      const double n2 = a * a + b * b;
      if (n2 == 0) return false;
      const double k = (a * m.x + b * m.y + c) / n2;
      *at = DBpoint{m.x - k * a, m.y - k * b};
      return true;
    }
    case DBccircle: {
      // On the line of the centres, on the side where the other circle is.
      auto* other = static_cast<Ccircle*>(e2);
      const DBpoint m2 = DBccircle_center(other);
      const double d = distance(m, m2);
      if (d == 0) return false;
      const double r = DBccircle_radius(circle), r2 = DBccircle_radius(other);
      const DBpoint towards{m.x + r * (m2.x - m.x) / d, m.y + r * (m2.y - m.y) / d};
      const DBpoint away{m.x - r * (m2.x - m.x) / d, m.y - r * (m2.y - m.y) / d};
      *at = std::fabs(distance(towards, m2) - r2) <= std::fabs(distance(away, m2) - r2) ? towards : away;
      return true;
    }
    default: return false;
  }
}

Char_pt* DBcpt_at_intersection(Drawing* drawing, Genobj* e1, Genobj* e2, double x, double y) {
  if (!FW_ASSERT(drawing != nullptr && (e1 != nullptr || e2 != nullptr))) return nullptr;
  if (!e1) std::swap(e1, e2);
  if (!e2) return on_one(drawing, e1, x, y);
  if (e1->type == DBvcline && e2->type == DBhcline) std::swap(e1, e2);
  if (e1->type == DBhcline && e2->type == DBvcline)
    return at_crossing(drawing, static_cast<Cline*>(e1), static_cast<Cline*>(e2), x, y);
  return on_both(drawing, e1, e2, x, y);
}

List* DBnewest_elements(List* elements, int count) {
  elements = UTsort(elements, [](Genobj* earlier, Genobj* later) {
    uint64_t a = DBsequence_of(earlier), b = DBsequence_of(later);
    return a < b ? 1 : a == b ? 0 : -1;
  });
  long extra = UTlength(elements) - (count > 0 ? count : 0);
  for (; extra > 0 && elements; --extra) {
    if (!elements->next) {  // the last one goes as well
      UTfree_list(elements);
      return nullptr;
    }
    UTpop(&elements);
  }
  return elements;
}

Char_pt* DBsnap_point(Drawing* drawing, DBpoint point, double tol, int intersections, int type,
                      int (*filter)(Genobj*)) {
  if (!FW_ASSERT(drawing != nullptr && drawing->grelem_set != nullptr)) return nullptr;
  if (!FW_ASSERT(tol >= 0)) return nullptr;
  const bool all = drawing->settings.snap_to_invisible != 0;

  // 1. The nearest characteristic point within tol, the radius shrinking to
  // each better one.
  std::unordered_set<const Genobj*> tied;  // points tied to an element of `type`
  if (type) {
    for (Genobj* r = drawing->constraints; r; r = r->next) {
      auto* k = static_cast<Constraint*>(r);
      if (r->type != DBconstraint || !k->element1 || !k->element2) continue;
      if (k->element1->type == DBchar_pt && k->element2->type == type) tied.insert(k->element1);
      if (k->element2->type == DBchar_pt && k->element1->type == type) tied.insert(k->element2);
    }
  }
  const Genobj* creating = DBelement_being_created();
  double r = tol;
  Char_pt* nearest = nullptr;
  for (Genobj* g = drawing->grelem_set->cpts; g; g = g->next) {
    auto* p = static_cast<Char_pt*>(g);
    DBpoint at = DBcpt_position(p);
    const double dx = at.x - point.x, dy = at.y - point.y;
    if (!(std::fabs(dx) < r && std::fabs(dy) < r)) continue;
    const double dist = std::hypot(dx, dy);
    if (!(dist < r)) continue;
    if (g == creating || DBfeedback_contains(g)) continue;
    if (!all && !DBis_visible(drawing, g)) continue;
    if (filter && !filter(g)) continue;
    if (type && !tied.count(g)) continue;
    r = dist;
    nearest = p;
  }

  // 2, 3. Without intersections, or with a point close enough, that point.
  if (!intersections) return nearest;
  double best_score = nearest ? std::min(r - tol / 3, tol) : tol;
  if (best_score <= 0) return nearest;

  // 4. The construction elements under the cursor.
  List* under = nullptr;
  long count = 0;
  for (Genobj* e = drawing->grelem_set->celems; e; e = e->next) {
    if (!DBnear(e, point, best_score)) continue;
    if (!all && !DBis_visible(drawing, e)) continue;
    List* more = UTcons(e, under);
    if (!more) break;
    under = more;
    ++count;
  }
  if (count < 2 || (count == 2 && nearest)) {
    UTfree_list(under);
    return nearest;
  }

  // 5. The best crossing of the most recent ones.
  under = DBnewest_elements(under, DBsnap_max_elements);
  std::vector<Genobj*> elements;
  for (List* n = under; n; n = n->next) elements.push_back(n->data);
  UTfree_list(under);
  Char_pt* best = nullptr;
  Genobj* best_pair[2] = {nullptr, nullptr};
  for (size_t i = 0; i < elements.size(); ++i) {
    for (size_t j = i + 1; j < elements.size(); ++j) {
      Genobj* a = elements[i];
      Genobj* b = elements[j];
      if (!DBcelems_intersect(a, b)) continue;
      if (is_line(a) && is_line(b) && DBnearly_parallel(a, b)) continue;
      if (type && a->type != type && b->type != type) continue;
      Char_pt* trial;
      {
        DBundo_pause pause;
        trial = DBcpt_at_intersection(drawing, a, b, point.x, point.y);
      }
      if (!trial) continue;
      double score = distance(DBcpt_position(trial), point);
      if (DBtangency_between(drawing, a, b)) score += tol / 3;
      if (score <= best_score) {
        if (best) drop_trial(drawing, best);
        best = trial;
        best_pair[0] = a;
        best_pair[1] = b;
        best_score = score;
      } else {
        drop_trial(drawing, trial);
      }
    }
  }
  if (!best) return nearest;

  // 6. The winner is made again with recording as the caller has it, so
  // that the command's undo holds it.
  drop_trial(drawing, best);
  Char_pt* made = DBcpt_at_intersection(drawing, best_pair[0], best_pair[1], point.x, point.y);
  if (!made) return nearest;
  if (DBtangency_between(drawing, best_pair[0], best_pair[1]))
    finish_tangent_point(drawing, made, best_pair[0], best_pair[1]);
  return made;
}
