// Transforming elements (see transform.h): the transform arithmetic, the
// choice of the set, the per-element rules with the parameter-writing rule,
// and the apply-and-solve procedure with its break mode and clean-up.
//
// One operation's state (the transform, the flags, the parameters written)
// lives in an Operation for the duration of DBapply_transform; the element
// functions consult it through g_op, and without one write plainly.
#include "DB/transform.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DB/CELEM/chang.h"
#include "DB/CELEM/cpt.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/OELEM/oelem.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/solver.h"
#include "DB/DIM/dim.h"
#include "DB/pending_hooks.h"
#include "DB/registry.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "EI/memory.h"
#include "DB/lists.h"

namespace {

struct Operation {
  Drawing* drawing = nullptr;
  bool no_follow = false;
  long written = 0;  // parameters written so far
};
Operation* g_op = nullptr;

constexpr uint32_t op_marks = DBxf_written | DBxf_conflict | DBmark_200 | DBxf_in_set | DBmark_1000 | DBxf_was_frozen;

double tolerance(Drawing* d) { return d ? d->settings.tolerance : 1e-5; }

// The value an element function starts from: the saved value during an
// operation (so that applying twice from one start gives one result), the
// current value outside.
double start_value(const Param* p) {
  if (!p) return 0;
  return g_op ? p->saved_value : p->value;
}

// The parameter that substitution made `p` an alias of, to the end of the
// chain.
Param* root_of(Param* p) {
  Param* r = p;
  for (int steps = 0; r->defining_expression && r->defining_expression->type == DBparam; ++steps) {
    if (!FW_ASSERT(steps < 1000000)) break;  // a ring of aliases
    r = static_cast<Param*>(r->defining_expression);
  }
  return r;
}

// The writing rule: 0, or 2 when a parameter that cannot move would change
// by more than the tolerance.
int write_param(Param* p, double value, Drawing* d) {
  if (!p) return 0;
  if (!g_op) {
    // A plain undoable write (a copy being placed).
    if (p->state != DBparam_variable || DBfreeze_level(p) == DBchg_frozen_user)
      return std::fabs(value - p->value) <= tolerance(d) ? 0 : 2;
    if (p->value != value) DBset_double(&p->value, value);
    return 0;
  }
  if (g_op->no_follow && p->defining_expression) return 0;
  if (p->mflg & DBxf_written) return 0;
  Param* root = root_of(p);
  if (root->state == DBparam_variable && !(root->mflg & DBxf_in_set)) {
    if (!(root->mflg & DBxf_written)) {
      root->value = value;
      root->mflg |= DBxf_written;
      DBraise_freeze_level(root, DBchg_frozen_user);
      ++g_op->written;
    }
    if (p != root) {
      p->value = root->value;
      p->mflg |= DBxf_written;
      DBraise_freeze_level(p, DBchg_frozen_user);
    }
    DBinvalidate_dependents();
    return 0;
  }
  return std::fabs(value - root->value) <= tolerance(d) ? 0 : 2;
}

int write_point(Char_pt* p, DBpoint at, Drawing* d) {
  if (!p) return 0;
  return write_param(p->xparam, at.x, d) | write_param(p->yparam, at.y, d);
}

DBpoint start_position(const Char_pt* p) { return {start_value(p->xparam), start_value(p->yparam)}; }

// The instance's transform (a, b, c, d, tx, ty) composed after `t`.
int transform_instance(Inst_block* in, const DBtransform& t, Drawing* d) {
  DBtransform own = DBidentity_transform();
  DBset_linear_part(&own, start_value(in->a), start_value(in->b), start_value(in->c), start_value(in->d));
  own.m[4] = start_value(in->tx);
  own.m[5] = start_value(in->ty);
  const DBtransform r = DBcompose_transforms(t, own);
  return write_param(in->a, r.m[0], d) | write_param(in->b, r.m[1], d) | write_param(in->c, r.m[2], d) |
         write_param(in->d, r.m[3], d) | write_param(in->tx, r.m[4], d) | write_param(in->ty, r.m[5], d);
}

bool satisfied(Constraint* c, double tol) {
  if (c->constr_type == DBpost_solve_constr) return true;
  if (c->substituted_param && DBparam_is_free(c->substituted_param)) return true;
  Genobj* r = DBconstraint_residual(c);
  return !r || std::fabs(DBeval(r)) <= tol;
}

bool all_satisfied(Drawing* d) {
  DBinvalidate_dependents();
  const double tol = tolerance(d);
  for (Genobj* g = d->constraints; g; g = g->next)
    if (g->type == DBconstraint && !satisfied(static_cast<Constraint*>(g), tol)) return false;
  return true;
}

bool in_set(const Genobj* e) { return e && (e->mflg & DBxf_in_set); }
void put_in_set(Genobj* e) {
  if (e) e->mflg |= DBxf_in_set;
}

// Every graphic record of the drawing, class by class (each chain once).
template <class Visit>
void for_each_grelem(Drawing* d, Visit&& visit) {
  if (Grelem_set* g = d->grelem_set)
    for (Genobj* chain : {g->celems, g->oelems, g->dims, g->texts, g->cpts})
      for (Genobj* e = chain; e; e = e->next) visit(e);
  for (Genobj* e = d->regions; e; e = e->next) visit(e);
  for (Genobj* e = d->instances; e; e = e->next) visit(e);
}

// --- break mode --------------------------------------------------------------------------------

bool releasable_type(int t) {
  return (t >= DBgeneric_pt_on_constr && t <= DBhermite_spline_constr) || t == DBequal_cpt_xparams ||
         t == DBequal_cpt_yparams || t == DBpt_on_oline_constr || t == DBpt_on_oarc_constr;
}

// A constraint whose graphic references are both in the set and outside it.
bool crosses_set(const Constraint* c) {
  bool inside = false, outside = false;
  for (const Genobj* e : {c->element1, c->element2, c->element3}) {
    if (!e || !DBis_grelem(e->type)) continue;
    (in_set(e) ? inside : outside) = true;
  }
  return inside && outside;
}

void make_reference(Dimension* dim, Drawing* d) {
  if (dim->constraint && dim->constraint->constr_class != DBconstr_class_reference)
    DBset_int(&dim->constraint->constr_class, DBconstr_class_reference);
  if (dim->value) DBset_param_state(dim->value, DBparam_variable);
  DBrefresh_dimension_text(dim, d);
}

void release_dimensions(Drawing* d, int kind) {
  for (Genobj* g = d->grelem_set ? d->grelem_set->dims : nullptr; g; g = g->next) {
    if (!DBis_dim(g->type)) continue;
    auto* dim = static_cast<Dimension*>(g);
    if (dim->label) continue;
    bool inside = false, outside = false;
    for (List* n = dim->elements; n; n = n->next) {
      if (!n->data) continue;
      (in_set(n->data) ? inside : outside) = true;
    }
    if (!inside) continue;
    bool release = outside;
    if (!release) {
      const bool hv = g->type == DBhdim || g->type == DBvdim;
      if (kind == DBxf_rotate) release = hv;
      else if (kind == DBxf_scale) release = g->type != DBangle_dim;
      else if (kind == DBxf_mirror) release = hv || (g->type == DBangle_dim && !in_set(dim->dim_text));
    }
    if (release) make_reference(dim, d);
  }
}

// Lines that share a direction with lines outside the set cannot turn it
// alone: the transformed ones get a chang of their own (same direction,
// normalised), and the perpendicularity constraints follow the changs that
// turn. A perpendicularity between a chang that turns and one that does not
// is a tie across the set and goes.
void reorganise_changs(Drawing* d, int kind) {
  if (kind != DBxf_rotate && kind != DBxf_mirror) return;  // moves and scalings keep directions
  struct Use {
    std::vector<Cline*> inside;
    bool outside = false;
  };
  std::unordered_map<Chang*, Use> uses;
  for (Genobj* e = d->grelem_set ? d->grelem_set->celems : nullptr; e; e = e->next) {
    if (e->type != DBacline) continue;
    auto* l = static_cast<Cline*>(e);
    if (!l->chang) continue;
    Use& u = uses[l->chang];
    if (in_set(l)) u.inside.push_back(l);
    else u.outside = true;
  }
  // What each chang becomes: the chang that turns (itself, its new copy, or
  // none).
  std::unordered_map<Chang*, Chang*> turning;
  for (auto& [chang, use] : uses) {
    if (use.inside.empty()) continue;
    if (!use.outside) {
      turning[chang] = chang;
      continue;
    }
    if (!chang->a || !chang->b) continue;
    Chang* copy = DBnew_chang(d, chang->a->value, chang->b->value, 1);
    if (!copy) continue;  // memory: the lines keep turning their partners along
    DBadd(d, copy);
    for (Cline* l : use.inside) DBset_ref(&l->chang, copy);
    turning[chang] = copy;
  }
  if (turning.empty()) return;
  std::vector<Constraint*> perps;
  for (Genobj* g = d->constraints; g; g = g->next) {
    auto* c = static_cast<Constraint*>(g);
    if (g->type == DBconstraint && c->constr_type == DBperp_changs_constr) perps.push_back(c);
  }
  auto turned = [&](Genobj* c) -> Chang* {
    auto it = turning.find(static_cast<Chang*>(c));
    return it == turning.end() ? nullptr : it->second;
  };
  // Only changs whose every line is in the set turn; the rest stay.
  auto turns = [&](Genobj* c) { return c && turned(c) == c; };
  for (Constraint* c : perps) {
    Chang* t1 = turned(c->element1);
    Chang* t2 = turned(c->element2);
    if (t1 && t2 && (t1 != c->element1 || t2 != c->element2)) {
      if (Constraint* k = DBmake_perp_changs_constraint(t1, t2, d))
        if (!DBadd(d, k)) DBfree_unlinked_constraint(k);
    }
    if (turns(c->element1) != turns(c->element2)) DBremove_constraint(c, d);
  }
}

void release_ties(Drawing* d, int kind) {
  // Marked, then taken off the list in one pass.
  for (Genobj* g = d->constraints; g; g = g->next) {
    auto* c = static_cast<Constraint*>(g);
    g->mflg &= ~DBmark_a;
    if (g->type == DBconstraint && releasable_type(c->constr_type) && crosses_set(c)) g->mflg |= DBmark_a;
  }
  DBdelete_marked_constraints(d);
  release_dimensions(d, kind);
  if (kind == DBxf_scale) {
    for (Genobj* g = d->instances; g; g = g->next) {
      auto* in = static_cast<Inst_block*>(g);
      if (g->type != DBinst_block || !in->scale_constraint) continue;
      Constraint* c = in->scale_constraint;
      DBset_ref(&in->scale_constraint, nullptr);
      DBremove_constraint(c, d);
    }
  }
  reorganise_changs(d, kind);
  DBpropagate_freeze(d);
}

bool break_check(Drawing* d) {
  for (Genobj* g = d->grelem_set ? d->grelem_set->dims : nullptr; g; g = g->next)
    if (DBis_dim(g->type) && !DBcheck_dimension(static_cast<Dimension*>(g), d)) return false;
  return all_satisfied(d);
}

// --- the procedure -----------------------------------------------------------------------------

// The drawing being transformed is the active one for the call (the solver
// and the residuals read its settings).
class Active_scope {
 public:
  explicit Active_scope(Drawing* d) : was_(DBactive_drawing()) { DBset_active_drawing(d); }
  ~Active_scope() { DBset_active_drawing(was_); }
  Active_scope(const Active_scope&) = delete;
  Active_scope& operator=(const Active_scope&) = delete;

 private:
  Drawing* was_;
};

struct Snapshot {
  double* values = nullptr;
  Snapshot() = default;
  ~Snapshot() { EIfree(values); }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
};

class Op_scope {
 public:
  explicit Op_scope(Operation* op) : previous_(g_op) { g_op = op; }
  ~Op_scope() { g_op = previous_; }
  Op_scope(const Op_scope&) = delete;
  Op_scope& operator=(const Op_scope&) = delete;

 private:
  Operation* previous_;
};

// Steps 6 and 7: what the set rigidly ties is moved along, chain by chain.
int follow_ties(Drawing* d, DBelement_function fn, const DBtransform* t, Operation& op) {
  const double tol = tolerance(d);
  int result = 0;
  for (;;) {
    for (Genobj* g = d->constraints; g; g = g->next) g->mflg &= ~DBxf_conflict;
    DBmark_conflicts(d);
    for (Genobj* p = d->params; p; p = p->next) {
      if (p->mflg & DBxf_conflict) DBraise_freeze_level(p, DBchg_frozen_prop);
      else DBclear_freeze_level(p, DBchg_frozen_prop);
    }
    const long before = op.written;
    std::vector<Constraint*> marked;
    for (Genobj* g = d->constraints; g; g = g->next)
      if (g->type == DBconstraint && (g->mflg & DBxf_conflict)) marked.push_back(static_cast<Constraint*>(g));
    for (Constraint* c : marked) {
      Genobj* r = DBconstraint_residual(c);
      DBinvalidate_dependents();
      if (!r || std::fabs(DBeval(r)) <= tol) continue;
      const bool on_block = c->constr_type == DBpt_on_block_x || c->constr_type == DBpt_on_block_y;
      Genobj* refs[3] = {c->element1, c->element2, on_block ? nullptr : c->element3};
      for (Genobj* e : refs)
        if (e && !DBis_fixed_point(e) && !DBis_frozen(e)) result |= fn(e, t, d);
      DBinvalidate_dependents();
      if (std::fabs(DBeval(r)) > tol) result |= 2;
    }
    for (Genobj* g = d->constraints; g; g = g->next) {
      if (g->type != DBconstraint || (g->mflg & DBxf_was_frozen)) continue;
      if (g->mflg & DBxf_conflict) DBraise_freeze_level(g, DBchg_frozen_prop);
      else DBclear_freeze_level(g, DBchg_frozen_prop);
    }
    if (result || op.written == before) return result;
  }
}

int solve_all(Drawing* d) {
  List* cons = nullptr;
  List* params = nullptr;
  bool ok = true;
  for (Genobj* g = d->constraints; g && ok; g = g->next)
    if (List* n = UTcons(g, cons)) cons = n;
    else ok = false;
  for (Genobj* g = d->params; g && ok; g = g->next)
    if (List* n = UTcons(g, params)) params = n;
    else ok = false;
  const int result = ok ? DBsolve_system(d, cons, params, 0) : DBno_solution;
  UTfree_list(cons);
  UTfree_list(params);
  return result;
}

// The text elements of the set, taken before the marks go.
std::vector<Text_elem*> texts_in_set(Drawing* d) {
  std::vector<Text_elem*> out;
  for (Genobj* e = d->grelem_set ? d->grelem_set->texts : nullptr; e; e = e->next)
    if (in_set(e) && DBis_text(e->type)) out.push_back(static_cast<Text_elem*>(e));
  return out;
}

}  // namespace

// --- the transform --------------------------------------------------------------------------------

DBtransform DBidentity_transform() {
  DBtransform t{};
  DBset_linear_part(&t, 1, 0, 0, 1);
  return t;
}

void DBset_linear_part(DBtransform* t, double m0, double m1, double m2, double m3) {
  if (!FW_ASSERT(t != nullptr)) return;
  t->m[0] = m0;
  t->m[1] = m1;
  t->m[2] = m2;
  t->m[3] = m3;
  t->m[6] = std::sqrt(m0 * m0 + m1 * m1);
  t->m[7] = t->m[6] != 0 ? 1 / t->m[6] : 0;
}

DBtransform DBtranslation(double dx, double dy) {
  DBtransform t = DBidentity_transform();
  t.m[4] = dx;
  t.m[5] = dy;
  return t;
}

// A linear part about a fixed centre: the translation keeps the centre.
static DBtransform about(DBpoint c, double m0, double m1, double m2, double m3) {
  DBtransform t{};
  DBset_linear_part(&t, m0, m1, m2, m3);
  t.m[4] = c.x - (m0 * c.x + m1 * c.y);
  t.m[5] = c.y - (m2 * c.x + m3 * c.y);
  return t;
}

DBtransform DBrotation_about(DBpoint centre, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return about(centre, c, -s, s, c);
}

DBtransform DBscaling_about(DBpoint centre, double factor) { return about(centre, factor, 0, 0, factor); }

DBtransform DBreflection_across(DBpoint p1, DBpoint p2) {
  const double dx = p2.x - p1.x, dy = p2.y - p1.y;
  const double len2 = dx * dx + dy * dy;
  if (!FW_ASSERT(len2 > 0)) return DBidentity_transform();
  const double c = (dx * dx - dy * dy) / len2, s = 2 * dx * dy / len2;
  return about(p1, c, s, s, -c);
}

DBpoint DBapply_to_point(const DBtransform& t, DBpoint p) {
  return {t.m[0] * p.x + t.m[1] * p.y + t.m[4], t.m[2] * p.x + t.m[3] * p.y + t.m[5]};
}

DBpoint DBinverse_map_point(const DBtransform& t, DBpoint p) {
  const double x = p.x - t.m[4], y = p.y - t.m[5];
  const double det = t.m[0] * t.m[3] - t.m[1] * t.m[2];
  if (!FW_ASSERT(det != 0)) return p;
  return {(t.m[3] * x - t.m[1] * y) / det, (t.m[0] * y - t.m[2] * x) / det};
}

DBtransform DBcompose_transforms(const DBtransform& a, const DBtransform& b) {
  DBtransform r{};
  DBset_linear_part(&r, a.m[0] * b.m[0] + a.m[1] * b.m[2], a.m[0] * b.m[1] + a.m[1] * b.m[3],
                    a.m[2] * b.m[0] + a.m[3] * b.m[2], a.m[2] * b.m[1] + a.m[3] * b.m[3]);
  const DBpoint moved = DBapply_to_point(a, DBpoint{b.m[4], b.m[5]});
  r.m[4] = moved.x;
  r.m[5] = moved.y;
  return r;
}

// --- the set ---------------------------------------------------------------------------------------

long DBmark_transform_set(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  for_each_grelem(d, [](Genobj* e) { e->mflg &= ~DBxf_in_set; });
  for_each_grelem(d, [](Genobj* e) {
    if (e->sel <= 0) return;
    switch (e->type) {
      case DBccircle:
        put_in_set(e);
        put_in_set(static_cast<Ccircle*>(e)->center);
        break;
      case DBoline:
        put_in_set(e);
        put_in_set(static_cast<Oline*>(e)->pt1);
        put_in_set(static_cast<Oline*>(e)->pt2);
        break;
      case DBoarc: {
        auto* a = static_cast<Oarc*>(e);
        put_in_set(e);
        put_in_set(a->pt1);
        put_in_set(a->pt2);
        put_in_set(a->ccircle);
        if (a->ccircle) put_in_set(a->ccircle->center);
        break;
      }
      case DBocircle: {
        Ccircle* c = static_cast<Ocircle*>(e)->ccircle;
        put_in_set(e);
        put_in_set(c);
        if (c) put_in_set(c->center);
        break;
      }
      case DBspline: {
        auto* s = static_cast<Spline*>(e);
        put_in_set(e);
        const long n = std::min<long>(s->npoints, DBgroup_capacity(s));
        for (long i = 0; i < n; ++i) put_in_set(s->points()[i]);
        for (List* node = s->fit_points; node; node = node->next) put_in_set(node->data);
        break;
      }
      case DBfillet: break;  // its geometry follows its lines
      default:
        if (e->type == DBchar_pt || DBis_celem(e->type) || DBis_text(e->type) || e->type == DBregion ||
            e->type == DBinst_block)
          put_in_set(e);
        break;
    }
  });
  // Arcs on a circle of the set go with it.
  for (Genobj* e = d->grelem_set ? d->grelem_set->oelems : nullptr; e; e = e->next) {
    auto* a = static_cast<Oarc*>(e);
    if (e->type != DBoarc || !in_set(a->ccircle)) continue;
    put_in_set(e);
    put_in_set(a->ccircle->center);
    put_in_set(a->pt1);
    put_in_set(a->pt2);
  }
  long n = 0;
  for_each_grelem(d, [&](Genobj* e) { n += in_set(e) ? 1 : 0; });
  return n;
}

// --- element functions -------------------------------------------------------------------------------

int DBtransform_element(Genobj* e, const DBtransform* tp, Drawing* d) {
  if (!FW_ASSERT(e != nullptr && tp != nullptr)) return 0;
  const DBtransform& t = *tp;
  switch (e->type) {
    case DBchar_pt: {
      auto* p = static_cast<Char_pt*>(e);
      return write_point(p, DBapply_to_point(t, start_position(p)), d);
    }
    case DBhcline: {
      auto* l = static_cast<Cline*>(e);
      return write_param(l->coord, start_value(l->coord) * t.m[6] + t.m[5], d);
    }
    case DBvcline: {
      auto* l = static_cast<Cline*>(e);
      return write_param(l->coord, start_value(l->coord) * t.m[6] + t.m[4], d);
    }
    case DBacline: {
      auto* l = static_cast<Cline*>(e);
      Chang* ch = l->chang;
      if (!ch || !ch->a || !ch->b) return 0;
      double a2, b2;
      if (g_op && (ch->a->mflg & DBxf_written) && (ch->b->mflg & DBxf_written)) {
        // Another line of the same chang turned it already.
        a2 = ch->a->value;
        b2 = ch->b->value;
      } else {
        const double a = start_value(ch->a), b = start_value(ch->b);
        a2 = t.m[7] * (t.m[3] * a - t.m[2] * b);
        b2 = t.m[7] * (t.m[0] * b - t.m[1] * a);
        if (t.m[0] * t.m[3] - t.m[1] * t.m[2] < 0) {
          a2 = -a2;
          b2 = -b2;
        }
      }
      const double c2 = start_value(l->coord) * t.m[6] - (t.m[5] * b2 + t.m[4] * a2);
      return write_param(ch->a, a2, d) | write_param(ch->b, b2, d) | write_param(l->coord, c2, d);
    }
    case DBccircle: {
      auto* c = static_cast<Ccircle*>(e);
      int r = write_param(c->radius, start_value(c->radius) * t.m[6], d);
      if (c->center) r |= DBtransform_element(c->center, tp, d);
      return r;
    }
    case DBoline: {
      auto* l = static_cast<Oline*>(e);
      int r = 0;
      for (Char_pt* p : {l->pt1, l->pt2})
        if (p) r |= DBtransform_element(p, tp, d);
      return r;
    }
    case DBoarc: {
      auto* a = static_cast<Oarc*>(e);
      int r = 0;
      for (Char_pt* p : {a->pt1, a->pt2})
        if (p) r |= DBtransform_element(p, tp, d);
      if (a->ccircle) r |= DBtransform_element(a->ccircle, tp, d);
      return r;
    }
    case DBinst_block: return transform_instance(static_cast<Inst_block*>(e), t, d);
    default: return 0;
  }
}

int DBtranslate_element(Genobj* e, const DBtransform* tp, Drawing* d) {
  if (!FW_ASSERT(e != nullptr && tp != nullptr)) return 0;
  const double dx = tp->m[4], dy = tp->m[5];
  switch (e->type) {
    case DBchar_pt: {
      auto* p = static_cast<Char_pt*>(e);
      DBpoint at = start_position(p);
      return write_point(p, DBpoint{at.x + dx, at.y + dy}, d);
    }
    case DBhcline: {
      auto* l = static_cast<Cline*>(e);
      return write_param(l->coord, start_value(l->coord) + dy, d);
    }
    case DBvcline: {
      auto* l = static_cast<Cline*>(e);
      return write_param(l->coord, start_value(l->coord) + dx, d);
    }
    case DBacline: {
      auto* l = static_cast<Cline*>(e);
      if (!l->chang || !l->chang->a || !l->chang->b) return 0;
      const double a = start_value(l->chang->a), b = start_value(l->chang->b);
      return write_param(l->coord, start_value(l->coord) - (dy * b + dx * a), d);
    }
    case DBccircle: {
      Char_pt* c = static_cast<Ccircle*>(e)->center;
      return c ? DBtranslate_element(c, tp, d) : 0;
    }
    case DBoline: {
      auto* l = static_cast<Oline*>(e);
      int r = 0;
      for (Char_pt* p : {l->pt1, l->pt2})
        if (p) r |= DBtranslate_element(p, tp, d);
      return r;
    }
    case DBoarc: {
      auto* a = static_cast<Oarc*>(e);
      int r = 0;
      for (Char_pt* p : {a->pt1, a->pt2})
        if (p) r |= DBtranslate_element(p, tp, d);
      if (a->ccircle) r |= DBtranslate_element(a->ccircle, tp, d);
      return r;
    }
    case DBinst_block: {
      auto* in = static_cast<Inst_block*>(e);
      return write_param(in->tx, start_value(in->tx) + dx, d) | write_param(in->ty, start_value(in->ty) + dy, d);
    }
    default: return 0;
  }
}

// --- apply and solve ----------------------------------------------------------------------------------

int DBapply_transform(int flags, int kind, DBelement_function fn, const DBtransform* t, Drawing* d) {
  if (!FW_ASSERT(d != nullptr && fn != nullptr && t != nullptr)) return 0;
  if (!FW_ASSERT(g_op == nullptr)) return 0;  // never inside another transform
  Active_scope active(d);
  const bool break_mode = flags & DBxf_break;
  std::vector<Param*> params;
  for (Genobj* g = d->params; g; g = g->next)
    if (g->type == DBparam) params.push_back(static_cast<Param*>(g));
  Snapshot snapshot;
  if (!params.empty()) {
    snapshot.values = static_cast<double*>(EIalloc(params.size() * sizeof(double)));
    if (!snapshot.values) return 0;  // nothing changed
  }

  // 9. Ties between the set and the rest go first, recorded with the command.
  if (break_mode) release_ties(d, kind);
  // 2. A mirror turns the instances' handedness.
  if (kind == DBxf_mirror) DBmirror_adjustments(d);

  // The parameter list may have grown (new changs); the snapshot covers what
  // is there now.
  params.clear();
  for (Genobj* g = d->params; g; g = g->next)
    if (g->type == DBparam) params.push_back(static_cast<Param*>(g));
  if (!params.empty()) {
    auto* grown = static_cast<double*>(EIgrow(snapshot.values, params.size() * sizeof(double)));
    if (!grown) {
      if (break_mode && DBundo_available(d)) {
        DBundo(d);
        DBend_undo();
        DBbegin_undo();
      }
      return 0;
    }
    snapshot.values = grown;
  }

  // 3. Preparation.
  DBreevaluate_dependents(d);
  Operation op;
  op.drawing = d;
  op.no_follow = flags & DBxf_no_follow;
  std::vector<Constraint*> constraints;
  std::vector<std::pair<Genobj*, uint32_t>> levels;  // every frozen record's level before
  int result = 0;
  {
    DBundo_pause pause;
    for (size_t i = 0; i < params.size(); ++i) {
      Param* p = params[i];
      p->mflg &= ~op_marks;
      const uint32_t level = DBfreeze_level(p);
      if (level == DBchg_frozen_user) p->mflg |= DBxf_in_set;
      else if (level) p->mflg |= DBxf_was_frozen;
      if (level) levels.emplace_back(p, level);
      snapshot.values[i] = p->value;
      p->saved_value = p->value;
    }
    for (Genobj* g = d->constraints; g; g = g->next) {
      if (g->type != DBconstraint) continue;
      auto* c = static_cast<Constraint*>(g);
      constraints.push_back(c);
      c->mflg &= ~op_marks;
      if (DBis_frozen(c)) {
        c->mflg |= DBxf_was_frozen;
        levels.emplace_back(c, DBfreeze_level(c));
      }
    }
    // Rings first marked, then undone: undoing one ring releases all of it.
    for (Constraint* c : constraints)
      if (c->substituted_param) c->mflg |= DBxf_written;
    for (Constraint* c : constraints)
      if (c->substituted_param) DBgive_up_substitution(c, d);

    Op_scope scope(&op);
    // 4. The set itself.
    for (Genobj* e = d->grelem_set ? d->grelem_set->celems : nullptr; e; e = e->next)
      if (in_set(e)) result |= fn(e, t, d);
    for (Genobj* e = d->grelem_set ? d->grelem_set->cpts : nullptr; e; e = e->next)
      if (in_set(e)) result |= fn(e, t, d);
    for (Genobj* e = d->instances; e; e = e->next)
      if (in_set(e)) result |= fn(e, t, d);

    // 5..8. Done, or what is rigidly tied follows, and the rest is solved.
    if (result == 0 && !(flags & DBxf_no_solve) && !all_satisfied(d)) {
      result = follow_ties(d, fn, t, op);
      if (result == 0) {
        for (Constraint* c : constraints)
          if ((c->mflg & DBxf_written) && !DBis_frozen(c)) DBfind_substitution(c, d);
        result = solve_all(d);
      }
    }

    // 11. The constraints the procedure froze are the ones in conflict.
    std::vector<Constraint*> conflicts;
    if (result != 0)
      for (Constraint* c : constraints)
        if (DBis_frozen(c) && !(c->mflg & DBxf_was_frozen)) conflicts.push_back(c);

    // 10. Finish: the levels as they were, no substitution of the
    // procedure's own, no marks.
    for (Constraint* c : constraints) {
      if (c->substituted_param) DBgive_up_substitution(c, d);
      if (!(c->mflg & DBxf_was_frozen)) c->chg &= ~DBchg_freeze_mask;
    }
    for (Param* p : params) p->chg &= ~DBchg_freeze_mask;
    for (auto& [r, level] : levels) r->chg = (r->chg & ~DBchg_freeze_mask) | level;
    for (Param* p : params) p->mflg &= ~op_marks;
    for (Constraint* c : constraints) c->mflg &= ~(op_marks & ~DBxf_written);
    for (Constraint* c : conflicts) c->mflg |= DBxf_conflict;
  }

  const std::vector<Text_elem*> texts = result == 0 ? texts_in_set(d) : std::vector<Text_elem*>{};
  if (result != 0) {
    for (size_t i = 0; i < params.size(); ++i) params[i]->value = snapshot.values[i];
    DBinvalidate_dependents();
  } else {
    DBinvalidate_dependents();
    for (size_t i = 0; i < params.size(); ++i) {
      Param* p = params[i];
      const double now = p->defining_expression ? DBeval(p) : p->value;
      if (now == snapshot.values[i]) continue;
      p->value = snapshot.values[i];
      DBset_double(&p->value, now);
    }
  }
  // Break mode checks the result while no constraint is substituted yet: a
  // substitution offered now would make an unsatisfied tie hold by moving
  // its dependent parameter, unrecorded.
  const bool break_failed = break_mode && (result != 0 || !break_check(d));
  for (Constraint* c : constraints) {
    if (!(c->mflg & DBxf_written)) continue;
    c->mflg &= ~DBxf_written;
    DBfind_substitution(c, d);
  }
  DBinvalidate_dependents();
  if (result == 0) {
    for (Text_elem* x : texts) {
      const DBpoint at = DBapply_to_point(*t, DBpoint{x->x, x->y});
      if (at.x != x->x) DBset_double(&x->x, at.x);
      if (at.y != x->y) DBset_double(&x->y, at.y);
    }
    DBupdate_all_fillets(d);
    for (Genobj* g = d->instances; g; g = g->next)
      if (g->type == DBinst_block) static_cast<Inst_block*>(g)->box_valid = 0;
  }
  if (break_failed) {
    result = result ? result : DBno_solution;
    if (DBundo_available(d)) {
      DBundo(d);
      DBend_undo();
      DBbegin_undo();
    }
  }
  return result == 0 ? 1 : 0;
}

// --- the drag move --------------------------------------------------------------------------------------

int DBmove_selection(Drawing* d, double dx, double dy) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  Active_scope active(d);
  DBmark_transform_set(d);
  const DBtransform t = DBtranslation(dx, dy);
  if (DBapply_transform(DBdrag_transform_flags(), DBxf_move, DBtranslate_element, &t, d)) return 1;

  // The set cannot move alone: with nothing held in place the whole drawing
  // moves instead.
  bool held = false;
  for_each_grelem(d, [&](Genobj* e) { held = held || DBis_frozen(e) || DBis_fixed_point(e); });
  if (held) return 0;
  for (Genobj* p = d->params; p; p = p->next) p->mflg &= ~DBparam_moved;
  // Each shifted parameter once, with its value before and the one wanted.
  // A dependent parameter is not written: its definition must give it the
  // shifted value by itself.
  struct Shift {
    Param* p;
    double before, wanted;
  };
  std::vector<Shift> shifts;
  auto shift = [&](Param* p, double by) {
    if (!p || (p->mflg & DBparam_moved)) return;
    p->mflg |= DBparam_moved;
    shifts.push_back({p, p->value, p->value + by});
    if (!p->defining_expression) p->value += by;
  };
  for (Genobj* e = d->grelem_set ? d->grelem_set->celems : nullptr; e; e = e->next) {
    auto* l = static_cast<Cline*>(e);
    if (e->type == DBhcline) shift(l->coord, dy);
    else if (e->type == DBvcline) shift(l->coord, dx);
    else if (e->type == DBacline && l->chang && l->chang->a && l->chang->b)
      shift(l->coord, -(l->chang->a->value * dx + l->chang->b->value * dy));
  }
  for (Genobj* g = d->instances; g; g = g->next) {
    if (g->type != DBinst_block) continue;
    shift(static_cast<Inst_block*>(g)->tx, dx);
    shift(static_cast<Inst_block*>(g)->ty, dy);
  }
  for (Genobj* e = d->grelem_set ? d->grelem_set->cpts : nullptr; e; e = e->next) {
    shift(static_cast<Char_pt*>(e)->xparam, dx);
    shift(static_cast<Char_pt*>(e)->yparam, dy);
  }
  for (Genobj* p = d->params; p; p = p->next) p->mflg &= ~DBparam_moved;
  // A constraint on absolute positions (an equality with a constant) does
  // not survive the whole drawing moving: then nothing moves.
  DBreevaluate_dependents(d);
  bool moved_rigidly = all_satisfied(d);
  const double tol = tolerance(d);
  for (const Shift& s : shifts)
    if (moved_rigidly && std::fabs(DBeval(s.p) - s.wanted) > tol) moved_rigidly = false;
  for (const Shift& s : shifts) {
    if (s.p->defining_expression) continue;
    const double now = s.p->value;
    s.p->value = s.before;
    if (moved_rigidly && now != s.before) DBset_double(&s.p->value, now);
  }
  DBreevaluate_dependents(d);
  if (!moved_rigidly) return 0;
  for (Genobj* e = d->grelem_set ? d->grelem_set->texts : nullptr; e; e = e->next) {
    if (e->sel <= 0 || !DBis_text(e->type)) continue;
    auto* x = static_cast<Text_elem*>(e);
    DBset_double(&x->x, x->x + dx);
    DBset_double(&x->y, x->y + dy);
  }
  DBinvalidate_dependents();
  DBupdate_all_fillets(d);
  return 1;
}
