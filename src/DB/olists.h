// Owner chains and payload-linked chains.
//
// An owner chain links records through their header `next`: a record is on
// at most one, its owner's (the drawing's element, constraint, parameter,
// region and symbol chains). Changes to owner chains are not recorded for
// undo one by one; the drawing records a whole addition or removal.
//
// A payload-linked chain links records through their first payload field
// (the attributes of a record), and every write to it, heads included, is an
// undoable reference write.
#pragma once

#include "DB/genobj.h"
#include "UT/fn_ref.h"

// ---------------------------------------------------------------------------
// Owner chains. A record given must be present and of a valid type; a
// failed check reports an assertion.

// Sets `record->next = head` and returns `record`, the chain's new head.
Genobj* OLpush(Genobj* record, Genobj* head);
// Removes `record` from the chain and clears its link; nothing when absent.
void OLunlink(Genobj* record, Genobj** head);
// The member after `record`; none for none.
Genobj* OLnext(const Genobj* record);
// Reverses the chain; returns the new head.
Genobj* OLreverse(Genobj* head);
void OLfor_each(UTfn_ref<void(Genobj*)> visit, Genobj* head);
// Unlinks every member for which `test` is non-zero. The test may free the
// member it is given, so a removed member's own link is left as it was.
void OLremove_if(UTfn_ref<int(Genobj*)> test, Genobj** head);

// ---------------------------------------------------------------------------
// Payload-linked chains.

// Address of a record's first payload field, the link of these chains.
Genobj** OLlink_field(Genobj* record);
// Puts `record` at the front.
void OLpush_linked(Genobj** head, Genobj* record);
// Puts `record` at the end (its own link is cleared first when set).
void OLappend_linked(Genobj** head, Genobj* record);
// Unlinks `record`; 1 when found, else 0. The record's own link is kept.
int OLremove_linked(Genobj** head, Genobj* record);
// Unlinks `record`, clears its link and puts it at the front (`where` 0) or
// the end (1); 1 when done, 0 when it was not on the chain.
int OLmove_linked(Genobj** head, Genobj* record, int where);
// Exchanges the link fields of two records.
void OLswap_linked(Genobj* a, Genobj* b);

template <class T>
void OLpush_linked(T** head, Genobj* record) {
  OLpush_linked(reinterpret_cast<Genobj**>(head), record);
}
template <class T>
void OLappend_linked(T** head, Genobj* record) {
  OLappend_linked(reinterpret_cast<Genobj**>(head), record);
}
template <class T>
int OLremove_linked(T** head, Genobj* record) {
  return OLremove_linked(reinterpret_cast<Genobj**>(head), record);
}
template <class T>
int OLmove_linked(T** head, Genobj* record, int where) {
  return OLmove_linked(reinterpret_cast<Genobj**>(head), record, where);
}
