// Attributes: named text values that any record can carry (type 55), in a
// chain through `next_attribute` that starts at the header's `attributes`.
// Names are compared exactly and are unique within one record. Every change
// is undoable.
#pragma once

#include "DB/records.h"

// Sets the value of `name` on `record`: an existing attribute gets a new
// value String (the old one is freed), otherwise a new attribute goes to the
// end of the chain. A value of none stands for the empty text (what the
// Attributes dialog's New gives). The attribute, or none when memory ran out
// or no name was given.
Attribute* DBset_attribute(Genobj* record, const char* name, const char* value);
// The attribute of that name, or none.
Attribute* DBfind_attribute(Genobj* record, const char* name);
// The value String of that name, or none.
String* DBget_attribute(Genobj* record, const char* name);
// Removes the attribute with its Strings: 0 deleted, 1 not found.
int DBdelete_attribute(Genobj* record, const char* name);
// DBset_attribute(to, name, value) for every attribute of `from`, in order.
void DBcopy_attributes(Genobj* from, Genobj* to);
// Moves the attribute to the front (`where` 0) or the end (1) of its chain.
// 1 done, 0 not found.
int DBmove_attribute(Genobj* record, const char* name, int where);
// Renames an attribute and sets its value, replacing only the Strings that
// change. 0 done, 1 not found, 2 the new name is another attribute's.
int DBchange_attribute(Genobj* record, const char* old_name, const char* new_name, const char* value);
