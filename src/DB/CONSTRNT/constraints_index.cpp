// The index of linked constraints that substitution searches.
//
// A rule with several patterns fills its other pattern slots from the other
// constraints of the drawing. Trying every constraint for every new one
// would make building a drawing quadratic, so the constraints that a pattern
// could match are kept by key: the function of the residual together with
// one of its top-level arguments, or, for a geometric pattern's type, the
// type together with one of its argument slots. A pattern with a bound
// letter then looks only at the constraints that carry that object in that
// function. Only the functions and types that some pattern of a
// several-pattern rule names are indexed; everything else never needs to be
// found this way.
//
// The index follows the linking functions. A list changed behind their back
// (a constraint pushed by hand, a drawing read from a file) shows as a head
// the index did not see, and the index is built again from the list. Entries
// of unlinked constraints are dropped lazily: each entry carries the stamp
// its constraint had when it was linked, and the whole index is rebuilt when
// stale entries outnumber live ones.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "DB/CONSTRNT/constraints.h"
#include "DB/SOLVE/expr.h"
#include "EI/ei.h"

namespace {

struct Key {
  const void* tag;
  const void* object;
  bool operator==(const Key& o) const { return tag == o.tag && object == o.object; }
};

struct Key_hash {
  uint64_t operator()(const Key& k) const {
    // Record addresses share their low and high bits: mix them all in.
    uint64_t h = reinterpret_cast<uintptr_t>(k.tag) * 0x9E3779B97F4A7C15ull + reinterpret_cast<uintptr_t>(k.object);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return h;
  }
};

struct Entry {
  Constraint* c;
  uint64_t stamp;
};

// The entries under one key, and how many of them are current (so that a
// search can pick its key by size without counting). Most keys name one or
// two constraints: those need no allocation of their own.
struct Bucket {
  Entry first[2] = {};
  int in_first = 0;
  std::vector<Entry> more;
  long live = 0;

  size_t size() const { return static_cast<size_t>(in_first) + more.size(); }
  void push(Entry e) {
    if (in_first < 2) first[in_first++] = e;
    else more.push_back(e);
  }
  std::vector<Entry> all() const {
    std::vector<Entry> out(first, first + in_first);
    out.insert(out.end(), more.begin(), more.end());
    return out;
  }
  void assign(const std::vector<Entry>& kept) {
    in_first = 0;
    more.clear();
    for (const Entry& e : kept) push(e);
  }
};

// Buckets by key: open addressing over a power-of-two table of slots that
// point into one vector of buckets, so that a lookup touches two places of
// memory. Keys are never taken out (a bucket emptied stays, empty, until the
// index is rebuilt).
class Key_table {
 public:
  Bucket* find(const Key& k) {
    if (slots_.empty()) return nullptr;
    for (size_t i = Key_hash()(k) & mask(); slots_[i].bucket != kEmpty; i = (i + 1) & mask())
      if (slots_[i].key == k) return &buckets_[slots_[i].bucket];
    return nullptr;
  }
  Bucket& find_or_add(const Key& k) {
    if (Bucket* b = find(k)) return *b;
    if ((buckets_.size() + 1) * 2 > slots_.size()) grow();
    size_t i = Key_hash()(k) & mask();
    while (slots_[i].bucket != kEmpty) i = (i + 1) & mask();
    slots_[i] = Slot{k, static_cast<uint32_t>(buckets_.size())};
    buckets_.emplace_back();
    return buckets_.back();
  }
  void clear() {
    slots_.clear();
    buckets_.clear();
  }

 private:
  static constexpr uint32_t kEmpty = ~0u;
  struct Slot {
    Key key{nullptr, nullptr};
    uint32_t bucket = kEmpty;
  };
  size_t mask() const { return slots_.size() - 1; }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    for (const Slot& s : old) {
      if (s.bucket == kEmpty) continue;
      size_t i = Key_hash()(s.key) & mask();
      while (slots_[i].bucket != kEmpty) i = (i + 1) & mask();
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::vector<Bucket> buckets_;
};

struct Index {
  uint64_t drawing_seq = 0;
  Genobj* head_seen = nullptr;
  bool stale = true;
  uint64_t next_stamp = 1;
  long live_entries = 0;
  long dead_entries = 0;
  Key_table by_key;
  // Indexed constraints: the stamp they were linked with and their number
  // of entries.
  struct Member {
    uint64_t stamp;
    long entries;
  };
  std::unordered_map<const Constraint*, Member> members;
};

std::unordered_map<const Drawing*, Index> g_indexes;

// Which functions and types the patterns of several-pattern rules name.
struct Wanted {
  bool function[256] = {};
  bool type[DBconstr_type_count] = {};
  Wanted() {
    int rules = 0;
    const DBsubst_rule* table = DBsubst_rules(&rules);
    for (int r = 0; r < rules; ++r) {
      if (table[r].npatterns < 2) continue;
      for (int j = 0; j < table[r].npatterns; ++j) {
        const DBsubst_pattern& p = table[r].patterns[j];
        if (p.geometric_type) type[p.geometric_type] = true;
        else function[static_cast<unsigned char>(p.text[0])] = true;
      }
    }
  }
};
const Wanted& wanted() {
  static const Wanted w;
  return w;
}

// Each key of a constraint once ("Pabcbd" names b twice).
template <class Visit>
void for_each_distinct_key(Constraint* c, Visit&& visit);

template <class Visit>
void for_each_key(Constraint* c, Visit&& visit) {
  const Wanted& w = wanted();
  if (Function* f = DBexpression_function(c->residual); f && f->code > 0 && f->code < 256 && w.function[f->code]) {
    auto* e = static_cast<Expression*>(c->residual);
    for (int i = 0; i < e->arg_count && i < 16; ++i)
      if (Genobj* a = e->args()[i]) visit(Key{f, a});
  }
  if (c->constr_type > 0 && c->constr_type < DBconstr_type_count && w.type[c->constr_type]) {
    Genobj* slots[DBslot_count] = {};
    if (DBsubst_geometric_slots(c, slots))
      for (Genobj* s : slots)
        if (s) visit(Key{DBindex_slot_tag(c->constr_type), s});
  }
}

template <class Visit>
void for_each_distinct_key(Constraint* c, Visit&& visit) {
  Key seen[16 + DBslot_count];  // at most every argument and every slot
  int n = 0;
  for_each_key(c, [&](Key k) {
    if (std::find(seen, seen + n, k) != seen + n || n == static_cast<int>(std::size(seen))) return;
    seen[n++] = k;
    visit(k);
  });
}

void add(Index& ix, Constraint* c) {
  const uint64_t stamp = ix.next_stamp++;
  long n = 0;
  for_each_distinct_key(c, [&](Key k) {
    Bucket& b = ix.by_key.find_or_add(k);
    b.push(Entry{c, stamp});
    ++b.live;
    ++n;
  });
  if (n == 0) return;
  ix.live_entries += n;
  ix.members[c] = Index::Member{stamp, n};
}

void rebuild(Index& ix, Drawing* d) {
  ix.by_key.clear();
  ix.members.clear();
  ix.live_entries = ix.dead_entries = 0;
  ix.drawing_seq = DBsequence_of(d);
  ix.head_seen = d->constraints;
  ix.stale = false;
  std::vector<Constraint*> list;
  for (Genobj* g = d->constraints; g; g = g->next)
    if (g->type == DBconstraint) list.push_back(static_cast<Constraint*>(g));
  // Stamps grow towards the head, as they do when constraints are pushed.
  ix.next_stamp = 1;
  for (auto it = list.rbegin(); it != list.rend(); ++it) add(ix, *it);
}

// Entries of drawings that are gone.
void prune() {
  for (auto it = g_indexes.begin(); it != g_indexes.end();) {
    const Drawing* d = it->first;
    if (!DBis_live(d) || DBsequence_of(d) != it->second.drawing_seq) it = g_indexes.erase(it);
    else ++it;
  }
}

// The index of `d` if it is known and still describes the list.
Index* current(Drawing* d) {
  auto it = g_indexes.find(d);
  if (it == g_indexes.end()) return nullptr;
  Index& ix = it->second;
  if (ix.stale || ix.drawing_seq != DBsequence_of(d) || ix.head_seen != d->constraints) {
    ix.stale = true;
    return nullptr;
  }
  return &ix;
}

// The index of `d`, built when it is missing or no longer trusted.
Index& usable(Drawing* d) {
  if (Index* ix = current(d)) {
    if (ix->dead_entries > ix->live_entries + 1024) rebuild(*ix, d);
    return *ix;
  }
  if (g_indexes.find(d) == g_indexes.end()) prune();
  Index& ix = g_indexes[d];
  rebuild(ix, d);
  return ix;
}

bool is_current(const Index& ix, const Entry& e) {
  auto m = ix.members.find(e.c);
  return m != ix.members.end() && m->second.stamp == e.stamp;
}

}  // namespace

const void* DBindex_slot_tag(int type) {
  // Small numbers are never the address of a Function.
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(type) + 1);
}

std::vector<Constraint*> DBindexed_constraints(Drawing* drawing, const void* tag, const Genobj* object) {
  std::vector<Constraint*> out;
  if (!FW_ASSERT(drawing != nullptr) || !object) return out;
  Index& ix = usable(drawing);
  Bucket* found = ix.by_key.find(Key{tag, object});
  if (!found) return out;
  Bucket& bucket = *found;
  std::vector<Entry> kept;
  for (const Entry& e : bucket.all()) {
    if (is_current(ix, e)) kept.push_back(e);
  }
  if (kept.size() != bucket.size()) {
    ix.dead_entries -= static_cast<long>(bucket.size() - kept.size());
    bucket.assign(kept);
  }
  bucket.live = static_cast<long>(kept.size());
  // List order: the newest link first.
  std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.stamp > b.stamp; });
  out.reserve(kept.size());
  for (const Entry& e : kept) out.push_back(e.c);
  return out;
}

long DBindexed_count(Drawing* drawing, const void* tag, const Genobj* object) {
  if (!FW_ASSERT(drawing != nullptr) || !object) return 0;
  Index& ix = usable(drawing);
  Bucket* found = ix.by_key.find(Key{tag, object});
  return found ? found->live : 0;
}

void DBindex_invalidate(Drawing* drawing) {
  auto it = g_indexes.find(drawing);
  if (it != g_indexes.end()) it->second.stale = true;
}

void DBindex_linked(Drawing* drawing, Constraint* c, Genobj* old_head) {
  auto it = g_indexes.find(drawing);
  if (it == g_indexes.end()) return;  // built when first searched
  Index& ix = it->second;
  if (ix.stale || ix.drawing_seq != DBsequence_of(drawing) || ix.head_seen != old_head) {
    ix.stale = true;
    return;
  }
  add(ix, c);
  ix.head_seen = drawing->constraints;
}

void DBindex_unlinking(Drawing* drawing, Constraint* c) {
  Index* ix = current(drawing);
  if (!ix) return;
  auto m = ix->members.find(c);
  if (m == ix->members.end()) return;
  // Its entries stay behind until a search or a rebuild drops them; the
  // counts go down now. Its residual is what it was when it was linked (a
  // rewrite of residuals invalidates the index).
  for_each_distinct_key(c, [&](Key k) {
    Bucket* b = ix->by_key.find(k);
    if (b && b->live > 0) --b->live;
  });
  ix->live_entries -= m->second.entries;
  ix->dead_entries += m->second.entries;
  ix->members.erase(m);
}

void DBindex_unlinked(Drawing* drawing) {
  auto it = g_indexes.find(drawing);
  if (it == g_indexes.end() || it->second.stale) return;
  it->second.head_seen = drawing->constraints;
}
