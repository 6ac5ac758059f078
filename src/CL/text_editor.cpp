// The in-place text editor: see text_editor.h.
//
// The editor rectangle is the text's box for typing (the edit variant of
// gs_text_box, with room for the caret) in device pixels, widened by the
// margins: m = EditBorder + string 3609 on every side, 2 more pixels on the
// left, and the extra right and bottom margins of strings 3610 and 3611.
#include "CL/text_editor.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "CL/commands.h"
#include "CL/dialogs/equations_dialog.h"
#include "CL/pick.h"
#include "CL/select.h"
#include "DB/DRAWING/drawing.h"
#include "DB/TEXTELEM/text.h"
#include "DB/context.h"
#include "DB/delete.h"
#include "DB/genobj.h"
#include "DB/records.h"
#include "DB/SOLVE/freeze.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EI/config.h"
#include "EI/ei.h"

namespace {

// Prompts while typing each kind of text, and with no text.
constexpr int kPrompt_note = 75;
constexpr int kPrompt_dimension = 76;
constexpr int kPrompt_equation = 77;
constexpr int kPrompt_no_edit = 9;
// Margins (string-table numbers, so that they can be localised).
constexpr int kMargin = 3609;
constexpr int kMargin_right = 3610;
constexpr int kMargin_bottom = 3611;
// Paste Link without link data on the clipboard.
constexpr int kNo_link = 4038;
// The stop box of an edit control out of space.
constexpr int kOut_of_space = 4039;
// The choice box's answer that keeps the edit going.
constexpr int kContinue = 2;

struct Editor {
  GraphicsStream* gs = nullptr;  // the stream the editor is laid out in
  bool created = false;
  bool shown = false;
  EGdevice_rect rect;  // what it covers, device pixels
  bool fresh = false;  // the text was made just now to be typed (its creation is this edit's undo step)
  bool busy = false;   // edit_focus_set runs (a deselection inside it must not end the edit again)
  bool deleted = false;   // the last commit deleted its emptied element
  bool changed = false;   // the last commit changed the element
};
Editor g_ed;

Text_elem* focus() { return static_cast<Text_elem*>(DBtext_being_edited()); }
void set_focus(Text_elem* t) { DBctx().text_being_edited = t; }

int number_string(int id) { return std::atoi(EIstring(id)); }
int margin() { return EIsettings_in_use().edit_border + number_string(kMargin); }

// The text as it is typed: the element's own text (a note's "?name" not
// replaced, a dimension's label, value and suffix as stored).
std::string editable_text(Text_elem* t) {
  const char* s = DBstring_text(t->text);
  return s ? s : "";
}

// The editor rectangle over `chars` typed into `t`. The element's cached box
// is its drawn box, not the typing one, so it is kept as it was.
EGdevice_rect rect_for(GraphicsStream* gs, Text_elem* t, const std::string& chars) {
  if (!gs || !gs_begin(gs)) return g_ed.rect;
  const Text_box kept = t->box;
  const EGrect box = gs_text_box(gs, t, chars, 1);
  t->box = kept;
  const EGdevice_rect d = gs_lp_to_dp(gs, box);
  gs_end(gs);
  const int m = margin();
  EGdevice_rect r;
  r.left = d.left - m - 2;
  r.top = d.top - m;
  r.right = d.right + m + number_string(kMargin_right);
  r.bottom = d.bottom + m + number_string(kMargin_bottom);
  return r;
}

void move_to(const EGdevice_rect& r, bool redraw) {
  g_ed.rect = r;
  if (EIhost* h = EIget_host()) h->editor_move(r.left, r.top, r.right - r.left, r.bottom - r.top, redraw);
}

// The drawing rectangle of a device rectangle.
DBbox device_box(GraphicsStream* gs, const EGdevice_rect& r) {
  const EGrect lu = gs_dp_to_lp(gs, r);
  const DBpoint a = gs_lp_to_dwg(gs, EGpoint{lu.xmin, lu.ymin});
  const DBpoint b = gs_lp_to_dwg(gs, EGpoint{lu.xmax, lu.ymax});
  return DBbox{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

DBbox join(const DBbox& a, const DBbox& b) {
  return DBbox{std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax), std::max(a.ymax, b.ymax)};
}

int prompt_of(const Text_elem* t) {
  if (t->type == DBdim_text) return kPrompt_dimension;
  if (t->type == DBequation) return kPrompt_equation;
  return kPrompt_note;
}

// The element's text is empty (a note or equation then goes).
bool empty_text(Text_elem* t) {
  const char* s = DBstring_text(t->text);
  return !s || !*s;
}

// Shift+Enter in an equation: a new empty one a line below `above`, at its
// left edge, as a step of its own.
Equation* new_equation_below(Drawing* d, Equation* above) {
  if (!d || !above) return nullptr;
  const DBbox box = DBtext_box(d, above);
  CLrestart_undo();
  Equation* e = DBnew_equation(DBpoint{above->x, box.ymin});
  if (!e) return nullptr;
  if (!DBinsert(d, e)) {
    DBfree_genobj(e);
    return nullptr;
  }
  CLpick_index_drop();
  CLequations_changed(d);
  return e;
}

// --- keys ----------------------------------------------------------------------------

void redraw_window() {
  if (g_ed.gs) gs_invalidate(g_ed.gs, nullptr);
}

int on_key(int key, int mods) {
  Text_elem* t = focus();
  EIhost* h = EIget_host();
  if (!t || !h) return 0;
  const bool shift = mods & EIkey_shift, control = mods & EIkey_control, alt = mods & EIkey_alt;
  switch (key) {
    case EIkey_enter:
      if (control || (shift && t->type != DBequation)) {
        h->editor_insert("\r\n");
        return 1;
      }
      if (shift) {
        // This equation ends and the next one starts a line below.
        GraphicsStream* gs = g_ed.gs;
        Drawing* d = DBactive_drawing();
        auto* eq = static_cast<Equation*>(t);
        if (edit_focus_set(gs, nullptr) != 1) return 1;
        if (!g_ed.deleted)
          if (Equation* next = new_equation_below(d, eq)) {
            g_ed.fresh = true;
            edit_focus_set(gs, next);
          }
        return 1;
      }
      edit_focus_set(g_ed.gs, nullptr);
      return 1;
    case EIkey_escape:
      edit_focus_set(g_ed.gs, nullptr);
      return 1;
    case EIkey_insert:
      if (control) h->editor_request(EIedit_copy);
      else if (shift) h->editor_request(EIedit_paste);
      return 1;  // Insert alone: no overtype mode
    case EIkey_f3:
      redraw_window();
      return 1;
    case EIkey_backspace:
      if (!alt) return 0;
      h->editor_request(EIedit_undo);
      return 1;
    default: return 0;
  }
}

void on_changed() {
  if (focus()) editor_grow(g_ed.gs);
}

void on_limit() { EIbeep(); }

void on_out_of_space() { EIsystem_error(EIstring(kOut_of_space)); }

int close_hook() { return CLclose_text_edit(); }

void view_moved(GraphicsStream* gs) {
  if (focus() && gs == g_ed.gs) editor_follow_view(gs);
}

// Paste Link: the clipboard's "Link" holds application, topic and item,
// each ended by a zero byte; "application|topic!item" goes in at the caret,
// only the item when we put the link there ourselves.
int paste_link(EIhost* h) {
  std::string bytes;
  if (!h->clipboard_get("Link", &bytes)) {
    EIwarning(kNo_link);
    return 1;
  }
  std::string parts[3];
  size_t at = 0;
  for (std::string& part : parts) {
    const size_t end = bytes.find('\0', at);
    if (end == std::string::npos) {
      EIwarning(kNo_link);  // cut short: no link we can read
      return 1;
    }
    part = bytes.substr(at, end - at);
    at = end + 1;
  }
  h->editor_insert(h->clipboard_is_ours() ? parts[2] : parts[0] + "|" + parts[1] + "!" + parts[2]);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------

Text_elem* CLedited_text() { return focus(); }
EGdevice_rect CLeditor_rect() { return g_ed.rect; }

int edit_focus_set(GraphicsStream* gs, Text_elem* text) {
  Text_elem* current = focus();
  if (text == current) return 1;
  if (g_ed.busy) return 0;
  if (text && !FW_ASSERT(!DBis_frozen(text))) return 0;
  g_ed.busy = true;
  Drawing* d = DBactive_drawing();
  if (d) CLdeselect_all(d);
  if (current) {
    GraphicsStream* old_gs = g_ed.gs;
    DBbox area = device_box(old_gs, g_ed.rect);
    area = join(area, DBtext_box(d, current));
    const int r = editor_commit(current);
    if (r == kContinue) {
      if (EIhost* h = EIget_host()) h->editor_focus();
      g_ed.busy = false;
      return 0;
    }
    if (!g_ed.deleted) {
      area = join(area, DBtext_box(d, current));
      if (current->type == DBequation && d) CLequations_changed(d);
    }
    set_focus(nullptr);
    g_ed.fresh = false;
    editor_hide();
    if (old_gs) {
      // A committed value moves geometry anywhere in the window.
      if (g_ed.changed) gs_invalidate(old_gs, nullptr);
      else gs_invalidate(old_gs, &area);
    }
  }
  int result = 1;
  if (text) {
    EIprompt(EIstring(prompt_of(text)));
    set_focus(text);
    g_ed.fresh = g_ed.fresh || empty_text(text);
    if (!editor_open(gs, text)) {
      set_focus(nullptr);
      g_ed.fresh = false;
      EIprompt(EIstring(kPrompt_no_edit));
      result = 0;
    }
  } else {
    EIprompt(EIstring(kPrompt_no_edit));
  }
  if (d && gs) CLshow_selection_changes(d, gs);
  g_ed.busy = false;
  return result;
}

int editor_open(GraphicsStream* gs, Text_elem* t) {
  EIhost* h = EIget_host();
  if (!FW_ASSERT(t != nullptr && gs != nullptr && h != nullptr)) return 0;
  if (!g_ed.created) {
    if (!FW_ASSERT(h->editor_create())) return 0;
    g_ed.created = true;
  }
  g_ed.gs = gs;
  const std::string chars = editable_text(t);
  const EGdevice_rect r = rect_for(gs, t, chars);
  h->editor_set_limit(t->type == DBdim_text ? CLeditor_max_dim_text : CLeditor_max_text);
  move_to(r, true);
  h->editor_show(true);
  g_ed.shown = true;
  h->editor_set_text(chars);
  h->editor_focus();
  return 1;
}

void editor_hide() {
  if (!g_ed.shown) return;
  g_ed.shown = false;
  if (EIhost* h = EIget_host()) h->editor_show(false);
  if (g_ed.gs) {
    const DBbox covered = device_box(g_ed.gs, g_ed.rect);
    gs_invalidate(g_ed.gs, &covered);
  }
}

int editor_commit(Text_elem* t) {
  g_ed.deleted = g_ed.changed = false;
  if (!FW_ASSERT(t != nullptr)) return 1;
  EIhost* h = EIget_host();
  const std::string typed = h ? h->editor_text() : editable_text(t);
  const bool same = typed == editable_text(t);
  if (same && !typed.empty()) return 1;
  Drawing* d = DBactive_drawing();
  if (!same) {
    // A text made to be typed shares its creation's undo step.
    if (!g_ed.fresh) CLrestart_undo();
    String* s = DBnew_string(typed.c_str());
    if (!FW_ASSERT(s != nullptr)) return kContinue;
    if (DBset_text(t, s, 0) == 1) return kContinue;
    g_ed.changed = true;
    CLpick_index_drop();  // a solve may have moved anything
  }
  if (t->type != DBdim_text && empty_text(t) && d) {
    // An emptied (or never typed) note or equation does not stay.
    set_focus(nullptr);
    DBdelete_element(d, t);
    CLpick_index_drop();
    CLdrawing_changed();
    g_ed.deleted = true;
  }
  return 1;
}

void editor_click(GraphicsStream* gs, EGpoint at) {
  Text_elem* t = focus();
  EIhost* h = EIget_host();
  if (!t || !gs || !h) return;
  if (!gs_begin(gs)) return;
  const EGpoint p = gs_lp_to_dp(gs, at);
  const EGpoint origin = gs_lp_to_dp(gs, gs_dwg_to_lp_no_beep(gs, DBpoint{t->x, t->y}));
  gs_end(gs);
  h->editor_click(p.x - origin.x + 4, p.y - origin.y + 10, true);
}

void editor_grow(GraphicsStream* gs) {
  Text_elem* t = focus();
  EIhost* h = EIget_host();
  if (!t || !gs || !h) return;
  const EGdevice_rect r = rect_for(gs, t, h->editor_text());
  EGdevice_rect u{std::min(r.left, g_ed.rect.left), std::min(r.top, g_ed.rect.top),
                  std::max(r.right, g_ed.rect.right), std::max(r.bottom, g_ed.rect.bottom)};
  if (u == g_ed.rect) return;
  move_to(u, false);
}

void editor_follow_view(GraphicsStream* gs) {
  Text_elem* t = focus();
  EIhost* h = EIget_host();
  if (!t || !gs || !h) return;
  move_to(rect_for(gs, t, h->editor_text()), true);
}

void CLeditor_stream_gone(GraphicsStream* gs) {
  if (!gs || g_ed.gs != gs) return;
  if (focus()) set_focus(nullptr);
  if (g_ed.shown)
    if (EIhost* h = EIget_host()) h->editor_show(false);
  g_ed.shown = g_ed.fresh = false;
  g_ed.gs = nullptr;
}

int editor_command(int id) {
  if (!FW_ASSERT(id >= 203 && id <= 208)) return 0;
  EIhost* h = EIget_host();
  if (!h) return 0;
  if (!focus() || !h->editor_has_focus()) return EIedit_box_command(id);
  switch (id) {
    case 203: h->editor_request(EIedit_undo); return 1;
    case 204: h->editor_request(EIedit_clear); return 1;
    case 205: h->editor_request(EIedit_cut); return 1;
    case 206: h->editor_request(EIedit_copy); return 1;
    case 207: h->editor_request(EIedit_paste); return 1;
    default: return paste_link(h);
  }
}

bool CLtext_edit_open() { return focus() != nullptr; }

int CLclose_text_edit() {
  if (!focus()) return 1;
  return edit_focus_set(g_ed.gs ? g_ed.gs : EGmain_stream(), nullptr);
}

int CLopen_text_edit(Drawing*, GraphicsStream* gs, Text_elem* text, EGpoint at) {
  if (!text) return 0;
  if (!edit_focus_set(gs, text) || focus() != text) return 0;
  editor_click(gs, at);
  return 1;
}

void CLinit_text_editor() {
  EIeditor_handler h;
  h.key = on_key;
  h.changed = on_changed;
  h.limit_reached = on_limit;
  h.out_of_space = on_out_of_space;
  EIset_editor_handler(h);
  // Deselecting the text being edited ends its edit.
  DBset_close_text_edit_hook(close_hook);
  EGset_view_moved_hook(view_moved);
}
