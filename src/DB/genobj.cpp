// The object pool: creating and freeing records, the live count, the
// emergency reserve, the low-memory flag and the index page pool.
//
// Each allocation carries a hidden link block in front of the record: the
// two links of the pool chain (newest first) and the allocation sequence
// number that stands in for the address wherever records are ordered. A
// hash set of live addresses lets walks test any pointer for liveness
// without touching freed memory.
#include "DB/genobj.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DB/context.h"
#include "DB/index_tables.h"
#include "DB/records.h"
#include "DB/registry.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "EI/memory.h"

namespace {

struct alignas(16) Pool_link {
  Pool_link* prev;  // newer record
  Pool_link* next;  // older record
  uint64_t seq;
  uint64_t spare;
};

Genobj* record_of(Pool_link* l) { return reinterpret_cast<Genobj*>(l + 1); }
Pool_link* link_of(const Genobj* r) {
  return const_cast<Pool_link*>(reinterpret_cast<const Pool_link*>(r) - 1);
}

Pool_link* g_head = nullptr;  // newest
long g_live = 0;
uint64_t g_seq = 0;
void* g_reserve = nullptr;
bool g_reserve_taken_once = false;
bool g_low_memory = false;
bool g_reservation_failed = false;
void (*g_font_release)(Genobj*) = nullptr;
uint64_t g_free_epoch = 0;
Genobj* g_feedback[DBmax_feedback] = {};
int g_feedback_used = 0;  // slots in use: every element drawn asks, and mostly none is

constexpr size_t kReserveBytes = 2048;

// --- the live set: open addressing over record addresses --------------------

class Live_set {
 public:
  void insert(const void* p) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    size_t i = slot(p);
    while (slots_[i] != 0 && slots_[i] != kTomb) i = (i + 1) & mask();
    if (slots_[i] == 0) ++used_;
    slots_[i] = reinterpret_cast<uintptr_t>(p);
    ++count_;
  }
  void erase(const void* p) {
    if (slots_.empty()) return;
    size_t i = slot(p);
    while (slots_[i] != 0) {
      if (slots_[i] == reinterpret_cast<uintptr_t>(p)) {
        slots_[i] = kTomb;
        --count_;
        return;
      }
      i = (i + 1) & mask();
    }
  }
  bool contains(const void* p) const {
    if (slots_.empty() || !p) return false;
    size_t i = slot(p);
    while (slots_[i] != 0) {
      if (slots_[i] == reinterpret_cast<uintptr_t>(p)) return true;
      i = (i + 1) & mask();
    }
    return false;
  }
  void clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    used_ = count_ = 0;
  }

 private:
  static constexpr uintptr_t kTomb = 1;
  size_t mask() const { return slots_.size() - 1; }
  size_t slot(const void* p) const {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) >> 4;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & mask();
  }
  void grow() {
    std::vector<uintptr_t> old;
    old.swap(slots_);
    size_t n = old.empty() ? 1024 : old.size();
    while (count_ * 4 + 4 > n) n *= 2;  // keep the load under a quarter after a rebuild
    slots_.assign(n, 0);
    used_ = count_ = 0;
    for (uintptr_t v : old)
      if (v != 0 && v != kTomb) insert(reinterpret_cast<const void*>(v));
  }
  std::vector<uintptr_t> slots_;
  size_t used_ = 0;   // slots not empty (live + tombstones)
  size_t count_ = 0;  // live entries
};

Live_set& live_set() {
  static Live_set s;
  return s;
}

void* pool_alloc(size_t bytes) {
  void* p = EIalloc(bytes);
  if (!p && g_reserve) {
    // Spend the reserve and try once more; the command gate takes it back.
    EIfree(g_reserve);
    g_reserve = nullptr;
    g_low_memory = true;
    p = EIalloc(bytes);
  }
  return p;
}

bool takes_serial(int type) { return type != DBlist && type != DBnode && type != DBrange_tree && !DBis_undo(type); }

}  // namespace

// --- creating and freeing ----------------------------------------------------

Genobj* DBnew_genobj(int type, long length) {
  if (!FW_ASSERT(type >= 1 && type < DBtype_count && type != DBfree_type)) return nullptr;
  const DBtype_info& ti = DBtype(type);
  // A length below the type's own, or beyond any real record, is refused:
  // it can only come from corrupt input or a miscomputed count.
  if (!FW_ASSERT(length >= static_cast<long>(ti.fixed_size) && length <= DBmax_record_length)) return nullptr;
  long len = (length + 7) / 8 * 8;

  auto* link = static_cast<Pool_link*>(pool_alloc(sizeof(Pool_link) + static_cast<size_t>(len)));
  if (!link) return nullptr;
  link->seq = ++g_seq;
  link->prev = nullptr;
  link->next = g_head;
  if (g_head) g_head->prev = link;
  g_head = link;

  Genobj* r = record_of(link);  // zero-filled by EIalloc
  r->len = static_cast<int32_t>(len);
  r->type = type;
  Drawing* d = DBctx().active_drawing;
  if (d && takes_serial(type)) r->serial = ++d->serial_counter;
  if (d && (d->mflg & DBmark_parity)) r->mflg |= DBmark_parity;

  live_set().insert(r);
  ++g_live;
  DBadjust_index_pages();
  return r;
}

void DBfree_genobj(Genobj* r) {
  if (!r) return;
  if (!FW_ASSERT(DBis_live(r))) return;  // never free twice or free a stranger
  if (r->type != DBlist && r->type != DBnode && DBundo_owns(r)) return;
  if (r->type == DBfont && g_font_release) g_font_release(r);
  if (DBfeedback_contains(r)) {
    EIwarning(453);
    DBfeedback_remove(r);
  }
  DBundo_forget_fields_of(r);
  // The command state never names a freed record.
  DBcontext& ctx = DBctx();
  if (ctx.dimension_being_placed == r) ctx.dimension_being_placed = nullptr;
  if (ctx.element_being_created == r) ctx.element_being_created = nullptr;
  if (ctx.text_being_edited == r) ctx.text_being_edited = nullptr;
  Pool_link* link = link_of(r);
  if (link->prev) link->prev->next = link->next;
  else g_head = link->next;
  if (link->next) link->next->prev = link->prev;
  live_set().erase(r);
  ++g_free_epoch;
  FW_ASSERT(g_live > 0);
  if (g_live > 0) --g_live;
  EIfree(link);
  DBadjust_index_pages();
}

#include "DB/dbcheck.h"

void DBfree_genobj_deep(Genobj* r) {
  if (!r) return;
  if (Genobj** field = DBowned_node_field(r)) {
    Genobj* chain = *field;
    *field = nullptr;
    while (chain && DBis_live(chain) && chain->type == DBlist) {
      Genobj* following = static_cast<List*>(chain)->next;
      DBfree_genobj(chain);
      chain = following;
    }
  }
  DBfree_genobj(r);
}

int DBvalid_type(int type, int message_id, int exit_code) {
  if (type >= 1 && type < DBtype_count) return 1;
  if (message_id) EIwarning(message_id);
  if (exit_code) EIget_host() ? EIget_host()->exit_program(exit_code) : std::exit(exit_code);
  return 0;
}

// --- walking and ordering ----------------------------------------------------

void DBfor_each_genobj(UTfn_ref<void(Genobj*)> visit) {
  for (Pool_link* l = g_head; l;) {
    Pool_link* following = l->next;  // `visit` may free the record
    visit(record_of(l));
    l = following;
  }
}

void DBsort_genobj_pool() {
  // Bottom-up merge sort of the chain by ascending sequence; linear when the
  // chain is already in order or exactly reversed (the usual cases).
  if (!g_head) return;
  bool ascending = true, descending = true;
  for (Pool_link* l = g_head; l->next; l = l->next) {
    if (l->seq > l->next->seq) ascending = false;
    else descending = false;
  }
  if (!ascending && descending) {
    Pool_link* prev = nullptr;
    for (Pool_link* l = g_head; l;) {
      Pool_link* n = l->next;
      l->next = prev;
      l->prev = n;
      prev = l;
      l = n;
    }
    g_head = prev;
    return;
  }
  if (ascending) return;
  Pool_link* list = g_head;
  for (size_t width = 1;; width *= 2) {
    Pool_link* p = list;
    list = nullptr;
    Pool_link** tail = &list;
    size_t merges = 0;
    while (p) {
      ++merges;
      Pool_link* q = p;
      size_t psize = 0;
      for (size_t i = 0; i < width && q; ++i) {
        q = q->next;
        ++psize;
      }
      size_t qsize = width;
      while (psize > 0 || (qsize > 0 && q)) {
        Pool_link* e;
        if (psize == 0) {
          e = q, q = q->next, --qsize;
        } else if (qsize == 0 || !q || p->seq <= q->seq) {
          e = p, p = p->next, --psize;
        } else {
          e = q, q = q->next, --qsize;
        }
        *tail = e;
        tail = &e->next;
      }
      p = q;
    }
    *tail = nullptr;
    if (merges <= 1) break;
  }
  g_head = list;
  Pool_link* prev = nullptr;
  for (Pool_link* l = g_head; l; l = l->next) {
    l->prev = prev;
    prev = l;
  }
}

uint64_t DBsequence_of(const Genobj* r) { return r ? link_of(r)->seq : 0; }
bool DBis_live(const void* p) { return live_set().contains(p); }
uint64_t DBfree_epoch() { return g_free_epoch; }

// --- state -------------------------------------------------------------------

long DBlive_count() { return g_live; }
bool DBlow_memory() { return g_low_memory; }
bool DBreservation_failed() { return g_reservation_failed; }
void DBset_reservation_failed(bool on) { g_reservation_failed = on; }
bool DBreserve_held() { return g_reserve != nullptr; }

bool DBretake_reserve() {
  if (!g_reserve) g_reserve = EIalloc(kReserveBytes);
  if (g_reserve) g_low_memory = false;
  return g_reserve != nullptr;
}

void DBinit_pool() {
  if (!g_reserve_taken_once) {
    g_reserve_taken_once = true;
    g_reserve = EIalloc(kReserveBytes);
    DBcheck_format_tables();
  }
}

void DBreset_pool_for_tests() {
  DBfeedback_clear();
  DBctx() = DBcontext{};
  while (g_head) {
    Pool_link* l = g_head;
    g_head = l->next;
    live_set().erase(record_of(l));
    EIfree(l);
  }
  g_live = 0;
  live_set().clear();
  DBrelease_all_index_pages();
  g_reservation_failed = false;
  g_low_memory = false;
  if (!g_reserve) g_reserve = EIalloc(kReserveBytes);
}

// --- hooks -------------------------------------------------------------------

bool DBfeedback_add(Genobj* r) {
  for (Genobj*& slot : g_feedback)
    if (!slot) {
      slot = r;
      if (r) ++g_feedback_used;
      return true;
    }
  return false;
}
void DBfeedback_remove(Genobj* r) {
  for (Genobj*& slot : g_feedback)
    if (slot == r && r) {
      slot = nullptr;
      --g_feedback_used;
    }
}
bool DBfeedback_contains(const Genobj* r) {
  if (g_feedback_used == 0) return false;
  for (Genobj* slot : g_feedback)
    if (slot == r) return true;
  return false;
}
void DBfeedback_clear() {
  for (Genobj*& slot : g_feedback) slot = nullptr;
  g_feedback_used = 0;
}

void DBset_font_release_hook(void (*hook)(Genobj*)) { g_font_release = hook; }

namespace {
std::vector<void (*)(Genobj*, Genobj*)>& replace_listeners() {
  static std::vector<void (*)(Genobj*, Genobj*)> listeners;
  return listeners;
}
}  // namespace

void DBadd_replace_listener(void (*listener)(Genobj*, Genobj*)) {
  auto& all = replace_listeners();
  if (std::find(all.begin(), all.end(), listener) == all.end()) all.push_back(listener);
}

void DBnotify_replaced(Genobj* from, Genobj* to) {
  for (auto* listener : replace_listeners()) listener(from, to);
}
