// The dimension and point modes.
//
// Sections:
//   set-up          the table of cursors, prompts and palettes per command
//   picking         pick_point, the circle pick, the first-click checks
//   text placement  the dimension made, its text box as XOR feedback, the fix
//   the modes       the button-down handlers, the end of a mode
//   points          the point command
#include "CL/dimcmd.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "CL/commands.h"
#include "CL/modes.h"
#include "CL/mouse.h"
#include "CL/pick.h"
#include "CL/select.h"
#include "CL/snap.h"
#include "DB/CELEM/cpt.h"
#include "DB/DIM/dim.h"
#include "DB/context.h"
#include "DB/TEXTELEM/text.h"
#include "DB/delete.h"
#include "DB/genobj.h"
#include "DB/grelem.h"
#include "DB/undo.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EG/render.h"
#include "EI/ei.h"
#include "EI/memory.h"

namespace {

constexpr int kLow_memory = 175;

// Dimension types of the circle commands.
constexpr int kRadius = 14;
constexpr int kDiameter = 15;

// --- set-up -------------------------------------------------------------------------------

struct Setup {
  int cursor;
  int prompt;    // the first prompt, shown again for each next dimension
  int snap_on;   // the kinds a pick may use
};

Setup setup_of(int id) {
  switch (id) {
    case CLcmd_dim_angle: return {EGcursor_dim_angle, 1001, 53};
    case CLcmd_dim_diameter:
    case CLcmd_dim_radius: return {EGcursor_dim_circle, 33, 17};
    default: return {EGcursor_dim_pick, 1010, 53};  // smart, point, construction element, intersection
  }
}

// The state of the dimension mode in force. `created` holds the points the
// picks of the unfinished dimension made: they go again if it is abandoned.
// `shown` holds the picked points selected (highlighted) meanwhile.
struct State {
  CLdim_state pub;
  struct Made {
    Char_pt* point;
    uint64_t sequence;  // tells the point from a later record at its address
  };
  std::vector<Made> created;
  std::vector<Char_pt*> shown;
  EGrect box_offsets;  // the text box relative to the text's reference corner, LU
};
State g;

void cursor(GraphicsStream* gs, int id) {
  if (gs) gs_set_cursor(gs, id);
}
void prompt(int id) { EIprompt(EIstring(id)); }

// A pick whose dimension could not be made is forgotten.
void unshow_pick(Drawing* d, GraphicsStream* gs, Char_pt* p) {
  if (p->sel > 0) CLselect(d, p, 0);
  std::erase(g.shown, p);
  CLshow_selection_changes(d, gs);
}

// Draws the elements now with redraw state `state` set first; when the
// window cannot draw, the state stays for the next redraw of changes.
void draw_now(Drawing* d, GraphicsStream* gs, std::initializer_list<Genobj*> elements, uint32_t state) {
  for (Genobj* e : elements) e->chg = (e->chg & ~DBchg_redraw_mask) | state;
  if (!gs || !gs_begin(gs)) return;
  for (Genobj* e : elements) {
    draw_grelem(d, gs, EGmode_draw, e);
    e->chg &= ~DBchg_redraw_mask;
  }
  gs_end(gs);
}

// --- picking ------------------------------------------------------------------------------

// The click as the point a pick starts from: on the grid when grid snapping
// is on.
DBpoint click_at(Drawing* d, GraphicsStream* gs, EGpoint pt) {
  DBpoint p = CLclick_point(gs, pt);
  if (d->settings.snap_enabled) p = grid_snap(d, gs, p);
  return p;
}

// The characteristic point the click resolves into through the smart
// placement (an existing one, or one it makes), or none.
Char_pt* pick_point(Drawing* d, GraphicsStream* gs, EGpoint pt, bool* created) {
  CLplacement rec;
  *created = false;
  if (!smart_place(d, gs, click_at(d, gs, pt), &rec) || !rec.point) return nullptr;
  *created = rec.created;
  if (rec.created) g.created.push_back({rec.point, DBsequence_of(rec.point)});
  return rec.point;
}

void show_pick(Drawing* d, GraphicsStream* gs, Char_pt* p) {
  CLselect(d, p, 1);
  g.shown.push_back(p);
  CLshow_selection_changes(d, gs);
}

void hide_picks(Drawing* d, GraphicsStream* gs) {
  for (Char_pt* p : g.shown)
    if (DBis_live(p) && p->sel > 0) CLselect(d, p, 0);
  g.shown.clear();
  CLshow_selection_changes(d, gs);
}

// A first click: a memory block must be to be had (else message 175 and
// nothing happens), and the previous command's undo chain gives way to a
// new one.
bool first_click_ready() {
  if (!EIglobal_memory_ok()) {
    EIwarning(kLow_memory);
    return false;
  }
  DBend_undo();
  DBbegin_undo();
  return true;
}

// The construction circle within pick distance, else the construction
// circle of the nearest object circle or arc within it; none otherwise.
Ccircle* pick_circle(Drawing* d, DBpoint p) {
  std::vector<Genobj*> near;
  CLpick_near(d, p, d->settings.pick_tol, &near);
  Ccircle* best = nullptr;
  double best_distance = 0;
  for (int pass = 0; pass < 2 && !best; ++pass) {
    for (Genobj* e : near) {
      Ccircle* c = nullptr;
      if (pass == 0 && e->type == DBccircle) c = static_cast<Ccircle*>(e);
      if (pass == 1 && e->type == DBocircle) c = static_cast<Ocircle*>(e)->ccircle;
      if (pass == 1 && e->type == DBoarc) c = static_cast<Oarc*>(e)->ccircle;
      if (!c) continue;
      const double distance = DBdistance(d, e, p);
      if (!best || distance < best_distance) best = c, best_distance = distance;
    }
  }
  return best;
}

// --- text placement -----------------------------------------------------------------------

void text_feedback(Drawing*, GraphicsStream* gs, int erase, EGpoint old_pt, int draw, EGpoint new_pt) {
  auto box = [&](EGpoint at) {
    gs_rectangle(gs, EGrect{at.x + g.box_offsets.xmin, at.y + g.box_offsets.ymin, at.x + g.box_offsets.xmax,
                            at.y + g.box_offsets.ymax});
  };
  if (erase) box(old_pt);
  if (draw) box(new_pt);
}

// Puts the new dimension into the drawing with its text at the click, the
// text's box following the pointer. False (a beep) when the dimension could
// not be made or added; the picks' points then stay picked.
bool start_text(Drawing* d, GraphicsStream* gs, Dimension* dim, EGpoint pt, int text_prompt) {
  if (!dim || !DBadd_dimension(d, dim)) {
    EIbeep();
    return false;
  }
  CLpick_index_drop();
  Dim_text* text = dim->dim_text;
  const DBpoint at = click_at(d, gs, pt);
  DBset_double(&text->x, at.x);
  DBset_double(&text->y, at.y);
  // The box is shown with the text's reference corner at the pointer, so
  // that the text lands where the box was when the click fixes it.
  g.box_offsets = EGrect{};
  if (gs) {
    const DBbox b = DBtext_box(d, text);
    const EGpoint ref = gs_dwg_to_lp_no_beep(gs, at);
    const EGpoint c1 = gs_dwg_to_lp_no_beep(gs, DBpoint{b.xmin, b.ymax});
    const EGpoint c2 = gs_dwg_to_lp_no_beep(gs, DBpoint{b.xmax, b.ymin});
    g.box_offsets = EGrect{std::min(c1.x, c2.x) - ref.x, std::min(c1.y, c2.y) - ref.y,
                           std::max(c1.x, c2.x) - ref.x, std::max(c1.y, c2.y) - ref.y};
  }
  DBfeedback_add(text);
  g.pub.placing = dim;
  DBctx().dimension_being_placed = dim;  // hidden from the redraw while its text follows the pointer
  g.pub.text_placed = false;
  g.pub.first = g.pub.vertex = nullptr;
  g.pub.first_created = g.pub.vertex_created = false;
  CLstart_drag_snap(d);
  CLset_xor_feedback(text_feedback);
  cursor(gs, EGcursor_arrow);
  prompt(text_prompt);
  return true;
}

// The click that fixes the text: the dimension is finished and drawn, and
// the command waits for the next one.
void fix_text(Drawing* d, GraphicsStream* gs, EGpoint pt) {
  Dimension* dim = g.pub.placing;
  Dim_text* text = dim->dim_text;
  CLclear_feedback(d, gs);
  CLend_drag_snap();
  hide_picks(d, gs);
  const DBpoint at = click_at(d, gs, pt);
  DBset_double(&text->x, at.x);
  DBset_double(&text->y, at.y);
  DBfeedback_remove(text);
  g.pub.placing = nullptr;
  DBctx().dimension_being_placed = nullptr;
  draw_now(d, gs, {dim, text}, DBchg_new);
  g.pub.text_placed = true;
  g.created.clear();  // the dimension uses them now
  const Setup s = setup_of(g.pub.command);
  cursor(gs, s.cursor);
  prompt(s.prompt);
}

// Removes the dimension whose text was not placed.
void remove_unplaced(Drawing* d, GraphicsStream* gs) {
  Dimension* dim = g.pub.placing;
  g.pub.placing = nullptr;
  DBctx().dimension_being_placed = nullptr;
  if (!dim || !DBis_live(dim)) return;
  DBfeedback_remove(dim->dim_text);
  CLdeselect_all(d);
  CLshow_selection_changes(d, gs);
  DBdelete_element(d, dim);
  CLreset_select();
}

// --- the modes ----------------------------------------------------------------------------

// A pick after the first: none, or a point this dimension already has,
// beeps and is forgotten.
Char_pt* next_pick(Drawing* d, GraphicsStream* gs, EGpoint pt, bool* created) {
  Char_pt* p = pick_point(d, gs, pt, created);
  if (!p || p == g.pub.first || p == g.pub.vertex) {
    EIbeep();
    return nullptr;
  }
  return p;
}

// The first pick of a dimension: remembered and shown, then the cursor
// and prompt of the next one. True when it was the first pick (taken or
// refused), false when the first point is already known.
bool first_pick(Drawing* d, GraphicsStream* gs, EGpoint pt, int next_cursor, int next_prompt) {
  if (g.pub.first) return false;
  if (!first_click_ready()) return true;
  bool created = false;
  Char_pt* p = pick_point(d, gs, pt, &created);
  if (!p) {
    EIbeep();
    return true;
  }
  g.pub.first = p;
  g.pub.first_created = created;
  show_pick(d, gs, p);
  cursor(gs, next_cursor);
  prompt(next_prompt);
  return true;
}

void linear_click(Drawing* d, GraphicsStream* gs, EGpoint pt) {
  if (first_pick(d, gs, pt, 982, 1011)) return;
  bool created = false;
  Char_pt* p = next_pick(d, gs, pt, &created);
  if (!p) return;
  show_pick(d, gs, p);
  if (!start_text(d, gs, DBnew_linear_dimension(d, g.pub.first, p, g.pub.command), pt, 34)) unshow_pick(d, gs, p);
}

void angle_click(Drawing* d, GraphicsStream* gs, EGpoint pt) {
  if (first_pick(d, gs, pt, 300, 1002)) return;
  bool created = false;
  Char_pt* p = next_pick(d, gs, pt, &created);
  if (!p) return;
  show_pick(d, gs, p);
  if (!g.pub.vertex) {
    g.pub.vertex = p;
    g.pub.vertex_created = created;
    cursor(gs, EGcursor_dim_vertex);
    prompt(1003);
    return;
  }
  if (!start_text(d, gs, DBnew_angle_dimension(d, p, g.pub.vertex, g.pub.first), pt, 1004)) unshow_pick(d, gs, p);
}

void circle_click(Drawing* d, GraphicsStream* gs, EGpoint pt) {
  if (!first_click_ready()) return;
  Ccircle* c = pick_circle(d, CLclick_point(gs, pt));
  if (!c) {
    EIbeep();
    return;
  }
  const int type = g.pub.command == CLcmd_dim_diameter ? kDiameter : kRadius;
  start_text(d, gs, DBnew_circle_dimension(d, c, type), pt, 34);
}

void dim_press(Drawing* d, GraphicsStream* gs, EGpoint, EGpoint pt) {
  if (g.pub.placing) {
    fix_text(d, gs, pt);
    return;
  }
  switch (g.pub.command) {
    case CLcmd_dim_horizontal:
    case CLcmd_dim_vertical:
    case CLcmd_dim_point_to_point: linear_click(d, gs, pt); break;
    case CLcmd_dim_angle: angle_click(d, gs, pt); break;
    case CLcmd_dim_diameter:
    case CLcmd_dim_radius: circle_click(d, gs, pt); break;
    default: FW_ASSERT(false); break;
  }
}

// The end of a dimension mode: the picks' highlight goes, an unplaced
// dimension is removed, and so are the points the unfinished dimension's
// picks made (nothing else can use them yet).
void dim_end(Drawing* d, GraphicsStream* gs) {
  if (!d) {
    g = State{};
    DBctx().dimension_being_placed = nullptr;
    return;
  }
  const bool unplaced = g.pub.placing != nullptr;
  CLend_drag_snap();
  CLclear_feedback(d, gs);
  hide_picks(d, gs);
  remove_unplaced(d, gs);
  bool removed = false;
  // Deleting the dimension may have taken them already, as orphans.
  for (const State::Made& m : g.created) {
    if (!DBis_live(m.point) || DBsequence_of(m.point) != m.sequence) continue;
    CLdeselect_all(d);
    DBdelete_element(d, m.point);
    removed = true;
  }
  if (removed || unplaced) {
    CLreset_select();
    CLpick_index_drop();
    if (gs) gs_invalidate(gs, nullptr);
  }
  g = State{};
  DBctx().dimension_being_placed = nullptr;
  cursor(gs, EGcursor_arrow);
}

// --- points -------------------------------------------------------------------------------

// Each click resolves into a characteristic point (found, made by the
// placement, or made at the free position) and shows its point graphics.
void point_press(Drawing* d, GraphicsStream* gs, EGpoint, EGpoint pt) {
  if (!EIglobal_memory_ok()) {
    EIwarning(kLow_memory);
    return;
  }
  CLrestart_undo();  // each point is one undo step
  CLplacement rec;
  DBpoint at = CLclick_point(gs, pt);
  Char_pt* p = nullptr;
  if (smart_place(d, gs, at, &rec)) {
    p = rec.point;
    at = rec.at;
  }
  if (!p) p = DBcreate_cpt(d, at.x, at.y);
  if (!p) {
    EIwarning(kLow_memory);
    return;
  }
  CLpick_index_drop();
  DBset_int(&p->point_graphics, 1);
  draw_now(d, gs, {p}, DBchg_changed);
}

void point_end(Drawing*, GraphicsStream* gs) { cursor(gs, EGcursor_arrow); }

}  // namespace

int CLdimension_command(int id, Drawing* d, GraphicsStream* gs) {
  if (!FW_ASSERT(id >= CLcmd_dim_horizontal && id <= CLcmd_dim_radius)) return -1;
  if (!set_mode(d, gs, id)) return -1;
  g = State{};
  DBctx().dimension_being_placed = nullptr;
  g.pub.command = id;
  const Setup s = setup_of(id);
  snap_set(s.snap_on, 1);
  CLset_button_down(dim_press);
  CLset_end_of_mode(dim_end);
  cursor(gs, s.cursor);
  prompt(s.prompt);
  return 0;
}

int CLpoint_command(Drawing* d, GraphicsStream* gs) {
  if (!set_mode(d, gs, CLcmd_point)) return -1;
  snap_set(127, 1);
  CLset_button_down(point_press);
  CLset_end_of_mode(point_end);
  cursor(gs, 600);
  prompt(1026);
  return 0;
}

const CLdim_state& CLdim_status() { return g.pub; }
