// Freezing and fixed points (see freeze.h).
//
// Freezing decides which elements are to be frozen (the scratch mark 0x80
// of the elements), gives them level 16 and runs the propagation. The
// propagation recomputes everything else from the frozen elements and the
// fixed points, so it can run after any change of them; it writes a level
// only where it changes, so that the undo chain holds the real changes.
#include "DB/SOLVE/freeze.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/symbols.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DIM/dim.h"
#include "DB/pending_hooks.h"
#include "DB/registry.h"
#include "DB/undo.h"
#include "EI/ei.h"

namespace {

constexpr uint32_t mark = DBmark_scratch;

bool marked(const Genobj* e) { return e && (e->mflg & mark); }
void set_mark(Genobj* e, bool on) {
  if (!e) return;
  if (on) e->mflg |= mark;
  else e->mflg &= ~mark;
}

// The element's look changed: it is drawn again after the command.
void note_redraw(Genobj* e) {
  if ((e->chg & DBchg_redraw_mask) == 0) e->chg |= DBchg_changed;
}

std::vector<Genobj*> all_elements(Drawing* d) {
  std::vector<Genobj*> out;
  for (Genobj* e = DBfirst_grelem(d); e; e = DBnext_grelem(d)) out.push_back(e);
  return out;
}

void raise_element(Genobj* e) {
  if (DBfreeze_level(e) >= DBchg_frozen_user) return;
  DBraise_freeze_level(e, DBchg_frozen_user);
  note_redraw(e);
}

void clear_element(Genobj* e) {
  if (!DBis_frozen(e)) return;
  DBclear_freeze_level(e, DBchg_frozen_user);
  note_redraw(e);
}

// A construction element the user sees (not hidden by the user, not a
// never-visible helper).
bool shown(const Genobj* e) {
  return !(e->mflg & DBmark_hidden) && !static_cast<const Celem*>(e)->hidden;
}

// The elements whose freezing freezes `e` along: the end points of lines
// and arcs, a circle's centre element, a spline's control points and fit
// points.
template <class Visit>
void for_each_sub_element(Genobj* e, Visit&& visit) {
  switch (e->type) {
    case DBoline:
      visit(static_cast<Oline*>(e)->pt1);
      visit(static_cast<Oline*>(e)->pt2);
      break;
    case DBoarc:
      visit(static_cast<Oarc*>(e)->pt1);
      visit(static_cast<Oarc*>(e)->pt2);
      break;
    case DBccircle:
      visit(static_cast<Ccircle*>(e)->center);
      break;
    case DBocircle:
      visit(static_cast<Ocircle*>(e)->ccircle);
      break;
    case DBspline: {
      auto* sp = static_cast<Spline*>(e);
      long n = std::min<long>(sp->npoints, DBgroup_capacity(sp));
      for (long i = 0; i < n; ++i) visit(sp->points()[i]);
      for (List* node = sp->fit_points; node; node = node->next) visit(node->data);
      break;
    }
    default:
      break;
  }
}

// The parameters that place `e`.
template <class Visit>
void for_each_element_param(Genobj* e, Visit&& visit) {
  switch (e->type) {
    case DBchar_pt:
      visit(static_cast<Char_pt*>(e)->xparam);
      visit(static_cast<Char_pt*>(e)->yparam);
      break;
    case DBhcline:
    case DBvcline:
      visit(static_cast<Cline*>(e)->coord);
      break;
    case DBacline: {
      auto* l = static_cast<Cline*>(e);
      visit(l->coord);
      if (l->chang) {
        visit(l->chang->a);
        visit(l->chang->b);
      }
      break;
    }
    case DBccircle:
      visit(static_cast<Ccircle*>(e)->radius);
      break;
    case DBoarc:
      if (Ccircle* c = static_cast<Oarc*>(e)->ccircle) {
        visit(c->radius);
        if (c->center) {
          visit(c->center->xparam);
          visit(c->center->yparam);
        }
      }
      break;
    case DBequation: {
      Genobj* object = static_cast<Equation*>(e)->object;
      if (object && object->type == DBconstraint)
        DBvisit_residual_params(static_cast<Constraint*>(object)->residual, 0, [&](Param* p) { visit(p); });
      break;
    }
    default:
      if (DBis_dim(e->type)) {
        auto* dim = static_cast<Dimension*>(e);
        visit(dim->value);
        if (dim->label && dim->label->value && dim->label->value->type == DBparam)
          visit(static_cast<Param*>(dim->label->value));
      }
      break;
  }
}

// Step 4: a constraining dimension whose value the frozen records now
// determine measures instead of driving.
void make_reference_if_determined(Genobj* e, Drawing* d) {
  auto* dim = static_cast<Dimension*>(e);
  if (DBis_frozen(dim) || !dim->value || !DBis_frozen(dim->value) || !dim->elements) return;
  bool switched = false;
  if (dim->constraint && dim->constraint->constr_class != 0) {
    DBset_int(&dim->constraint->constr_class, 0);
    switched = true;
  }
  DBset_param_state(dim->value, DBparam_variable);
  DBclear_freeze_level(dim->value, DBchg_frozen_prop);
  note_redraw(dim);
  if (switched) DBrefresh_dimension_text(dim, d);
}

// The Fix command's check: a point that is neither frozen nor fixed but
// whose position the conflict marking found over-determined.
bool free_point_overdetermined(Drawing* d) {
  for (Char_pt* p = DBfirst_cpt(d); p; p = DBnext_cpt(d)) {
    if (DBis_frozen(p) || p->fixed_point) continue;
    if ((p->xparam && (p->xparam->mflg & DBparam_mark)) || (p->yparam && (p->yparam->mflg & DBparam_mark)))
      return true;
  }
  return false;
}

}  // namespace

// --- levels ------------------------------------------------------------------

void DBraise_freeze_level(Genobj* r, uint32_t level) {
  if (!FW_ASSERT(r != nullptr && (level == DBchg_frozen_prop || level == DBchg_frozen_user))) return;
  if (DBfreeze_level(r) < level) DBset_flags(&r->chg, level, DBchg_freeze_mask);
}

void DBclear_freeze_level(Genobj* r, uint32_t level) {
  if (!FW_ASSERT(r != nullptr)) return;
  uint32_t now = DBfreeze_level(r);
  if (now != 0 && now <= level) DBset_flags(&r->chg, 0, DBchg_freeze_mask);
}

bool DBhas_frozen_items(const Drawing* d) { return d && (d->settings.frozen_flags & DBfrozen_items_bit); }

void DBset_frozen_items(Drawing* d, bool on) {
  if (!FW_ASSERT(d != nullptr)) return;
  int32_t now = d->settings.frozen_flags;
  int32_t want = on ? (now | DBfrozen_items_bit) : (now & ~DBfrozen_items_bit);
  if (want != now) DBset_int(&d->settings.frozen_flags, want);
}

// --- propagation -------------------------------------------------------------

int DBpropagate_freeze(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  std::vector<Genobj*> elements = all_elements(d);

  // 1. The frozen elements and the fixed points.
  std::vector<Genobj*> work;
  for (Genobj* e : elements) {
    set_mark(e, DBis_frozen(e) || DBis_fixed_point(e));
    if (marked(e)) work.push_back(e);
  }
  if (work.empty()) {
    // Nothing frozen: nothing can be determined by frozen records either.
    for (Genobj* e : elements) clear_element(e);
    for (Genobj* c = d->constraints; c; c = c->next) DBclear_freeze_level(c, DBchg_frozen_user);
    for (Genobj* p = d->params; p; p = p->next) DBclear_freeze_level(p, DBchg_frozen_user);
    DBset_frozen_items(d, false);
    return 0;
  }
  DBset_frozen_items(d, true);

  // 2. Sub-elements along (to any depth: an object circle's construction
  // circle brings its centre), then level 16 and the parameters.
  std::vector<Genobj*> frozen;
  while (!work.empty()) {
    Genobj* e = work.back();
    work.pop_back();
    frozen.push_back(e);
    for_each_sub_element(e, [&](Genobj* sub) {
      if (sub && !marked(sub)) {
        set_mark(sub, true);
        work.push_back(sub);
      }
    });
  }
  std::unordered_set<const Param*> frozen_params;
  std::vector<Param*> to_raise;
  for (Genobj* e : frozen) {
    if (!DBis_fixed_point(e)) raise_element(e);
    for_each_element_param(e, [&](Param* p) {
      if (p && frozen_params.insert(p).second) to_raise.push_back(p);
    });
  }
  for (Param* p : to_raise) DBraise_freeze_level(p, DBchg_frozen_user);
  // Level 16 goes from every other parameter and from the constraints.
  // Level 8 is the conflict marking's to decide.
  for (Genobj* p = d->params; p; p = p->next)
    if (DBfreeze_level(p) == DBchg_frozen_user && !frozen_params.count(static_cast<Param*>(p)))
      DBclear_freeze_level(p, DBchg_frozen_user);
  for (Genobj* c = d->constraints; c; c = c->next)
    if (DBfreeze_level(c) == DBchg_frozen_user) DBclear_freeze_level(c, DBchg_frozen_user);
  for (Genobj* e : frozen) set_mark(e, false);

  // 3. What the frozen parameters determine gets level 8. The marking
  // starts from them alone: a constraint a refused operation flagged (and
  // through it the parameters it names) is not determined by anything
  // frozen.
  for (Genobj* c = d->constraints; c; c = c->next) c->mflg &= ~DBmark_scratch;
  const int ran = DBmark_conflicts(d) ? 1 : 0;
  if (ran) {
    for (Genobj** chain : {&d->params, &d->constraints}) {
      for (Genobj* r = *chain; r; r = r->next) {
        if (r->mflg & DBparam_mark) DBraise_freeze_level(r, DBchg_frozen_prop);
        else DBclear_freeze_level(r, DBchg_frozen_prop);
      }
    }
  }
  for (Genobj* g = d->constraints; g; g = g->next) {
    auto* c = static_cast<Constraint*>(g);
    if (g->type == DBconstraint && c->substituted_param && !DBparam_is_free(c->substituted_param))
      DBgive_up_substitution(c, d);
  }

  // 4. Dimensions whose value became frozen.
  for (Genobj* e : elements)
    if (DBis_dim(e->type)) make_reference_if_determined(e, d);
  return ran;
}

// --- freezing and fixing --------------------------------------------------------

void DBfreeze_elements(Drawing* d, bool (*chosen)(const Genobj*), bool freeze) {
  if (!FW_ASSERT(d != nullptr && chosen != nullptr)) return;
  std::vector<Genobj*> elements = all_elements(d);

  // Which elements are to be frozen: the chosen ones, as `freeze` says; the
  // others as they are.
  std::vector<char> was_frozen(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    Genobj* e = elements[i];
    was_frozen[i] = DBis_frozen(e);
    set_mark(e, chosen(e) ? freeze : static_cast<bool>(was_frozen[i]));
  }
  // A spline unfrozen releases its control points; an object circle takes
  // its construction circle along either way.
  for (size_t i = 0; i < elements.size(); ++i) {
    Genobj* e = elements[i];
    if (marked(e) == static_cast<bool>(was_frozen[i])) continue;
    if (e->type == DBspline && !marked(e)) {
      auto* sp = static_cast<Spline*>(e);
      long n = std::min<long>(sp->npoints, DBgroup_capacity(sp));
      for (long k = 0; k < n; ++k) set_mark(sp->points()[k], false);
    } else if (e->type == DBocircle) {
      set_mark(static_cast<Ocircle*>(e)->ccircle, marked(e));
    }
  }
  // A hidden construction element tied to a point that stays free is not
  // frozen with the rest.
  for (Genobj* g = d->constraints; g; g = g->next) {
    if (g->type != DBconstraint) continue;
    auto* c = static_cast<Constraint*>(g);
    Genobj* refs[3] = {c->element1, c->element2, c->element3};
    bool free_point = false;
    for (Genobj* r : refs) free_point |= r && r->type == DBchar_pt && !marked(r);
    if (!free_point) continue;
    for (Genobj* r : refs)
      if (r && DBis_celem(r->type) && marked(r) && !shown(r)) set_mark(r, false);
  }

  for (Genobj* e : elements) {
    if (marked(e)) raise_element(e);
    else clear_element(e);
    set_mark(e, false);
  }
  DBset_frozen_items(d, true);
  DBpropagate_freeze(d);
}

void DBunfreeze_all(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return;
  for (Genobj* e : all_elements(d)) clear_element(e);
  for (Genobj* c = d->constraints; c; c = c->next) DBclear_freeze_level(c, DBchg_frozen_user);
  for (Genobj* p = d->params; p; p = p->next) DBclear_freeze_level(p, DBchg_frozen_user);
  DBpropagate_freeze(d);  // the fixed points stay fixed
}

int DBset_fixed_point(Drawing* d, Char_pt* point, bool fixed) {
  if (!FW_ASSERT(d != nullptr && point != nullptr)) return 1;
  note_redraw(point);
  DBset_flags(&point->fixed_point, fixed ? 1 : 0, ~0u);
  const int ran = DBpropagate_freeze(d);
  return fixed && ran && free_point_overdetermined(d) ? 0 : 1;
}

int DBrefuse_frozen_selection(Drawing* d, const char* verb) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  for (Genobj* e = DBfirst_selected(d); e; e = DBnext_selected(d)) {
    if (DBis_frozen(e) || DBis_fixed_point(e)) {
      EImessage_format(437, EIstyle_warning, {verb ? verb : ""});
      return 1;
    }
  }
  return 0;
}
