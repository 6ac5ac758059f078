// Plain cells: small two-word lists on the standard heap, outside the record
// pool, for the short-lived lists of the command layer and the messages.
// They follow the rules of the list-node lists (the first cell stays in place
// when the first element goes) but have no recycler.
#include <new>

#include "EI/ei.h"
#include "UT/cells.h"

namespace {

void drop_first(UTcell** list) {
  UTcell* first = *list;
  UTcell* second = first->next;
  if (second) {
    first->data = second->data;
    first->next = second->next;
    delete second;
  } else {
    delete first;
    *list = nullptr;
  }
}

}  // namespace

UTcell* UTcell_cons(void* data, UTcell* list) {
  UTcell* cell = new (std::nothrow) UTcell{};
  if (!cell) return nullptr;
  cell->data = data;
  cell->next = list;
  return cell;
}

void* UTcell_pop(UTcell** list) {
  if (!list || !*list) return nullptr;
  void* data = (*list)->data;
  drop_first(list);
  return data;
}

int UTcell_remove(void* data, UTcell** list) {
  if (!list || !*list) return 0;
  if ((*list)->data == data) {
    drop_first(list);
    return 1;
  }
  for (UTcell* prev = *list; prev->next; prev = prev->next) {
    UTcell* cell = prev->next;
    if (cell->data == data) {
      prev->next = cell->next;
      delete cell;
      return 1;
    }
  }
  return 0;
}

long UTcell_length(const UTcell* list) {
  long n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

int UTcell_member(const void* data, const UTcell* list) {
  for (; list; list = list->next)
    if (list->data == data) return 1;
  return 0;
}

void UTcell_map(UTfn_ref<void(void*)> visit, const UTcell* list) {
  for (; list; list = list->next) visit(list->data);
}

void UTcell_free(UTcell* list) {
  while (list) {
    if (!list->data) {
      EIwarning(163);
      return;
    }
    UTcell* following = list->next;
    delete list;
    list = following;
  }
}

// --- small helpers -----------------------------------------------------------

int UTbit_test(const unsigned char* bytes, long i) { return (bytes[i / 8] >> (i % 8)) & 1; }

void UTbit_set(unsigned char* bytes, long i, int on) {
  const unsigned char bit = static_cast<unsigned char>(1u << (i % 8));
  if (on) bytes[i / 8] |= bit;
  else bytes[i / 8] &= static_cast<unsigned char>(~bit);
}

void UTpush_word_chain(void** head, void* item) {
  *static_cast<void**>(item) = *head;
  *head = item;
}

int UTremove_word_chain(void** head, void* item) {
  for (void** link = head; *link; link = static_cast<void**>(*link)) {
    if (*link == item) {
      *link = *static_cast<void**>(item);
      return 1;
    }
  }
  return 0;
}
