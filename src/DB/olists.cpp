// Owner chains (through the header link) and payload-linked chains (through
// the first payload field, every write undoable).
#include "DB/olists.h"

#include <cstddef>

#include "DB/records.h"
#include "DB/registry.h"
#include "DB/undo.h"
#include "EI/ei.h"

namespace {

// The record must be there; a bad type is reported but tolerated, as the
// walk can still follow the header link.
bool check_record(const Genobj* r) {
  if (!FW_ASSERT(r != nullptr)) return false;
  FW_ASSERT(DBvalid_type(r->type, 0, 0));
  return true;
}

}  // namespace

// --- owner chains ------------------------------------------------------------

Genobj* OLpush(Genobj* record, Genobj* head) {
  if (!check_record(record)) return head;
  record->next = head;
  return record;
}

void OLunlink(Genobj* record, Genobj** head) {
  if (!check_record(record) || !FW_ASSERT(head != nullptr)) return;
  for (Genobj** link = head; *link; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      record->next = nullptr;
      return;
    }
  }
}

Genobj* OLnext(const Genobj* record) {
  if (!record) return nullptr;
  FW_ASSERT(DBvalid_type(record->type, 0, 0));
  return record->next;
}

Genobj* OLreverse(Genobj* head) {
  Genobj* reversed = nullptr;
  while (head) {
    check_record(head);
    Genobj* following = head->next;
    head->next = reversed;
    reversed = head;
    head = following;
  }
  return reversed;
}

void OLfor_each(UTfn_ref<void(Genobj*)> visit, Genobj* head) {
  while (head) {
    check_record(head);
    Genobj* following = head->next;  // `visit` may unlink or free the member
    visit(head);
    head = following;
  }
}

void OLremove_if(UTfn_ref<int(Genobj*)> test, Genobj** head) {
  if (!FW_ASSERT(head != nullptr)) return;
  Genobj** link = head;
  while (Genobj* member = *link) {
    check_record(member);
    Genobj* following = member->next;
    if (test(member)) *link = following;  // `member` may be gone now
    else link = &member->next;
  }
}

// --- payload-linked chains ---------------------------------------------------

Genobj** OLlink_field(Genobj* record) {
  // The first payload field, wherever the record's layout puts it.
  const DBtype_info& ti = DBtype(record->type);
  uint32_t offset = ti.field_count > 8 && ti.fields[8].kind == DBkind::ref ? ti.fields[8].offset
                                                                            : static_cast<uint32_t>(sizeof(Genobj));
  return reinterpret_cast<Genobj**>(reinterpret_cast<char*>(record) + offset);
}

void OLpush_linked(Genobj** head, Genobj* record) {
  if (!FW_ASSERT(head != nullptr) || !check_record(record)) return;
  DBset_ref(OLlink_field(record), *head);
  DBset_ref(head, record);
}

void OLappend_linked(Genobj** head, Genobj* record) {
  if (!FW_ASSERT(head != nullptr) || !check_record(record)) return;
  if (*OLlink_field(record)) DBset_ref(OLlink_field(record), nullptr);
  Genobj** link = head;
  while (*link) link = OLlink_field(*link);
  DBset_ref(link, record);
}

int OLremove_linked(Genobj** head, Genobj* record) {
  if (!FW_ASSERT(head != nullptr) || !check_record(record)) return 0;
  for (Genobj** link = head; *link; link = OLlink_field(*link)) {
    if (*link == record) {
      DBset_ref(link, *OLlink_field(record));
      return 1;
    }
  }
  return 0;
}

int OLmove_linked(Genobj** head, Genobj* record, int where) {
  if (!OLremove_linked(head, record)) return 0;
  if (where == 0) {
    OLpush_linked(head, record);  // writes the link itself
  } else {
    OLappend_linked(head, record);  // clears the link first
  }
  return 1;
}

void OLswap_linked(Genobj* a, Genobj* b) {
  if (!check_record(a) || !check_record(b)) return;
  Genobj* a_link = *OLlink_field(a);
  DBset_ref(OLlink_field(a), *OLlink_field(b));
  DBset_ref(OLlink_field(b), a_link);
}
