// Attributes of records: lookup, setting, removal, copying and reordering,
// all through undoable writes so that one Undo takes a change back whole.
#include "DB/attribute.h"

#include <cstring>

#include "DB/string_record.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "DB/olists.h"

namespace {

// False also when the String has no text, so a record whose name or value text is missing never
// matches.
bool same(const String* s, const char* text) {
  const char* t = DBstring_text(s);
  return t && std::strcmp(t, text) == 0;
}

// A String made for the change; the undo chain takes it back on Undo.
String* new_text(const char* text) {
  String* s = DBnew_string(text ? text : "");
  if (s) DBnote_added(s);
  return s;
}

// Replaces a String field, freeing the old text (the free waits while undo
// remembers it).
bool replace(String** field, const char* text) {
  // When the new String cannot be made nothing changes: the field keeps its old text and the
  // caller gets false.
  String* s = new_text(text);
  if (!s) return false;
  String* old = *field;
  DBset_ref(field, s);
  if (old && DBis_live(old)) DBfree_genobj(old);
  return true;
}

}  // namespace

// The walk stops at the first record that is not live or not an attribute, and the first match
// wins.
Attribute* DBfind_attribute(Genobj* record, const char* name) {
  if (!record || !name) return nullptr;
  // The chain is as long as the record's attributes: a handful.
  for (Genobj* a = record->attributes; a && DBis_live(a) && a->type == DBattribute;
       a = static_cast<Attribute*>(a)->next_attribute)
    if (same(static_cast<Attribute*>(a)->name, name)) return static_cast<Attribute*>(a);
  return nullptr;
}

String* DBget_attribute(Genobj* record, const char* name) {
  Attribute* a = DBfind_attribute(record, name);
  return a ? a->value : nullptr;
}

Attribute* DBset_attribute(Genobj* record, const char* name, const char* value) {
  if (!FW_ASSERT(record != nullptr && name != nullptr)) return nullptr;
  if (Attribute* a = DBfind_attribute(record, name)) {
    // An equal value leaves the record untouched, so no undo step is written for it.
    if (same(a->value, value ? value : "")) return a;
    return replace(&a->value, value) ? a : nullptr;
  }
  auto* a = DBnew<Attribute>(DBattribute);
  if (!a) return nullptr;
  // Made with DBnew_string rather than new_text, so nothing is recorded as added until all three
  // records exist and a failure can simply free them.
  String* n = DBnew_string(name);
  String* v = DBnew_string(value ? value : "");
  if (!n || !v) {
    DBfree_genobj(n);
    DBfree_genobj(v);
    DBfree_genobj(a);
    return nullptr;
  }
  a->name = n;
  a->value = v;
  DBnote_added(n);
  DBnote_added(v);
  DBnote_added(a);
  OLappend_linked(&record->attributes, a);
  return a;
}

int DBdelete_attribute(Genobj* record, const char* name) {
  Attribute* a = DBfind_attribute(record, name);
  if (!a) return 1;
  OLremove_linked(&record->attributes, a);
  String* n = a->name;
  String* v = a->value;
  // The String pointers are kept in locals before the fields are cleared, so they can still be
  // freed after the attribute.
  DBset_ref(&a->name, nullptr);
  DBset_ref(&a->value, nullptr);
  DBfree_genobj(a);
  DBfree_genobj(n);
  DBfree_genobj(v);
  return 0;
}

void DBcopy_attributes(Genobj* from, Genobj* to) {
  if (!from || !to || from == to) return;
  for (Genobj* a = from->attributes; a && DBis_live(a) && a->type == DBattribute;
       a = static_cast<Attribute*>(a)->next_attribute) {
    auto* at = static_cast<Attribute*>(a);
    // A name that `to` already has gets the copied value in place; the other attributes are
    // appended in `from`'s order.
    DBset_attribute(to, DBstring_text(at->name), DBstring_text(at->value));
  }
}

int DBmove_attribute(Genobj* record, const char* name, int where) {
  Attribute* a = DBfind_attribute(record, name);
  if (!a) return 0;
  // Any nonzero `where` counts as the end.
  return OLmove_linked(&record->attributes, a, where ? 1 : 0);
}

int DBchange_attribute(Genobj* record, const char* old_name, const char* new_name, const char* value) {
  if (!FW_ASSERT(new_name != nullptr)) return 1;
  Attribute* a = DBfind_attribute(record, old_name);
  if (!a) return 1;
  // Renaming an attribute to its own name finds the attribute itself here and goes on, so only the
  // value changes.
  Attribute* other = DBfind_attribute(record, new_name);
  if (other && other != a) return 2;
  if (!same(a->name, new_name) && !replace(&a->name, new_name)) return 1;
  if (!same(a->value, value ? value : "") && !replace(&a->value, value)) return 1;
  return 0;
}
