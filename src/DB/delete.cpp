// The delete pass, collection, the copy closure and the layer rule.
//
// Sections:
//   keep classes         what keeps a suspect alive
//   walking              one explicit-stack walk over the field tables
//   the delete pass      orphan points, propagation, protection, rescue,
//                        substitutions, collection, removal
//   deleting, collecting DBdelete_selected, DBdelete_element, DBcollect
//   copy closure         DBmark_copy_closure
//   layers               DBpropagate_layers, DBmove_selection_to_layer
//
// Every walk is one pass over the records reachable from the drawing, with
// its own stack (drawings are deep: long chains, long dependency paths), so
// a delete costs the size of the drawing once per step, never once per
// removed record. Block definitions are never entered: nothing of them is
// collected by a delete of the drawing that uses them.
#include "DB/delete.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DB/CONSTRNT/constr_types.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/symbols.h"
#include "DB/dbcheck.h"
#include "DB/grelem.h"
#include "DB/pending_hooks.h"
#include "DB/rangetree.h"
#include "DB/sweep.h"
#include "DB/registry.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "DB/lists.h"

namespace {

constexpr uint32_t kDel = DBmark_a;       // to delete / to copy
constexpr uint32_t kSuspect = DBmark_b;   // suspect / shared
constexpr uint32_t kVisited = DBmark_visited;
constexpr uint32_t kChains = 0x10;        // chains walked by the rescue walk
constexpr uint32_t kOrphan = DBmark_scratch;
constexpr uint32_t kCandidate = DBmark_200;

bool g_included_points = false;
bool g_running = false;

Genobj* load(Genobj** field) {
  Genobj* t;
  std::memcpy(&t, field, sizeof t);
  return t;
}

bool dead(const Genobj* r) { return (r->mflg & (kDel | kSuspect)) != 0; }

}  // namespace

// --- keep classes ------------------------------------------------------------

int DBkeep_class_of_type(int type) {
  switch (type) {
    case DBchar_pt: case DBfillet: case DBdim_text: case DBchang:
      return DBkeep_ref;
    case DBparam: case DBrange_tree:
      return DBkeep_strong;
    case DBconstraint:
      return DBkeep_by_constraint;
    case DBtype_none: case DBparallel_dim: case DBparam_set: case DBdimension: case DBfree_type:
      return DBkeep_never;
    default:
      break;
  }
  if (type >= DBhcline && type <= DBocircle) return DBkeep_any;  // 7 is handled above
  if (type >= DBhdim && type <= DBiyy_dim) return DBkeep_any;
  if (type >= DBlogic_constr && type <= DBlong_undo) return DBkeep_never;
  if (type >= DBml_symtab_genobj && type <= DBml_sub_stack) return DBkeep_never;
  if (type == DBnode) return DBkeep_never;
  if (type > 0 && type < DBtype_count) return DBkeep_any;  // texts, symbols, lists, strings, regions...
  return DBkeep_never;
}

int DBkeep_class_of_constraint_type(int t) {
  if (t >= 1 && t <= 12) return DBkeep_strong;
  if (t == 0 || t == 13 || t == 18) return DBkeep_never;
  if ((t >= 28 && t <= 31) || t == 36 || t == 37) return DBkeep_ref;
  if (t == DBdim_label_constr) return DBkeep_strong;
  if (t > 0 && t < DBconstr_type_count) return DBkeep_strong_or_chain;
  return DBkeep_never;
}

int DBkeep_class(const Genobj* r) {
  if (r->type == DBconstraint) return DBkeep_class_of_constraint_type(static_cast<const Constraint*>(r)->constr_type);
  if (r->type == DBregion) {
    auto* g = const_cast<Region*>(static_cast<const Region*>(r));
    Genobj* first = g->member_count > 0 && DBgroup_capacity(g) > 0 ? g->members()[0] : nullptr;
    if (first && (first->type == DBoline || first->type == DBoarc || first->type == DBspline)) return DBkeep_strong;
    return DBkeep_any;
  }
  return DBkeep_class_of_type(r->type);
}

void DBset_selection_included_points(bool on) { g_included_points = on; }
bool DBselection_included_points() { return g_included_points; }

// --- walking -----------------------------------------------------------------

namespace {

// Records the walks never enter: other drawings (block definitions, the
// parent of a block) and the point search tree, an index whose nodes refer
// to every point and decide nothing.
bool enterable(const Genobj* r, const Drawing* root) {
  if (!r || !DBis_live(r)) return false;
  if (r->type == DBdrawing && r != root) return false;
  return r->type != DBrange_tree;
}

// The followed fields of a record: P, p, X and the members of L chains.
// `visit(letter, field)` for single references; `chain(field)` for chain heads.
template <class Single, class Chain>
void for_fields(Genobj* r, Single single, Chain chain) {
  DBfor_each_ref_field(r, [&](char letter, Genobj** field) {
    switch (letter) {
      case 'P': case 'p': case 'X':
        single(letter, field);
        break;
      case 'L':
        chain(field);
        break;
      default:
        break;  // D, l, Z, F: not followed
    }
  });
}

// Visits every record reachable from the drawing once (visited mark),
// following P, p, X and chains; `expand(r)` says whether to look inside r.
template <class Visit, class Inside>
void walk_all(Drawing* d, Visit visit, Inside inside) {
  DBsweep_begin();
  std::vector<Genobj*> stack;
  auto reach = [&](Genobj* t) {
    if (!enterable(t, d) || (t->mflg & kVisited)) return;
    t->mflg |= kVisited;
    stack.push_back(t);
  };
  reach(d);
  while (!stack.empty()) {
    Genobj* r = stack.back();
    stack.pop_back();
    visit(r);
    if (!inside(r)) continue;
    for_fields(
        r, [&](char, Genobj** f) { reach(load(f)); },
        [&](Genobj** head) {
          for (Genobj* m = load(head); m && DBis_live(m); m = m->next) reach(m);
        });
  }
}

// The reachable records in walk order.
std::vector<Genobj*> reachable(Drawing* d) {
  std::vector<Genobj*> out;
  walk_all(d, [&](Genobj* r) { out.push_back(r); }, [](Genobj*) { return true; });
  return out;
}

bool is_point_on(int t) { return (t >= 13 && t <= 17) || t == 23 || t == 24 || t == 41 || t == 42 || t == 45 || t == 46; }
bool counts_as_point_on(int t) { return (t >= 13 && t <= 17) || t == 23 || t == 41 || t == 45 || t == 46; }

Genobj* const* elements_of(const Constraint* c, Genobj* out[3]) {
  out[0] = c->element1;
  out[1] = c->element2;
  out[2] = c->element3;
  return out;
}

bool any_element_marked(const Constraint* c) {
  Genobj* e[3];
  elements_of(c, e);
  for (Genobj* g : e)
    if (g && DBis_live(g) && (g->mflg & kDel)) return true;
  return false;
}

// --- the pass, step by step -------------------------------------------------

// A point is an orphan when nothing but point-on constraints of at most one
// element holds it.
void mark_orphan_points(Drawing* d) {
  Grelem_set* s = d->grelem_set;
  if (!s) return;
  for (Genobj* g = s->cpts; g; g = g->next) {
    auto* p = static_cast<Char_pt*>(g);
    if (!p->fixed_point && !p->point_graphics && !(p->chg & DBchg_exported) && !(p->mflg & kDel))
      p->mflg |= kCandidate;
  }
  for (Genobj* g = d->constraints; g; g = g->next) {
    auto* c = static_cast<Constraint*>(g);
    if (g->type != DBconstraint || (g->mflg & kDel) || !counts_as_point_on(c->constr_type)) continue;
    if (any_element_marked(c)) continue;
    Genobj* e[3];
    elements_of(c, e);
    for (Genobj* pt : e) {
      if (!pt || pt->type != DBchar_pt || !(pt->mflg & kCandidate)) continue;
      if (pt->mflg & kOrphan) pt->mflg &= ~(kOrphan | kCandidate);  // on a second element
      else pt->mflg |= kOrphan;
      break;
    }
  }
  auto blind = [](Genobj* r) {
    if (r->mflg & kDel) return true;
    if (r->type == DBconstraint && is_point_on(static_cast<Constraint*>(r)->constr_type)) return true;
    if (r->type == DBdim_text) {
      Dimension* dim = static_cast<Dim_text*>(r)->dimension;
      if (dim && DBis_live(dim) && (dim->mflg & kDel)) return true;
    }
    if (r->type == DBoarc) {
      Ccircle* c = static_cast<Oarc*>(r)->ccircle;
      if (c && DBis_live(c) && (c->mflg & kDel)) return true;
    }
    return false;
  };
  walk_all(
      d,
      [&](Genobj* r) {
        if (blind(r)) return;
        // Single references name a point; chain membership does not.
        for_fields(
            r,
            [&](char, Genobj** f) {
              Genobj* t = load(f);
              if (t && DBis_live(t) && t->type == DBchar_pt) t->mflg &= ~(kOrphan | kCandidate);
            },
            [](Genobj**) {});
      },
      [&](Genobj* r) { return !blind(r); });
  for (Genobj* g = s->cpts; g; g = g->next)
    if (g->mflg & kOrphan) g->mflg |= kDel;
}

// Holders by target, over P and p fields: a propagation from the marked
// records along it reaches every record that depends on one of them.
struct Dependents {
  std::unordered_map<const Genobj*, int> first;
  std::vector<std::pair<Genobj*, int>> edges;  // holder, next edge
  void add(const Genobj* target, Genobj* holder) {
    auto [it, fresh] = first.try_emplace(target, -1);
    edges.emplace_back(holder, it->second);
    it->second = static_cast<int>(edges.size()) - 1;
  }
  // Marks for deletion every holder, transitively, of the records given.
  void propagate(std::vector<Genobj*> work) {
    while (!work.empty()) {
      Genobj* t = work.back();
      work.pop_back();
      auto it = first.find(t);
      if (it == first.end()) continue;
      for (int e = it->second; e >= 0; e = edges[static_cast<size_t>(e)].second) {
        Genobj* h = edges[static_cast<size_t>(e)].first;
        if (h->mflg & kDel) continue;
        h->mflg |= kDel;
        work.push_back(h);
      }
    }
  }
};

Dependents build_dependents(Drawing* d, std::vector<Genobj*>* marked) {
  Dependents deps;
  walk_all(
      d,
      [&](Genobj* r) {
        FW_ASSERT(r->mflg & (kDel | kSuspect));
        if (r->mflg & kDel) marked->push_back(r);
        for_fields(
            r,
            [&](char letter, Genobj** f) {
              Genobj* t = load(f);
              // Weak references do not make their holder depend on the target
            // (a region's boundary is reached through its members).
            if (!t || !DBis_live(t) || letter == 'X') return;
              deps.add(t, r);
            },
            [](Genobj**) {});
      },
      [](Genobj*) { return true; });
  return deps;
}

// Clears both marks on every record of every block definition of `d`.
void protect_blocks(Drawing* d) {
  for (Genobj* b = d->blocks; b; b = b->next) {
    if (b == d || !DBis_live(b)) continue;
    walk_all(static_cast<Drawing*>(b), [](Genobj* r) { r->mflg &= ~(kDel | kSuspect); },
             [](Genobj*) { return true; });
  }
}

void protect_points(Drawing* d) {
  if (!d->grelem_set) return;
  for (Genobj* g = d->grelem_set->cpts; g; g = g->next) {
    auto* p = static_cast<Char_pt*>(g);
    if (p->fixed_point || p->point_graphics || (p->chg & DBchg_exported)) p->mflg &= ~kSuspect;
  }
}

// Directions no surviving line uses, constraints on deleted elements, and a
// null-axes constraint that lost its region's centroid or an axis.
void mark_changs_and_constraints(Drawing* d, Dependents& deps) {
  std::vector<Genobj*> fresh;
  for (Genobj* g = d->changs; g; g = g->next)
    if (!(g->mflg & kDel)) {
      g->mflg |= kDel | kOrphan;  // kOrphan: marked here, may be unmarked
    }
  if (d->grelem_set)
    for (Genobj* g = d->grelem_set->celems; g; g = g->next)
      if (g->type >= DBhcline && g->type <= DBacline && !(g->mflg & kDel)) {
        Chang* c = static_cast<Cline*>(g)->chang;
        if (c && DBis_live(c) && (c->mflg & kOrphan)) c->mflg &= ~(kDel | kOrphan);
      }
  for (Genobj* g = d->changs; g; g = g->next)
    if (g->mflg & kOrphan) {
      g->mflg &= ~kOrphan;
      fresh.push_back(g);
    }
  for (Genobj* g = d->constraints; g; g = g->next) {
    auto* c = static_cast<Constraint*>(g);
    if (g->mflg & kDel) continue;
    bool go = any_element_marked(c);
    if (!go && c->constr_type == DBnull_axes_constr && c->element1 && c->element1->type == DBregion) {
      auto* region = static_cast<Region*>(c->element1);
      auto survives = [](Genobj* r) { return r && DBis_live(r) && !(r->mflg & kDel); };
      if (!(survives(region->centroid) && survives(c->element2) && survives(c->element3))) {
        go = true;
        if (survives(region->null_axis_1)) DBset_ref(&region->null_axis_1, nullptr);
        if (survives(region->null_axis_2)) DBset_ref(&region->null_axis_2, nullptr);
      }
    }
    if (go) {
      g->mflg |= kDel;
      fresh.push_back(g);
    }
  }
  // What depends on these goes with them, so that nothing alive is left
  // naming a removed record.
  deps.propagate(std::move(fresh));
}

// The rescue walk: from the drawing, a suspect reached the right way for its
// class becomes alive and is expanded.
void rescue_from(Drawing* d, Genobj* start, char how) {
  struct Item {
    Genobj* r;
    char how;  // 'P' (P or p), 'X', 'C' chain member, 'R' root
  };
  std::vector<Item> stack{{start, how}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    Genobj* r = it.r;
    if (!enterable(r, d) || (r->mflg & kDel)) continue;
    if (r->mflg & kSuspect) {
      int cls = DBkeep_class(r);
      bool alive = false;
      switch (cls) {
        case DBkeep_any: alive = true; break;
        case DBkeep_ref: alive = it.how == 'P' || it.how == 'X'; break;
        case DBkeep_strong_or_chain: alive = it.how == 'P' || it.how == 'C'; break;
        case DBkeep_strong: alive = it.how == 'P'; break;
        default:
          FW_ASSERT(!"a record that never belongs to a drawing was reached by the delete pass");
          break;
      }
      if (alive || it.how == 'R') r->mflg &= ~kSuspect;
    }
    bool alive = !dead(r);
    if (alive && !(r->mflg & kVisited)) {
      r->mflg |= kVisited | kChains;
      for_fields(
          r, [&](char letter, Genobj** f) { stack.push_back({load(f), letter == 'X' ? 'X' : 'P'}); },
          [&](Genobj** head) {
            for (Genobj* m = load(head); m && DBis_live(m); m = m->next) stack.push_back({m, 'C'});
          });
    } else if (!alive && !(r->mflg & kChains)) {
      // A suspect's chains are walked all the same (its members may be kept
      // by membership); its single references wait until it becomes alive.
      r->mflg |= kChains;
      for_fields(
          r, [](char, Genobj**) {},
          [&](Genobj** head) {
            for (Genobj* m = load(head); m && DBis_live(m); m = m->next) stack.push_back({m, 'C'});
          });
    }
  }
}

// The constraints marked to go give up their substitutions before the
// rescue walk: a parameter a constraint defines by a part of its residual
// would otherwise keep that part alive through its definition, and the part
// would outlive the constraint. Their removal is recorded first (as below).
// Returns the other constraints of the dissolved rings.
std::vector<Constraint*> release_rings_early(Drawing* d, std::unordered_set<Constraint*>* noted) {
  std::vector<Constraint*> remembered;
  for (Genobj* g = d->constraints; g; g = g->next) {
    if (g->type != DBconstraint || !(g->mflg & kDel)) continue;
    auto* c = static_cast<Constraint*>(g);
    if (!c->ring_link && !c->substituted_param) continue;
    DBnote_removed(c);
    noted->insert(c);
    for (Constraint* k : DBring_of(c))
      if (k != c) remembered.push_back(k);
    DBundo_ring(c);
  }
  return remembered;
}

// Constraints that go give up their substitutions; their removal is
// recorded first, so that an undo gives the substitutions back before it
// links them again. The collection walk takes them off the list. Returns
// the alive constraints of the dissolved rings.
std::vector<Constraint*> release_constraints(Drawing* d, bool* any, const std::unordered_set<Constraint*>& noted) {
  std::vector<Constraint*> gone, remembered;
  for (Genobj* g = d->constraints; g; g = g->next)
    if (g->type == DBconstraint && dead(g)) gone.push_back(static_cast<Constraint*>(g));
  *any = !gone.empty();
  for (Constraint* c : gone) {
    if (!noted.count(c)) DBnote_removed(c);
    if (c->ring_link || c->substituted_param) {
      for (Constraint* k : DBring_of(c))
        if (k != c && !dead(k)) remembered.push_back(k);
      DBundo_ring(c);
    }
    if (DBcheck_target() == c) DBclear_check_target();
    DBindex_unlinking(d, c);
  }
  return remembered;
}

// Takes the dead members out of one chain in one pass, keeping what indexes
// the drawing's chains in step.
void unlink_dead_members(Drawing* d, Genobj** head) {
  for (Genobj** link = head; *link;) {
    Genobj* m = *link;
    if (!DBis_live(m)) break;
    if (m->type != DBlist && dead(m)) {
      *link = m->next;
      m->next = nullptr;
      if (m->type == DBchar_pt) DBcpt_tree_remove(d, static_cast<Char_pt*>(m));
      if (DBis_grelem(m->type)) d->settings.modified = 1;
      if (m->type == DBsymbol) {
        const char* name = DBsymbol_name(static_cast<Symbol*>(m));
        if (DBis_remote_name(name)) DBdde_drop_link(name);
      }
    } else {
      link = &m->next;
    }
  }
}

// The collection walk: every dead record in walk order. Afterwards (so that
// the walk still reaches what they lead to) chains are relinked around their
// dead members and weak references from alive records to dead ones become
// none.
std::vector<Genobj*> collect_dead(Drawing* d) {
  std::vector<Genobj*> out;
  std::vector<Genobj**> heads, weak;
  walk_all(
      d,
      [&](Genobj* r) {
        bool alive = !dead(r);
        if (!alive && r->type != DBlist) out.push_back(r);
        for_fields(
            r,
            [&](char letter, Genobj** f) {
              Genobj* t = load(f);
              if (!alive || !t || !DBis_live(t) || !enterable(t, d) || !dead(t)) return;
              if (letter != 'X') FW_ASSERT(!"an alive record refers through P or p to a deleted one");
              weak.push_back(f);  // never left naming a freed record
            },
            [&](Genobj** head) { heads.push_back(head); });
      },
      [](Genobj*) { return true; });
  for (Genobj** head : heads) unlink_dead_members(d, head);
  for (Genobj** f : weak) DBset_ref(f, nullptr);
  return out;
}

// Frees a removed record; its node chain stays while undo keeps the record.
void free_removed(Genobj* r) {
  Genobj** field = DBowned_node_field(r);
  Genobj* chain = field ? *field : nullptr;
  DBfree_genobj(r);
  if (DBis_live(r)) return;
  while (chain && DBis_live(chain) && chain->type == DBlist) {
    Genobj* following = static_cast<List*>(chain)->next;
    DBfree_genobj(chain);
    chain = following;
  }
}

UTfn_ref<void(Genobj*)>* g_callback = nullptr;

bool check_tables() {
  bool ok = true;
  for (int t = 0; t < DBtype_count; ++t) {
    int c = DBkeep_class_of_type(t);
    ok &= FW_ASSERT(c >= DBkeep_any && c <= DBkeep_by_constraint);
  }
  for (int t = 0; t < DBconstr_type_count; ++t) {
    int c = DBkeep_class_of_constraint_type(t);
    ok &= FW_ASSERT(c >= DBkeep_any && c <= DBkeep_by_constraint);
  }
  return ok;
}

// Initial marks of a pass: every reachable record a suspect, nothing marked.
void mark_all_suspect(Drawing* d) {
  walk_all(
      d, [](Genobj* r) { r->mflg = (r->mflg & ~(kDel | kChains | kOrphan | kCandidate)) | kSuspect; },
      [](Genobj*) { return true; });
}

}  // namespace

// --- the delete pass ----------------------------------------------------------

int DBdelete_pass(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  DBfeedback_clear();
  // A block definition being edited leaves its parent's block chain while
  // the pass runs, so that the walks do not run into its siblings.
  Drawing* parent = d->parent && DBis_live(d->parent) ? DBroot_drawing(d) : nullptr;
  Genobj** back_at = nullptr;
  if (parent && parent != d) {
    for (Genobj** link = &parent->blocks; *link; link = &(*link)->next)
      if (*link == d) {
        back_at = link;
        *link = d->next;
        break;
      }
  }

  mark_orphan_points(d);
  std::vector<Genobj*> marked;
  Dependents deps = build_dependents(d, &marked);
  deps.propagate(std::move(marked));
  protect_points(d);
  protect_blocks(d);
  mark_changs_and_constraints(d, deps);

  d->mflg &= ~(kDel | kSuspect);  // the drawing itself is alive by definition
  std::unordered_set<Constraint*> noted;
  std::vector<Constraint*> early = release_rings_early(d, &noted);
  for (Genobj* r : reachable(d)) r->mflg &= ~(kVisited | kChains);
  rescue_from(d, d, 'R');

  bool constraints_gone = false;
  std::vector<Constraint*> remembered = release_constraints(d, &constraints_gone, noted);
  for (Constraint* k : early)
    if (DBis_live(k) && !dead(k)) remembered.push_back(k);
  std::vector<Genobj*> gone = collect_dead(d);
  if (constraints_gone) DBindex_unlinked(d);

  if (g_callback)
    for (Genobj* r : gone) (*g_callback)(r);
  for (Genobj* r : gone)
    if (r->type != DBconstraint) DBnote_removed(r);
  for (Genobj* r : gone) r->mflg &= ~(kDel | kSuspect | kOrphan | kCandidate | kChains);
  for (Genobj* r : gone) free_removed(r);

  for (Constraint* c : remembered)
    if (DBis_live(c) && !dead(c)) DBfind_substitution(c, d);
  DBcollect_unused_symbols(d);
  DBpropagate_freeze(d);
  DBsubstitute_all(d);
  UTflush_node_pool();

  // No mark of the pass survives it.
  walk_all(d, [](Genobj* r) { r->mflg &= ~(kDel | kSuspect | kChains | kOrphan | kCandidate); },
           [](Genobj*) { return true; });
  if (back_at) {
    d->next = *back_at;
    *back_at = d;
  }
  return 1;
}

// --- deleting and collecting --------------------------------------------------

namespace {

void deselect_points_of(Genobj* e, Drawing* d) {
  auto off = [&](Genobj* p) {
    if (p && DBis_live(p) && p->sel > 0) DBdeselect_grelem(p, d);
  };
  switch (e->type) {
    case DBccircle: off(static_cast<Ccircle*>(e)->center); break;
    case DBoline: off(static_cast<Oline*>(e)->pt1); off(static_cast<Oline*>(e)->pt2); break;
    case DBoarc: off(static_cast<Oarc*>(e)->pt1); off(static_cast<Oarc*>(e)->pt2); break;
    case DBspline: {
      auto* s = static_cast<Spline*>(e);
      long n = std::min<long>(s->npoints, DBgroup_capacity(s));
      for (long i = 0; i < n; ++i) off(s->points()[i]);
      for (List* l = s->fit_points; l; l = l->next) off(l->data);
      break;
    }
    default: break;
  }
}

// Whether a selected point (or member) brings its element down with it.
bool built_on_selected(Genobj* e) {
  auto sel = [](Genobj* p) { return p && DBis_live(p) && p->sel > 0; };
  switch (e->type) {
    case DBccircle: return sel(static_cast<Ccircle*>(e)->center);
    case DBoline: return sel(static_cast<Oline*>(e)->pt1) || sel(static_cast<Oline*>(e)->pt2);
    case DBoarc: return sel(static_cast<Oarc*>(e)->pt1) || sel(static_cast<Oarc*>(e)->pt2);
    case DBspline: {
      auto* s = static_cast<Spline*>(e);
      long n = std::min<long>(s->npoints, DBgroup_capacity(s));
      for (long i = 0; i < n; ++i)
        if (sel(s->points()[i])) return true;
      for (List* l = s->fit_points; l; l = l->next)
        if (sel(l->data)) return true;
      return false;
    }
    case DBinst_block:
      for (List* l = static_cast<Inst_block*>(e)->members; l; l = l->next)
        if (sel(l->data)) return true;
      return false;
    default: return false;
  }
}

}  // namespace

int DBdelete_selected(Drawing* d, UTfn_ref<void(Genobj*)> callback) {
  if (!FW_ASSERT(d != nullptr) || !FW_ASSERT(!g_running)) return 0;
  check_tables();
  g_running = true;

  std::vector<Genobj*> selected;
  for (Genobj* g = DBfirst_selected(d); g; g = DBnext_selected(d)) selected.push_back(g);
  bool only_points = true;
  for (Genobj* g : selected) only_points &= g->type == DBchar_pt;
  if (!only_points) {
    // Deleting elements keeps the points they were built on (unless the
    // selection took the points too); what else goes is the pass's choice.
    if (!g_included_points)
      for (Genobj* g : selected)
        if (g->sel > 0) deselect_points_of(g, d);
    if (g_included_points) {
      // Only the centres of circles that are not themselves selected.
      if (d->grelem_set)
        for (Genobj* g = d->grelem_set->celems; g; g = g->next)
          if (g->type == DBccircle && g->sel <= 0) {
            Char_pt* c = static_cast<Ccircle*>(g)->center;
            if (c && c->sel > 0) DBdeselect_grelem(c, d);
          }
    } else {
      for (Genobj* g = d->instances; g; g = g->next)
        if (g->sel <= 0)
          for (List* l = static_cast<Inst_block*>(g)->members; l; l = l->next)
            if (l->data && l->data->sel > 0) DBdeselect_grelem(l->data, d);
    }
  }

  mark_all_suspect(d);
  for (Genobj* g = DBfirst_grelem(d); g; g = DBnext_grelem(d))
    if (g->sel > 0 || built_on_selected(g)) g->mflg |= kDel;
  DBdeselect_all(d);

  g_callback = &callback;
  int r = DBdelete_pass(d);
  g_callback = nullptr;
  g_running = false;
  return r;
}

int DBdelete_selected(Drawing* d) {
  return DBdelete_selected(d, [](Genobj*) {});
}

int DBdelete_element(Drawing* d, Genobj* element) {
  if (!FW_ASSERT(d != nullptr && element != nullptr)) return 0;
  DBdeselect_all(d);
  DBselect(element, 1);
  // One element alone: what it was built on stays unless orphaned.
  return DBdelete_selected(d);
}

int DBcollect(Drawing* d) {
  if (!FW_ASSERT(d != nullptr) || !FW_ASSERT(!g_running)) return 0;
  g_running = true;
  mark_all_suspect(d);
  int r = DBdelete_pass(d);
  g_running = false;
  return r;
}

// --- copy closure --------------------------------------------------------------

void DBmark_copy_closure(Drawing* d, int share_blocks) {
  if (!FW_ASSERT(d != nullptr)) return;
  std::vector<Genobj*> work;
  for (Genobj* r : reachable(d)) {
    r->mflg &= ~(kDel | kSuspect | kChains | kOrphan);
    if (r->sel > 0) {
      r->mflg |= kDel;
      work.push_back(r);
    }
  }
  auto mark = [&](Genobj* r) {
    if (!r || !DBis_live(r) || r->type == DBdrawing || r->type == DBrange_tree) return;
    if (r->mflg & (kDel | kSuspect)) return;
    r->mflg |= kDel;
    work.push_back(r);
  };
  while (!work.empty()) {
    // What a marked record holds through P comes along (one worklist, so
    // every record is looked at once).
    while (!work.empty()) {
      Genobj* r = work.back();
      work.pop_back();
      DBfor_each_ref_field(r, [&](char letter, Genobj** f) {
        if (letter == 'P') mark(load(f));
      });
    }
    // A copied instance takes its own copy of its block definition, or
    // refers to the existing one.
    for (Genobj* g = d->instances; g; g = g->next) {
      Drawing* b = static_cast<Inst_block*>(g)->block;
      if (!(g->mflg & kDel) || !b || !DBis_live(b) || (b->mflg & (kDel | kSuspect))) continue;
      std::vector<Genobj*> recs;
      walk_all(b, [&](Genobj* r) { recs.push_back(r); }, [](Genobj*) { return true; });
      for (Genobj* r : recs) {
        if (share_blocks) {
          r->mflg = (r->mflg & ~kDel) | kSuspect;
        } else if (!(r->mflg & kDel)) {
          r->mflg |= kDel;
          work.push_back(r);
        }
      }
    }
    // Constraints among copied (or shared) elements; a dimension's
    // constraint comes only with its dimension.
    for (Genobj* g = d->constraints; g; g = g->next) {
      auto* c = static_cast<Constraint*>(g);
      if ((g->mflg & kDel) || (c->constr_type >= 1 && c->constr_type <= 12)) continue;
      Genobj* e[3];
      elements_of(c, e);
      bool any = false, all = true;
      for (Genobj* x : e) {
        if (!x) continue;
        any = true;
        if (x->type != DBparam && !(x->mflg & (kDel | kSuspect))) all = false;
      }
      if (any && all) {
        g->mflg |= kDel;
        work.push_back(g);
      }
    }
  }
  if (d->grelem_set)
    for (Genobj* g = d->grelem_set->oelems; g; g = g->next)
      if (g->type == DBfillet) {
        auto* f = static_cast<Fillet*>(g);
        if (f->line1 && f->line2 && (f->line1->mflg & kDel) && (f->line2->mflg & kDel)) g->mflg |= kDel;
      }
}

// --- layers ----------------------------------------------------------------------

void DBpropagate_layers(Drawing* d) {
  if (!FW_ASSERT(d != nullptr) || !d->grelem_set) return;
  auto give = [](Genobj* p, int layer) {
    if (p && DBis_live(p) && DBis_grelem(p->type)) static_cast<Grelem*>(p)->layer = layer;
  };
  for (Genobj* g = d->grelem_set->oelems; g; g = g->next) {
    if (!DBis_visible(d, g)) continue;
    int layer = static_cast<Grelem*>(g)->layer;
    switch (g->type) {
      case DBoline: give(static_cast<Oline*>(g)->pt1, layer); give(static_cast<Oline*>(g)->pt2, layer); break;
      case DBoarc: give(static_cast<Oarc*>(g)->pt1, layer); give(static_cast<Oarc*>(g)->pt2, layer); break;
      case DBspline: {
        auto* s = static_cast<Spline*>(g);
        for (List* l = s->fit_points; l; l = l->next) give(l->data, layer);
        bool fit = (s->spline_type & 4) != 0;
        if (!fit || (s->whats_vis & 2)) {
          long n = std::min<long>(s->npoints, DBgroup_capacity(s));
          for (long i = 0; i < n; ++i) give(s->points()[i], layer);
        }
        break;
      }
      default: break;
    }
  }
  for (Genobj* g = d->instances; g; g = g->next) {
    if (!DBis_visible(d, g)) continue;
    for (List* l = static_cast<Inst_block*>(g)->members; l; l = l->next) give(l->data, static_cast<Grelem*>(g)->layer);
  }
}

int DBmove_selection_to_layer(Drawing* d, int layer) {
  if (!FW_ASSERT(d != nullptr) || layer < 1 || layer > 32) return 0;
  for (Genobj* g = DBfirst_selected(d); g; g = DBnext_selected(d)) {
    if (g->type == DBregion && !static_cast<Region*>(g)->hatched) continue;
    if (DBis_grelem(g->type) || g->type == DBregion || g->type == DBinst_block)
      DBset_int(&static_cast<Grelem*>(g)->layer, layer);
  }
  DBpropagate_layers(d);
  return 1;
}
