// The numbering of a save: which records a save writes and the number each
// is written under (see save_numbering.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DB/genobj.h"

namespace fwfile {

// The way a save numbers its records, as a test chose it (DBtest_save_path).
int save_path();

// The numbering of a save. Normally every live record is listed by address:
// a record and those it refers to were made about the same time and lie
// close together, so a reference is found by a short search from the
// record that holds it, in a compact array, and no target's memory is read
// before it is known to be a live record. When the memory for that list
// cannot be had, the index tables serve instead: their pages are kept in
// reserve so that a save never fails for its own bookkeeping.
//
// The arrays are kept from one save to the next (about 40 bytes a record),
// so that saving a large drawing again does not take and fault in fresh
// memory each time; they shrink when the store has shrunk to a quarter.
class Save_numbering {
 public:
  // Lists every live record, in allocation order and by address, and clears
  // the marks `clear` of all. False when the memory for the lists cannot be
  // had.
  bool collect(uint32_t clear);

  long size() const { return static_cast<long>(memory().records.size()); }
  // The record at a position of the allocation order.
  Genobj* at(long i) const { return memory().records[static_cast<size_t>(i)]; }

  // Position (in allocation order) of `target` among the live records,
  // searched by address outwards from the record at position `near`; -1
  // when it is none of them. The target's memory is never touched.
  long find(const Genobj* target, long near) const {
    const Arrays& m = memory();
    const long n = size();
    if (!target || n == 0) return -1;
    const uintptr_t key = reinterpret_cast<uintptr_t>(target);
    if (!m.slots.empty()) {
      const uintptr_t chunk = (key >> kChunkBits) - m.first_chunk;
      if (chunk >= m.blocks.size() || m.blocks[chunk] == 0) return -1;
      const uintptr_t slot = (key & ((uintptr_t{1} << kChunkBits) - 1)) >> m.shift;
      long i = static_cast<long>(m.slots[(static_cast<size_t>(m.blocks[chunk] - 1) << (kChunkBits - m.shift)) + slot]) - 1;
      return i >= 0 && m.records[static_cast<size_t>(i)] == target ? i : -1;
    }
    const uintptr_t* addr = m.addresses.data();
    long finger = near >= 0 && near < n ? static_cast<long>(m.rank[static_cast<size_t>(near)]) : n / 2;
    long lo, hi;  // the key, if present, lies within [lo, hi)
    if (key < addr[finger]) {
      long step = 1;
      while (finger - step >= 0 && key < addr[finger - step]) step *= 2;
      lo = std::max(0L, finger - step);
      hi = finger - step / 2;
    } else {
      long step = 1;
      while (finger + step < n && key >= addr[finger + step]) step *= 2;
      lo = finger + step / 2;
      hi = std::min(n, finger + step);
    }
    while (lo < hi) {  // the last address not above the key
      long mid = lo + (hi - lo) / 2;
      if (addr[mid] <= key) lo = mid + 1;
      else hi = mid;
    }
    if (lo == 0 || addr[lo - 1] != key) return -1;
    return static_cast<long>(m.positions[static_cast<size_t>(lo - 1)]);
  }

  // Chooses every record reachable from `root` through D, P, X and p fields
  // and L chains, and gives each the new parity. Returns how many; sets
  // `*unsaveable` when one of them has a type that is never saved.
  long reach(Genobj* root, bool parity, bool* unsaveable);

  // Chooses the records marked 0x1 (the clipboard's and block files'
  // selection) and clears the marks. Returns how many.
  long marked(bool* unsaveable);
  // Numbers the chosen records in allocation order, the order they are
  // written in; returns how many.
  long number();

  // The record number of the record at a position; 0 for none.
  uint32_t number_at(long i) const { return i < 0 ? 0 : memory().number[static_cast<size_t>(i)]; }

 private:
  static constexpr uint32_t kChosen = UINT32_MAX - 1;
  static constexpr uint32_t kUnsaveable = UINT32_MAX;

  struct Arrays {
    std::vector<Genobj*> records;    // allocation order
    std::vector<uint64_t> seq;       // their sequence numbers, while collecting
    std::vector<uintptr_t> addresses;  // address order
    std::vector<uint32_t> positions;   // allocation position of each address
    std::vector<uintptr_t> spare_addresses;
    std::vector<uint32_t> spare_positions;
    std::vector<uint32_t> rank;      // allocation position -> address position
    std::vector<uint32_t> number;    // by allocation position: 0, kChosen, kUnsaveable; then the numbers
    // Or, while the records lie close enough together, a slot per possible
    // record address (allocation position + 1, 0 for none), in blocks for
    // the chunks of memory that hold records.
    std::vector<uint32_t> slots;
    std::vector<uint32_t> blocks;  // by chunk from first_chunk: block + 1, 0 for none
    uintptr_t first_chunk = 0;
    unsigned shift = 0;
  };
  static constexpr unsigned kChunkBits = 18;  // 256 KiB of memory a block
  static Arrays& memory() {
    static Arrays m;
    return m;
  }

  // Every member of a chain, even one reached before through a reference.
  template <class Visit>
  void walk_chain(const Genobj* head, long near, Visit& visit);
  // The lookup by address (find): slots when they pay, else sorted addresses.
  bool fill_slots();
  void sort_by_address();
};

}  // namespace fwfile
