// The numbering of a save (see save_numbering.h).
//
// Every live record is listed in allocation order, and looked up by address
// through a slot per possible record address (or, where the records lie
// thinly spread, through addresses sorted by a radix sort). The save's walk
// then takes the records up in allocation order, which is close to their
// order in memory, and marks each record it reaches as chosen; the chosen
// records are numbered 1..N in that order, the order they are written in.
// No target's memory is read before the lookup has found it to be a live
// record, so a reference to a freed record is never followed.
#include "DB/save_numbering.h"

#include <new>
#include <utility>

#include "DB/dwgfile.h"
#include "DB/dwgfile_impl.h"
#include "DB/registry.h"
#include "EI/ei.h"

namespace fwfile {

namespace {

// Tests choose the way a save numbers its records.
int g_save_path = DBsave_path_usual;

}  // namespace

int save_path() { return g_save_path; }

bool Save_numbering::collect(uint32_t clear) {
  Arrays& m = memory();
  try {
    const size_t n = static_cast<size_t>(DBlive_count());
    if (m.records.capacity() > 4 * n + 4096) m = Arrays{};
    m.records.clear();
    m.seq.clear();
    m.records.reserve(n);
    m.seq.reserve(n);
    DBfor_each_genobj([&](Genobj* r) {
      if (r->mflg & clear) r->mflg &= ~clear;
      m.records.push_back(r);
      m.seq.push_back(DBsequence_of(r));
    });
    // The pool is newest first, unless it was sorted for index tables and
    // has grown since.
    if (!std::is_sorted(m.seq.begin(), m.seq.end())) {
      std::reverse(m.records.begin(), m.records.end());
      std::reverse(m.seq.begin(), m.seq.end());
      if (!std::is_sorted(m.seq.begin(), m.seq.end())) {
        std::vector<std::pair<uint64_t, Genobj*>> pairs(m.records.size());
        for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = {m.seq[i], m.records[i]};
        std::sort(pairs.begin(), pairs.end());
        for (size_t i = 0; i < pairs.size(); ++i) m.records[i] = pairs[i].second;
      }
    }
    sort_by_address();
    m.number.assign(m.records.size(), 0);
  } catch (const std::bad_alloc&) {
    m = Arrays{};
    return false;
  }
  return true;
}

// A chain longer than the pool is a loop, which only a corrupt database
// holds.
template <class Visit>
void Save_numbering::walk_chain(const Genobj* head, long near, Visit& visit) {
  long steps = 0;
  for (const Genobj* m = head; m; m = m->next) {
    long j = find(m, near);
    if (j < 0) return;  // a freed record: the chain cannot be followed
    if (++steps > size()) {
      FW_DB_PROBLEM();
      return;
    }
    // Members were mostly made one after the other, newest first: fetch
    // the records made a little before while this one is looked at, so
    // that the walk does not wait for each member in turn.
    for (long k = 4; k <= 12 && j - k >= 0; ++k) __builtin_prefetch(&at(j - k)->next);
    visit(j);
    near = j;
  }
}

// The records are taken up in allocation order, which is close to their
// order in memory, so that the walk reads memory mostly forwards; a
// record reached behind the cursor is taken up at once.
long Save_numbering::reach(Genobj* root, bool parity, bool* unsaveable) {
  std::vector<uint32_t>& number = memory().number;
  std::vector<long> behind;
  long count = 0, cursor = 0;
  auto visit = [&](long j) {
    if (j < 0 || number[static_cast<size_t>(j)] != 0) return;
    number[static_cast<size_t>(j)] = kChosen;
    if (j < cursor) behind.push_back(j);
  };
  auto take_up = [&](long i) {
    Genobj* r = at(i);
    if (parity) r->mflg |= DBmark_parity;
    else r->mflg &= ~DBmark_parity;
    if (!DBtype(r->type).format) {
      // Types 39 and 46 have no format: never saved, references to them
      // are written as 0.
      number[static_cast<size_t>(i)] = kUnsaveable;
      *unsaveable = true;
      return;
    }
    ++count;
    if (r->type == DBdrawing) DBcheck_format_tables();
    for_each_ref(static_cast<const Genobj*>(r), [&](int, char letter, const char* at) {
      Genobj* t = load<Genobj*>(at);
      if (!t) return;
      switch (letter) {
        case 'D': case 'P': case 'X': case 'p':
          visit(find(t, i));
          break;
        case 'L':
          walk_chain(t, i, visit);
          break;
        default:
          break;  // l and Z are not followed
      }
    });
  };
  long first = find(root, -1);
  if (first < 0) return 0;
  number[static_cast<size_t>(first)] = kChosen;
  for (cursor = first; cursor < size(); ++cursor) {
    if (number[static_cast<size_t>(cursor)] != kChosen) continue;
    take_up(cursor);
    while (!behind.empty()) {
      long j = behind.back();
      behind.pop_back();
      take_up(j);
    }
  }
  return count;
}

long Save_numbering::marked(bool* unsaveable) {
  std::vector<uint32_t>& number = memory().number;
  long count = 0;
  for (long i = 0; i < size(); ++i) {
    Genobj* r = at(i);
    bool chosen = (r->mflg & DBmark_a) != 0;
    r->mflg &= ~(DBmark_a | DBmark_b);
    if (!chosen) continue;
    if (!DBtype(r->type).format) {
      *unsaveable = true;
      continue;
    }
    number[static_cast<size_t>(i)] = kChosen;
    ++count;
  }
  return count;
}

long Save_numbering::number() {
  std::vector<uint32_t>& number = memory().number;
  uint32_t next = 0;
  for (uint32_t& n : number) n = n == kChosen ? ++next : 0;
  return next;
}

// Records lie at least 64 bytes apart (a record with the pool's and the
// heap's headers), so a slot per 64 bytes holds one at most; a slot
// claimed twice means a finer grain. False when the slots would take much
// more memory than the records need (or a clash remains).
bool Save_numbering::fill_slots() {
  Arrays& m = memory();
  const size_t n = m.records.size();
  m.slots.clear();
  m.blocks.clear();
  if (n == 0) return false;
  uintptr_t lo = UINTPTR_MAX, hi = 0, any = 0;
  for (Genobj* r : m.records) {
    uintptr_t a = reinterpret_cast<uintptr_t>(r);
    lo = std::min(lo, a);
    hi = std::max(hi, a);
    any |= a;
  }
  // The chunks between the lowest and the highest record, and a block for
  // each that holds one.
  m.first_chunk = lo >> kChunkBits;
  const uintptr_t chunk_span = (hi >> kChunkBits) - m.first_chunk + 1;
  const bool forced = g_save_path == DBsave_path_slots;
  if (chunk_span > (uintptr_t{1} << 24) || (chunk_span > 4 * n + 4096 && !forced)) return false;  // thinly spread
  m.blocks.assign(static_cast<size_t>(chunk_span), 0);
  uint32_t used = 0;
  for (Genobj* r : m.records) {
    uint32_t& b = m.blocks[(reinterpret_cast<uintptr_t>(r) >> kChunkBits) - m.first_chunk];
    if (b == 0) b = ++used;
  }
  const unsigned low = any ? std::min(static_cast<unsigned>(__builtin_ctzl(any)), kChunkBits) : 0;
  for (unsigned shift : {std::max(low, 6u), low}) {
    const size_t per_block = size_t{1} << (kChunkBits - shift);
    const size_t total = used * per_block;
    if (total > (size_t{1} << 30) || (total > 16 * n + 4096 && !forced)) break;
    m.shift = shift;
    m.slots.assign(total, 0);
    bool clash = false;
    for (size_t i = 0; i < n && !clash; ++i) {
      uintptr_t a = reinterpret_cast<uintptr_t>(m.records[i]);
      size_t at = (static_cast<size_t>(m.blocks[(a >> kChunkBits) - m.first_chunk] - 1) << (kChunkBits - shift)) +
                  ((a & ((uintptr_t{1} << kChunkBits) - 1)) >> shift);
      clash = m.slots[at] != 0;
      m.slots[at] = static_cast<uint32_t>(i + 1);
    }
    if (!clash) return true;
  }
  m.slots.clear();
  m.blocks.clear();
  return false;
}

// The lookup by address: a slot per possible record address while the
// chunks of memory that hold records are not much more than the records
// fill (the usual case); otherwise a radix sort by address, 11 bits at a
// time above the alignment every record has, skipping the high bits all
// addresses share. Linear in the number of records either way.
void Save_numbering::sort_by_address() {
  Arrays& m = memory();
  const size_t n = m.records.size();
  if (g_save_path != DBsave_path_sorted && fill_slots()) return;
  m.addresses.resize(n);
  m.positions.resize(n);
  m.spare_addresses.resize(n);
  m.spare_positions.resize(n);
  uintptr_t lo = UINTPTR_MAX, hi = 0;
  for (size_t i = 0; i < n; ++i) {
    uintptr_t a = reinterpret_cast<uintptr_t>(m.records[i]);
    m.addresses[i] = a;
    m.positions[i] = static_cast<uint32_t>(i);
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  constexpr unsigned kDigit = 11;
  constexpr size_t kBuckets = size_t{1} << kDigit;
  size_t counts[kBuckets + 1];
  // Bits that no address sets above the lowest (the alignment) sort nothing.
  uintptr_t any = 0;
  for (uintptr_t a : m.addresses) any |= a - lo;
  const unsigned low = any ? static_cast<unsigned>(__builtin_ctzl(any)) : 0;
  if (!std::is_sorted(m.addresses.begin(), m.addresses.end())) {
    for (unsigned shift = low; shift < 64 && ((hi - lo) >> shift) != 0; shift += kDigit) {
      std::fill(std::begin(counts), std::end(counts), 0);
      auto digit = [&](uintptr_t a) { return ((a - lo) >> shift) & (kBuckets - 1); };
      for (uintptr_t a : m.addresses) ++counts[digit(a) + 1];
      for (size_t b = 0; b < kBuckets; ++b) counts[b + 1] += counts[b];
      for (size_t i = 0; i < n; ++i) {
        size_t to = counts[digit(m.addresses[i])]++;
        m.spare_addresses[to] = m.addresses[i];
        m.spare_positions[to] = m.positions[i];
      }
      m.addresses.swap(m.spare_addresses);
      m.positions.swap(m.spare_positions);
    }
  }
  m.rank.resize(n);
  for (size_t j = 0; j < n; ++j) m.rank[m.positions[j]] = static_cast<uint32_t>(j);
}

}  // namespace fwfile

void DBtest_save_path(int path) { fwfile::g_save_path = path; }
