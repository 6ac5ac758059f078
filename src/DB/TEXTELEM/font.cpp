// Font records: creation with their face-name Strings. Finding, sharing and
// the text attribute commands build on these.
#include "DB/TEXTELEM/font.h"

#include "DB/string_record.h"
#include "EI/ei.h"
#include "EI/message_ids.h"

Font* DBnew_font(const char* face, int size, int bold, int italic, int underline) {
  if (!face) face = "";
  auto* f = DBnew<Font>(DBfont);
  if (!f) return nullptr;
  f->name = DBnew_string(face);
  if (!f->name) {
    DBfree_genobj(f);
    return nullptr;
  }
  f->size = size;
  f->bold = bold;
  f->italic = italic;
  f->underline = underline;
  return f;
}

Font* DBnew_default_font() { return DBnew_font(EIstring(EImsg_default_font), DBdefault_font_size, 0, 0, 0); }

const char* DBfont_face(const Font* f) {
  const char* s = f ? DBstring_text(f->name) : nullptr;
  return s ? s : "";
}
