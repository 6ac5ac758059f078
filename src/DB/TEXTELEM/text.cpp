// Text notes, text replacement, the shown string of a note, the number
// format, the font chain, and the boxes used for picking. Text metrics come
// from the graphics engine through the hook it installs at start-up; until
// that answers, a box is estimated from the point size so that picking still
// works.
#include "DB/TEXTELEM/text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DB/DIM/dim.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/TEXTELEM/font.h"
#include "DB/context.h"
#include "DB/pending_hooks.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "EI/separators.h"
#include "EI/message_ids.h"

namespace {

DBtext_extent_fn g_text_extent = nullptr;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Logical units per drawing unit of the drawing's view.
double view_scale(const Drawing* d) {
  const double s = d ? d->dwg_to_gs_scale : 0;
  return std::isfinite(s) && s > 0 ? s : 100.0;
}

// Width and height of the text in logical units: the font code's metrics,
// or an estimate of 0.6 em per character and one line height per line.
void text_extent(Text_elem* t, const std::string& s, int* width, int* height) {
  if (g_text_extent && g_text_extent(t, s.c_str(), width, height)) return;
  const int size = t->font && t->font->size > 0 ? t->font->size : 12;
  const double line = size * 100.0 / 72.0;  // a point is 1/72 inch, a logical unit 0.01 inch
  long lines = 1, longest = 0, run = 0;
  for (char c : s) {
    if (c == '\n') {
      ++lines;
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  *width = static_cast<int>(std::lround(longest * 0.6 * line));
  *height = static_cast<int>(std::lround(lines * line));
}

// Width and height of the text as it stands, in drawing units.
void drawing_extent(Drawing* d, Text_elem* t, double* w, double* h) {
  int wl = 0, hl = 0;
  text_extent(t, DBtext_string(t), &wl, &hl);
  *w = wl / view_scale(d);
  *h = hl / view_scale(d);
}

bool box_known(const Text_box& b) { return b.top != -1 || b.left != -1 || b.bottom != -1 || b.right != -1; }

}  // namespace

// ---------------------------------------------------------------------------
// Notes.

Text_note* DBnew_text_note(const char* text, DBpoint position) {
  Drawing* d = DBactive_drawing();
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  auto* n = DBnew<Text_note>(DBtext_note);
  if (!n) return nullptr;
  n->text = DBnew_string(text ? text : "");
  if (!n->text) {
    DBfree_genobj(n);
    return nullptr;
  }
  DBnote_added(n->text);
  n->font = d->fonts;
  n->x = position.x;
  n->y = position.y;
  n->box = Text_box{-1, -1, -1, -1};
  DBset_int(&n->color, d->settings.text_color);
  n->ndigits = d->settings.ndigits;
  return n;
}

// ---------------------------------------------------------------------------
// The shown string.

std::string DBformat_number(double value, int ndigits) {
  ndigits = std::clamp(ndigits, 0, 60);
  if (!std::isfinite(value)) value = std::signbit(value) ? -DBL_MAX : DBL_MAX;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", ndigits, value);
  if (std::strlen(buf) > static_cast<size_t>(ndigits) + 16) std::snprintf(buf, sizeof buf, "%.*g", ndigits + 1, value);
  std::string out;
  for (const char* p = buf; *p; ++p) {
    if (*p == '.') out += EIdecimal_separator();
    else out += *p;
  }
  return out;
}

namespace {

std::string note_string(Text_note* n) {
  const char* s = DBstring_text(n->text);
  if (!s) return {};
  if (!std::strchr(s, '?')) return s;
  Drawing* d = DBactive_drawing();
  std::string out;
  const size_t len = std::strlen(s);
  for (size_t i = 0; i < len;) {
    if (s[i] == '?' && i + 1 < len && is_letter(s[i + 1])) {
      size_t end = i + 2;
      while (end < len && is_name_char(s[end])) ++end;
      const std::string name(s + i + 1, end - i - 1);
      if (Param* p = d ? DBlookup_variable(name.c_str(), d) : nullptr) {
        out += DBformat_number(DBeval(p), n->ndigits);
        i = end;
        continue;
      }
    }
    out += s[i++];  // not a reference to a known value: copied as it stands
  }
  return out;
}

}  // namespace

std::string DBtext_string(Text_elem* t) {
  if (!FW_ASSERT(t != nullptr)) return {};
  if (t->type == DBtext_note) return note_string(static_cast<Text_note*>(t));
  const char* s = DBstring_text(t->text);
  return s ? s : "";
}

// ---------------------------------------------------------------------------
// Replacing the text.

namespace {

// Puts `string` (or a copy with room to spare) in place of the text; a
// dimension text keeps its centre. 1 done, 0 when the copy cannot be made.
int replace_string(Drawing* d, Text_elem* t, String* string, int copy) {
  double w0, h0;
  drawing_extent(d, t, &w0, &h0);
  const double cx = t->x + w0 / 2, cy = t->y - h0 / 2;
  String* fresh = string;
  if (copy) {
    const char* s = DBstring_text(string);
    fresh = DBnew_string(static_cast<long>(std::strlen(s ? s : "")) + 8, s ? s : "");
    if (!fresh) return 0;
  }
  DBnote_added(fresh);
  String* old = t->text;
  DBset_ref(&t->text, fresh);
  DBset_int(&t->box.top, -1);
  DBset_int(&t->box.left, -1);
  DBset_int(&t->box.bottom, -1);
  DBset_int(&t->box.right, -1);
  if (t->type == DBdim_text) {
    double w1, h1;
    drawing_extent(d, t, &w1, &h1);
    DBset_double(&t->x, cx - w1 / 2);
    DBset_double(&t->y, cy + h1 / 2);
  }
  if (old) {
    DBnote_removed(old);
    DBfree_genobj(old);
  }
  return 1;
}

}  // namespace

int DBreplace_text_string(Text_elem* t, String* string, int copy) {
  return replace_string(DBactive_drawing(), t, string, copy);
}

int DBset_text(Text_elem* t, String* string, int copy) {
  if (!FW_ASSERT(t != nullptr && string != nullptr)) return 0;
  int message = 0;
  if (t->type == DBdim_text) {
    // The dimension commits the text itself, keeping it centred.
    const char* s = DBstring_text(string);
    message = DBset_dimension_text(static_cast<Dim_text*>(t), s ? s : "");
    if (!copy) DBfree_genobj(string);
    if (!message) return 0;
  } else if (t->type == DBequation) {
    // The equation takes its new meaning first; the text follows only then.
    message = DBcommit_equation(static_cast<Equation*>(t), DBstring_text(string), DBeq_plain);
    if (!message) {
      replace_string(DBactive_drawing(), t, string, copy);
      return 0;
    }
    if (!copy) DBfree_genobj(string);
  } else {
    replace_string(DBactive_drawing(), t, string, copy);
    return 0;
  }
  // A refused text: the old one stays; the user may go on editing.
  if (message > 0 && EIchoice(message, 73, 74) == 2) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Fonts.

Font* DBfind_font(Drawing* d, GraphicsStream*, int create, const char* name, int size, int bold, int italic,
                  int underline) {
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  if (!name) name = "";
  for (Font* f = d->fonts; f; f = f->next_font)
    if (f->size == size && f->bold == bold && f->italic == italic && f->underline == underline &&
        std::strcmp(DBfont_face(f), name) == 0)
      return f;
  if (!create) return nullptr;
  Font* f = DBnew_font(name, size, bold, italic, underline);
  if (!f) return nullptr;
  DBnote_added(f->name);
  DBset_ref(&f->next_font, d->fonts);
  DBset_ref(&d->fonts, f);
  DBnote_added(f);
  return f;
}

Font* DBdefault_font(Drawing* d, GraphicsStream* gs) {
  return DBfind_font(d, gs, 1, EIstring(EImsg_default_font), DBdefault_font_size, 0, 0, 0);
}

int DBset_default_font(Drawing* d, Font* font) {
  if (!FW_ASSERT(d != nullptr && font != nullptr)) return 0;
  if (d->fonts == font) return 1;
  Font* before = d->fonts;
  while (before && before->next_font != font) before = before->next_font;
  if (!FW_ASSERT(before != nullptr)) return 0;  // not in the chain
  DBset_ref(&before->next_font, font->next_font);
  DBset_ref(&font->next_font, d->fonts);
  DBset_ref(&d->fonts, font);
  return 1;
}

// ---------------------------------------------------------------------------
// Boxes and picking.

DBtext_extent_fn DBset_text_extent_hook(DBtext_extent_fn hook) {
  DBtext_extent_fn before = g_text_extent;
  g_text_extent = hook;
  return before;
}

DBbox DBtext_box(Drawing* d, Text_elem* t) {
  if (!FW_ASSERT(t != nullptr)) return DBempty_box;
  const double s = view_scale(d);
  DBbox b;
  if (box_known(t->box) && d) {
    b = {d->left + t->box.left / s, d->top + t->box.bottom / s, d->left + t->box.right / s, d->top + t->box.top / s};
  } else {
    double w, h;
    drawing_extent(d, t, &w, &h);
    b = {t->x, t->y - h, t->x + w, t->y};
  }
  if (t->sel > 0) {
    const double grow = DBselection_handle_size / s;
    b = {b.xmin - grow, b.ymin - grow, b.xmax + grow, b.ymax + grow};
  }
  return b;
}

double DBtext_distance(Drawing* d, Text_elem* t, DBpoint p) {
  const DBbox b = DBtext_box(d, t);
  const double dx = p.x < b.xmin ? b.xmin - p.x : p.x > b.xmax ? p.x - b.xmax : 0;
  const double dy = p.y < b.ymin ? b.ymin - p.y : p.y > b.ymax ? p.y - b.ymax : 0;
  return std::sqrt(dx * dx + dy * dy);
}

int DBtext_near(Drawing* d, Text_elem* t, DBpoint p, double tol) { return DBtext_distance(d, t, p) < tol; }

int DBtext_in_box(Drawing* d, Text_elem* t, DBpoint c1, DBpoint c2) {
  if (!FW_ASSERT(t != nullptr)) return 0;
  double w, h;
  drawing_extent(d, t, &w, &h);
  const double x0 = std::min(c1.x, c2.x), x1 = std::max(c1.x, c2.x);
  const double y0 = std::min(c1.y, c2.y), y1 = std::max(c1.y, c2.y);
  return x0 < t->x && t->x + w < x1 && y0 < t->y - h && t->y < y1;
}

namespace {
int (*g_close_text_edit)() = nullptr;
}  // namespace

void DBset_close_text_edit_hook(int (*close)()) { g_close_text_edit = close; }

int DBtext_select(GraphicsStream*, Text_elem* t, int on) {
  if (!FW_ASSERT(t != nullptr)) return 0;
  if (!on && t->sel == 1 && DBtext_being_edited() == t && g_close_text_edit) g_close_text_edit();
  return DBselect(t, on);
}
