// The constraint commands (see constraint_commands.h): the selection and its
// messages here, the constraint and its solve in the database.
#include "CL/constraint_commands.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "CL/commands.h"
#include "DB/CELEM/celem.h"
#include "DB/CELEM/chang.h"
#include "DB/CELEM/cpt.h"
#include "DB/CELEM/intersect.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/lists.h"
#include "DB/registry.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "EI/message_ids.h"

namespace {

// Copies the selected elements into a vector in the order the drawing's selection iterator yields
// them, so callers can count and walk them more than once.
std::vector<Genobj*> selection(Drawing* d) {
  std::vector<Genobj*> out;
  for (Genobj* e = DBfirst_selected(d); e; e = DBnext_selected(d)) out.push_back(e);
  return out;
}

// True only for the three Cline record types (DBhcline, DBvcline, DBacline); null gives false.
bool is_cline(const Genobj* e) { return e && (e->type == DBhcline || e->type == DBvcline || e->type == DBacline); }

// An object arc or circle stands for the construction circle it lies on.
Genobj* mapped(Genobj* e) {
  // Null stays null, and every type other than an object arc or circle passes through unchanged.
  if (!e) return nullptr;
  if (e->type == DBoarc) return static_cast<Oarc*>(e)->ccircle;
  if (e->type == DBocircle) return static_cast<Ocircle*>(e)->ccircle;
  return e;
}

// The checks Parallel and Perpendicular make; the two lines on success.
bool two_lines(Drawing* d, Cline** l1, Cline** l2) {
  // Only construction lines count; other selected elements are ignored. Exactly two must remain,
  // otherwise the result is message 3541.
  std::vector<Cline*> lines;
  for (Genobj* e : selection(d))
    if (is_cline(e)) lines.push_back(static_cast<Cline*>(e));
  if (lines.size() != 2) {
    EIwarning(3541);
    return false;
  }
  *l1 = lines[0];
  *l2 = lines[1];
  // At least one of the two must be a DBacline, so two DBhcline or DBvcline lines are refused with
  // 3542.
  if ((*l1)->type != DBacline && (*l2)->type != DBacline) {
    EIwarning(3542);
    return false;
  }
  Chang* c1 = (*l1)->chang;
  Chang* c2 = (*l2)->chang;
  // A line without a chang fails the assertion and returns false without a message.
  if (!FW_ASSERT(c1 && c2)) return false;
  if (c1 == c2) {
    EIwarning(3543);
    return false;
  }
  // The list is freed before the test result is used, so membership is read into `already` first;
  // c2 already perpendicular to c1 gives 3544.
  List* perp = DBperp_changs(d, c1);
  const bool already = UTmember(c2, perp);
  UTfree_list(perp);
  if (already) {
    EIwarning(3544);
    return false;
  }
  return true;
}

}  // namespace

// --- Tangent ---------------------------------------------------------------------------

int CLtangent_command(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  CLrestart_undo();
  // Elements are deduplicated after mapping, so an object arc selected with the construction
  // circle it lies on counts once; with nothing else selected that gives 120.
  std::vector<Genobj*> elements;
  for (Genobj* e : selection(d)) {
    Genobj* m = mapped(e);
    if (!m || !(is_cline(m) || m->type == DBccircle || m->type == DBspline || m->type == DBoline)) continue;
    if (std::find(elements.begin(), elements.end(), m) == elements.end()) elements.push_back(m);
  }
  if (elements.size() < 2) {
    EIwarning(120);
    return 0;
  }
  if (elements.size() > 2) {
    EIwarning(121);
    return 0;
  }
  Genobj* e1 = elements[0];
  Genobj* e2 = elements[1];
  auto round = [](const Genobj* e) { return e->type == DBccircle || e->type == DBspline; };
  // At least one of the pair must be round (a construction circle or spline); two lines give 122.
  if (!round(e1) && !round(e2)) {
    EIwarning(122);
    return 0;
  }
  // An object line stands for the construction line through its ends.
  Oline* to_make = nullptr;
  // Since one element is round, at most one is an object line. It is replaced by its construction
  // line when one exists; otherwise it stays and is passed as `to_make` to DBadd_tangency.
  for (Genobj** e : {&e1, &e2}) {
    if ((*e)->type != DBoline) continue;
    if (Genobj* l = DBcline_of_oline(d, static_cast<Oline*>(*e))) *e = l;
    else to_make = static_cast<Oline*>(*e);
  }
  // Splines are only checked for an existing constraint (123); otherwise the command reports
  // DBconstraint_not_available.
  if (e1->type == DBspline || e2->type == DBspline) {
    if (DBconstrained_together(d, e1, e2)) {
      EIwarning(123);
      return 0;
    }
    return DBconstraint_not_available;  // the spline tangency is the spline layer's
  }
  if (DBtangency_between(d, e1, e2)) {
    EIwarning(123);
    return 0;
  }
  // The loop tries both orders, so whichever element is the line is tested against the other's
  // centre. A line whose points include the circle's centre gives 124.
  for (Genobj* line : {e1, e2}) {
    Genobj* circle = line == e1 ? e2 : e1;
    if (!is_cline(line) || circle->type != DBccircle) continue;
    List* only = UTcons(line, nullptr);
    List* on = DBpoints_on(d, only);
    const bool through_centre = UTmember(static_cast<Ccircle*>(circle)->center, on);
    UTfree_list(on);
    UTfree_list(only);
    if (through_centre) {
      EIwarning(124);
      return 0;
    }
  }
  return DBadd_tangency(d, e1, e2, to_make);
}

// --- Go through --------------------------------------------------------------------------

int CLgo_through_command(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  CLrestart_undo();
  std::vector<Genobj*> all = selection(d);
  std::vector<Char_pt*> points;
  std::vector<Genobj*> elements;
  for (Genobj* e : all) {
    if (e->type == DBchar_pt) {
      points.push_back(static_cast<Char_pt*>(e));
      continue;
    }
    // Only object circles are mapped here. Object arcs stay as themselves, and their own end and
    // centre points are collected below.
    Genobj* m = e->type == DBocircle ? mapped(e) : e;
    if (m && (is_cline(m) || m->type == DBccircle || m->type == DBoline || m->type == DBoarc || m->type == DBspline) &&
        std::find(elements.begin(), elements.end(), m) == elements.end())
      elements.push_back(m);
  }
  // Two points and nothing else: they are merged.
  if (elements.empty() && points.size() == 2 && all.size() == 2) return DBmerge_points(d, points[0], points[1]);
  // The element's own points do not count as selected points.
  std::unordered_set<const Genobj*> own;
  // Example: an object line, its pt1 and one other point are selected. pt1 is dropped as the
  // line's own point, leaving one free point, and the constraint can be made.
  for (Genobj* e : elements) {
    switch (e->type) {
      case DBccircle: own.insert(static_cast<Ccircle*>(e)->center); break;
      case DBoline:
        own.insert(static_cast<Oline*>(e)->pt1);
        own.insert(static_cast<Oline*>(e)->pt2);
        break;
      case DBoarc:
        own.insert(static_cast<Oarc*>(e)->pt1);
        own.insert(static_cast<Oarc*>(e)->pt2);
        if (auto* c = static_cast<Oarc*>(e)->ccircle) own.insert(c->center);
        break;
      case DBspline: {
        auto* s = static_cast<Spline*>(e);
        // The spline's points are read up to the smaller of npoints and the group's capacity.
        for (long i = 0, n = std::min<long>(s->npoints, DBgroup_capacity(s)); i < n; ++i) own.insert(s->points()[i]);
        break;
      }
      default: break;
    }
  }
  std::vector<Char_pt*> free_points;
  for (Char_pt* p : points)
    if (!own.count(p)) free_points.push_back(p);
  // Exactly one element and one free point are required; anything else gives 129.
  if (elements.size() != 1 || free_points.size() != 1) {
    EIwarning(129);
    return 0;
  }
  Genobj* element = elements[0];
  Char_pt* point = free_points[0];
  if (DBpoint_lies_on(d, point, element) || DBconstrained_together(d, point, element)) {
    EIwarning(130);
    return 0;
  }
  if (element->type == DBspline) return DBconstraint_not_available;  // the spline layer's point-on constraints
  // A failed constraint is reported with the over-constrained or no-solution message.
  return DBadd_constraint_or_report(d, DBmake_thru_constraint(d, element, point), EImsg_over_constrained, EImsg_no_solution);
}

// --- Perpendicular and Parallel ------------------------------------------------------------

int CLperpendicular_command(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  CLrestart_undo();
  Cline *l1, *l2;
  // Parallel below uses the same checks through two_lines and then differs only in the database
  // call.
  if (!two_lines(d, &l1, &l2)) return 0;
  return DBmake_perpendicular(d, l1, l2);
}

int CLparallel_command(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  CLrestart_undo();
  Cline *l1, *l2;
  if (!two_lines(d, &l1, &l2)) return 0;
  return DBmake_parallel(d, l1, l2);
}

// --- Merge points -------------------------------------------------------------------------

int CLmerge_points_command(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  CLrestart_undo();
  // Other selected elements are ignored. Three or more points give 3549, fewer than two give 3547,
  // and the two points are merged in selection order.
  std::vector<Char_pt*> points;
  for (Genobj* e : selection(d))
    if (e->type == DBchar_pt) points.push_back(static_cast<Char_pt*>(e));
  if (points.size() >= 3) {
    EIwarning(3549);
    return 0;
  }
  if (points.size() < 2) {
    EIwarning(3547);
    return 0;
  }
  return DBmerge_points(d, points[0], points[1]);
}

// Routes the five constraint command ids to their commands; any other id returns 0.
int CLconstraint_command(Drawing* drawing, int command_id) {
  switch (command_id) {
    case CLcmd_tangent: return CLtangent_command(drawing);
    case CLcmd_go_through: return CLgo_through_command(drawing);
    case CLcmd_parallel: return CLparallel_command(drawing);
    case CLcmd_perpendicular: return CLperpendicular_command(drawing);
    case CLcmd_merge_points: return CLmerge_points_command(drawing);
    default: return 0;
  }
}
