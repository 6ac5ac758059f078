// Undo and redo: the undoable writes, the record events, the chain of one
// command, undo/redo as one step, and discarding with ownership.
//
// Two indexes keep the cost of the free path independent of the chain's
// length: the undo records by the record they remember (`old` of Ptr_undo),
// so that a free finds its owner at once; and the write records by field
// address, so that a record freed while a write record still points into it
// (a List node, which is never deferred) neutralises that record instead of
// leaving it to write freed memory on undo.
#include "DB/undo.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/context.h"
#include "DB/pending_hooks.h"
#include "DB/records.h"
#include "DB/SOLVE/symbols.h"
#include "DB/string_record.h"
#include "DB/sweep.h"
#include "EI/ei.h"
#include "DB/olists.h"

namespace {


bool g_undone = false;
bool g_discarding = false;
bool g_no_undo = false;
// Drawings whose chain lost records for lack of memory: it cannot be undone
// and is discarded at the next DBend_undo.
std::unordered_set<const Drawing*> g_unusable;
std::vector<void (*)(Drawing*)> g_refresh;

// Ptr_undo records by the record they remember, with the drawing whose chain
// holds them.
struct Old_entry {
  Ptr_undo* record;
  const Drawing* drawing;
};
std::unordered_multimap<const Genobj*, Old_entry> g_by_old;
// Write records by the address of their field.
std::multimap<uintptr_t, Undo_record*> g_by_address;

Drawing* active() { return DBctx().active_drawing; }

void index_old(Ptr_undo* u, const Drawing* d) {
  if (u->old) g_by_old.emplace(u->old, Old_entry{u, d});
}
// Returns the drawing the record was indexed with.
const Drawing* unindex_old(Ptr_undo* u) {
  if (!u->old) return nullptr;
  auto range = g_by_old.equal_range(u->old);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.record == u) {
      const Drawing* d = it->second.drawing;
      g_by_old.erase(it);
      return d;
    }
  return nullptr;
}
void index_address(Undo_record* u) {
  if (u->address) g_by_address.emplace(reinterpret_cast<uintptr_t>(u->address), u);
}
void unindex_address(Undo_record* u) {
  if (!u->address) return;
  auto range = g_by_address.equal_range(reinterpret_cast<uintptr_t>(u->address));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == u) {
      g_by_address.erase(it);
      return;
    }
}

// Out of memory while recording: stop for the rest of the command and keep
// the chain (what it owns stays allocated) until the next DBend_undo.
void recording_failed(Drawing* d) {
  d->undo_on = 0;
  g_unusable.insert(d);
  EIwarning(186);
}

// A new undo record at the front of the active drawing's chain, or none when
// recording is off or memory ran out.
template <class T>
T* new_record(int type, void* address) {
  Drawing* d = active();
  if (!d || !d->undo_on || g_unusable.count(d)) return nullptr;
  T* u = DBnew<T>(type);
  if (!u) {
    recording_failed(d);
    return nullptr;
  }
  u->address = static_cast<Genobj*>(address);
  u->valid = 1;
  u->next = static_cast<Undo_record*>(d->undo_chain);
  d->undo_chain = u;
  index_address(u);
  return u;
}

Ptr_undo* new_event(Genobj* record, int kind, uint32_t owning) {
  auto* u = new_record<Ptr_undo>(DBptr_undo, nullptr);
  if (!u) return nullptr;
  u->old = record;
  u->kind = kind;
  u->owning = owning;
  index_old(u, active());
  return u;
}

long chain_position_key(const Ptr_undo* u) {
  // Newest first in recording order; the chain is reversed after each undo.
  long s = static_cast<long>(DBsequence_of(u));
  return g_undone ? -s : s;
}

void free_chain(Drawing* d) {
  auto* chain = static_cast<Undo_record*>(d->undo_chain);
  d->undo_chain = nullptr;
  g_discarding = true;
  // Remote references that only the chain keeps: drop their links.
  for (Undo_record* u = chain; u; u = u->next) {
    if (u->type != DBptr_undo) continue;
    auto* p = static_cast<Ptr_undo*>(u);
    if ((p->owning & DBundo_owns_now) && p->old && DBis_live(p->old) && p->old->type == DBsymbol) {
      const char* name = DBstring_text(static_cast<Symbol*>(p->old)->name);
      if (name && DBis_remote_name(name)) DBdde_drop_link(name);
    }
  }
  for (Undo_record* u = chain; u;) {
    Undo_record* older = u->next;
    unindex_address(u);
    if (u->type == DBptr_undo) {
      auto* p = static_cast<Ptr_undo*>(u);
      unindex_old(p);
      if (p->owning & DBundo_owns_now) {
        Genobj* owned = p->old;
        p->old = nullptr;
        // The same record owned twice, or already gone, would be freed twice.
        if (FW_ASSERT(owned && DBis_live(owned))) DBfree_genobj_deep(owned);
      }
    }
    DBfree_genobj(u);
    u = older;
  }
  g_discarding = false;
}

// Parameters that nothing but the parameter list refers to any more.
void collect_unreached_params(Drawing* d) {
  Genobj* params = d->params;
  for (Genobj* p = params; p; p = p->next) p->mflg |= DBmark_200;
  d->params = nullptr;  // the list itself is no reason to keep a parameter
  DBsweep(d, [](Genobj* r) {
    if (r->type == DBparam) r->mflg &= ~DBmark_200;
  });
  d->params = params;
  std::vector<Genobj*> dead;
  for (Genobj* p = d->params; p; p = p->next)
    if (p->mflg & DBmark_200) dead.push_back(p);
  for (Genobj* p : dead) {
    OLunlink(p, &d->params);
    DBfree_genobj(p);
  }
  for (Genobj* p = d->params; p; p = p->next) p->mflg &= ~DBmark_200;
}

void swap_int(int32_t* field, int32_t* old) { std::swap(*field, *old); }

}  // namespace

// --- recording control -------------------------------------------------------

void DBbegin_undo() {
  Drawing* d = active();
  if (!d || g_no_undo || g_unusable.count(d)) return;
  d->undo_on = 1;
}

void DBstop_undo() {
  if (Drawing* d = active()) d->undo_on = 0;
}

bool DBundo_recording() {
  Drawing* d = active();
  return d && d->undo_on && !g_unusable.count(d);
}

void DBend_undo() {
  Drawing* d = active();
  if (!d) return;
  bool was_undone = g_undone;
  d->undo_on = 0;
  g_undone = false;
  free_chain(d);
  g_unusable.erase(d);
  if (was_undone) collect_unreached_params(d);
}

void DBdiscard_undo(Drawing* d) {
  if (!d) return;
  d->undo_on = 0;
  if (d == active()) g_undone = false;
  free_chain(d);
  g_unusable.erase(d);
}

DBundo_pause::DBundo_pause() : was_on_(DBundo_recording()) { DBstop_undo(); }
DBundo_pause::~DBundo_pause() {
  if (was_on_) DBbegin_undo();
}

// --- undoable writes ---------------------------------------------------------

void DBset_int(int32_t* address, int32_t value) {
  if (!FW_ASSERT(address)) return;
  if (auto* u = new_record<Int_undo>(DBint_undo, address)) u->old = *address;
  *address = value;
}

void DBset_long(int32_t* address, int32_t value) {
  if (!FW_ASSERT(address)) return;
  if (auto* u = new_record<Long_undo>(DBlong_undo, address)) u->old = *address;
  *address = value;
}

void DBset_long(uint32_t* address, uint32_t value) {
  DBset_long(reinterpret_cast<int32_t*>(address), static_cast<int32_t>(value));
}

void DBset_flags(uint32_t* address, uint32_t bits, uint32_t mask) {
  if (!FW_ASSERT(address)) return;
  if (auto* u = new_record<Flag_undo>(DBflag_undo, address)) {
    u->old = *address;
    u->mask = mask;
  }
  *address = (*address & ~mask) | (bits & mask);
}

void DBset_double(double* address, double value) {
  if (!FW_ASSERT(address)) return;
  if (auto* u = new_record<Float_undo>(DBfloat_undo, address)) u->old = *address;
  *address = value;
}

void DBset_ref(Genobj** address, Genobj* value) {
  if (!FW_ASSERT(address)) return;
  if (auto* u = new_record<Ptr_undo>(DBptr_undo, address)) {
    u->old = *address;
    u->kind = DBundo_written_or_created;
    u->owning = 0;
    index_old(u, active());
  }
  *address = value;
}

// --- record events -----------------------------------------------------------

void DBnote_added(Genobj* r) {
  if (!FW_ASSERT(r) || r->type == DBlist) return;
  new_event(r, DBundo_added, DBundo_owns_after_swap);
}

void DBnote_removed(Genobj* r) {
  if (FW_ASSERT(r)) new_event(r, DBundo_removed, DBundo_owns_now);
}

void DBnote_removed_unowned(Genobj* r) {
  if (FW_ASSERT(r)) new_event(r, DBundo_removed, 0);
}

int DBnote_created(Genobj* r) {
  if (!FW_ASSERT(r)) return 0;
  if (new_event(r, DBundo_written_or_created, DBundo_owns_now)) return 1;
  DBfree_genobj(r);
  return 0;
}

// --- ownership ---------------------------------------------------------------

int DBundo_owns(Genobj* r) {
  Drawing* d = active();
  if (!d || g_discarding || !r || r->type == DBlist || r->type == DBnode) return 0;
  auto range = g_by_old.equal_range(r);
  Ptr_undo* first = nullptr;
  for (auto it = range.first; it != range.second; ++it) {
    // Only the active drawing's chain: the first remembering record in its
    // walk order.
    if (it->second.drawing != d) continue;
    Ptr_undo* u = it->second.record;
    if (!first || chain_position_key(u) > chain_position_key(first)) first = u;
  }
  if (!first) return 0;
  first->owning |= DBundo_owns_now;
  return 1;
}

void DBundo_forget_fields_of(Genobj* r) {
  if (DBis_undo(r->type)) {
    // An undo record going away leaves the indexes.
    auto* u = static_cast<Undo_record*>(r);
    unindex_address(u);
    if (r->type == DBptr_undo) unindex_old(static_cast<Ptr_undo*>(u));
  }
  if (g_by_address.empty()) return;
  auto lo = reinterpret_cast<uintptr_t>(r);
  auto hi = lo + static_cast<uintptr_t>(r->len);
  auto it = g_by_address.lower_bound(lo);
  while (it != g_by_address.end() && it->first < hi) {
    it->second->address = nullptr;  // the write can no longer be undone
    it = g_by_address.erase(it);
  }
}

void DBundo_forget_range(const void* begin, size_t size) {
  if (g_by_address.empty() || !begin) return;
  auto lo = reinterpret_cast<uintptr_t>(begin);
  auto it = g_by_address.lower_bound(lo);
  while (it != g_by_address.end() && it->first < lo + size) {
    it->second->address = nullptr;
    it = g_by_address.erase(it);
  }
}

void DBretarget_undo(Genobj* old_record, Genobj* new_record) {
  Drawing* d = active();
  if (!d || !old_record) return;
  std::vector<Ptr_undo*> moved;
  auto range = g_by_old.equal_range(old_record);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.drawing == d) moved.push_back(it->second.record);
  for (Ptr_undo* u : moved) {
    unindex_old(u);
    u->old = new_record;
    index_old(u, d);
  }
}

// --- undo and redo -----------------------------------------------------------

void DBundo(Drawing* d) {
  if (!FW_ASSERT(d) || g_unusable.count(d)) return;
  EIwait_scope wait;
  d->undo_on = 0;
  g_undone = !g_undone;
  bool changed = d->undo_chain != nullptr;
  for (auto* u = static_cast<Undo_record*>(d->undo_chain); u; u = u->next) {
    switch (u->type) {
      case DBint_undo:
        if (u->address) swap_int(reinterpret_cast<int32_t*>(u->address), &static_cast<Int_undo*>(u)->old);
        break;
      case DBlong_undo:
        if (u->address) swap_int(reinterpret_cast<int32_t*>(u->address), &static_cast<Long_undo*>(u)->old);
        break;
      case DBfloat_undo:
        if (u->address) std::swap(*reinterpret_cast<double*>(u->address), static_cast<Float_undo*>(u)->old);
        break;
      case DBflag_undo:
        if (u->address) {
          auto* f = static_cast<Flag_undo*>(u);
          auto* field = reinterpret_cast<uint32_t*>(u->address);
          uint32_t now = *field & f->mask;
          *field = (*field & ~f->mask) | (f->old & f->mask);
          f->old = now;
        }
        break;
      case DBptr_undo: {
        auto* p = static_cast<Ptr_undo*>(u);
        if (p->old && DBis_live(p->old)) {
          p->old->mflg = (p->old->mflg & ~DBmark_parity) | (d->mflg & DBmark_parity);
        }
        // The two ownership bits trade places.
        const uint32_t now = p->owning & DBundo_owns_now, later = p->owning & DBundo_owns_after_swap;
        p->owning = (now ? uint32_t{DBundo_owns_after_swap} : 0u) | (later ? uint32_t{DBundo_owns_now} : 0u);
        switch (p->kind) {
          case DBundo_written_or_created:
            if (p->address) {
              unindex_old(p);
              std::swap(*reinterpret_cast<Genobj**>(p->address), p->old);
              index_old(p, d);
            }
            break;
          case DBundo_added:
            p->kind = DBundo_removed;
            DBremove(d, p->old);
            break;
          case DBundo_removed:
            p->kind = DBundo_added;
            DBadd(d, p->old);
            break;
          default:
            FW_ASSERT(false);
            break;
        }
        break;
      }
      default:
        FW_ASSERT(false);
        break;
    }
  }
  // Reverse, so that the next walk (the redo) applies the oldest change first.
  Undo_record* reversed = nullptr;
  for (auto* u = static_cast<Undo_record*>(d->undo_chain); u;) {
    Undo_record* older = u->next;
    u->next = reversed;
    reversed = u;
    u = older;
  }
  d->undo_chain = reversed;

  if (changed) {
    DBreevaluate_dependents(d);  // every cached value is stale after the swap
    for (auto refresh : g_refresh) refresh(d);
  }
}

bool DBundo_undone() { return g_undone; }

bool DBundo_available(Drawing* d) { return d && d->undo_chain && !g_unusable.count(d); }

const char* DBundo_menu_text() { return EIstring(g_undone ? 30003 : 30002); }

void DBset_no_undo_option(bool on) { g_no_undo = on; }
bool DBno_undo_option() { return g_no_undo; }

void DBadd_undo_refresh(void (*refresh)(Drawing*)) { g_refresh.push_back(refresh); }
