// The text style commands: see text_commands.h.
#include "CL/text_commands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CL/commands.h"
#include "CL/select.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/TEXTELEM/font.h"
#include "DB/TEXTELEM/text.h"
#include "DB/genobj.h"
#include "DB/undo.h"
#include "EG/fonts.h"
#include "EG/prims.h"
#include "EI/ei.h"

namespace {

// What a Font is made of.
struct Style {
  std::string face;
  int size = 12;
  int bold = 0, italic = 0, underline = 0;
};
Style style_of(const Font* f) {
  Style s;
  if (!f) return s;
  s.face = DBfont_face(f);
  s.size = f->size;
  s.bold = f->bold != 0;
  s.italic = f->italic != 0;
  s.underline = f->underline != 0;
  return s;
}
bool same(const Style& a, const Style& b) {
  return a.face == b.face && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline;
}

// A text's box is measured again in its new font (undoably, so that undo
// brings back the box of the old one).
void forget_box(Text_elem* t) {
  DBset_int(&t->box.top, -1);
  DBset_int(&t->box.left, -1);
  DBset_int(&t->box.bottom, -1);
  DBset_int(&t->box.right, -1);
}

void repaint(Drawing* d, GraphicsStream* gs) {
  DBset_modified(d, 1);
  if (gs && gs->mapped) gs_invalidate(gs, nullptr);
}

// Gives each text its new style and the default font the default's new
// style: a fresh undo chain when anything changes at all. `change` maps a
// style to its new one (false: this text keeps its font). 1 when something
// changed.
template <class Change>
int restyle(Drawing* d, GraphicsStream* gs, const std::vector<Text_elem*>& texts, Change change) {
  Font* old_default = d->fonts;
  std::vector<std::pair<Text_elem*, Style>> plan;
  for (Text_elem* t : texts) {
    Style s = style_of(t->font);
    if (t->font && change(&s) && !same(s, style_of(t->font))) plan.emplace_back(t, s);
  }
  Style def = style_of(old_default);
  const bool default_changes = old_default && change(&def) && !same(def, style_of(old_default));
  if (plan.empty() && !default_changes) return 0;
  CLrestart_undo();
  for (auto& [t, s] : plan) {
    Font* f = DBfind_font(d, gs, 1, s.face.c_str(), s.size, s.bold, s.italic, s.underline);
    if (!f) break;  // out of memory: what changed so far stays
    DBset_ref(&t->font, f);
    forget_box(t);
  }
  // Making a font pushes it to the front: the old default first comes back,
  // then the default's own new style takes its place.
  if (old_default) DBset_default_font(d, old_default);
  if (default_changes) {
    if (Font* f = DBfind_font(d, gs, 1, def.face.c_str(), def.size, def.bold, def.italic, def.underline))
      DBset_default_font(d, f);
  }
  repaint(d, gs);
  return 1;
}

int toggle_style(Drawing* d, GraphicsStream* gs, int id) {
  std::vector<Text_elem*> texts = CLselected_texts(d);
  const Font* from = !texts.empty() && texts[0]->font ? texts[0]->font : d->fonts;
  Style first = style_of(from);
  const int on = !(id == CLcmd_text_bold ? first.bold : id == CLcmd_text_italic ? first.italic : first.underline);
  return restyle(d, gs, texts, [&](Style* s) {
    (id == CLcmd_text_bold ? s->bold : id == CLcmd_text_italic ? s->italic : s->underline) = on;
    return true;
  });
}

// Lines up the selected texts' left edges on the leftmost, or their right
// edges on the rightmost.
int align(Drawing* d, GraphicsStream* gs, bool right) {
  std::vector<Text_elem*> texts = CLselected_texts(d);
  if (texts.size() < 2) return 0;
  std::vector<double> widths;
  double edge = right ? -HUGE_VAL : HUGE_VAL;
  for (Text_elem* t : texts) {
    DBbox b = DBtext_box(d, t);
    widths.push_back(b.xmax - b.xmin);
    const double left = t->x, r = t->x + widths.back();
    edge = right ? std::max(edge, r) : std::min(edge, left);
  }
  bool any = false;
  for (size_t i = 0; i < texts.size(); ++i) {
    const double x = right ? edge - widths[i] : edge;
    if (std::fabs(x - texts[i]->x) < 1e-12) continue;
    if (!any) {
      CLrestart_undo();
      any = true;
    }
    DBset_double(&texts[i]->x, x);
    forget_box(texts[i]);
  }
  if (any) repaint(d, gs);
  return any ? 1 : 0;
}

}  // namespace

int CLstep_text_size(Drawing* d, GraphicsStream* gs, int direction) {
  if (!FW_ASSERT(d != nullptr)) return 0;
  // A face without a next size keeps its font.
  return restyle(d, gs, CLselected_texts(d), [&](Style* s) {
    const int next = EGnext_font_size(s->face.c_str(), s->size, direction);
    if (next <= 0) return false;
    s->size = next;
    return true;
  });
}

bool CLtext_style_on(Drawing* d, int id) {
  const Font* f = d ? d->fonts : nullptr;
  if (!f) return false;
  switch (id) {
    case CLcmd_text_bold: return f->bold != 0;
    case CLcmd_text_italic: return f->italic != 0;
    case CLcmd_text_underline: return f->underline != 0;
    default: return false;
  }
}

int CLtext_command(int id, Drawing* d, GraphicsStream* gs) {
  if (!FW_ASSERT(d != nullptr)) return -1;
  switch (id) {
    case CLcmd_text_bold:
    case CLcmd_text_italic:
    case CLcmd_text_underline: toggle_style(d, gs, id); break;
    case CLcmd_text_larger: CLstep_text_size(d, gs, +1); break;
    case CLcmd_text_smaller: CLstep_text_size(d, gs, -1); break;
    case CLcmd_text_align_left: align(d, gs, false); break;
    case CLcmd_text_align_right: align(d, gs, true); break;
    default: FW_ASSERT(false); break;
  }
  return -1;
}
