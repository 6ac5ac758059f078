// Object elements (see oelem.h): creation, the fillet records and their
// geometry, and the object-element rules of the generic operations.
#include "DB/OELEM/oelem.h"

#include <algorithm>
#include <cmath>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/chang.h"
#include "DB/CELEM/cpt.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/units.h"
#include "DB/SOLVE/solver.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "DB/lists.h"

namespace {

// A null point reads as the origin (0, 0) instead of being dereferenced, so a missing end still
// yields a number.
DBpoint pos(const Char_pt* p) { return p ? DBcpt_position(p) : DBpoint{0, 0}; }

double dist(DBpoint a, DBpoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

template <class T>
T* new_oelem(int type) {
  T* e = DBnew<T>(type);
  // Clears any pending redraw bits and marks the element as new; when DBnew gives nothing, the
  // null is passed straight back.
  if (e) e->chg = (e->chg & ~DBchg_redraw_mask) | DBchg_new;
  return e;
}

void note_changed(Genobj* e) {
  // Only an element with no redraw state pending is marked changed, so one still flagged as new
  // keeps that flag.
  if ((e->chg & DBchg_redraw_mask) == 0) e->chg |= DBchg_changed;
}

// Writes a stored number only when it changes, so that the undo chain holds
// the real changes.
bool write(double* field, double value) {
  // Equal values write nothing, so no undo entry is made and the caller learns nothing changed.
  if (*field == value) return false;
  DBset_double(field, value);
  return true;
}

// Each bound grows on its own; a point already inside the box leaves it unchanged.
void widen(DBbox* box, DBpoint p) {
  box->xmin = std::min(box->xmin, p.x);
  box->xmax = std::max(box->xmax, p.x);
  box->ymin = std::min(box->ymin, p.y);
  box->ymax = std::max(box->ymax, p.y);
}

bool strictly_inside(DBpoint p, double x0, double y0, double x1, double y1) {
  // Points on an edge count as outside: with x0 = 0, x1 = 10, a point at x = 10 fails.
  return x0 < p.x && p.x < x1 && y0 < p.y && p.y < y1;
}

// The four extreme points of a circle (centre ± radius in x and in y).
void extremes(DBpoint c, double r, DBpoint out[4]) {
  // Order is east, north, west, south: for c = (1, 1), r = 2 the points are (3, 1), (1, 3), (-1,
  // 1), (1, -1).
  out[0] = {c.x + r, c.y};
  out[1] = {c.x, c.y + r};
  out[2] = {c.x - r, c.y};
  out[3] = {c.x, c.y - r};
}

// The distance to an arc of centre c and radius r from `end` counter-
// clockwise to `start`: to the circle inside the sector, else to the nearer
// end.
double arc_distance(DBpoint c, double r, DBpoint start, DBpoint end, DBpoint p) {
  // Inside the sector the gap is to the circle: c = (0, 0), r = 2, p = (3, 0) gives |2 − 3| = 1.
  if (DBin_arc_sector(c, start, end, p)) return std::fabs(r - dist(c, p));
  return std::min(dist(p, start), dist(p, end));
}

// The end of `line` at which it references `fillet`, and its other end;
// false (after an assertion) when it references it at neither.
bool corner_and_far(const Oline* line, const Fillet* fillet, Char_pt** corner, Char_pt** far) {
  // fillet1 is tested first, so a line naming the same fillet at both ends reports pt1 as the
  // corner.
  if (line->fillet1 == fillet) {
    *corner = line->pt1;
    *far = line->pt2;
    return true;
  }
  if (line->fillet2 == fillet) {
    *corner = line->pt2;
    *far = line->pt1;
    return true;
  }
  FW_ASSERT(false);  // a fillet neither end of its line refers to
  return false;
}

// The point at distance t from the corner towards the far end; a line
// horizontal or vertical within 1e-6 takes t along x or y directly, so that
// the trim point keeps the line's exact coordinate.
DBpoint trim_point(DBpoint corner, DBpoint far, double t) {
  // Example: corner (0, 0), far (0, -5), t = 2 takes the vertical branch and gives (0, -2); far
  // (3, 4), t = 5 gives (3, 4) along the unit direction.
  const double dx = far.x - corner.x, dy = far.y - corner.y;
  if (std::fabs(dx) < 1e-6) return {corner.x, corner.y + (dy < 0 ? -t : t)};
  if (std::fabs(dy) < 1e-6) return {corner.x + (dx < 0 ? -t : t), corner.y};
  const double len = std::hypot(dx, dy);
  return {corner.x + dx / len * t, corner.y + dy / len * t};
}

// The trim point lies beyond the far end in x or in y.
bool beyond(DBpoint corner, DBpoint far, DBpoint trim) {
  // Each axis is tested separately; a trim point exactly at the far end is not beyond it, so a
  // size equal to the line's length still fits.
  return std::fabs(trim.x - corner.x) > std::fabs(far.x - corner.x) ||
         std::fabs(trim.y - corner.y) > std::fabs(far.y - corner.y);
}

int sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The side test that orders a fillet's ends (its factors reversed when the
// first one is negative, as the drawing code expects).
int side(DBpoint p0, DBpoint p1, DBpoint p2) {
  // The sign of the cross product of p0→p2 against the line through p0 and p1; negating both
  // factors when p0.x < p1.x flips the result for lines drawn leftwards to rightwards. Gives 1, -1
  // or 0.
  double f1 = p0.x - p1.x, f2 = p1.y - p0.y;
  if (f1 < 0) {
    f1 = -f1;
    f2 = -f2;
  }
  return sign((p2.y - p0.y) * f1 + (p2.x - p0.x) * f2);
}

void set_geometry(Fillet* f, DBpoint centre, DBpoint end1, DBpoint end2) {
  // Every one of the six numbers is offered to write, and the fillet is marked changed once if any
  // of them moved.
  bool changed = write(&f->center_x, centre.x);
  changed |= write(&f->center_y, centre.y);
  changed |= write(&f->end1_x, end1.x);
  changed |= write(&f->end1_y, end1.y);
  changed |= write(&f->end2_x, end2.x);
  changed |= write(&f->end2_y, end2.y);
  if (changed) note_changed(f);
}

// The hook's int argument is not used; every fillet of the drawing is recomputed.
void after_solve(Drawing* d, int) { DBupdate_all_fillets(d); }

}  // namespace

void DBinit_oelems() {
  // The static flag makes later calls return at once, so each hook is registered only once.
  static bool done = false;
  if (done) return;
  done = true;
  DBadd_post_solve_hook(after_solve);
  DBadd_undo_refresh(DBupdate_all_fillets);
}

// --- creation -------------------------------------------------------------------------

Oline* DBnew_oline(Char_pt* pt1, Char_pt* pt2) {
  auto* l = new_oelem<Oline>(DBoline);
  if (!l) return nullptr;
  // The end points are stored as given; neither null nor equal ends are checked here.
  l->pt1 = pt1;
  l->pt2 = pt2;
  return l;
}

Oarc* DBnew_oarc(Drawing* drawing, Ccircle* ccircle, Char_pt* pt1, Char_pt* pt2, int attach) {
  // FW_ASSERT gives its condition's value, so a missing drawing or circle returns nothing after
  // the report.
  if (!FW_ASSERT(drawing != nullptr && ccircle != nullptr)) return nullptr;
  // Equal ends are only reported; the arc is still made below.
  FW_ASSERT(pt1 != pt2);  // an arc needs two end points
  auto* a = new_oelem<Oarc>(DBoarc);
  if (!a) return nullptr;
  a->pt1 = pt1;
  a->pt2 = pt2;
  a->ccircle = ccircle;
  // Without attach no constraint is made and the drawing is not consulted.
  if (!attach) return a;
  // A one-element list of the circle, to ask which points constraints already tie to it; if it
  // cannot be made, tied stays null.
  List* circle = UTcons(ccircle, nullptr);
  List* tied = circle ? DBpoints_on(drawing, circle) : nullptr;
  Char_pt* ends[2] = {pt1, pt2};
  for (int i = 0; i < 2; ++i) {
    Char_pt* p = ends[i];
    // Skips a null end, a second end that is the same point as the first (so one point never gets
    // two constraints), and any point already tied to the circle.
    if (!p || (i == 1 && p == pt1) || UTmember(p, tied)) continue;
    Constraint* k = DBmake_thru_constraint(drawing, ccircle, p);
    // A constraint the drawing refuses is freed here, as nothing else holds it.
    if (k && !DBadd(drawing, k)) DBfree_unlinked_constraint(k);
  }
  // Both temporary lists are owned here and freed before returning.
  UTfree_list(tied);
  UTfree_list(circle);
  return a;
}

Ocircle* DBnew_ocircle(Drawing* drawing, Ccircle* ccircle) {
  if (!FW_ASSERT(drawing != nullptr && ccircle != nullptr)) return nullptr;
  auto* c = new_oelem<Ocircle>(DBocircle);
  if (c) c->ccircle = ccircle;
  return c;
}

Fillet* DBnew_fillet(Oline* line1, Oline* line2, int chamfer, double size) {
  auto* f = new_oelem<Fillet>(DBfillet);
  if (!f) return nullptr;
  f->line1 = line1;
  f->line2 = line2;
  // Any nonzero chamfer flag becomes 1; the size is kept as given, a negative one included, since
  // DBupdate_fillet uses its absolute value.
  f->chamfer = chamfer ? 1 : 0;
  f->size = size;
  return f;
}

// --- fillets ------------------------------------------------------------------------------

Char_pt* DBshared_point(Oline* line1, Oline* line2) {
  if (!line1 || !line2) return nullptr;
  // Null ends never match, so two lines with missing points share nothing.
  auto end_of_2 = [&](const Char_pt* p) { return p && (p == line2->pt1 || p == line2->pt2); };
  if (end_of_2(line1->pt1)) return line1->pt1;
  if (end_of_2(line1->pt2)) return line1->pt2;
  return nullptr;
}

void DBattach_fillet(Drawing*, Oline* line1, Oline* line2, Char_pt* corner, Fillet* fillet) {
  for (Oline* line : {line1, line2}) {
    if (!FW_ASSERT(line != nullptr)) continue;
    if (line->pt1 == corner) {
      // The reference is set only when it differs, so re-attaching the same fillet makes no undo
      // entry.
      if (line->fillet1 != fillet) DBset_ref(&line->fillet1, fillet);
    } else if (line->pt2 == corner) {
      if (line->fillet2 != fillet) DBset_ref(&line->fillet2, fillet);
    } else {
      FW_ASSERT(false);  // the line has no end at the corner
    }
  }
}

Fillet* DBfillet_between(Drawing*, Genobj* line1, Genobj* line2) {
  if (!FW_ASSERT(line1 && line2 && line1->type == DBoline && line2->type == DBoline)) return nullptr;
  auto* a = static_cast<Oline*>(line1);
  auto* b = static_cast<Oline*>(line2);
  // The first of a's two fillets that b also references is returned; fillet1 is tried before
  // fillet2.
  for (Fillet* f : {a->fillet1, a->fillet2})
    if (f && (b->fillet1 == f || b->fillet2 == f)) return f;
  return nullptr;
}

void DBdelete_fillet(Drawing* drawing, Fillet* fillet) {
  if (!FW_ASSERT(drawing != nullptr && fillet != nullptr)) return;
  for (Oline* line : {fillet->line1, fillet->line2}) {
    if (!line) continue;
    // Only the first slot that matches is cleared; references go before the record is removed so
    // no line keeps pointing at it.
    if (line->fillet1 == fillet) DBset_ref(&line->fillet1, nullptr);
    else if (line->fillet2 == fillet) DBset_ref(&line->fillet2, nullptr);
    else FW_ASSERT(false);  // the line does not refer to its fillet
  }
  // The record is freed only when the drawing actually removed it.
  if (DBremove(drawing, fillet)) DBfree_genobj(fillet);
}

void DBupdate_fillet(Drawing*, Fillet* f) {
  if (!FW_ASSERT(f != nullptr && f->line1 != nullptr && f->line2 != nullptr)) return;
  Char_pt *c1, *far1, *c2, *far2;
  // Both lines must reference the fillet at one end; otherwise the stored geometry is left as it
  // was.
  if (!corner_and_far(f->line1, f, &c1, &far1) || !corner_and_far(f->line2, f, &c2, &far2)) return;
  // b is line2's own corner point, so line2's trim is measured from it rather than from line1's
  // corner.
  const DBpoint corner = pos(c1), a = pos(far1), b = pos(c2), bfar = pos(far2);
  auto collapse = [&] { set_geometry(f, corner, corner, corner); };

  // The trim distance, and for a fillet the centre: the arc of radius r
  // tangent to both lines touches them at r / tan(θ/2) from the corner,
  // θ being the angle between the lines, its centre on the bisector at
  // r / sin(θ/2).
  const double r = std::fabs(f->size);
  const double l1 = dist(corner, a), l2 = dist(b, bfar);
  // A zero-length line has no direction, so the fillet collapses to the corner.
  if (l1 == 0 || l2 == 0) return collapse();
  const DBpoint u1{(a.x - corner.x) / l1, (a.y - corner.y) / l1};
  const DBpoint u2{(bfar.x - b.x) / l2, (bfar.y - b.y) / l2};
  // A chamfer cuts each line at `size` from its corner; for a fillet t is replaced below.
  double t = r;
  DBpoint centre{0, 0};
  if (!f->chamfer) {
    // The clamp keeps rounding from pushing the dot product past ±1, where acos would give NaN.
    // Example: perpendicular lines give dot 0, θ = π/2, half = π/4; with r = 1, t = 1 and h = √2,
    // so with u1 = (1, 0), u2 = (0, 1) the centre is the corner plus (1, 1).
    const double half = 0.5 * std::acos(std::clamp(u1.x * u2.x + u1.y * u2.y, -1.0, 1.0));
    const DBpoint bis{u1.x + u2.x, u1.y + u2.y};
    const double bl = std::hypot(bis.x, bis.y);
    // Parallel lines (θ = 0 or π) have no tangent arc at the corner.
    if (std::sin(half) < 1e-12 || std::cos(half) < 1e-12 || bl == 0) return collapse();
    t = r / std::tan(half);
    const double h = r / std::sin(half);
    centre = {corner.x + bis.x / bl * h, corner.y + bis.y / bl * h};
  }
  const DBpoint t1 = trim_point(corner, a, t);
  // A trim point past either far end means the lines are too short for the size; the fillet
  // collapses rather than storing a cut off the line.
  if (beyond(corner, a, t1)) return collapse();
  const DBpoint t2 = trim_point(b, bfar, t);
  if (beyond(b, bfar, t2)) return collapse();
  // A chamfer stores no centre: (0, 0) is written and only the two cut points matter.
  if (f->chamfer) return set_geometry(f, DBpoint{0, 0}, t1, t2);
  // The ends are ordered by the side test of the centre against t1→t2 together with which trim
  // point has the smaller x; side 1 with t2.x ≤ t1.x puts t1 first, and a side of -1 or 0 reverses
  // each choice.
  const bool left = t2.x <= t1.x;
  if (side(t1, t2, centre) == 1) {
    if (left) set_geometry(f, centre, t1, t2);
    else set_geometry(f, centre, t2, t1);
  } else {
    if (left) set_geometry(f, centre, t2, t1);
    else set_geometry(f, centre, t1, t2);
  }
}

void DBupdate_all_fillets(Drawing* drawing) {
  // A drawing without an element set has nothing to update.
  if (!drawing || !drawing->grelem_set) return;
  for (Genobj* e = drawing->grelem_set->oelems; e; e = e->next)
    if (e->type == DBfillet) DBupdate_fillet(drawing, static_cast<Fillet*>(e));
}

void DBdefault_fillet_sizes(Drawing* drawing, int unit) {
  if (!FW_ASSERT(drawing != nullptr)) return;
  double size;
  switch (unit) {
    // Each unit has its own figure; the fillet and chamfer defaults are always set equal.
    case DBunit_inches: size = 0.25; break;
    case DBunit_feet: size = 0.02; break;
    case DBunit_millimetres: size = 4.0; break;
    case DBunit_centimetres: size = 0.4; break;
    case DBunit_metres: size = 0.004; break;
    default:
      FW_ASSERT(false);  // no such unit
      size = 0.25;
      break;
  }
  // Unchanged sizes make no undo entry, so calling this again with the same unit is silent.
  write(&drawing->settings.default_fillet_size, size);
  write(&drawing->settings.default_chamfer_size, size);
}

int DBlines_perpendicular(Drawing* drawing, Genobj* l1, Genobj* l2) {
  if (!drawing || !l1 || !l2) return 0;
  // Only horizontal, vertical and angled construction lines are considered; any other type gives
  // 0.
  auto is_line = [](int t) { return t == DBhcline || t == DBvcline || t == DBacline; };
  if (!is_line(l1->type) || !is_line(l2->type)) return 0;
  if ((l1->type == DBhcline && l2->type == DBvcline) || (l1->type == DBvcline && l2->type == DBhcline)) return 1;
  Chang* a = DBchang_of(l1);
  Chang* b = DBchang_of(l2);
  // Lines sharing one chang, or lacking one, give 0 without scanning constraints.
  if (!a || !b || a == b) return 0;
  // The constraints between two changs are few: look along the list.
  for (Genobj* r = drawing->constraints; r; r = r->next) {
    auto* k = static_cast<Constraint*>(r);
    // Either order of the two changs in the constraint counts.
    if (r->type == DBconstraint && k->constr_type == DBperp_changs_constr &&
        ((k->element1 == a && k->element2 == b) || (k->element1 == b && k->element2 == a)))
      return 1;
  }
  return 0;
}

Fillet* DBfillet_corner(Drawing* drawing, Oline* line1, Oline* line2, int chamfer, double size) {
  // The same line given twice is rejected along with non-object lines.
  if (!FW_ASSERT(drawing && line1 && line2 && line1->type == DBoline && line2->type == DBoline && line1 != line2))
    return nullptr;
  Char_pt* corner = DBshared_point(line1, line2);
  if (!FW_ASSERT(corner != nullptr)) return nullptr;  // the lines meet at no end point
  // An existing fillet between the two lines is reused, keeping its identity for undo and drawing.
  Fillet* f = DBfillet_between(drawing, line1, line2);
  if (!f) {
    f = DBnew_fillet(line1, line2, chamfer, size);
    if (!f) return nullptr;
    // An element the drawing would not take is freed here and nothing is returned.
    if (!DBinsert(drawing, f)) {
      DBfree_genobj(f);
      return nullptr;
    }
    // A corner has room for one fillet: one already at this end of either
    // line gives way.
    for (Oline* line : {line1, line2}) {
      // The slot at the corner end is chosen by comparing pt1 with the corner; deleting the old
      // one also clears its references on its other line.
      Fillet* old = line->pt1 == corner ? line->fillet1 : line->fillet2;
      if (old && old != f) DBdelete_fillet(drawing, old);
    }
  }
  const int32_t kind = chamfer ? 1 : 0;
  // The kind is written only when it differs, keeping the undo chain to real changes.
  if (f->chamfer != kind) DBset_int(&f->chamfer, kind);
  write(&f->size, size);
  // Marked changed even when kind and size were equal, so a reused fillet is redrawn.
  note_changed(f);
  // Attaching must come before the update: DBupdate_fillet finds the corner through the lines'
  // fillet references and would otherwise assert and return without geometry.
  DBattach_fillet(drawing, line1, line2, corner, f);
  DBupdate_fillet(drawing, f);
  return f;
}

Fillet* DBfillet_command_core(Drawing* drawing, Oline* line1, Oline* line2, int command_id) {
  if (!FW_ASSERT(drawing != nullptr)) return nullptr;
  // Only DBcmd_chamfer makes a chamfer; every other id, 407 included, makes a fillet.
  const bool chamfer = command_id == DBcmd_chamfer;
  const double size = chamfer ? drawing->settings.default_chamfer_size : drawing->settings.default_fillet_size;
  return DBfillet_corner(drawing, line1, line2, chamfer, size);
}

bool DBfillet_end_on_line(Drawing* drawing, const Fillet* fillet, const Oline* line, DBpoint* end) {
  if (!fillet || !line) return false;
  // A missing drawing or a scale not above zero counts as 1; scale 2 gives a tolerance of 5e-5.
  const double scale = drawing && drawing->settings.scale > 0 ? drawing->settings.scale : 1.0;
  const double within = 1e-4 / scale;
  const DBpoint a = pos(line->pt1), b = pos(line->pt2);
  // end1 is tested before end2, so when both lie on the line end1 is reported.
  for (DBpoint p : {DBpoint{fillet->end1_x, fillet->end1_y}, DBpoint{fillet->end2_x, fillet->end2_y}}) {
    if (DBsegment_distance(a, b, p) <= within) {
      if (end) *end = p;
      return true;
    }
  }
  return false;
}

// --- generic operations -------------------------------------------------------------------

double DBsegment_distance(DBpoint a, DBpoint b, DBpoint p) {
  auto sq = [](DBpoint u, DBpoint v) { return (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y); };
  // An obtuse angle at a (ab + ap ≤ bp) puts the nearest point at a, likewise at b; else the
  // perpendicular. A zero-length segment has ap = bp and returns at the first test, never dividing
  // by zero. Example: a = (0, 0), b = (4, 0), p = (2, 3) gives ab = 16, ap = bp = 13, cross 12,
  // distance 12 / 4 = 3.
  const double ab = sq(a, b), ap = sq(a, p), bp = sq(b, p);
  if (ab + ap <= bp) return std::sqrt(ap);
  if (ab + bp <= ap) return std::sqrt(bp);
  const double cross = (a.x - b.x) * (a.y - p.y) - (a.y - b.y) * (a.x - p.x);
  return std::fabs(cross) / std::sqrt(ab);
}

bool DBin_arc_sector(DBpoint c, DBpoint s, DBpoint e, DBpoint p) {
  auto orient = [](DBpoint p0, DBpoint p1, DBpoint p2) {
    return sign((p2.x - p0.x) * (p1.y - p0.y) - (p2.y - p0.y) * (p1.x - p0.x));
  };
  // Which side of the chord s–e the centre lies on tells whether the arc is the shorter or longer
  // way round; the shorter needs p on the inner side of both end rays, the longer only excludes
  // points outside both. Points on a ray count as inside.
  const bool d = orient(s, e, c) > 0;
  const int u = orient(s, c, p), w = orient(e, c, p);
  if (d) return u <= 0 && w >= 0;
  return !(u > 0 && w < 0);
}

double DBoelem_distance(Genobj* element, DBpoint point) {
  // A null element is reported and measured as far away, so it never wins a nearest search.
  if (!FW_ASSERT(element != nullptr)) return DBfar_away;
  switch (element->type) {
    case DBoline: {
      auto* l = static_cast<Oline*>(element);
      return DBsegment_distance(pos(l->pt1), pos(l->pt2), point);
    }
    case DBoarc: {
      auto* a = static_cast<Oarc*>(element);
      if (!a->ccircle) return DBfar_away;
      return arc_distance(DBccircle_center(a->ccircle), DBccircle_radius(a->ccircle), pos(a->pt1), pos(a->pt2),
                          point);
    }
    case DBocircle: {
      Ccircle* c = static_cast<Ocircle*>(element)->ccircle;
      return c ? DBcelem_distance(c, point) : DBfar_away;
    }
    default: return DBfar_away;  // fillets, and splines with their own module
  }
}

int DBoelem_near(Genobj* element, DBpoint point, double tol) {
  if (!FW_ASSERT(element != nullptr)) return 0;
  switch (element->type) {
    case DBoline: {
      auto* l = static_cast<Oline*>(element);
      const DBpoint a = pos(l->pt1), b = pos(l->pt2);
      // The box first: most lines are far away.
      if (point.x < std::min(a.x, b.x) - tol || point.x > std::max(a.x, b.x) + tol ||
          point.y < std::min(a.y, b.y) - tol || point.y > std::max(a.y, b.y) + tol)
        return 0;
      // The strict test means a point exactly at tol is not near.
      return DBsegment_distance(a, b, point) < tol;
    }
    case DBoarc: {
      Ccircle* c = static_cast<Oarc*>(element)->ccircle;
      // The circle's own near test must pass before the arc's distance, which also weighs the
      // sector, is taken.
      return c && DBnear(c, point, tol) && DBoelem_distance(element, point) < tol;
    }
    case DBocircle: {
      Ccircle* c = static_cast<Ocircle*>(element)->ccircle;
      return c ? DBnear(c, point, tol) : 0;
    }
    default: return 0;
  }
}

int DBoelem_crosses_box(Genobj* element, double x0, double y0, double x1, double y1) {
  if (!FW_ASSERT(element != nullptr)) return 0;
  switch (element->type) {
    case DBoline: {
      auto* l = static_cast<Oline*>(element);
      // A box is convex, so a segment with both ends strictly inside lies wholly inside.
      return strictly_inside(pos(l->pt1), x0, y0, x1, y1) && strictly_inside(pos(l->pt2), x0, y0, x1, y1);
    }
    case DBoarc: {
      auto* a = static_cast<Oarc*>(element);
      const DBpoint s = pos(a->pt1), e = pos(a->pt2);
      // An arc's extent is bounded by its ends and the circle's extreme points within its sector,
      // so those are all that need testing.
      if (!a->ccircle || !strictly_inside(s, x0, y0, x1, y1) || !strictly_inside(e, x0, y0, x1, y1)) return 0;
      const DBpoint c = DBccircle_center(a->ccircle);
      DBpoint ext[4];
      extremes(c, DBccircle_radius(a->ccircle), ext);
      for (DBpoint p : ext)
        if (DBin_arc_sector(c, s, e, p) && !strictly_inside(p, x0, y0, x1, y1)) return 0;
      return 1;
    }
    case DBocircle: {
      Ccircle* k = static_cast<Ocircle*>(element)->ccircle;
      if (!k) return 0;
      const DBpoint c = DBccircle_center(k);
      const double r = DBccircle_radius(k);
      // The circle's bounding square must be strictly inside the box.
      return x0 < c.x - r && c.x + r < x1 && y0 < c.y - r && c.y + r < y1;
    }
    default: return 0;
  }
}

void DBoelem_select_ends(Genobj* element, int on) {
  Char_pt* ends[2] = {nullptr, nullptr};
  if (element->type == DBoline) {
    ends[0] = static_cast<Oline*>(element)->pt1;
    ends[1] = static_cast<Oline*>(element)->pt2;
  } else if (element->type == DBoarc) {
    ends[0] = static_cast<Oarc*>(element)->pt1;
    ends[1] = static_cast<Oarc*>(element)->pt2;
  }
  // Elements other than lines and arcs have no ends here and nothing is selected; a deselection
  // skips points whose sel is not above zero.
  for (Char_pt* p : ends)
    if (p && (on || p->sel > 0)) DBselect(p, on);
}

int DBoelem_extents(Genobj* element, DBbox* box) {
  if (!FW_ASSERT(element != nullptr && box != nullptr)) return 0;
  switch (element->type) {
    case DBoline: {
      auto* l = static_cast<Oline*>(element);
      widen(box, pos(l->pt1));
      widen(box, pos(l->pt2));
      return 1;
    }
    case DBoarc: {
      auto* a = static_cast<Oarc*>(element);
      const DBpoint s = pos(a->pt1), e = pos(a->pt2);
      widen(box, s);
      widen(box, e);
      if (a->ccircle) {
        const DBpoint c = DBccircle_center(a->ccircle);
        DBpoint ext[4];
        extremes(c, DBccircle_radius(a->ccircle), ext);
        for (DBpoint p : ext)
          if (DBin_arc_sector(c, s, e, p)) widen(box, p);
      }
      return 1;
    }
    case DBocircle: {
      Ccircle* k = static_cast<Ocircle*>(element)->ccircle;
      // Circles use the generic extent of their construction circle; a missing one adds nothing
      // and gives 0.
      return k ? DBgrelem_extents(nullptr, k, box) : 0;
    }
    case DBfillet: {
      auto* f = static_cast<Fillet*>(element);
      const DBpoint s{f->end1_x, f->end1_y}, e{f->end2_x, f->end2_y};
      widen(box, s);
      widen(box, e);
      if (!f->chamfer) {
        const DBpoint c{f->center_x, f->center_y};
        DBpoint ext[4];
        // The stored size may be negative, so its absolute value is the radius; the arc runs
        // counter-clockwise from end2 to end1, matching the order DBupdate_fillet stores.
        extremes(c, std::fabs(f->size), ext);
        // A collapsed fillet has equal ends, which make the sector test meaningless, so only its
        // point is added.
        if (dist(s, e) > 0)
          for (DBpoint p : ext)
            if (DBin_arc_sector(c, s, e, p)) widen(box, p);
      }
      return 1;
    }
    default: return 0;
  }
}

Oline* DBnearest_oline(Drawing* drawing, DBpoint point) {
  // A drawing with no element set has no lines to offer.
  if (!FW_ASSERT(drawing != nullptr) || !drawing->grelem_set) return nullptr;
  const double tol = drawing->settings.pick_tol;
  Oline* best = nullptr;
  double best_distance = 0;
  for (Genobj* e = drawing->grelem_set->oelems; e; e = e->next) {
    if (e->type != DBoline) continue;
    if (!drawing->settings.snap_to_invisible && !DBis_visible(drawing, e)) continue;
    // The cheap near test filters before the exact distance is taken.
    if (!DBoelem_near(e, point, tol)) continue;
    const double d = DBoelem_distance(e, point);
    // Ties keep the first line found in list order; best_distance is read only once best is set.
    if (!best || d < best_distance) {
      best = static_cast<Oline*>(e);
      best_distance = d;
    }
  }
  return best;
}
