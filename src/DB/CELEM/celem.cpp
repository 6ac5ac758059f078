// Construction lines and circles: creation, the construction line command's
// core, their geometry, the intersection test, and the elements near a
// position.
#include "DB/CELEM/celem.h"

#include <cmath>
#include <utility>

#include "DB/CELEM/chang.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/params.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/pending_hooks.h"
#include "EI/ei.h"
#include "DB/lists.h"

namespace {

// The common part of every new construction element.
template <class T>
T* new_celem(Drawing* d, int type) {
  // Constructs the record only: it is not inserted into the drawing here, so each caller decides
  // whether and when it enters.
  auto* e = DBnew<T>(type);
  if (!e) return nullptr;
  // The element takes the drawing's active layer at creation time.
  e->layer = d->settings.active_layer;
  // Only the bits under DBchg_redraw_mask are replaced by DBchg_new; every other bit of chg keeps
  // the value the record was made with.
  e->chg = (e->chg & ~DBchg_redraw_mask) | DBchg_new;
  return e;
}

// A line whose position parameter could not be made leaves nothing.
template <class T>
T* with_coord(Drawing* d, T* line, int kind, double value) {
  // Accepts a null line so that new_celem's result can be passed straight in; null in gives null
  // out.
  if (!line) return nullptr;
  // The parameter is variable, so the solver may move the line; if it cannot be made, the line is
  // freed here and the caller sees only null.
  line->coord = DBnew_param(kind, DBparam_variable, value, d);
  if (!line->coord) {
    DBfree_genobj(line);
    return nullptr;
  }
  return line;
}

// Takes a construction element this module inserted moments ago out again,
// with the parameter it owns. Both removals are recorded like the insertion:
// while the undo chain keeps the element, its parameter must live on too.
void withdraw(Drawing* d, Celem* e) {
  // The owned parameter is read before removal because the element is freed at the end: a circle
  // owns its radius, and every line owns its coord.
  Param* own = e->type == DBccircle ? static_cast<Ccircle*>(e)->radius : static_cast<Cline*>(e)->coord;
  // If the element cannot be removed, nothing else is touched and its parameter stays with it.
  if (!DBremove(d, e)) return;
  // The parameter is freed only when its own removal succeeded.
  if (own && DBremove(d, own)) DBfree_genobj(own);
  DBfree_genobj(e);
}

// A missing parameter reads as 0 in all the geometry below.
double value_of(const Param* p) { return p ? p->value : 0.0; }

}  // namespace

// --- creation ----------------------------------------------------------------

Hcline* DBnew_hcline(Drawing* drawing, Char_pt* point) {
  if (!FW_ASSERT(drawing != nullptr && point != nullptr)) return nullptr;
  // DBspecial_chang also makes the horizontal chang current, so the next construction line follows
  // it.
  Chang* c = DBspecial_chang(drawing, DBhor_chang_code);
  if (!c) return nullptr;
  // Example: a point at (3, 5) gives coord 5 and the equation 0·x - 1·y + 5 = 0, that is, y = 5.
  Hcline* l = with_coord(drawing, new_celem<Hcline>(drawing, DBhcline), DBycoordinate, DBcpt_position(point).y);
  if (l) l->chang = c;
  return l;
}

Vcline* DBnew_vcline(Drawing* drawing, Char_pt* point) {
  if (!FW_ASSERT(drawing != nullptr && point != nullptr)) return nullptr;
  // Unlike the horizontal case, the vertical chang is fetched or made without becoming current.
  Chang* c = DBver_chang(drawing);
  if (!c) return nullptr;
  Vcline* l = with_coord(drawing, new_celem<Vcline>(drawing, DBvcline), DBxcoordinate, DBcpt_position(point).x);
  if (l) l->chang = c;
  return l;
}

Ang_cline* DBnew_acline(Drawing* drawing, Char_pt* point, Chang* chang) {
  if (!FW_ASSERT(drawing != nullptr && point != nullptr && chang != nullptr && chang->a && chang->b)) return nullptr;
  DBpoint at = DBcpt_position(point);
  // c is chosen so that the point satisfies a·x + b·y + c = 0: (a, b) = (0.6, -0.8) and the point
  // (5, 5) give c = -(3 - 4) = 1.
  double c = -(chang->a->value * at.x + chang->b->value * at.y);
  Ang_cline* l = with_coord(drawing, new_celem<Ang_cline>(drawing, DBacline), DBcoefficient, c);
  if (l) l->chang = chang;
  return l;
}

Ccircle* DBnew_ccircle(Drawing* drawing, Char_pt* center, double radius) {
  if (!FW_ASSERT(drawing != nullptr && center != nullptr)) return nullptr;
  auto* c = new_celem<Ccircle>(drawing, DBccircle);
  if (!c) return nullptr;
  // The radius is stored as an absolute value, so -2 and 2 give the same circle.
  c->radius = DBnew_param(DBradius, DBparam_variable, std::fabs(radius), drawing);
  if (!c->radius) {
    DBfree_genobj(c);
    return nullptr;
  }
  // The centre is only referenced; withdraw frees the radius but never the centre point.
  c->center = center;
  return c;
}

Cline* DBcline_through(Drawing* drawing, Char_pt* point, int mode) {
  if (!FW_ASSERT(drawing != nullptr && point != nullptr)) return nullptr;
  FW_ASSERT(mode == DBcline_current || mode == DBcline_perp);
  // DBg_current_chang falls back to the horizontal chang when none is flagged, so message 110
  // appears only when even that cannot be found or made.
  Chang* c = DBg_current_chang(drawing);
  if (!c) {
    EIwarning(110);
    return nullptr;
  }
  if (mode == DBcline_perp) {
    c = DBfind_or_create_perp_chang(drawing, c);
    if (!c) {
      EIwarning(111);
      return nullptr;
    }
  }
  Cline* l;
  // The special horizontal and vertical changs give an Hcline or Vcline, whose constructors fetch
  // the special chang again; every other chang gives an Ang_cline on c.
  if (DBchang_is_horizontal(c))
    l = DBnew_hcline(drawing, point);
  else if (DBchang_is_vertical(c))
    l = DBnew_vcline(drawing, point);
  else
    l = DBnew_acline(drawing, point, c);
  if (!l) return nullptr;
  // If insertion fails, the new parameter is discarded and the line freed, so nothing of it stays.
  if (!DBinsert(drawing, l)) {
    DBdiscard_new_param(drawing, l->coord);
    DBfree_genobj(l);
    return nullptr;
  }
  return l;
}

Ang_cline* DBcline_through_points(Drawing* drawing, Char_pt* p1, Char_pt* p2) {
  if (!FW_ASSERT(drawing != nullptr && p1 != nullptr && p2 != nullptr)) return nullptr;
  DBpoint a = DBcpt_position(p1), b = DBcpt_position(p2);
  Chang* previous = nullptr;
  // The current chang is remembered before the new one displaces it, so that a failure can restore
  // it.
  for (Genobj* r = drawing->changs; r && !previous; r = r->next)
    if (static_cast<Chang*>(r)->flags & DBchang_current) previous = static_cast<Chang*>(r);

  // The normal comes from p1 - p2: p1 (4, 0) and p2 (0, 0) give (a, b) = (0, 1), and the line
  // through p1 is then y = 0.
  Chang* c = DBchang_from_direction(drawing, a.x - b.x, a.y - b.y);
  if (!c) return nullptr;
  // new_chang adds only the norm constraint, so the chang itself is added here before it is made
  // current.
  DBadd(drawing, c);
  DBmake_current_chang(drawing, c);
  Ang_cline* l = DBnew_acline(drawing, p1, c);
  // inserted decides below whether the line is withdrawn from the drawing or just discarded.
  bool inserted = l && DBinsert(drawing, l);
  Constraint* on[2] = {nullptr, nullptr};
  bool ok = inserted;
  // The loop stops at the first constraint that fails; on[] records which constraints were added,
  // so that only those are removed.
  for (int i = 0; i < 2 && ok; ++i) {
    Constraint* k = DBmake_thru_constraint(drawing, l, i == 0 ? p1 : p2);
    if (k && DBadd(drawing, k)) {
      on[i] = k;
    } else {
      // A constraint that was made but never added is freed unlinked.
      if (k) DBfree_unlinked_constraint(k);
      ok = false;
    }
  }
  if (ok) return l;

  // Nothing of the attempt stays: the constraints, the line, the chang with
  // its norm constraint, and the current chang goes back.
  for (Constraint* k : on)
    if (k) DBremove_constraint(k, drawing);
  if (inserted) {
    withdraw(drawing, l);
  } else if (l) {
    DBdiscard_new_param(drawing, l->coord);
    DBfree_genobj(l);
  }
  // The old current chang is restored; DBdiscard_new_chang then also removes the norm constraint
  // that new_chang added.
  if (previous) DBmake_current_chang(drawing, previous);
  DBdiscard_new_chang(drawing, c);
  return nullptr;
}

Cline* DBperpendicular_celem(Drawing* drawing, Genobj* element, Char_pt* point) {
  if (!FW_ASSERT(drawing != nullptr && element != nullptr && point != nullptr)) return nullptr;
  Cline* l = nullptr;
  switch (element->type) {
    case DBhcline: l = DBnew_vcline(drawing, point); break;
    case DBvcline: l = DBnew_hcline(drawing, point); break;
    case DBacline: {
      // An existing perpendicular chang is reused; otherwise one is made, solved and added.
      Chang* perp = DBfind_or_create_perp_chang(drawing, static_cast<Cline*>(element)->chang);
      if (!perp) return nullptr;
      l = DBnew_acline(drawing, point, perp);
      break;
    }
    // That call already inserts the line and constrains both points, so it returns directly
    // instead of reaching the insertion below.
    case DBccircle: return DBcline_through_points(drawing, point, static_cast<Ccircle*>(element)->center);
    default:
      FW_ASSERT(false);  // only construction elements have perpendiculars here
      return nullptr;
  }
  if (!l) return nullptr;
  if (!DBinsert(drawing, l)) {
    DBdiscard_new_param(drawing, l->coord);
    DBfree_genobj(l);
    return nullptr;
  }
  return l;
}

// --- geometry ----------------------------------------------------------------

bool DBcline_equation(const Genobj* line, double* a, double* b, double* c) {
  if (!line) return false;
  auto* l = static_cast<const Cline*>(line);
  switch (line->type) {
    // Horizontal: 0·x - 1·y + coord = 0, so y = coord; the vertical line likewise gives x = coord.
    case DBhcline: *a = 0, *b = -1, *c = value_of(l->coord); return true;
    case DBvcline: *a = -1, *b = 0, *c = value_of(l->coord); return true;
    case DBacline:
      // An angled line without a chang has no equation.
      if (!l->chang) return false;
      *a = value_of(l->chang->a), *b = value_of(l->chang->b), *c = value_of(l->coord);
      return true;
    default: return false;
  }
}

DBpoint DBccircle_center(const Ccircle* circle) { return DBcpt_position(circle ? circle->center : nullptr); }

// Uses the absolute value, so a negative parameter still gives a positive radius; a null circle
// has radius 0.
double DBccircle_radius(const Ccircle* circle) { return circle ? std::fabs(value_of(circle->radius)) : 0.0; }

double DBcelem_distance(const Genobj* element, DBpoint point) {
  if (!element) return DBfar_away;
  switch (element->type) {
    case DBchar_pt: {
      DBpoint at = DBcpt_position(static_cast<const Char_pt*>(element));
      return std::hypot(point.x - at.x, point.y - at.y);
    }
    case DBhcline: return std::fabs(point.y - value_of(static_cast<const Cline*>(element)->coord));
    case DBvcline: return std::fabs(point.x - value_of(static_cast<const Cline*>(element)->coord));
    case DBacline: {
      double a, b, c;
      if (!DBcline_equation(element, &a, &b, &c)) return DBfar_away;
      double norm = std::hypot(a, b);
      if (norm == 0) return DBfar_away;  // a direction without length is no line
      // Dividing by |(a, b)| gives the true distance even for a chang that is not unit length: (0,
      // -2, 10) and the point (0, 0) give 10 / 2 = 5.
      return std::fabs(a * point.x + b * point.y + c) / norm;
    }
    case DBccircle: {
      auto* circle = static_cast<const Ccircle*>(element);
      DBpoint at = DBccircle_center(circle);
      // The distance is to the rim: the centre of a circle of radius 3 is 3 away from it.
      return std::fabs(std::hypot(point.x - at.x, point.y - at.y) - DBccircle_radius(circle));
    }
    default: return DBfar_away;
  }
}

int DBnearly_parallel(const Genobj* l1, const Genobj* l2) {
  double a1, b1, c1, a2, b2, c2;
  if (!DBcline_equation(l1, &a1, &b1, &c1) || !DBcline_equation(l2, &a2, &b2, &c2)) return 0;
  // For unit normals the cross product is the sine of the angle between the lines, so the bound
  // 1/360 is about 0.16 degrees.
  double cross = a1 * b2 - a2 * b1;
  return cross > -1.0 / 360 && cross < 1.0 / 360;
}

int DBcelems_intersect(Genobj* e1, Genobj* e2) {
  if (!FW_ASSERT(e1 != nullptr && e2 != nullptr)) return 0;
  if (!DBis_celem(e1->type) || !DBis_celem(e2->type)) {
    FW_DB_PROBLEM();
    return 0;
  }
  // Any circle is moved into e1, so the two-line case never sees a circle and the circle cases
  // always see it first.
  if (e1->type != DBccircle && e2->type == DBccircle) std::swap(e1, e2);
  Drawing* d = DBactive_drawing();
  // t widens only the angled-line and circle-circle tests; without an active drawing it is 0.
  const double t = 2.5 * (d ? d->settings.tolerance : 0.0);

  if (e1->type != DBccircle) {  // two lines
    if (e1->type == e2->type && (e1->type == DBhcline || e1->type == DBvcline)) return 0;
    if (e1->type == DBacline && e2->type == DBacline)
      return !(static_cast<Cline*>(e1)->chang == static_cast<Cline*>(e2)->chang && DBnearly_parallel(e1, e2));
    return 1;
  }
  auto* circle = static_cast<Ccircle*>(e1);
  const DBpoint centre = DBccircle_center(circle);
  const double r = DBccircle_radius(circle);
  switch (e2->type) {
    // Strict and without t, so a tangent line, whose distance equals the radius, does not count as
    // meeting.
    case DBhcline: return r > std::fabs(value_of(static_cast<Cline*>(e2)->coord) - centre.y);
    case DBvcline: return r > std::fabs(value_of(static_cast<Cline*>(e2)->coord) - centre.x);
    case DBacline: return r + t >= DBcelem_distance(e2, centre);
    default: {
      auto* other = static_cast<Ccircle*>(e2);
      // Sharing one centre point never meets; the test compares pointers, so two distinct points
      // at the same place go on to the distance test.
      if (other->center == circle->center) return 0;
      const DBpoint c2 = DBccircle_center(other);
      const double r2 = DBccircle_radius(other);
      const double dist = std::hypot(c2.x - centre.x, c2.y - centre.y);
      // Radii 3 and 5 with t = 0 meet for d from 2 to 8.
      return std::fabs(r - r2) - t <= dist && dist <= r + r2 + t;
    }
  }
}

// --- elements near a position -------------------------------------------------------

List* DBcelems_near(Drawing* drawing, DBpoint point, double tol, int type, int (*filter)(Genobj*)) {
  if (!FW_ASSERT(drawing != nullptr && drawing->grelem_set != nullptr)) return nullptr;
  List* found = nullptr;
  // Elements are consed onto the front and the list is reversed at the end, so the result keeps
  // the drawing's list order.
  for (Genobj* e = drawing->grelem_set->celems; e; e = e->next) {
    if (type && e->type != type) continue;
    if (filter && !filter(e)) continue;
    if (!DBnear(e, point, tol)) continue;
    List* more = UTcons(e, found);
    if (!more) break;  // out of memory: what was found so far
    found = more;
  }
  return UTreverse(found);
}

Celem* DBnearest_celem(Drawing* drawing, DBpoint point, double tol, int type, int (*filter)(Genobj*)) {
  if (!FW_ASSERT(drawing != nullptr && drawing->grelem_set != nullptr)) return nullptr;
  const bool all = drawing->settings.snap_to_invisible != 0;
  Celem* best = nullptr;
  double best_distance = 0;
  for (Genobj* e = drawing->grelem_set->celems; e; e = e->next) {
    if (type && e->type != type) continue;
    if (filter && !filter(e)) continue;
    if (!DBnear(e, point, tol)) continue;
    // Elements shown as feedback are never candidates.
    if (DBfeedback_contains(e)) continue;
    if (!all && !DBis_visible(drawing, e)) continue;
    // On equal distances the earlier element stays, since only a strictly smaller distance
    // replaces it.
    double dist = DBdistance(drawing, e, point);
    if (!best || dist < best_distance) {
      best = static_cast<Celem*>(e);
      best_distance = dist;
    }
  }
  return best;
}
