// Plain cells, bit helpers and word chains: small building blocks on the
// standard heap, outside the record pool.
//
// Plain cells are two-word lists for the transient lists of the command layer
// and the message machinery; they follow the rules of the record pool's
// list-node lists (DB/lists.h) but have no recycler.
#pragma once

#include "UT/fn_ref.h"

// ---------------------------------------------------------------------------
// Plain cells: two words from the standard heap, never records.

struct UTcell {
  void* data;
  UTcell* next;
};

// A zeroed cell holding `data` in front of `list`; none when the heap fails.
UTcell* UTcell_cons(void* data, UTcell* list);
// As UTpop: the first cell stays in place.
void* UTcell_pop(UTcell** list);
// As UTremove; 1 when found, else 0.
int UTcell_remove(void* data, UTcell** list);
inline void* UTcell_car(const UTcell* cell) { return cell ? cell->data : nullptr; }
inline UTcell* UTcell_cdr(const UTcell* cell) { return cell ? cell->next : nullptr; }
long UTcell_length(const UTcell* list);
int UTcell_member(const void* data, const UTcell* list);
void UTcell_map(UTfn_ref<void(void*)> visit, const UTcell* list);
// Frees the cells in order while they hold data. A cell without data is a
// fault of the caller: message 163, and the rest of the list stays allocated.
void UTcell_free(UTcell* list);

// ---------------------------------------------------------------------------
// Small helpers.

// Bit i % 8 of byte i / 8.
int UTbit_test(const unsigned char* bytes, long i);
void UTbit_set(unsigned char* bytes, long i, int on);

// Chains of structures whose first word is the link.
void UTpush_word_chain(void** head, void* item);
// 1 when `item` was on the chain and is now unlinked, else 0.
int UTremove_word_chain(void** head, void* item);
template <class T>
void UTpush_word_chain(T** head, T* item) {
  UTpush_word_chain(reinterpret_cast<void**>(head), static_cast<void*>(item));
}
template <class T>
int UTremove_word_chain(T** head, T* item) {
  return UTremove_word_chain(reinterpret_cast<void**>(head), static_cast<void*>(item));
}
