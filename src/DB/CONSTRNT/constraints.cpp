// Constraints: the type table, the argument slots and the builders, linking
// and unlinking with and without undo records, removal, and the protocols
// that add a constraint only when the drawing can be solved with it.
//
// A built constraint is in no drawing. Linking pushes it on the drawing's
// list (newest first) and runs substitution, which may make it define one
// of its parameters; unlinking undoes that ring first. The records of the
// undo layer are made only by the "recorded" variants, which are what
// DBadd and DBremove do with a constraint: a command's undo then takes the
// constraint out again (undoing its substitution) or puts it back (running
// substitution anew), and substitution itself is never recorded.
#include "DB/CONSTRNT/constraints.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/solver.h"
#include "DB/sweep.h"
#include "DB/registry.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "DB/olists.h"

namespace {

// --- the type table -------------------------------------------------------------

struct Type_entry {
  const char* name;
  int cls;
  const char* first;   // residual template over the argument slots
  const char* second;  // the one the current geometry may choose instead
};

// In type order; the templates of types built otherwise (regions, splines,
// equations, blocks, changs, equalities) are over their own arguments and
// are what their builders use.
const Type_entry kTypes[DBconstr_type_count] = {
    {"DBnot_a_constr", 2, nullptr, nullptr},
    {"DBhor_dim_constr", 1, "Maeb", "Mabe"},
    {"DBver_dim_constr", 1, "Mafc", "Macf"},
    {"DBptp_dim_constr", 1, "Pabcef", nullptr},
    {"DBrad_dim_constr", 1, "-ad", nullptr},
    {"DBdiam_dim_constr", 1, "Dad", nullptr},
    {"DBang_dim_constr", 1, "Gabcefhi", nullptr},
    {"DBarea_dim_constr", 1, "-ab", nullptr},
    {"DBprmom_dim_constr", 1, "-ab", nullptr},
    {"DBixx_dim_constr", 1, "-ab", nullptr},
    {"DBixy_dim_constr", 1, "-ab", nullptr},
    {"DBiyy_dim_constr", 1, "-ab", nullptr},
    {"DBpar_dim_constr", 1, nullptr, nullptr},
    {"DBgeneric_pt_on_constr", 2, nullptr, nullptr},
    {"DBpt_on_angcline_constr", 2, "Abcefg", nullptr},
    {"DBpt_on_hcline_constr", 2, "-ce", nullptr},
    {"DBpt_on_vcline_constr", 2, "-be", nullptr},
    {"DBpt_on_ccircle_constr", 2, "Pgbcef", nullptr},
    {"DBgeneric_tan_constr", 2, nullptr, nullptr},
    {"DBtan_ccircle_ccircle_constr", 2, "Xbcdefg", nullptr},
    {"DBtan_ccircle_angcline_constr", 2, "Ybcdefg", "Zbcdefg"},
    {"DBtan_ccircle_hcline_constr", 2, "Mdec", "Mdce"},
    {"DBtan_ccircle_vcline_constr", 2, "Mdeb", "Mdbe"},
    {"DBpt_on_spline_x_constr", 3, nullptr, nullptr},
    {"DBpt_on_spline_y_constr", 3, nullptr, nullptr},
    {"DBtan_to_spline_constr", 2, nullptr, nullptr},
    {"DBinvis_tan_to_spline_constr", 2, nullptr, nullptr},
    {" DBhermite_spline_constr", 3, "=ab", nullptr},
    {"DBequation_constr", 3, nullptr, nullptr},
    {"DBgreater_than_constr", 3, nullptr, nullptr},
    {"DBless_than_constr", 3, nullptr, nullptr},
    {"DBif_constr", 3, nullptr, nullptr},
    {"DBcent_x_constr", 3, "=ab", nullptr},
    {"DBcent_y_constr", 3, "=ab", nullptr},
    {"DBnull_axes_constr", 3, "+*-ce*ab*-*bb*aad", nullptr},
    {"DBdim_label_constr", 4, "-ab", nullptr},
    {"DBpre_solve_constr", 2, nullptr, nullptr},
    {"DBpost_solve_constr", 3, nullptr, nullptr},
    {"DBequal_cpt_xparams", 2, "-be", nullptr},
    {"DBequal_cpt_yparams", 2, "-cf", nullptr},
    {"DBchang_norm_constr", 3, "Uab", nullptr},
    {"DBpt_on_block_x", 2, nullptr, nullptr},
    {"DBpt_on_block_y", 2, nullptr, nullptr},
    {"DBinstance_scale_constr", 2, ";abc", nullptr},
    {"DBperp_changs_constr", 3, "Rabcd", nullptr},
    {"DBpt_on_oline_constr", 2, "_bcefgh", nullptr},
    {"DBpt_on_oarc_constr", 2, "$bcefghijk", nullptr},
    {"DBequality_constr", 2, "-ab", nullptr},
};

bool valid_type(int t) { return t >= 0 && t < DBconstr_type_count; }

// The types the geometric builder makes from elements now.
bool geometric(int t) {
  return (t >= DBhor_dim_constr && t <= DBang_dim_constr) ||
         (t >= DBpt_on_angcline_constr && t <= DBpt_on_ccircle_constr) ||
         (t >= DBtan_ccircle_ccircle_constr && t <= DBtan_ccircle_vcline_constr) || t == DBequal_cpt_xparams ||
         t == DBequal_cpt_yparams || t == DBpt_on_oline_constr || t == DBpt_on_oarc_constr;
}

bool is_dimension_type(int t) { return t >= DBhor_dim_constr && t <= DBpar_dim_constr; }

// --- argument slots ----------------------------------------------------------------

Param* xof(const Char_pt* p) { return p ? p->xparam : nullptr; }
Param* yof(const Char_pt* p) { return p ? p->yparam : nullptr; }

// How many slots an element takes, and what it puts there; 0 for an element
// no slot rule covers.
int element_slots(Genobj* e, Genobj* out[7]) {
  for (int i = 0; i < 7; ++i) out[i] = nullptr;
  switch (e->type) {
    case DBchar_pt: {
      auto* p = static_cast<Char_pt*>(e);
      out[0] = xof(p);
      out[1] = yof(p);
      return 3;
    }
    case DBhcline:
    case DBvcline:
      out[0] = static_cast<Cline*>(e)->coord;
      return 3;
    case DBacline: {
      auto* l = static_cast<Cline*>(e);
      if (l->chang) {
        out[0] = l->chang->a;
        out[1] = l->chang->b;
      }
      out[2] = l->coord;
      return 3;
    }
    case DBccircle: {
      auto* c = static_cast<Ccircle*>(e);
      out[0] = xof(c->center);
      out[1] = yof(c->center);
      out[2] = c->radius;
      return 3;
    }
    case DBoline: {
      auto* l = static_cast<Oline*>(e);
      out[0] = xof(l->pt1);
      out[1] = yof(l->pt1);
      out[2] = xof(l->pt2);
      out[3] = yof(l->pt2);
      return 4;
    }
    case DBoarc: {
      auto* a = static_cast<Oarc*>(e);
      out[0] = xof(a->pt1);
      out[1] = yof(a->pt1);
      out[2] = xof(a->pt2);
      out[3] = yof(a->pt2);
      if (a->ccircle) {
        out[4] = xof(a->ccircle->center);
        out[5] = yof(a->ccircle->center);
        out[6] = a->ccircle->radius;
      }
      return 7;
    }
    default: return 0;
  }
}

// Fills slots a, b, ...; `quiet` leaves an uncovered element without the
// assertion (for the index, which meets whatever is linked).
bool fill_slots(Param* value, Genobj* const elements[3], Genobj* slots[DBslot_count], bool quiet, bool three_each) {
  for (int i = 0; i < DBslot_count; ++i) slots[i] = nullptr;
  slots[0] = value;
  int next = 1;
  for (int k = 0; k < 3; ++k) {
    Genobj* e = elements[k];
    if (!e) {
      next += 3;
      continue;
    }
    Genobj* part[7];
    int n = element_slots(e, part);
    if (n == 0 || (three_each && n != 3)) {
      if (!quiet) FW_ASSERT(false);  // the builders are called with elements they cover
      return false;
    }
    if (next + n > DBslot_count) return false;
    for (int i = 0; i < n; ++i) slots[next + i] = part[i];
    next += n;
  }
  return true;
}

double value_of(Genobj* slot) { return slot ? DBeval(slot) : 0.0; }

// The template of a type for the current geometry (algorithm 2: the sign
// convention is fixed at creation).
const char* choose_template(int type, Genobj* const s[DBslot_count]) {
  const Type_entry& t = kTypes[type];
  const int b = 1, c = 2, e = 4, f = 5, g = 6;
  switch (type) {
    case DBhor_dim_constr: return value_of(s[e]) >= value_of(s[b]) ? t.first : t.second;
    case DBver_dim_constr: return value_of(s[c]) <= value_of(s[f]) ? t.first : t.second;
    case DBtan_ccircle_angcline_constr: {
      double side = value_of(s[e]) * value_of(s[b]) + value_of(s[f]) * value_of(s[c]) + value_of(s[g]);
      return side > 0 ? t.first : t.second;
    }
    case DBtan_ccircle_hcline_constr: return value_of(s[c]) <= value_of(s[e]) ? t.first : t.second;
    case DBtan_ccircle_vcline_constr: return value_of(s[e]) >= value_of(s[b]) ? t.first : t.second;
    default: return t.first;
  }
}

// Every letter the template uses must have something in its slot.
bool slots_cover(const char* tmpl, Genobj* const s[DBslot_count]) {
  for (const char* p = tmpl; *p; ++p)
    if (*p >= 'a' && *p <= 'z' && !s[*p - 'a']) return false;
  return true;
}

Constraint* build(int type, Drawing* d, Genobj* e1, Genobj* e2, Genobj* e3, Param* value) {
  if (!FW_ASSERT(d != nullptr) || !valid_type(type)) return nullptr;
  type = DBspecialize_constraint_type(type, e1, e2);
  if (type == 0) return nullptr;
  if (type == DBchang_norm_constr && e1 && e1->type == DBchang)
    return DBmake_chang_norm_constraint(static_cast<Chang*>(e1), d);
  if (type == DBperp_changs_constr && e1 && e2 && e1->type == DBchang && e2->type == DBchang)
    return DBmake_perp_changs_constraint(static_cast<Chang*>(e1), static_cast<Chang*>(e2), d);
  if (!geometric(type)) return nullptr;  // its elements are not built yet
  // A tangency takes its construction circle first.
  if (type >= DBtan_ccircle_ccircle_constr && type <= DBtan_ccircle_vcline_constr && e1 && e2 &&
      e1->type != DBccircle && e2->type == DBccircle)
    std::swap(e1, e2);
  Param* made = nullptr;
  if (is_dimension_type(type) && !value) {
    made = DBnew_param(DBdim_value, DBparam_constant, 0.0, d);
    if (!made) return nullptr;
    value = made;
  }
  Genobj* const elements[3] = {e1, e2, e3};
  Genobj* s[DBslot_count];
  Genobj* residual = nullptr;
  if (fill_slots(value, elements, s, false, false)) {
    const char* tmpl = choose_template(type, s);
    if (FW_ASSERT(tmpl && slots_cover(tmpl, s))) residual = DBbuild_from_template(tmpl, s, DBslot_count, d);
  }
  Constraint* c = residual ? DBnew_constraint(residual, e1, e2, e3) : nullptr;
  if (!c) {
    DBfree_expression(residual);
    if (made) {
      OLunlink(made, &d->params);
      DBfree_genobj(made);
    }
    return nullptr;
  }
  c->constr_type = type;
  c->constr_class = is_dimension_type(type) ? DBconstr_class_dimension : DBconstr_class_other;
  return c;
}

// --- the residual's nodes ----------------------------------------------------------

// Every Expression node (and String argument) of a tree, each once (trees
// may share sub-trees). Residuals are small; a large one is walked with a
// set instead of a list of the nodes seen.
std::vector<Genobj*> nodes_of(Genobj* root) {
  std::vector<Genobj*> out, stack{root};
  std::unordered_set<const Genobj*> seen_many;
  auto first_time = [&](Genobj* g) {
    if (!seen_many.empty()) return seen_many.insert(g).second;
    if (std::find(out.begin(), out.end(), g) != out.end()) return false;
    if (out.size() >= 32) {  // from now on by the set
      seen_many.insert(out.begin(), out.end());
      seen_many.insert(g);
    }
    return true;
  };
  while (!stack.empty()) {
    Genobj* g = stack.back();
    stack.pop_back();
    if (!g || (g->type != DBexpression && g->type != DBstring) || !first_time(g)) continue;
    out.push_back(g);
    if (g->type == DBexpression) {
      auto* e = static_cast<Expression*>(g);
      for (int i = 0; i < e->arg_count && i < 16; ++i) stack.push_back(e->args()[i]);
    }
  }
  return out;
}

// The undo records of a constraint's addition or removal cover its
// residual's nodes too: a chain that ends up owning the constraint (an
// addition undone, a removal kept) then owns and frees them with it.
void note_added(Constraint* c) {
  if (!DBundo_recording()) return;
  DBnote_added(c);
  for (Genobj* g : nodes_of(c->residual)) DBnote_added(g);
}
void note_removed(Constraint* c) {
  if (!DBundo_recording()) return;
  DBnote_removed(c);
  for (Genobj* g : nodes_of(c->residual)) DBnote_removed(g);
}

// Frees a constraint whose removal was noted; the frees wait while the undo
// chain keeps the records.
void free_removed(Constraint* c) {
  for (Genobj* g : nodes_of(c->residual)) DBfree_genobj(g);
  DBfree_genobj(c);
}

// The solver's check target must not outlive the constraint it names.
void forget_as_target(Constraint* c) {
  if (DBcheck_target() == c) DBclear_check_target();
}

// Pushes `c` on the list; 0 when it is there already (the index knows it)
// or is no constraint.
int push(Drawing* d, Constraint* c) {
  if (!FW_ASSERT(d != nullptr && c != nullptr && c->type == DBconstraint)) return 0;
  DBinit_constraints();
  if (!FW_ASSERT(c != d->constraints)) return 0;  // linked twice
  Genobj* old = d->constraints;
  d->constraints = OLpush(c, d->constraints);
  DBindex_linked(d, c, old);
  return 1;
}

// Takes `c` off the list: 0 when it is not there.
int take_off(Drawing* d, Constraint* c) {
  Genobj** link = &d->constraints;
  while (*link && *link != c) link = &(*link)->next;
  if (!*link) return 0;
  DBindex_unlinking(d, c);
  *link = c->next;
  c->next = nullptr;
  DBindex_unlinked(d);
  return 1;
}

bool g_implicit = true;

// A substitution still matches its ring: the parameter it defines is one
// its constraint's residual uses, and its definition uses only parameters
// of the ring's residuals (the definitions are built from their arguments).
bool still_matches(Constraint* c) {
  std::unordered_set<const Param*> used;
  for (Constraint* k : DBring_of(c)) DBfor_each_param(k->residual, [&](Param* q) { used.insert(q); });
  bool defines_own = false;
  DBfor_each_param(c->residual, [&](Param* q) { defines_own |= q == c->substituted_param; });
  if (!defines_own) return false;
  bool inside = true;
  DBfor_each_param(c->substituted_param->defining_expression, [&](Param* q) { inside &= used.count(q) != 0; });
  return inside;
}

// After an undo or redo: the index may name arguments that were swapped
// back, and a substitution may no longer match the residuals of its ring.
void after_undo(Drawing* d) {
  DBindex_invalidate(d);
  std::vector<Constraint*> stale;
  for (Genobj* g = d->constraints; g; g = g->next) {
    auto* c = static_cast<Constraint*>(g);
    if (g->type == DBconstraint && c->substituted_param && !still_matches(c)) stale.push_back(c);
  }
  for (Constraint* c : stale) {
    std::vector<Constraint*> ring = DBring_of(c);
    DBundo_ring(c);
    for (Constraint* k : ring) DBfind_substitution(k, d);
  }
}

bool g_initialised = false;

}  // namespace

void DBinit_constraints() {
  if (g_initialised) return;
  g_initialised = true;
  DBadd_undo_refresh(after_undo);
}

// --- the type table ------------------------------------------------------------------

const char* DBconstraint_type_name(int type) { return valid_type(type) ? kTypes[type].name : ""; }

int DBconstraint_type_class(int type) { return valid_type(type) ? kTypes[type].cls : DBconstr_class_other; }

const char* DBconstraint_template(int type, int which) {
  if (!valid_type(type)) return nullptr;
  return which == 0 ? kTypes[type].first : which == 1 ? kTypes[type].second : nullptr;
}

// --- building --------------------------------------------------------------------------

Constraint* DBnew_constraint(Genobj* residual, Genobj* e1, Genobj* e2, Genobj* e3) {
  auto* c = DBnew<Constraint>(DBconstraint);
  if (!c) return nullptr;
  c->residual = residual;
  c->element1 = e1;
  c->element2 = e2;
  c->element3 = e3;
  c->constr_type = DBnot_a_constr;
  c->constr_class = DBconstr_class_other;
  return c;
}

bool DBconstraint_slots(Param* value, Genobj* e1, Genobj* e2, Genobj* e3, Genobj* slots[DBslot_count]) {
  Genobj* const elements[3] = {e1, e2, e3};
  return fill_slots(value, elements, slots, false, false);
}

bool DBsubst_geometric_slots(Constraint* c, Genobj* slots[DBslot_count]) {
  if (!c) return false;
  Genobj* const elements[3] = {c->element1, c->element2, c->element3};
  Genobj* s[DBslot_count];
  if (!fill_slots(nullptr, elements, s, true, true)) return false;
  // The nine slots of the elements, without slot a.
  for (int i = 0; i < DBslot_count; ++i) slots[i] = i < 9 ? s[i + 1] : nullptr;
  return true;
}

int DBspecialize_constraint_type(int type, Genobj* e1, Genobj* e2) {
  if (type == DBgeneric_pt_on_constr) {
    switch (e2 ? e2->type : 0) {
      case DBhcline: return DBpt_on_hcline_constr;
      case DBvcline: return DBpt_on_vcline_constr;
      case DBacline: return DBpt_on_angcline_constr;
      case DBccircle: return DBpt_on_ccircle_constr;
      case DBoline: return DBpt_on_oline_constr;
      case DBoarc: return DBpt_on_oarc_constr;
      default: FW_ASSERT(false); return 0;
    }
  }
  if (type == DBgeneric_tan_constr) {
    Genobj* other = e1 && e1->type != DBccircle ? e1 : e2;
    if (e1 && e2 && e1->type == DBccircle && e2->type == DBccircle) other = e2;
    switch (other ? other->type : 0) {
      case DBhcline: return DBtan_ccircle_hcline_constr;
      case DBvcline: return DBtan_ccircle_vcline_constr;
      case DBacline: return DBtan_ccircle_angcline_constr;
      case DBccircle: return DBtan_ccircle_ccircle_constr;
      default: FW_ASSERT(false); return 0;
    }
  }
  return type;
}

Constraint* DBmake_geom_constraint(int type, Drawing* drawing, Genobj* e1, Genobj* e2, Genobj* e3) {
  return build(type, drawing, e1, e2, e3, nullptr);
}

Constraint* DBmake_dimension_constraint(int type, Drawing* drawing, Genobj* e1, Genobj* e2, Genobj* e3, Param* value) {
  if (!FW_ASSERT(is_dimension_type(type) && value != nullptr)) return nullptr;
  return build(type, drawing, e1, e2, e3, value);
}

Constraint* DBmake_thru_constraint(Drawing* drawing, Genobj* element, Char_pt* point) {
  if (!FW_ASSERT(element != nullptr && point != nullptr)) return nullptr;
  switch (element->type) {
    case DBhcline:
    case DBvcline:
    case DBacline:
    case DBccircle:
    case DBoline:
    case DBoarc: return DBmake_geom_constraint(DBgeneric_pt_on_constr, drawing, point, element, nullptr);
    default: return nullptr;  // points and object circles; splines are their layer's
  }
}

namespace {
// A constraint of `type` and `cls` over the residual built from `tmpl`; none
// (and nothing left behind) when either cannot be made.
Constraint* build(const char* tmpl, std::initializer_list<Genobj*> args, Genobj* e1, Genobj* e2, int type, int cls,
                  Drawing* drawing) {
  Genobj* r = DBbuild_from_template(tmpl, args, drawing);
  Constraint* c = r ? DBnew_constraint(r, e1, e2, nullptr) : nullptr;
  if (!c) {
    DBfree_expression(r);
    return nullptr;
  }
  c->constr_type = type;
  c->constr_class = cls;
  return c;
}
}  // namespace

Constraint* DBmake_chang_norm_constraint(Chang* chang, Drawing* drawing) {
  if (!FW_ASSERT(chang != nullptr && chang->a && chang->b)) return nullptr;
  return build("Uab", {chang->a, chang->b}, chang, nullptr, DBchang_norm_constr, DBconstr_class_structural, drawing);
}

Constraint* DBmake_perp_changs_constraint(Chang* c1, Chang* c2, Drawing* drawing) {
  if (!FW_ASSERT(c1 != nullptr && c2 != nullptr && c1->a && c1->b && c2->a && c2->b)) return nullptr;
  return build("Rabcd", {c1->a, c1->b, c2->a, c2->b}, c1, c2, DBperp_changs_constr, DBconstr_class_structural,
               drawing);
}

Constraint* DBmake_equality(Param* a, Param* b, Drawing* drawing) {
  if (!FW_ASSERT(a != nullptr && b != nullptr && drawing != nullptr)) return nullptr;
  Constraint* c = build("-ab", {a, b}, nullptr, nullptr, DBequality_constr, DBconstr_class_other, drawing);
  if (!c) return nullptr;
  if (!DBlink_constraint_recorded(drawing, c)) {
    DBfree_unlinked_constraint(c);
    return nullptr;
  }
  return c;
}

void DBset_implicit_constraints(bool on) { g_implicit = on; }
bool DBimplicit_constraints() { return g_implicit; }

Constraint* DBadd_implicit_constraint(int type, Char_pt* point, Genobj* line, Drawing* drawing) {
  if (!FW_ASSERT(drawing != nullptr && point != nullptr && line != nullptr)) return nullptr;
  const bool on_h = type == DBpt_on_hcline_constr;
  if (!FW_ASSERT((on_h && line->type == DBhcline) || (type == DBpt_on_vcline_constr && line->type == DBvcline)))
    return nullptr;
  Param* coord = static_cast<Cline*>(line)->coord;
  Param** own = on_h ? &point->yparam : &point->xparam;
  if (!FW_ASSERT(coord != nullptr && *own != nullptr)) return nullptr;

  if (!g_implicit) {
    // The point takes the line's parameter; its own leaves the drawing.
    Constraint* c = DBnew_constraint(nullptr, point, line, nullptr);
    if (!c) return nullptr;
    c->constr_type = type;
    Param* old = *own;
    DBset_ref(own, coord);
    if (DBremove(drawing, old)) DBfree_genobj(old);
    DBlink_constraint_unsubstituted(drawing, c);
    note_added(c);
    return c;
  }

  Constraint* c = build("-ab", {*own, coord}, point, line, type, DBconstr_class_other, drawing);
  if (!c) return nullptr;
  Param* p = *own;
  if (!DBparam_is_free(p) || DBparam_is_dependent(p) || DBdepends_on(coord, p)) {
    // Not a new point's parameter: ordinary linking decides.
    if (DBlink_constraint_recorded(drawing, c)) return c;
    DBfree_unlinked_constraint(c);
    return nullptr;
  }
  p->defining_expression = coord;
  c->substituted_param = p;
  c->ring_link = c;
  DBclear_value_current(p);
  DBeval(p);
  DBlink_constraint_unsubstituted(drawing, c);
  note_added(c);
  return c;
}

void DBfree_unlinked_constraint(Constraint* constraint) {
  if (!constraint) return;
  if (constraint->ring_link || constraint->substituted_param) DBundo_ring(constraint);
  forget_as_target(constraint);
  DBfree_expression(constraint->residual);
  constraint->residual = nullptr;
  DBfree_genobj(constraint);
}

// --- linking ---------------------------------------------------------------------------

int DBlink_constraint_unsubstituted(Drawing* drawing, Constraint* c) { return push(drawing, c); }

int DBlink_constraint(Drawing* drawing, Constraint* c) {
  if (!push(drawing, c)) return 0;
  DBfind_substitution(c, drawing);
  return 1;
}

int DBlink_constraint_recorded(Drawing* drawing, Constraint* c) {
  if (!DBlink_constraint(drawing, c)) return 0;
  note_added(c);
  return 1;
}

int DBunlink_constraint(Drawing* drawing, Constraint* c) {
  if (!FW_ASSERT(drawing != nullptr && c != nullptr)) return 0;
  DBundo_ring(c);
  forget_as_target(c);
  return take_off(drawing, c);
}

int DBrelink_constraint(Drawing* drawing, Constraint* c, Constraint* after, int substitute) {
  if (!FW_ASSERT(drawing != nullptr && c != nullptr && c->type == DBconstraint && c->next == nullptr)) return 0;
  Genobj* at = drawing->constraints;
  while (after && at && at != after) at = at->next;
  if (!after || !at) {
    if (!push(drawing, c)) return 0;
  } else {
    DBinit_constraints();
    c->next = after->next;
    after->next = c;
    DBindex_invalidate(drawing);  // the index follows pushes only
  }
  if (substitute) DBfind_substitution(c, drawing);
  return 1;
}

int DBunlink_constraint_recorded(Drawing* drawing, Constraint* c) {
  // Recording the removal of a constraint that was not there would hand the
  // undo chain a record someone else owns.
  if (!FW_ASSERT(DBunlink_constraint(drawing, c))) return 0;
  note_removed(c);
  return 1;
}

int DBremove_constraint(Constraint* c, Drawing* drawing) {
  if (!FW_ASSERT(drawing != nullptr && c != nullptr)) return 0;
  if (!DBunlink_constraint_recorded(drawing, c)) return 0;
  free_removed(c);
  return 1;
}

int DBdelete_marked_constraints(Drawing* drawing) {
  if (!FW_ASSERT(drawing != nullptr)) return 0;
  std::vector<Constraint*> gone;
  for (Genobj* g = drawing->constraints; g; g = g->next)
    if (g->type == DBconstraint && (g->mflg & DBmark_a)) gone.push_back(static_cast<Constraint*>(g));
  if (gone.empty()) return 1;
  for (Constraint* c : gone) {
    DBindex_unlinking(drawing, c);
    DBundo_ring(c);
    forget_as_target(c);
  }
  // One pass over the list takes them all off.
  for (Genobj** link = &drawing->constraints; *link;) {
    Genobj* g = *link;
    if (g->type == DBconstraint && (g->mflg & DBmark_a)) {
      *link = g->next;
      g->next = nullptr;
    } else {
      link = &g->next;
    }
  }
  DBindex_unlinked(drawing);
  for (Constraint* c : gone) {
    c->mflg &= ~DBmark_a;
    note_removed(c);
    free_removed(c);
  }
  return 1;
}

// --- adding with a check ----------------------------------------------------------------

namespace {

// The trial link of a constraint being added: taken off again however the
// trial ends, also when a raised failure passes through it.
class Trial_link {
 public:
  Trial_link(Drawing* d, Constraint* c) : d_(d), c_(c), linked_(DBlink_constraint(d, c) != 0) {
    if (linked_) DBset_check_target(c);
  }
  ~Trial_link() { end(); }
  Trial_link(const Trial_link&) = delete;
  Trial_link& operator=(const Trial_link&) = delete;
  bool linked() const { return linked_; }
  void end() {
    if (!linked_) return;
    linked_ = false;
    DBunlink_constraint(d_, c_);
    DBclear_check_target();
  }

 private:
  Drawing* d_;
  Constraint* c_;
  bool linked_;
};

// Links `c` for the trial, runs `check`, takes it off again; on success adds
// it properly.
template <class Check>
int add_checked(Constraint* c, Drawing* d, DBsolve_report* report, Check&& check) {
  if (report) *report = DBsolve_report{};
  if (!FW_ASSERT(c != nullptr && d != nullptr)) return DBno_solution;
  Trial_link trial(d, c);
  if (!trial.linked()) return DBno_solution;
  int result = check();
  trial.end();
  if (result == DBsolved && !DBlink_constraint_recorded(d, c)) result = DBno_solution;
  return result;
}

}  // namespace

int DBadd_constraint_and_solve(Constraint* c, Drawing* drawing, DBsolve_report* report) {
  return add_checked(c, drawing, report, [&] { return DBsolve_drawing(drawing, report); });
}

int DBadd_constraint_checked(Constraint* c, Drawing* drawing, DBsolve_report* report) {
  if (report) *report = DBsolve_report{};
  if (!FW_ASSERT(c != nullptr && drawing != nullptr)) return DBno_solution;
  if (is_dimension_type(c->constr_type) && drawing->settings.default_ref) return DBover_constrained;
  return add_checked(c, drawing, report, [&] { return DBcheck_independence(drawing, report); });
}

// --- merging parameters --------------------------------------------------------------------

int DBdelete_param_and_merge(Param* p, Param* q, Drawing* drawing) {
  if (!FW_ASSERT(p != nullptr && q != nullptr && drawing != nullptr && p != q)) return 0;
  if (!FW_ASSERT(!DBparam_is_dependent(p))) return 0;
  std::vector<Constraint*> users;
  for (Genobj* g = drawing->constraints; g; g = g->next) {
    auto* c = static_cast<Constraint*>(g);
    if (g->type == DBconstraint && c->residual && DBdepends_on(c->residual, p)) users.push_back(c);
  }
  for (Constraint* c : users) DBunlink_constraint(drawing, c);
  // Every reference to p in the drawing's records, except the chains that
  // hold records (p's own place in the parameter list goes below).
  // The unlinked users are reached through their residuals, since nothing
  // else need hold them.
  std::unordered_set<Genobj**> fields;
  auto look_into = [&](Genobj* r) {
    if (r == p || r->type == DBrange_tree || DBis_undo(r->type)) return;
    DBfor_each_ref_field(r, [&](char letter, Genobj** field) {
      if (letter == 'L' || letter == 'l' || letter == 'Z') return;
      if (*field == p) fields.insert(field);
    });
  };
  DBsweep(drawing, look_into);
  for (Constraint* c : users) {
    look_into(c);
    for (Genobj* g : nodes_of(c->residual)) look_into(g);
  }
  for (Genobj** field : fields) DBset_ref(field, q);
  // Users relinked in their old order (the list is newest first).
  for (auto it = users.rbegin(); it != users.rend(); ++it) DBlink_constraint(drawing, *it);
  if (DBremove(drawing, p)) DBfree_genobj(p);
  return 1;
}
