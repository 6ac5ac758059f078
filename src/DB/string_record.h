// String records (type 37): text held inline after a capacity word.
#pragma once

#include "DB/records.h"

// A String with room for `capacity` characters and the terminator, holding
// `text` (cut at the capacity). None when memory is exhausted or the
// capacity is negative or absurd.
String* DBnew_string(long capacity, const char* text);
// A String just large enough for `text`.
String* DBnew_string(const char* text);
// The text of a string record; none for none.
const char* DBstring_text(const String* string);
char* DBstring_chars(String* string);
