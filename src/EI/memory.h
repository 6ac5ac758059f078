// The memory layer under the object pool.
//
// EIalloc and companions hand out blocks from the standard heap, each with a
// small header that remembers its usable size. Global blocks are the large
// pages of the index page pool and the probes of the memory tests.
//
// Allocation failure can be injected (a byte budget or fail-at-N), so that the
// emergency reserve, the low-memory flag, the command gate and the callers'
// messages are exercised for real by the tests.
#pragma once

#include <cstddef>
#include <cstdint>

void* EIalloc(size_t size);
void EIfree(void* block);
// Returns `block` when it already holds `size` bytes; otherwise a new block
// with the old contents, or none (the old block then stays valid).
void* EIgrow(void* block, size_t size);
size_t EIblock_size(const void* block);

void* EIglobal_alloc(size_t size);
void EIglobal_free(void* block);

// Memory tests: 1 when the blocks could be taken (and given back).
int EIglobal_memory_ok();
int EIenough_memory(long bytes);
int EIenough_memory_default();

// Bytes held now by EIalloc and EIglobal_alloc blocks together.
size_t EIbytes_in_use();

// Fault injection. `budget`: allocations that would bring the bytes in use
// above it fail (0 = no budget). `fail_at`: the n-th allocation from now
// fails, and every later one while `sticky` (0 = off).
void EIset_memory_budget(size_t budget);
void EIset_fail_at(long n, bool sticky = false);
void EIreset_memory_faults();
