/*
 * Wraps malloc so that each block carries a 16-byte header holding its requested size, which lets
 * blocks be measured and freed and keeps a running byte total in g_in_use. Every allocation first
 * passes injected_failure, which applies the test budget and the fail-at-N countdown. Global
 * blocks go through the same path as ordinary ones and count against the same budget. The memory
 * probes take fixed-size blocks and give them straight back, so they only report whether that much
 * can be had right now.
 */
#include "EI/memory.h"

#include <cstdlib>
#include <cstring>

namespace {

// Header in front of every block: its usable size. 16 bytes keep the block
// aligned for doubles and pointers.
struct alignas(16) Header {
  size_t size;
};

size_t g_in_use = 0;
size_t g_budget = 0;
long g_fail_countdown = 0;
bool g_fail_sticky = false;
bool g_failing = false;

// Decides whether the next allocation of `size` bytes is to fail.
bool injected_failure(size_t size) {
  // Once a sticky countdown has fired, every allocation fails until EIset_fail_at or
  // EIreset_memory_faults.
  if (g_failing) return true;
  // With n = 3, the first two calls bring the countdown to 2 and then 1, and the third reaches 0
  // and fails.
  if (g_fail_countdown > 0 && --g_fail_countdown == 0) {
    g_failing = g_fail_sticky;
    return true;
  }
  // The budget counts requested sizes only; headers are not included.
  return g_budget != 0 && g_in_use + size > g_budget;
}

void* raw_alloc(size_t size) {
  // Sizes over half of SIZE_MAX are refused, which keeps the header addition from overflowing.
  if (size > SIZE_MAX / 2 || injected_failure(size)) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (!h) return nullptr;
  h->size = size;
  g_in_use += size;
  return h + 1;
}

void raw_free(void* block) {
  if (!block) return;
  Header* h = static_cast<Header*>(block) - 1;
  g_in_use -= h->size;
  std::free(h);
}

constexpr size_t kProbeBlock = 16300;
constexpr long kMaxProbeBlocks = 128;

int probe(long blocks) {
  if (blocks > kMaxProbeBlocks) return 0;
  void* taken[kMaxProbeBlocks];
  long n = 0;
  for (; n < blocks; ++n)
    if (!(taken[n] = EIglobal_alloc(kProbeBlock))) break;
  bool ok = n == blocks;
  while (n > 0) EIglobal_free(taken[--n]);
  return ok ? 1 : 0;
}

}  // namespace

void* EIalloc(size_t size) {
  void* p = raw_alloc(size);
  // Blocks are zero-filled, and global blocks are too, since they come through here.
  if (p) std::memset(p, 0, size);
  return p;
}

void EIfree(void* block) { raw_free(block); }

size_t EIblock_size(const void* block) { return block ? (static_cast<const Header*>(block) - 1)->size : 0; }

void* EIgrow(void* block, size_t size) {
  if (!block) return EIalloc(size);
  size_t old = EIblock_size(block);
  // Never shrinks: the same block comes back. On failure the old block stays valid and owned by
  // the caller.
  if (old >= size) return block;
  void* n = EIalloc(size);
  if (!n) return nullptr;
  std::memcpy(n, block, old);
  EIfree(block);
  return n;
}

void* EIglobal_alloc(size_t size) { return EIalloc(size); }
void EIglobal_free(void* block) { raw_free(block); }

int EIglobal_memory_ok() {
  void* p = EIglobal_alloc(4096);
  EIglobal_free(p);
  return p ? 1 : 0;
}

int EIenough_memory(long bytes) {
  // Rounds up to whole probe blocks: 40000 bytes gives 3 blocks, and zero or less gives 1. Above
  // 128 blocks (about 2 MB) the probe answers 0 without trying.
  long blocks = bytes <= 0 ? 1 : (bytes - 1) / static_cast<long>(kProbeBlock) + 1;
  return probe(blocks);
}

// Five blocks, 81500 bytes.
int EIenough_memory_default() { return probe(5); }

size_t EIbytes_in_use() { return g_in_use; }

void EIset_memory_budget(size_t budget) { g_budget = budget; }

void EIset_fail_at(long n, bool sticky) {
  g_fail_countdown = n;
  g_fail_sticky = sticky;
  g_failing = false;
}

void EIreset_memory_faults() {
  g_budget = 0;
  g_fail_countdown = 0;
  g_fail_sticky = false;
  g_failing = false;
}
