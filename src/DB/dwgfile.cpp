// The native drawing file (see dwgfile.h): the whole-file calls, the file
// header, and the record layouts that the writer and the reader share.
//
// Sections:
//   layouts       each type's file layout, derived from its field table;
//                 size words
//   header        magic, words, title and comments, picture
//   whole files   DBsave_drawing, DBopen_drawing and their file forms
//   separators, messages
//
// The record stream has files of its own: dwg_write.cpp writes it under the
// numbering of save_numbering.cpp, dwg_read.cpp reads it and checks it.
#include "DB/dwgfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "DB/dwgfile_impl.h"
#include "DB/file_replace.h"
#include "DB/registry.h"
#include "DB/string_record.h"
#include "DB/sweep.h"
#include "EI/ei.h"
#include "EI/separators.h"

// --- layouts ----------------------------------------------------------------------

namespace fwfile {

// Gives the bytes a field of this letter takes in the file. Letters whose bytes are counted
// elsewhere, or not at all, give 0.
int file_width(char letter) {
  switch (letter) {
    case 'n': case 'i': case 'f': case 'b': case 'm': case 'z': case '[': return 2;
    case 'D': case 'I': case 'L': case 'P': case 'X': case 'Z': case 'l': case 'p': return 4;
    case 'e': case 'g': return 8;
    default: return 0;  // F and S have their own lengths; A, 8 and groups nothing
  }
}

const Layout& layout_of(int type) {
  // The table is built once, on the first call, from every type's field table, and shared by all
  // later calls.
  static const auto table = [] {
    std::vector<Layout> t(DBtype_count);
    for (int code = 0; code < DBtype_count; ++code) {
      const DBtype_info& ti = DBtype(code);
      Layout& l = t[code];
      l.nominal = DBnominal_file_size(code);
      for (uint16_t k = 0; k < ti.field_count; ++k) {
        const DBfield& f = ti.fields[k];
        // When a type has more than one [ field, the last one is taken as the count.
        if (f.letter == '[') l.count_field = k;
        if (f.in_group) {
          // group_begin is the first in-group field and group_end is one past the last.
          // element_width is the file bytes of one element; for example, an e and an n field give
          // 10.
          if (l.group_begin < 0) l.group_begin = k;
          l.group_end = k + 1;
          l.element_width += file_width(f.letter);
        }
        // Reference fields are listed by index, split between the fixed part and the group.
        if (DBis_ref_letter(f.letter)) (f.in_group ? l.group_refs : l.refs).push_back(k);
      }
    }
    return t;
  }();
  // A type code out of range gets the layout of type 0 instead of reading outside the table.
  return table[(type >= 0 && type < DBtype_count) ? type : 0];
}

long line_feeds(const char* text, long n) {
  long k = 0;
  for (long i = 0; i < n; ++i) k += text[i] == '\n';
  return k;
}

long string_text_length(const String* s) {
  // The text scan is bounded by both the String's length word and the bytes the record holds after
  // its fixed part. For example, len 40, var_offset 24 and length 100 allow at most 16 characters,
  // and a negative length allows 0.
  long room = s->len - static_cast<long>(DBtype(DBstring).var_offset);
  long cap = s->length < 0 ? 0 : std::min<long>(s->length, room > 0 ? room : 0);
  return static_cast<long>(strnlen(DBstring_text(s), static_cast<size_t>(cap)));
}

}  // namespace fwfile

using namespace fwfile;

namespace {

constexpr char kMagic[5] = {'>', 'B', 'K', 'M', '<'};

}  // namespace

long DBfile_size_word(const Genobj* r) {
  if (!r) return 0;
  const Layout& l = layout_of(r->type);
  if (r->type == DBstring) {
    const auto* s = static_cast<const String*>(r);
    long n = string_text_length(s);
    // A String's size word counts its capacity (`length`), not its text, plus one per line feed.
    // For example, nominal 10, length 16 and a text of a, line feed, b give 27.
    return l.nominal + s->length + line_feeds(DBstring_text(s), n);
  }
  if (l.count_field >= 0) {
    int32_t count = load<int32_t>(reinterpret_cast<const char*>(r) + DBtype(r->type).fields[l.count_field].offset);
    // A group adds count times element width; for example, 3 elements of 10 bytes add 30.
    return l.nominal + count * l.element_width;
  }
  return l.nominal;
}

// --- header ----------------------------------------------------------------------

int EIwrite_file_header(IOstream* s, int encoding, int version, const EIpreview* preview) {
  EIpreview none;
  // A null preview writes an empty title and empty comments.
  if (!preview) preview = &none;
  if (!IOwrite_bytes(s, kMagic, sizeof kMagic)) return -1;
  // The five words are always written in binary, whatever `encoding` the records use.
  for (int w : {version, 1, 4, encoding, -1})
    if (IOwrite_int(s, IObinary, w) != 1) return -1;
  for (const std::string* text : {&preview->title, &preview->comments}) {
    // Each field is exactly 128 bytes and zero-filled. In version 5 a 128-character text fills it
    // with no NUL, which the reader's strnlen allows.
    char field[EIpreview_field] = {};
    if (version == DBfile_version) {
      std::memcpy(field, text->data(), std::min<size_t>(text->size(), EIpreview_field));
    } else {
      // Byte 0 stays NUL; the first 127 characters follow.
      std::memcpy(field + 1, text->data(), std::min<size_t>(text->size(), EIpreview_field - 1));
    }
    // A title with a NUL inside ends there, as any C text would.
    if (!IOwrite_bytes(s, field, sizeof field)) return -1;
  }
  // Only version 5 carries a picture section.
  if (version != DBfile_version) return 0;
  const auto& bits = preview->picture;
  if (!FW_ASSERT(bits.size() <= UINT32_MAX)) return -1;
  // The picture section holds the byte count as a 32-bit word, then the mapping mode, the x and y
  // extents, and finally the bytes.
  if (IOwrite_uns_long(s, IObinary, static_cast<uint32_t>(bits.size())) != 1) return -1;
  for (int w : {preview->mapping_mode, preview->x_extent, preview->y_extent})
    if (IOwrite_int(s, IObinary, w) != 1) return -1;
  if (!bits.empty() && !IOwrite_bytes(s, bits.data(), static_cast<long>(bits.size()))) return -1;
  return 0;
}

int EIread_file_header(IOstream* s, EIfile_header* header, EIpreview* preview) {
  char magic[sizeof kMagic];
  // Gives -2 only for a short or wrong magic; every later failure gives -1.
  if (IOread_bytes(s, magic, sizeof magic) != 0) return -2;
  if (std::memcmp(magic, kMagic, sizeof magic) != 0) return -2;
  EIfile_header h;
  for (int* w : {&h.version, &h.word1, &h.word4, &h.encoding, &h.word_ffff}) {
    int32_t v;
    if (IOread_int(s, IObinary, &v) != 0) return -1;
    *w = v;
  }
  char fields[2][EIpreview_field];
  for (auto& f : fields)
    if (IOread_bytes(s, f, sizeof f) != 0) return -1;
  EIpreview p;
  // In version 5 a field is read up to its first NUL. In other versions a field is read only when
  // its first byte is NUL; otherwise that text stays empty.
  for (int i = 0; i < 2; ++i) {
    std::string& text = i == 0 ? p.title : p.comments;
    const char* f = fields[i];
    if (h.version == DBfile_version) text.assign(f, strnlen(f, EIpreview_field));
    else if (f[0] == '\0') text.assign(f + 1, strnlen(f + 1, EIpreview_field - 1));
  }
  if (h.version == DBfile_version) {
    uint32_t m;
    int32_t mode, x, y;
    if (IOread_uns_long(s, IObinary, &m) != 0 || IOread_int(s, IObinary, &mode) != 0 ||
        IOread_int(s, IObinary, &x) != 0 || IOread_int(s, IObinary, &y) != 0)
      return -1;
    // The picture must be there before room is taken for it.
    long size = IOsize(s);
    // When the stream's size is known, a count larger than the bytes left is refused before any
    // allocation; for example, 1000 bytes left and m of 5000 give -1.
    if (size >= 0 && static_cast<unsigned long>(m) > static_cast<unsigned long>(size - IOposition(s))) return -1;
    std::vector<unsigned char> bits;
    try {
      // An allocation failure becomes a read failure instead of an exception.
      bits.resize(m);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    if (m > 0 && IOread_bytes(s, bits.data(), static_cast<long>(m)) != 0) return -1;
    p.has_picture = true;
    p.mapping_mode = mode;
    p.x_extent = x;
    p.y_extent = y;
    p.picture = std::move(bits);
  }
  // The outputs are written only on success, and either pointer may be null.
  if (header) *header = h;
  if (preview) *preview = std::move(p);
  return 0;
}

int DBfile_version_message(int version, bool block_file) {
  // Versions 5 and 4 are accepted for every file. Otherwise 6 gives 172, while 3 or a negative
  // version gives 132.
  if (version == DBfile_version || version == DBfile_version_no_picture) return 0;
  if (block_file && (version == 0 || version == 1)) return 0;
  return version > DBfile_version ? 172 : 132;
}

// --- whole files -----------------------------------------------------------------------

int DBsave_drawing(Drawing* d, IOstream* s, const EIpreview* preview) {
  if (!FW_ASSERT(d && s)) return -1;
  EIpreview none;
  if (!preview) preview = &none;
  // With a picture the version is 5; without one it is 4, whose header has no picture section.
  int version = preview->has_picture ? DBfile_version : DBfile_version_no_picture;
  if (EIwrite_file_header(s, IObinary, version, preview) != 0) {
    EIwarning(153);
    // Returns the stream's error number when it has one, else -1.
    return s->error ? s->error : -1;
  }
  return DBwrite_drawing(d, s, IObinary);
}

Drawing* DBopen_drawing(IOstream* s, EIpreview* preview) {
  if (!FW_ASSERT(s != nullptr)) return nullptr;
  EIfile_header h;
  EIpreview p;
  int r = EIread_file_header(s, &h, &p);
  // -2 (not this format) shows 98; any other header failure shows 2050.
  if (r == -2) {
    EIwarning(98);
    return nullptr;
  }
  if (r != 0) {
    EIwarning(2050);
    return nullptr;
  }
  if (int id = DBfile_version_message(h.version, false)) {
    EIwarning(id);
    return nullptr;
  }
  if (h.encoding != IObinary && h.encoding != IOtext) {
    EIwarning(2050);
    return nullptr;
  }
  Drawing* d = DBread_drawing(s, h.encoding);
  if (!d) return nullptr;
  if (h.version == DBfile_version_no_picture) {
    int32_t& sel = d->settings.preview_selection;
    // In a version 4 file, a selection outside 0..3 becomes 3, which stores no picture on the next
    // save.
    if (sel < 0 || sel > 3) sel = 3;
  }
  // Equation texts are stored with '.' and ','; this call turns them into the user's separators.
  DBconvert_equation_texts(d, 0);
  if (preview) *preview = std::move(p);
  return d;
}

void DBapply_preview_selection(const Drawing* d, EIpreview* preview) {
  if (!d || !preview) return;
  if (d->settings.preview_selection == 0) return;  // the stored picture stays
  // 1 and 2 draw a new picture with the graphics engine; until it exists no
  // picture is stored. 3 (and anything else) stores none.
  preview->has_picture = false;
  // Any selection other than 0 empties the picture and resets the four values to their defaults,
  // so the next save writes version 4.
  preview->picture.clear();
  preview->mapping_mode = EIpreview_no_mapping;
  preview->x_extent = 0;
  preview->y_extent = 0;
}

int DBsave_drawing_file(Drawing* d, const char* path, EIpreview* preview, bool make_backup) {
  if (!FW_ASSERT(d && path)) return -1;
  EIpreview none;
  if (!preview) preview = &none;
  // The selection is applied before writing, so the version chosen follows it.
  DBapply_preview_selection(d, preview);
  // Never written in place: a failed save leaves the old file as it was.
  return DBreplace_file(path, make_backup, [&](IOstream* s) {
    // Texts are converted to the file's separators only for the write and converted back
    // afterwards, whatever the result, so the drawing in memory keeps the user's separators.
    DBconvert_equation_texts(d, 1);
    int result = DBsave_drawing(d, s, preview);
    DBconvert_equation_texts(d, 0);
    return result;
  });
}

Drawing* DBopen_drawing_file(const char* path, EIpreview* preview) {
  if (!FW_ASSERT(path != nullptr)) return nullptr;
  IOstream s;
  if (!IOopen_file(&s, path, IOread)) {
    if (s.error) DBshow_file_error(s.error);
    else EIwarning(98);  // an empty file
    return nullptr;
  }
  Drawing* d = DBopen_drawing(&s, preview);
  // The stream is closed whether or not the read succeeded.
  IOclose(&s);
  return d;
}

// --- separators ---------------------------------------------------------------------------

void DBconvert_equation_texts(Drawing* d, int to_file) {
  if (!d) return;
  const char* dec = EIdecimal_separator();
  const char* list = EIlist_separator();
  // Multi-character separators leave the texts untouched.
  if (std::strlen(dec) != 1 || std::strlen(list) != 1) return;
  if (dec[0] == '.' && list[0] == ',') return;
  std::vector<String*> texts;
  // Gathers the text of every equation reached by the sweep, keeping only live String records, and
  // converts them after the sweep.
  DBsweep(d, [&](Genobj* r) {
    if (r->type != DBequation) return;
    String* t = static_cast<Equation*>(r)->text;
    if (t && DBis_live(t) && t->type == DBstring) texts.push_back(t);
  });
  auto replace = [](String* t, char from, char to) {
    for (char* c = DBstring_chars(t); *c; ++c)
      if (*c == from) *c = to;
  };
  for (String* t : texts) {
    if (to_file) {
      // Order matters here. With decimal ',' and list ';', "1,5;2" becomes "1.5;2" and then
      // "1.5,2". Replacing the list separator first would turn it into ',' and then into '.'.
      replace(t, dec[0], '.');
      replace(t, list[0], ',');
    } else {
      // The reverse order undoes the conversion: "1.5,2" becomes "1.5;2" and then "1,5;2".
      replace(t, ',', list[0]);
      replace(t, '.', dec[0]);
    }
  }
}

// --- messages --------------------------------------------------------------------------------

namespace {
constexpr int kMsgNoEntry = 30004;      // "File i/o error -- ENOENT"
constexpr int kMsgOtherError = 30005;   // "File i/o error -- %s"
}  // namespace

int DBfile_error_message(int e) {
  // For example, 13 gives 2013; 2 falls through to the ENOENT check below.
  if (e == 1 || (e >= 3 && e <= 36)) return 2000 + e;
  if (e == ENOENT) return kMsgNoEntry;
  return kMsgOtherError;
}

void DBshow_file_error(int e) {
  int id = DBfile_error_message(e);
  if (id != kMsgOtherError) {
    EIwarning(id);
    return;
  }
  // Only the catch-all message takes an argument: the error's symbolic name from glibc's
  // strerrorname_np, or "error N" when there is none.
  const char* name = e > 0 ? strerrorname_np(e) : nullptr;
  std::string text = name ? name : ("error " + std::to_string(e));
  EImessage_format(id, EIstyle_warning, {text});
}
