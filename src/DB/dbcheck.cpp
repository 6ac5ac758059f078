/*
 * Checks a drawing's database for dangling references, constraints on records outside the drawing,
 * a bad spare-node pool and records owned by two undo records, and counts records for the debug
 * display. Each chain walk stops after as many steps as there are live records, so a loop in a
 * corrupt database is reported instead of followed forever. The constraint and undo checks borrow
 * the scratch mark and take it off again.
 */
#include "DB/dbcheck.h"

#include "DB/context.h"
#include "DB/sweep.h"
#include "DB/undo.h"
#include "EI/ei.h"

Genobj** DBowned_node_field(Genobj* r) {
  if (!r) return nullptr;
  if (DBis_dim(r->type)) return reinterpret_cast<Genobj**>(&static_cast<Dimension*>(r)->elements);
  if (r->type == DBspline) return reinterpret_cast<Genobj**>(&static_cast<Spline*>(r)->fit_points);
  if (r->type == DBinst_block) return reinterpret_cast<Genobj**>(&static_cast<Inst_block*>(r)->members);
  return nullptr;
}

namespace {

// Visits every member of an owner chain; a chain longer than the pool is a
// loop that only a corrupt database holds.
void for_chain(Genobj* head, UTfn_ref<void(Genobj*)> visit) {
  long steps = 0;
  for (Genobj* m = head; m && DBis_live(m); m = m->next) {
    // More steps than there are live records can only be a cycle; the walk reports it and stops
    // rather than loop.
    if (++steps > DBlive_count()) {
      FW_DB_PROBLEM();
      return;
    }
    visit(m);
  }
}

void for_each_grelem(Drawing* d, UTfn_ref<void(Genobj*)> visit) {
  Grelem_set* g = d->grelem_set;
  if (!g || !DBis_live(g)) return;
  for (Genobj* chain : {g->celems, g->oelems, g->dims, g->cpts, g->texts, g->sixth}) for_chain(chain, visit);
}

// The drawing and its block definitions.
void for_each_drawing(Drawing* d, UTfn_ref<void(Drawing*)> visit) {
  visit(d);
  for_chain(d->blocks, [&](Genobj* b) {
    if (b->type == DBdrawing) visit(static_cast<Drawing*>(b));
  });
}

void for_each_undo(Drawing* d, UTfn_ref<void(Undo_record*)> visit) {
  long steps = 0;
  for (Genobj* u = d->undo_chain; u && DBis_live(u) && DBis_undo(u->type); u = static_cast<Undo_record*>(u)->next) {
    if (++steps > DBlive_count()) {
      FW_DB_PROBLEM();
      return;
    }
    visit(static_cast<Undo_record*>(u));
  }
}

bool freeze_free(const Genobj* r) { return (r->chg & DBchg_freeze_mask) == 0; }

}  // namespace

void DBfor_each_owned_node(UTfn_ref<void(List*)> visit, Drawing* d) {
  if (!d) return;
  auto owned = [&](Genobj* r) {
    Genobj** field = DBowned_node_field(r);
    if (!field) return;
    long steps = 0;
    // Each owned chain is walked only while its nodes are live List records, with its own step
    // bound.
    for (Genobj* n = *field; n && DBis_live(n) && n->type == DBlist; n = static_cast<List*>(n)->next) {
      if (++steps > DBlive_count()) {
        FW_DB_PROBLEM();
        return;
      }
      visit(static_cast<List*>(n));
    }
  };
  for_each_grelem(d, owned);
  for_chain(d->instances, owned);
}

int DBcheck_database(Drawing* d) {
  if (!FW_ASSERT(d && DBis_live(d))) return 1;
  int failed = 0;

  // 1. No reachable reference to a record that is no longer live.
  bool dangling = false;
  DBsweep_begin();
  // The first callback does nothing; any call of the second makes the check fail.
  DBsweep_from(d, [](Genobj*) {}, [&](Genobj*) { dangling = true; });
  if (dangling) {
    EIwarning(10001);
    ++failed;
  }

  // 2. Every constraint relates records of the drawing.
  DBfor_each_genobj([](Genobj* r) { r->mflg |= DBmark_scratch; });
  // Graphic elements include the regions and block instances, which live on
  // chains of their own.
  for_each_drawing(d, [](Drawing* dw) {
    auto clear = [](Genobj* r) { r->mflg &= ~DBmark_scratch; };
    for_each_grelem(dw, clear);
    for_chain(dw->regions, clear);
    for_chain(dw->instances, clear);
    for_chain(dw->params, clear);
    for_chain(dw->changs, clear);
  });
  // Every record was marked and lost the mark if a chain of the drawing or one of its blocks holds
  // it, so a constraint element still marked, or not live, fails the check.
  bool invalid = false;
  for_each_drawing(d, [&](Drawing* dw) {
    for_chain(dw->constraints, [&](Genobj* r) {
      if (r->type != DBconstraint) return;
      auto* c = static_cast<Constraint*>(r);
      for (Genobj* e : {c->element1, c->element2, c->element3})
        if (e && (!DBis_live(e) || (e->mflg & DBmark_scratch))) invalid = true;
    });
  });
  // Clearing the scratch mark on every record leaves none of this check's marks behind.
  DBfor_each_genobj([](Genobj* r) { r->mflg &= ~DBmark_scratch; });
  if (invalid) {
    EIwarning(10002);
    ++failed;
  }

  // 3. The spare-node pool holds only List records.
  bool pool_bad = false;
  long steps = 0;
  for (List* n = DBctx().spare_nodes; n; n = n->next) {
    // A freed record, a record of another type, or more nodes than live records fails the pool
    // check.
    if (!DBis_live(n) || n->type != DBlist || ++steps > DBlive_count()) {
      pool_bad = true;
      break;
    }
  }
  if (pool_bad) {
    EIwarning(10003);
    ++failed;
  }

  // 4. No record is owned by two undo records, and none owned is freed.
  bool twice = false;
  auto owned = [](Undo_record* u) -> Genobj* {
    if (u->type != DBptr_undo) return nullptr;
    auto* p = static_cast<Ptr_undo*>(u);
    return (p->owning & DBundo_owns_now) ? p->old : nullptr;
  };
  // Two passes find a record owned twice: the first marks every owned record, the second clears
  // the mark at the first owner it meets; if U1 and U2 both own R, U1 clears R's mark and U2 then
  // finds it clear.
  for_each_undo(d, [&](Undo_record* u) {
    Genobj* o = owned(u);
    if (o && DBis_live(o)) o->mflg |= DBmark_scratch;
  });
  for_each_undo(d, [&](Undo_record* u) {
    Genobj* o = owned(u);
    if (!o) return;
    // An owned record that is no longer live fails too.
    if (!DBis_live(o) || !(o->mflg & DBmark_scratch)) twice = true;
    else o->mflg &= ~DBmark_scratch;
  });
  if (twice) {
    EIwarning(10004);
    ++failed;
  }

  // The all-passed message shows only when no check failed; the result counts the failures, 0 to
  // 4.
  if (failed == 0) EIwarning(10000);
  return failed;
}

DBrecord_counts DBcount_records(Drawing* d) {
  DBrecord_counts c;
  if (!FW_ASSERT(d && DBis_live(d))) return c;
  for_chain(d->constraints, [&](Genobj* r) {
    if (r->type != DBconstraint) return;
    auto* k = static_cast<Constraint*>(r);
    ++c.constraints;
    if (k->substituted_param) ++c.substituted_constraints;
    else if (k->residual && k->constr_type != 37 && freeze_free(k)) ++c.solvable_constraints;
  });
  for_chain(d->params, [&](Genobj* r) {
    if (r->type != DBparam) return;
    auto* p = static_cast<Param*>(r);
    ++c.params;
    if (p->defining_expression) ++c.substituted_params;
    // A parameter counts as constant when its state is not 1 or it is frozen.
    if (p->state != 1 || !freeze_free(p)) ++c.constant_params;
  });
  DBsweep_begin();
  DBsweep_from(d, [](Genobj*) {}, [](Genobj*) {});
  // Sweeping from every global root as well means records reached only from them are not counted
  // as loose.
  DBfor_each_global_root([](Genobj* root) { DBsweep_from(root, [](Genobj*) {}, [](Genobj*) {}); });
  DBfor_each_genobj([&](Genobj* r) {
    if (!(r->mflg & DBmark_visited)) ++c.loose;
    if (r->type == DBfree_type) ++c.free;
  });
  return c;
}

std::string DBcount_text(const DBrecord_counts& c) {
  // Message 30001 takes the eight counts in the order of DBrecord_counts' fields.
  return EIformat(30001, {c.constraints, c.substituted_constraints, c.solvable_constraints, c.params,
                          c.substituted_params, c.constant_params, c.loose, c.free});
}

void DBshow_record_counts(Drawing* d) { EIprompt(DBcount_text(DBcount_records(d))); }
