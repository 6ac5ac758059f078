// Select mode: the press, the release (cycling and the end of a drag), the
// box, the double click, Select All; the set of selected elements.
//
// The layer keeps the elements it selected in a set, so that "deselect
// everything" costs the selection rather than the drawing. The set is taken
// again from the drawing whenever the pick index is built anew, which
// happens after every command that may have changed the drawing.
#include "CL/select.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "CL/commands.h"
#include "CL/modes.h"
#include "CL/text_editor.h"
#include "CL/pick.h"
#include "DB/CELEM/celem.h"
#include "DB/CELEM/chang.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/solver.h"
#include "DB/undo.h"
#include "EG/gstream.h"
#include "EG/pending_hooks.h"
#include "EG/prims.h"
#include "EG/render.h"
#include "EI/ei.h"
#include "EI/memory.h"
#include "EI/message_ids.h"

namespace {

struct State : CLselect_state {
  EGpoint press_lu{-32767, -32767};
  DBpoint press{0, 0};
  bool released = true;
  bool image_shown = false;  // the drag image is on the screen
  std::vector<Genobj*> cycled;
  // The drag.
  std::vector<Char_pt*> drag_points;
  std::vector<Genobj*> drag_lines;
  std::vector<Genobj*> drag_others;
  Genobj* drag_reference = nullptr;
  Ccircle* radius_circle = nullptr;
  Genobj* radius_element = nullptr;
};
State g_s;
std::unordered_set<Genobj*> g_selected;
const Drawing* g_selected_of = nullptr;

// Elements whose selection changed in the event being handled, with the
// records their selection carries along (a circle's centre, a line's ends);
// their highlights are brought into line when the event is done.
std::vector<Genobj*> g_touched;

void touch(Genobj* e) {
  if (!e) return;
  g_touched.push_back(e);
  switch (e->type) {
    case DBccircle: g_touched.push_back(static_cast<Ccircle*>(e)->center); break;
    case DBoline:
      g_touched.push_back(static_cast<Oline*>(e)->pt1);
      g_touched.push_back(static_cast<Oline*>(e)->pt2);
      break;
    case DBoarc:
      g_touched.push_back(static_cast<Oarc*>(e)->pt1);
      g_touched.push_back(static_cast<Oarc*>(e)->pt2);
      break;
    default: break;
  }
}

// The set starts again from the drawing when the index is built anew, and
// the candidates of an earlier index are forgotten.
void sync(Drawing* d) {
  std::vector<Genobj*> selected;
  bool rebuilt = CLpick_index_ready(d, &selected);
  if (!rebuilt && g_selected_of == d) return;
  if (!rebuilt) {
    // The index is current but the set belongs to another drawing.
    CLpick_index_drop();
    CLpick_index_ready(d, &selected);
  }
  g_selected.clear();
  g_selected.insert(selected.begin(), selected.end());
  g_selected_of = d;
  g_touched.clear();
  g_s.candidates.clear();
  g_s.cycled.clear();
  g_s.text_candidate = g_s.spline_candidate = g_s.clicked_text = nullptr;
}

void redraw_changes(Drawing* d, GraphicsStream* gs) { CLshow_selection_changes(d, gs); }

DBpoint to_dwg(GraphicsStream* gs, EGpoint p) { return gs_lp_to_dwg(gs, p); }

bool is_line_or_arc(const Genobj* e) { return e->type == DBoline || e->type == DBoarc; }

bool contains(const std::vector<Genobj*>& v, const Genobj* e) { return std::find(v.begin(), v.end(), e) != v.end(); }

// The selected elements, with the centres a selected circle took along.
std::vector<Genobj*> selected_elements() {
  std::vector<Genobj*> out;
  for (Genobj* e : g_selected)
    if (e->sel > 0) out.push_back(e);
  for (Genobj* e : g_selected) {
    if (e->type != DBccircle) continue;
    Char_pt* c = static_cast<Ccircle*>(e)->center;
    if (c && c->sel > 0 && !g_selected.count(c)) out.push_back(c);
  }
  // The set has no order of its own; the allocation order makes the result
  // the same on every run.
  std::sort(out.begin(), out.end(), [](Genobj* a, Genobj* b) { return DBsequence_of(a) < DBsequence_of(b); });
  return out;
}

DBpoint offset_of(EGpoint pt, GraphicsStream* gs) {
  DBpoint now = to_dwg(gs, pt);
  return DBpoint{now.x - g_s.press.x, now.y - g_s.press.y};
}

// --- feedback ----------------------------------------------------------------------

void rubber_band(Drawing*, GraphicsStream* gs, int erase, EGpoint old_pt, int draw, EGpoint new_pt) {
  auto box = [&](EGpoint p) {
    EGrect r{std::min(g_s.press_lu.x, p.x), std::min(g_s.press_lu.y, p.y), std::max(g_s.press_lu.x, p.x),
             std::max(g_s.press_lu.y, p.y)};
    gs_rectangle(gs, r);
  };
  if (erase) box(old_pt);
  if (draw) box(new_pt);
}

// The moved image: the dragged points' markers at the pointer's offset.
void drag_image(GraphicsStream* gs, EGpoint at) {
  const int dx = at.x - g_s.press_lu.x, dy = at.y - g_s.press_lu.y;
  for (Char_pt* p : g_s.drag_points) {
    EGpoint lp = gs_dwg_to_lp_no_beep(gs, DBcpt_position(p));
    gs_xor_marker(gs, EGpoint{lp.x + dx, lp.y + dy});
  }
  if (g_s.radius_circle) {
    EGpoint c = gs_dwg_to_lp_no_beep(gs, DBccircle_center(g_s.radius_circle));
    int32_t r = static_cast<int32_t>(std::lround(std::hypot(double(at.x - c.x), double(at.y - c.y))));
    gs_ellipse(gs, EGrect{c.x - r, c.y - r, c.x + r, c.y + r});
  }
}

void movement_check(Drawing*, GraphicsStream*, int, EGpoint, int draw, EGpoint new_pt) {
  if (!draw || g_s.moved || !CLleft_button_down()) return;
  if (std::abs(new_pt.x - g_s.press_lu.x) >= CLmove_threshold || std::abs(new_pt.y - g_s.press_lu.y) >= CLmove_threshold)
    g_s.moved = true;
}

bool setup_drag(Drawing* d);

void drag_starter(Drawing* d, GraphicsStream* gs, int erase, EGpoint old_pt, int draw, EGpoint new_pt) {
  if (g_s.dragging) {
    if (erase && g_s.image_shown) drag_image(gs, old_pt);
    if (draw) drag_image(gs, new_pt);
    g_s.image_shown = draw != 0;
    return;
  }
  // The move that leaves the square starts the drag at once, so that a
  // release after a single move of 8 LU is a drag too.
  movement_check(d, gs, 0, old_pt, draw, new_pt);
  if (!draw || !g_s.moved || g_s.released || !CLleft_button_down()) return;
  g_s.dragging = true;
  if (!setup_drag(d)) {
    // A frozen point or a text that may not move.
    g_s.dragging = false;
    EIbeep();
    CLclear_button_up();
    dispatch_command(CLcmd_select, d, gs);
    return;
  }
  CLset_dragging(true);
  drag_image(gs, new_pt);
  g_s.image_shown = true;
}

// --- dragging ------------------------------------------------------------------------

bool may_move(const Genobj* e) { return !DBis_frozen(e) && !DBis_fixed_point(e); }

void add_point(Char_pt* p) {
  if (p && std::find(g_s.drag_points.begin(), g_s.drag_points.end(), p) == g_s.drag_points.end())
    g_s.drag_points.push_back(p);
}

bool setup_drag(Drawing* d) {
  g_s.drag_points.clear();
  g_s.drag_lines.clear();
  g_s.drag_others.clear();
  g_s.drag_reference = nullptr;
  g_s.radius_circle = nullptr;
  g_s.radius_element = nullptr;
  std::vector<Genobj*> sel = selected_elements();
  const double tol = d->settings.pick_tol;
  // One point.
  if (sel.size() == 1 && sel[0]->type == DBchar_pt) {
    if (!may_move(sel[0])) return false;
    g_s.drag_kind = CLdrag_point;
    add_point(static_cast<Char_pt*>(sel[0]));
    return true;
  }
  // A dimension with its text: the text moves.
  if (sel.size() == 2) {
    Genobj* dim = DBis_dim(sel[0]->type) ? sel[0] : DBis_dim(sel[1]->type) ? sel[1] : nullptr;
    Genobj* text = sel[0]->type == DBdim_text ? sel[0] : sel[1]->type == DBdim_text ? sel[1] : nullptr;
    if (dim && text && static_cast<Dim_text*>(text)->dimension == static_cast<Dimension*>(dim)) {
      g_s.drag_kind = CLdrag_dim_text;
      g_s.drag_others.push_back(text);
      return true;
    }
  }
  // One circle pressed on its circumference: its radius.
  {
    Genobj* circle = nullptr;
    Ccircle* cc = nullptr;
    for (Genobj* e : sel) {
      if (e->type == DBocircle || e->type == DBccircle) {
        if (circle) {
          circle = nullptr;
          cc = nullptr;
          break;
        }
        circle = e;
        cc = e->type == DBocircle ? static_cast<Ocircle*>(e)->ccircle : static_cast<Ccircle*>(e);
      }
    }
    bool only = circle && cc;
    if (only) {
      for (Genobj* e : sel)
        if (e != circle && !(circle->type == DBccircle && e == cc->center)) only = false;
      if (circle->type == DBocircle && sel.size() != 1) only = false;
    }
    if (only && DBnear(circle, g_s.press, tol)) {
      if (!may_move(cc) || (cc->radius && DBis_frozen(cc->radius))) return false;
      g_s.drag_kind = CLdrag_radius;
      g_s.radius_circle = cc;
      g_s.radius_element = circle;
      return true;
    }
  }
  // One text.
  if (sel.size() == 1 && DBis_text(sel[0]->type)) {
    if (!may_move(sel[0])) return false;
    g_s.drag_kind = CLdrag_text;
    g_s.drag_others.push_back(sel[0]);
    return true;
  }
  // Construction lines only.
  bool lines_only = !sel.empty();
  for (Genobj* e : sel)
    if (e->type < DBhcline || e->type > DBacline) lines_only = false;
  if (lines_only) {
    for (Genobj* e : sel) {
      if (!may_move(e)) return false;
      g_s.drag_lines.push_back(e);
      if (!g_s.drag_reference && DBnear(e, g_s.press, tol)) g_s.drag_reference = e;
    }
    g_s.drag_kind = CLdrag_clines;
    return true;
  }
  // Otherwise the selected points, and the points that place the selected
  // elements.
  for (Genobj* e : sel) {
    switch (e->type) {
      case DBchar_pt: add_point(static_cast<Char_pt*>(e)); break;
      case DBccircle: add_point(static_cast<Ccircle*>(e)->center); break;
      case DBocircle:
        if (Ccircle* c = static_cast<Ocircle*>(e)->ccircle) add_point(c->center);
        break;
      case DBoline:
        add_point(static_cast<Oline*>(e)->pt1);
        add_point(static_cast<Oline*>(e)->pt2);
        break;
      case DBoarc:
        add_point(static_cast<Oarc*>(e)->pt1);
        add_point(static_cast<Oarc*>(e)->pt2);
        break;
      default: break;
    }
  }
  for (Char_pt* p : g_s.drag_points)
    if (!may_move(p)) return false;
  g_s.drag_kind = CLdrag_points;
  return true;
}

void move_point(Char_pt* p, DBpoint off) {
  if (p->xparam) DBset_double(&p->xparam->value, p->xparam->value + off.x);
  if (p->yparam) DBset_double(&p->yparam->value, p->yparam->value + off.y);
}

void move_cline(Genobj* e, DBpoint off) {
  auto* line = static_cast<Cline*>(e);
  if (!line->coord) return;
  double a, b, c;
  switch (e->type) {
    case DBhcline: DBset_double(&line->coord->value, line->coord->value + off.y); break;
    case DBvcline: DBset_double(&line->coord->value, line->coord->value + off.x); break;
    case DBacline:
      if (DBcline_equation(e, &a, &b, &c)) DBset_double(&line->coord->value, line->coord->value - (a * off.x + b * off.y));
      break;
    default: break;
  }
}

void move_text(Genobj* e, DBpoint off) {
  auto* t = static_cast<Text_elem*>(e);
  DBset_double(&t->x, t->x + off.x);
  DBset_double(&t->y, t->y + off.y);
}

void move_all(DBpoint off) {
  for (Char_pt* p : g_s.drag_points) move_point(p, off);
  for (Genobj* e : g_s.drag_lines) move_cline(e, off);
  for (Genobj* e : g_s.drag_others)
    if (DBis_text(e->type)) move_text(e, off);
}

bool on_sheet(Drawing* d, DBpoint p) {
  return DBget_dwg_xmin(d) <= p.x && p.x <= DBget_dwg_xmax(d) && DBget_dwg_ymin(d) <= p.y && p.y <= DBget_dwg_ymax(d);
}

// A solve that failed: its message, the attempt undone and forgotten.
void drag_failed(Drawing* d, GraphicsStream* gs, int message, const DBsolve_report& report) {
  EIwarning(report.out_of_memory ? EImsg_solve_out_of_memory : message);
  DBundo(d);
  DBend_undo();
  DBbegin_undo();
  EGdiscard_cached_picture(gs);
  gs_invalidate(gs, nullptr);
}

void finish_drag(Drawing* d, GraphicsStream* gs, EGpoint pt) {
  DBpoint at = to_dwg(gs, pt);
  if (!on_sheet(d, at)) {
    EIbeep();
    return;
  }
  const DBpoint off = offset_of(pt, gs);
  // A drag is one undoable step of its own.
  DBend_undo();
  DBbegin_undo();
  CLpick_index_drop();
  if (g_s.drag_kind == CLdrag_radius) {
    Ccircle* c = g_s.radius_circle;
    if (!c->radius) return;
    DBpoint centre = DBccircle_center(c);
    DBset_double(&c->radius->value, std::hypot(at.x - centre.x, at.y - centre.y));
    DBsolve_report report;
    if (d->settings.recalc && DBsolve_drawing(d, &report) != 0) return drag_failed(d, gs, 117, report);
    EGdiscard_cached_picture(gs);
    gs_invalidate(gs, nullptr);
    return;
  }
  bool texts_only = !g_s.drag_others.empty() && g_s.drag_points.empty() && g_s.drag_lines.empty();
  if (texts_only && d->settings.recalc) {
    // Texts are placed, not solved for: only their areas are drawn again.
    move_all(off);
    gs_invalidate(gs, nullptr);
    return;
  }
  move_all(off);
  if (!d->settings.recalc) {
    gs_invalidate(gs, nullptr);
    return;
  }
  DBsolve_report report;
  int r = DBsolve_drawing(d, &report);
  if (r != 0) return drag_failed(d, gs, 118, report);
  gs_invalidate(gs, nullptr);
}

// --- cycling ---------------------------------------------------------------------------

void cycle(Drawing* d, GraphicsStream* gs) {
  std::vector<Genobj*>& cands = g_s.candidates;
  // Offers of another spot do not count here.
  std::erase_if(g_s.cycled, [&](Genobj* e) { return !contains(cands, e); });
  std::vector<Genobj*> current;
  for (Genobj* e : cands)
    if (e->sel > 0) current.push_back(e);
  for (Genobj* e : current)
    if (!contains(g_s.cycled, e)) g_s.cycled.push_back(e);
  std::vector<Genobj*> remaining;
  for (Genobj* e : cands)
    if (!contains(g_s.cycled, e)) remaining.push_back(e);
  if (remaining.empty()) {
    g_s.cycled.clear();
    remaining = cands;
  }
  Genobj* next = best_candidate(d, remaining, g_s.press);
  if (!next) return;
  for (Genobj* e : current) CLselect(d, e, 0);
  CLselect(d, next, 1);
  g_s.cycled.push_back(next);
  if (DBis_text(next->type)) {
    g_s.clicked_text = next;
    gs_set_cursor(gs, EGcursor_ibeam);
    CLopen_text_edit(d, gs, static_cast<Text_elem*>(next), g_s.press_lu);
  }
}

}  // namespace

// --- the selection set ---------------------------------------------------------------------

void CLselect(Drawing* d, Genobj* element, int on) {
  if (!element) return;
  if (g_selected_of != d) sync(d);
  if (on) {
    DBselect(element, 1);
    g_selected.insert(element);
  } else {
    DBdeselect_grelem(element, d);
    g_selected.erase(element);
  }
  touch(element);
}

void CLshow_selection_changes(Drawing* d, GraphicsStream* gs) {
  std::vector<Genobj*> touched;
  touched.swap(g_touched);
  if (!d || !gs || touched.empty()) return;
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  if (!gs_begin(gs)) return;  // the window's next full redraw shows them
  for (Genobj* e : touched) {
    if (!e) continue;
    const bool highlighted = (e->chg & EGchg_highlighted) != 0;
    if ((e->sel > 0) != highlighted) draw_grelem(d, gs, EGmode_highlight, e);
    e->chg &= ~EGchg_deselected;
  }
  gs_end(gs);
}

void CLdeselect_all(Drawing* d) {
  if (!d) return;
  sync(d);
  std::vector<Genobj*> all = selected_elements();
  for (Genobj* e : all)
    if (e->sel > 0) CLselect(d, e, 0);
  g_selected.clear();
}

std::vector<Genobj*> CLselection(Drawing* d) {
  sync(d);
  return selected_elements();
}

std::vector<Text_elem*> CLselected_texts(Drawing* d) {
  std::vector<Text_elem*> out;
  for (Genobj* g : CLselection(d))
    if (DBis_text(g->type)) out.push_back(static_cast<Text_elem*>(g));
  return out;
}

const CLselect_state& CLselect_status() { return g_s; }

void CLreset_select() {
  g_s = State{};
  g_selected.clear();
  g_selected_of = nullptr;
  g_touched.clear();
}

int CLpick_priority(int type) {
  if (DBis_text(type)) return 5;
  if (type == DBchar_pt) return 4;
  if (DBis_oelem(type)) return 3;
  if (DBis_celem(type)) return 2;
  if (type == DBregion) return 1;
  return 0;
}

Genobj* best_candidate(Drawing* d, const std::vector<Genobj*>& candidates, DBpoint p) {
  if (candidates.empty()) return nullptr;
  Genobj* best = candidates[0];
  if (candidates.size() == 1) return best;
  double best_dist = DBdistance(d, best, p);
  for (size_t i = 1; i < candidates.size(); ++i) {
    Genobj* c = candidates[i];
    int pc = CLpick_priority(c->type), pb = CLpick_priority(best->type);
    if (pc < pb) continue;
    double dist = DBdistance(d, c, p);
    if (pc > pb || dist < best_dist) {
      best = c;
      best_dist = dist;
    }
  }
  return best;
}

// --- the handlers ------------------------------------------------------------------------

void select_press(Drawing* d, GraphicsStream* gs, EGpoint, EGpoint pt) {
  CLclose_text_edit();
  if (!CLleft_button_down() || CLtext_edit_open()) return;
  sync(d);
  // 1. Reset.
  g_s.add = (CLmouse_modifiers() & CLmod_shift) != 0;
  // The selection a finished command left behind goes at the next plain
  // press; a Shift press works on it.
  if (g_s.pending_deselection) {
    g_s.pending_deselection = false;
    if (!g_s.add) CLdeselect_all(d);
  }
  g_s.moved = g_s.dragging = g_s.pressed_on_selection = false;
  g_s.released = false;
  g_s.image_shown = false;
  g_s.clicked_text = nullptr;
  g_s.drag_kind = CLdrag_none;
  g_s.press_lu = pt;
  g_s.press = to_dwg(gs, pt);

  // 2. Candidates.
  CLpick_near(d, g_s.press, d->settings.pick_tol, &g_s.candidates);
  // The pick index returns no order of its own; creation order makes the
  // choice among equals the same on every run.
  std::sort(g_s.candidates.begin(), g_s.candidates.end(),
            [](Genobj* a, Genobj* b) { return DBsequence_of(a) < DBsequence_of(b); });
  g_s.text_candidate = g_s.spline_candidate = nullptr;
  for (Genobj* e : g_s.candidates) {
    if (DBis_text(e->type)) g_s.text_candidate = e;
    if (e->type == DBspline) g_s.spline_candidate = e;
  }
  const std::vector<Genobj*>& cands = g_s.candidates;
  bool some_selected = std::any_of(cands.begin(), cands.end(), [](Genobj* e) { return e->sel > 0; });

  if (some_selected || !cands.empty()) {
    if (some_selected) {
      // 3. On the selection: with the add flag the element goes; without it
      // nothing changes yet (a drag or a cycle may follow).
      g_s.pressed_on_selection = true;
      if (g_s.add) {
        Genobj* gone = nullptr;
        if (cands.size() == 2 && ((cands[0]->type == DBchar_pt && is_line_or_arc(cands[1])) ||
                                  (cands[1]->type == DBchar_pt && is_line_or_arc(cands[0]))))
          gone = is_line_or_arc(cands[0]) ? cands[0] : cands[1];
        if (!gone || gone->sel <= 0) {
          std::vector<Genobj*> selected;
          for (Genobj* e : cands)
            if (e->sel > 0) selected.push_back(e);
          gone = best_candidate(d, selected, g_s.press);
        }
        CLselect(d, gone, 0);
      }
    } else {
      // 4. On an unselected element.
      if (!g_s.add) CLdeselect_all(d);
      Genobj* best = best_candidate(d, cands, g_s.press);
      CLselect(d, best, 1);
      g_s.cycled.assign(1, best);
      if (DBis_text(best->type) && !g_s.add) g_s.clicked_text = best;
      if (best->type >= DBhcline && best->type <= DBacline) {
        if (Chang* ch = DBchang_of(best)) {
          DBundo_pause pause;  // a preference of the next command, not a change to undo
          DBmake_current_chang(d, ch);
        }
      }
    }
    CLset_xor_feedback(drag_starter);
    CLadd_xor_feedback(movement_check);
    CLset_button_up(select_release);
  } else {
    // 5. Empty space: a box.
    if (!g_s.add) CLdeselect_all(d);
    g_s.cycled.clear();
    push_mode(d, gs);
    CLset_xor_feedback(rubber_band);
    CLset_button_up(box_release);
  }
  // 6.
  redraw_changes(d, gs);
}

void select_release(Drawing* d, GraphicsStream* gs, int, EGpoint pt) {
  // 1.
  g_s.released = true;
  CLclear_feedback(d, gs);
  CLclear_button_up();
  gs_set_cursor(gs, EGcursor_arrow);
  // 2. Cycling.
  if (g_s.candidates.size() > 1 && g_s.pressed_on_selection && !g_s.moved && !g_s.add && !g_s.dragging)
    cycle(d, gs);
  // 3. The end of a drag.
  if (g_s.dragging && !(pt == g_s.press_lu)) finish_drag(d, gs, pt);
  // 4.
  g_s.dragging = false;
  CLset_dragging(false);
  g_s.drag_points.clear();
  g_s.drag_lines.clear();
  g_s.drag_others.clear();
  g_s.radius_circle = nullptr;
  redraw_changes(d, gs);
}

void box_release(Drawing* d, GraphicsStream* gs, int, EGpoint pt) {
  g_s.released = true;
  const DBpoint c1 = g_s.press, c2 = to_dwg(gs, pt);
  std::vector<Genobj*> found;
  CLpick_in_box(d, c1, c2, &found);
  std::sort(found.begin(), found.end(), [](Genobj* a, Genobj* b) { return DBsequence_of(a) < DBsequence_of(b); });
  for (Genobj* e : found)
    if (e->type == DBregion && e->sel <= 0) CLselect(d, e, 1);
  for (Genobj* e : found) {
    if (e->type == DBregion) continue;
    if (e->type == DBchar_pt) {
      g_s.point_in_box = true;
      continue;
    }
    if (e->sel <= 0) CLselect(d, e, 1);
  }
  for (Genobj* e : found)
    if (e->type == DBchar_pt && e->sel <= 0) CLselect(d, e, 1);
  pop_mode(d, gs);
  redraw_changes(d, gs);
}

void select_double_click(Drawing* d, GraphicsStream* gs, int, EGpoint pt) {
  if (CLpending_command()) {
    finish_pending(d, gs);
    return;
  }
  Genobj* text = g_s.text_candidate;
  if (!text || !EIenough_memory_default()) return;
  if (text->sel <= 0) CLselect(d, text, 1);
  gs_set_cursor(gs, EGcursor_ibeam);
  CLopen_text_edit(d, gs, static_cast<Text_elem*>(text), pt);
  redraw_changes(d, gs);
}

void select_end(Drawing* d, GraphicsStream* gs) {
  CLclear_feedback(d, gs);
  g_s.candidates.clear();
  g_s.cycled.clear();
  g_s.text_candidate = g_s.spline_candidate = g_s.clicked_text = nullptr;
  g_s.press_lu = EGpoint{-32767, -32767};
  g_s.pending_deselection = true;
  g_s.dragging = false;
  EGset_command_id(0);
  CLclose_text_edit();
}

void select_all(Drawing* d) {
  if (!d) return;
  sync(d);
  std::vector<Genobj*> all;
  CLpick_all(d, &all);
  for (Genobj* e : all)
    if (e->sel <= 0) CLselect(d, e, 1);
  g_s.point_in_box = true;
}
