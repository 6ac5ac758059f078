// The Equations dialog's model: see equations_dialog.h.
#include "CL/dialogs/equations_dialog.h"

#include <algorithm>
#include <unordered_set>

#include "CL/commands.h"
#include "CL/delete_command.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/TEXTELEM/text.h"
#include "DB/context.h"
#include "DB/delete.h"
#include "DB/genobj.h"
#include "DB/grelem.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "EI/ei.h"

namespace {

constexpr size_t kFind_max = 159;

// The one dialog registered as open. CLequations_open sets it, and CLequations_close clears it
// only when it is that dialog. CLequations_changed refreshes through it.
CLequations_dialog* g_open = nullptr;

const char* text_of(const Equation* e) {
  // An equation without a text record, or whose record yields no text, reads as the empty string,
  // so callers never handle null.
  const char* s = e && e->text ? DBstring_text(e->text) : nullptr;
  return s ? s : "";
}

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The equation is still one of the drawing's.
bool in_drawing(Drawing* d, const Equation* e) {
  for (Genobj* g = d && d->grelem_set ? d->grelem_set->texts : nullptr; g; g = g->next)
    if (g == e) return true;
  return false;
}

// Commits `text` to `e` in an undo step of its own; 0 or the message shown.
int commit(Drawing* d, Equation* e, const std::string& text) {
  CLrestart_undo();
  const int m = DBcommit_equation(e, text.c_str(), DBeq_plain);
  String* s = m ? nullptr : DBnew_string(static_cast<long>(text.size()) + 8, text.c_str());
  if (m || !s) {
    EIwarning(m ? m : 52);
    // Closing this step and opening a new one before returning drops what the failed commit
    // recorded, and the equation keeps its old text.
    DBend_undo();
    DBbegin_undo();
    return m ? m : 52;
  }
  DBreplace_text_string(e, s, 0);
  DBcollect_unused_symbols(d);
  return 0;
}

}  // namespace

std::string CLequation_line(const char* text) {
  std::string out;
  for (const char* p = text; p && *p; ++p)
    if (static_cast<unsigned char>(*p) >= 32 && *p != 127) out += *p;
  return out;
}

void CLequations_open(CLequations_dialog& dlg, Drawing* d) {
  dlg = CLequations_dialog{};
  dlg.drawing = d;
  for (Equation* e : DBequation_list(d)) dlg.entries.push_back({e, CLequation_line(text_of(e))});
  if (!dlg.entries.empty()) CLequations_select(dlg, 0);
  dlg.recalc_enabled = false;
  g_open = &dlg;
}

void CLequations_close(CLequations_dialog& dlg) {
  dlg.entries.clear();
  dlg.selected = -1;
  if (g_open == &dlg) g_open = nullptr;
}

CLequations_dialog* CLequations_open_dialog() { return g_open; }

void CLequations_select(CLequations_dialog& dlg, int index) {
  if (index < 0 || index >= static_cast<int>(dlg.entries.size())) return;
  dlg.selected = index;
  // The edit box gets the equation's full text, line breaks included, not the shortened list line.
  dlg.edit = text_of(dlg.entries[static_cast<size_t>(index)].equation);
  dlg.edit_focus = false;
}

void CLequations_edit_changed(CLequations_dialog& dlg, const std::string& text) {
  dlg.edit = text;
  // Emptying the box disables Recalc but leaves the default button as it was; only Recalc sets it
  // back to Close.
  dlg.recalc_enabled = !text.empty();
  if (dlg.recalc_enabled) dlg.default_button = CLeqdlg_recalc;
}

int CLequations_recalc(CLequations_dialog& dlg) {
  Drawing* d = dlg.drawing;
  if (!FW_ASSERT(d != nullptr)) return 0;
  dlg.default_button = CLeqdlg_close;
  const int was = dlg.selected;
  if (was >= 0 && was < static_cast<int>(dlg.entries.size())) {
    Equation* e = dlg.entries[static_cast<size_t>(was)].equation;
    // Blank text with a selection deletes: Delete's 1 (deleted) maps to 0 (done), and its 0 maps
    // to -1.
    if (blank(dlg.edit)) return CLequations_delete(dlg) ? 0 : -1;
    // The equation, or its `object`, being frozen refuses the edit before any undo step is opened.
    if (DBis_frozen(e) || (e->object && DBis_frozen(e->object))) {
      EIwarning(DBeqmsg_frozen);
      return DBeqmsg_frozen;
    }
    if (int m = commit(d, e, dlg.edit)) return m;
    dlg.entries[static_cast<size_t>(was)].text = CLequation_line(text_of(e));
    dlg.recalc_enabled = false;
    return 0;
  }
  if (blank(dlg.edit)) return 0;
  // A new equation below the last one of the list, at its left edge.
  DBpoint at{0, 0};
  if (!dlg.entries.empty()) {
    // Example: if the last entry's box has xmin 10 and ymin 40, the new equation is placed at (10,
    // 40).
    const DBbox b = DBtext_box(d, dlg.entries.back().equation);
    at = {b.xmin, b.ymin};
  }
  CLrestart_undo();
  Equation* e = DBnew_equation(at);
  if (!e || !DBinsert(d, e)) {
    if (e) DBfree_genobj(e);
    EIwarning(52);
    return 52;
  }
  const int m = DBcommit_equation(e, dlg.edit.c_str(), DBeq_plain);
  String* s = m ? nullptr : DBnew_string(static_cast<long>(dlg.edit.size()) + 8, dlg.edit.c_str());
  if (!s) {
    // The new equation goes (with its text), and its step with it.
    DBdelete_element(d, e);
    DBend_undo();
    DBbegin_undo();
    EIwarning(m ? m : 52);
    return m ? m : 52;
  }
  DBreplace_text_string(e, s, 0);
  dlg.entries.push_back({e, CLequation_line(text_of(e))});
  dlg.selected = static_cast<int>(dlg.entries.size()) - 1;
  dlg.recalc_enabled = false;
  return 0;
}

void CLequations_new(CLequations_dialog& dlg) {
  dlg.selected = -1;
  dlg.edit_focus = true;
}

int CLequations_delete(CLequations_dialog& dlg) {
  Drawing* d = dlg.drawing;
  if (!d || dlg.selected < 0 || dlg.selected >= static_cast<int>(dlg.entries.size())) return 0;
  Equation* e = dlg.entries[static_cast<size_t>(dlg.selected)].equation;
  // The drawing's selection is replaced by this one equation, so the Delete command acts on it
  // alone.
  DBdeselect_all(d);
  DBselect(e, 1);
  const int r = CLdelete_command(d);
  if (!r) DBdeselect_all(d);
  // Refreshing drops the deleted entry. The selection survives only while its equation is still in
  // the drawing; otherwise none is selected.
  CLequations_refresh(dlg);
  return r;
}

void CLequations_to_top(CLequations_dialog& dlg) {
  if (dlg.selected <= 0 || dlg.selected >= static_cast<int>(dlg.entries.size())) return;
  CLequation_entry moved = dlg.entries[static_cast<size_t>(dlg.selected)];
  dlg.entries.erase(dlg.entries.begin() + dlg.selected);
  dlg.entries.insert(dlg.entries.begin(), moved);
  dlg.selected = 0;
}

void CLequations_to_bottom(CLequations_dialog& dlg) {
  const int n = static_cast<int>(dlg.entries.size());
  if (dlg.selected < 0 || dlg.selected >= n - 1) return;
  CLequation_entry moved = dlg.entries[static_cast<size_t>(dlg.selected)];
  dlg.entries.erase(dlg.entries.begin() + dlg.selected);
  dlg.entries.push_back(moved);
  dlg.selected = n - 1;
}

bool CLequations_find(CLequations_dialog& dlg) {
  const std::string what = lower(dlg.edit.substr(0, kFind_max));
  const int n = static_cast<int>(dlg.entries.size());
  if (what.empty() || n == 0) return false;
  // With none selected the start is -1, so the search begins at entry 0.
  const int start = dlg.selected >= 0 ? dlg.selected : -1;
  // After the selected one, then from the first up to it.
  for (int k = 1; k <= n; ++k) {
    // Example: with 5 entries and entry 3 selected, k = 1..5 visits 4, 0, 1, 2, 3, so the selected
    // entry itself is checked last.
    const int i = (start + k) % n;
    // The search runs on the list line, where control characters were dropped, so text spanning a
    // line break is matched as joined.
    if (lower(dlg.entries[static_cast<size_t>(i)].text).find(what) != std::string::npos) {
      const std::string keep = dlg.edit;
      dlg.selected = i;
      dlg.edit = keep;
      return true;
    }
  }
  return false;
}

void CLequations_refresh(CLequations_dialog& dlg) {
  Drawing* d = dlg.drawing;
  // The selected equation is remembered by pointer, since its index can change below.
  Equation* chosen = dlg.selected >= 0 && dlg.selected < static_cast<int>(dlg.entries.size())
                         ? dlg.entries[static_cast<size_t>(dlg.selected)].equation
                         : nullptr;
  std::unordered_set<const Equation*> listed;
  std::vector<CLequation_entry> kept;
  for (CLequation_entry& en : dlg.entries) {
    // Entries whose equation left the drawing go. The survivors keep their order, so moves made by
    // To Top and To Bottom stay.
    if (!in_drawing(d, en.equation)) continue;
    en.text = CLequation_line(text_of(en.equation));
    listed.insert(en.equation);
    kept.push_back(en);
  }
  for (Equation* e : DBequation_list(d))
    if (!listed.count(e)) kept.push_back({e, CLequation_line(text_of(e))});
  dlg.entries = std::move(kept);
  dlg.selected = -1;
  // The selection follows the remembered equation to its new index, or is -1 when it is gone.
  for (size_t i = 0; i < dlg.entries.size(); ++i)
    if (dlg.entries[i].equation == chosen) dlg.selected = static_cast<int>(i);
}

void CLequations_changed(Drawing* d) {
  // Only a dialog open on this very drawing is refreshed.
  if (g_open && g_open->drawing == d) CLequations_refresh(*g_open);
}
