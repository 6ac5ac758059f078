/*
 * Makes String records, sized by their character capacity, copying any text into the variable
 * part; the accessors give that part, or null for a null record.
 */
#include "DB/string_record.h"

#include <cstring>

#include "DB/registry.h"

String* DBnew_string(long capacity, const char* text) {
  long length = DBvariable_length(DBstring, capacity);
  // A negative or absurdly large capacity makes no record.
  if (length < 0) return nullptr;
  auto* s = static_cast<String*>(DBnew_genobj(DBstring, length));
  if (!s) return nullptr;
  s->length = static_cast<int32_t>(capacity);
  if (text) {
    size_t n = std::strlen(text);
    // Longer text is cut to the capacity: "hello" with capacity 3 stores "hel".
    if (n > static_cast<size_t>(capacity)) n = static_cast<size_t>(capacity);
    std::memcpy(DBstring_chars(s), text, n);  // the payload is zero: terminated
  }
  return s;
}

// A null text gives a string of capacity 0.
String* DBnew_string(const char* text) { return DBnew_string(text ? static_cast<long>(std::strlen(text)) : 0, text); }

char* DBstring_chars(String* s) { return s ? DBvariable_part(s) : nullptr; }

const char* DBstring_text(const String* s) {
  return s ? DBvariable_part(const_cast<String*>(s)) : nullptr;
}
