// Element creation by clicks: the line step command (object-line chains and
// the construction line through two points) and the curve step command
// (circles of three kinds, as object or construction circles).
//
// Both step commands have the same five steps, so that a click may be a
// press and release or a press, drag and release:
//   0  waiting for the first click     down -> 1
//   1  button pressed                  move -> 2, up -> 3
//   2  dragging: the band follows      up -> 4
//   3  released without moving         move -> 4
//   4  waiting for the next click      down -> 1
// The work of a click is done at the press, by the command's own handler,
// before the engine sees the event; a refused click swallows it so that the
// steps stay where they were.
#include "CL/create.h"

#include <cmath>
#include <memory>
#include <utility>

#include "CL/commands.h"
#include "CL/modes.h"
#include "CL/mouse.h"
#include "CL/snap.h"
#include "CL/step.h"
#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/OELEM/oelem.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EG/render.h"
#include "EI/ei.h"
#include "EI/memory.h"

namespace {

constexpr int kLow_memory = 175;
constexpr int kSmart = 1;
constexpr int kAll_kinds = 255;      // every kind but perpendicular
constexpr int kNo_tangent = 127;     // a centre: no tangent, no perpendicular
constexpr int kLine_kinds = 511;
constexpr double kMin_radius = 1e-6;

struct Steps_deleter {
  void operator()(CLstep_command* c) const { step_command_free(c); }
};
using Steps = std::unique_ptr<CLstep_command, Steps_deleter>;

// The five steps both commands share.
Steps five_steps() {
  Steps c(step_command_new(5));
  step_set_transition(c.get(), 0, CLstep_down, 1);
  step_set_transition(c.get(), 1, CLstep_move, 2);
  step_set_transition(c.get(), 1, CLstep_up, 3);
  step_set_transition(c.get(), 2, CLstep_up, 4);
  step_set_transition(c.get(), 3, CLstep_move, 4);
  step_set_transition(c.get(), 4, CLstep_down, 1);
  step_set_cursor(c.get(), 0, EGcursor_draw);
  return c;
}

// One 4096-byte block must be had for a click; otherwise the command ends.
bool memory_for_click() {
  if (EIenough_memory(4096)) return true;
  EIwarning(kLow_memory);
  step_force(CLstep_cancel);
  return false;
}

// The click at the pointer, placed by the snapping layer and resolved into
// a characteristic point (a free or grid position gets a new one); false
// (with a beep, and the engine told to ignore the press) when nothing was
// placed.
bool place_click(Drawing* d, GraphicsStream* gs, EGpoint pt, CLplacement* rec, const DBpoint* centre = nullptr,
                 double radius = 0) {
  if (smart_place(d, gs, CLclick_point(gs, pt), rec)) {
    // A free end of an arc from its centre is made on the circle.
    const double r = centre ? std::hypot(rec->at.x - centre->x, rec->at.y - centre->y) : 0;
    if (!rec->point && r > 0) {
      rec->at = DBpoint{centre->x + (rec->at.x - centre->x) * radius / r, centre->y + (rec->at.y - centre->y) * radius / r};
    }
    if (!rec->point && (rec->point = DBcreate_cpt(d, rec->at.x, rec->at.y))) {
      rec->created = true;
      CLdrawing_changed();
    }
    if (rec->point) return true;
  }
  EIbeep();
  step_swallow_next();
  return false;
}

// A refused click: the point the placement made for it goes again.
void refuse(Drawing* d, CLplacement* rec) {
  rec->refused = true;
  if (rec->created && rec->point) DBdelete_cpt(d, rec->point);
  CLdrawing_changed();
  EIbeep();
  step_swallow_next();
}

// New records are drawn, and the pointer sees them from the next pick on.
void show_changes(Drawing* d, GraphicsStream* gs) {
  CLdrawing_changed();
  if (gs && gs->mapped) redraw_changed(d, gs);
}

EGpoint lu_of(GraphicsStream* gs, DBpoint p) { return gs_dwg_to_lp(gs, p); }

// ---------------------------------------------------------------------------
// Lines.

struct Line_state {
  int id = 0;
  Char_pt* last = nullptr;    // the end of the chain, where the band starts
  bool last_created = false;  // the placement made it
  bool drew = false;          // a line of the chain was made from it
};
Line_state g_line;
Steps g_line_steps;

void line_band_segment(Drawing* d, GraphicsStream* gs, EGpoint to) {
  const DBpoint from = DBcpt_position(g_line.last);
  if (g_line.id == CLcmd_cline_two_points) {
    // The construction line is infinite: so is its band.
    const DBpoint at = gs_lp_to_dwg(gs, to);
    const double a = -(at.y - from.y), b = at.x - from.x;
    if (a == 0 && b == 0) return;
    DBpoint p1, p2;
    if (!clip_infinite_line(d, gs, a, b, -(a * from.x + b * from.y), nullptr, &p1, &p2)) return;
    gs_move_to(gs, lu_of(gs, p1));
    gs_line_to(gs, lu_of(gs, p2));
    return;
  }
  gs_move_to(gs, lu_of(gs, from));
  gs_line_to(gs, to);
}

void line_band(Drawing* d, GraphicsStream* gs, int erase, EGpoint old_pt, int draw, EGpoint new_pt) {
  if (!g_line.last) return;
  if (erase) line_band_segment(d, gs, old_pt);
  if (draw) line_band_segment(d, gs, new_pt);
}

// A chain that ends without a line leaves no stray start point behind.
void end_chain(Drawing* d) {
  if (d && g_line.last && g_line.last_created && !g_line.drew) {
    DBdelete_cpt(d, g_line.last);
    CLdrawing_changed();
  }
  g_line = Line_state{g_line.id};
}

void line_first_click(Drawing* d, GraphicsStream* gs, EGpoint, EGpoint pt) {
  if (!memory_for_click()) return;
  // A chain of lines is one undo step, from the click that places its start.
  CLrestart_undo();
  CLplacement rec;
  if (!place_click(d, gs, pt, &rec)) return;
  g_line.last = rec.point;
  g_line.last_created = rec.created;
  g_line.drew = false;
}

void line_next_click(Drawing* d, GraphicsStream* gs, EGpoint, EGpoint pt) {
  if (!memory_for_click() || !g_line.last) return;
  CLplacement rec;
  if (!place_click(d, gs, pt, &rec)) return;
  const DBpoint last = DBcpt_position(g_line.last);
  const DBpoint now = DBcpt_position(rec.point);
  const double tol = d->settings.pick_tol;
  if (rec.point == g_line.last || (std::fabs(now.x - last.x) < tol && std::fabs(now.y - last.y) < tol)) {
    // Clicking the last point again lifts the pen.
    if (rec.created && rec.point != g_line.last) DBdelete_cpt(d, rec.point);
    end_chain(d);
    step_force(CLstep_finish);
    return;
  }
  if (g_line.id == CLcmd_cline_two_points) {
    if (!DBcline_through_points(d, g_line.last, rec.point)) {
      refuse(d, &rec);
      return;
    }
    g_line = Line_state{g_line.id};
    show_changes(d, gs);
    step_force(CLstep_finish);
    return;
  }
  Oline* line = DBnew_oline(g_line.last, rec.point);
  if (!line || !DBinsert(d, line)) {
    if (line) DBfree_genobj(line);
    refuse(d, &rec);
    return;
  }
  g_line.last = rec.point;
  g_line.last_created = rec.created;
  g_line.drew = true;
  show_changes(d, gs);
}

void line_enter_first(Drawing*, GraphicsStream*) { CLstep_install(line_first_click, line_band); }
// After the first click every click continues the chain.
void line_leave_first(Drawing*, GraphicsStream*) {
  CLset_button_down(line_next_click);
  CLadd_button_down(CLstep_press);
}
void line_cancelled(Drawing* d, GraphicsStream*) { end_chain(d); }

void start_line(Drawing* d, GraphicsStream* gs, int id) {
  if (!g_line_steps) {
    g_line_steps = five_steps();
    CLstep_command* c = g_line_steps.get();
    step_set_snap(c, 0, kLine_kinds, kSmart, 0, CLsnap_keep);
    step_set_enter(c, 0, line_enter_first);
    step_set_leave(c, 0, line_leave_first);
  }
  CLstep_command* c = g_line_steps.get();
  const bool object = id == CLcmd_lines;
  step_set_prompt(c, 0, object ? 1023 : 4051);
  step_set_prompt(c, 2, object ? 1027 : 4052);
  step_set_prompt(c, 4, object ? 1027 : 4052);
  g_line = Line_state{id};
  step_command_start(d, gs, c, nullptr, line_cancelled);
}

// ---------------------------------------------------------------------------
// Circles.

struct Curve_kind {
  int id;
  int clicks;
  bool centre_first;
  bool object;
  int first_prompt;
  bool arc;
};
constexpr Curve_kind kCurves[] = {
    {CLcmd_ocircle_3pt, 3, false, true, 1006, false},
    {CLcmd_ocircle_diameter, 2, false, true, 1022, false},
    {CLcmd_ocircle_centre, 2, true, true, 1005, false},
    {CLcmd_ccircle_3pt, 3, false, false, 1022, false},
    {CLcmd_ccircle_diameter, 2, false, false, 1006, false},
    {CLcmd_ccircle_centre, 2, true, false, 1021, false},
    {CLcmd_oarc_3pt, 3, false, true, 1007, true},
    {CLcmd_oarc_centre, 3, true, true, 1012, true},
};
constexpr int kOn_curve = 1022;
constexpr int kFirst_end = 1007;
constexpr int kSecond_end = 1008;

// The prompt and the snap kinds for the click after `count` accepted ones.
void prompt_after(const Curve_kind& k, int count) {
  if (k.id == CLcmd_oarc_3pt) {
    EIprompt(EIstring(count == 1 ? kSecond_end : kOn_curve));
  } else if (k.id == CLcmd_oarc_centre) {
    EIprompt(EIstring(count == 1 ? kFirst_end : kSecond_end));
    snap_set(count == 1 ? kAll_kinds : kNo_tangent, kSmart);
  } else {
    EIprompt(EIstring(kOn_curve));
    // The point on the curve may be tangent or perpendicular; the centre not.
    if (k.centre_first) snap_set(kAll_kinds, kSmart);
  }
}

const Curve_kind* curve_kind(int id) {
  for (const Curve_kind& k : kCurves)
    if (k.id == id) return &k;
  return nullptr;
}

struct Curve_state {
  const Curve_kind* kind = nullptr;
  int count = 0;
  Char_pt* points[3] = {};
  bool created[3] = {};
};
Curve_state g_curve;
Steps g_curve_steps;

// The arc's two ends in the order the record wants (counter-clockwise
// from the second to the first), from the turning direction of the clicks:
// first end, second end and a point between them; or the centre, the first
// end and the second end (the shorter way round).
void order_arc_ends(const Curve_kind& k, Char_pt** first, Char_pt** second) {
  const DBpoint p0 = DBcpt_position(g_curve.points[0]);
  const DBpoint p1 = DBcpt_position(g_curve.points[1]);
  const DBpoint p2 = DBcpt_position(g_curve.points[2]);
  double turn;
  if (k.centre_first) {
    *first = g_curve.points[1];
    *second = g_curve.points[2];
    turn = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
  } else {
    *first = g_curve.points[0];
    *second = g_curve.points[1];
    // The turn first end -> point on the arc -> second end.
    turn = (p2.x - p0.x) * (p1.y - p0.y) - (p2.y - p0.y) * (p1.x - p0.x);
  }
  if (turn < 0) std::swap(*first, *second);
}

struct Circle_geometry {
  DBpoint centre{0, 0};
  double radius = 0;
};

// The circle through three points; false when they are (nearly) collinear.
bool circle_through(DBpoint a, DBpoint b, DBpoint c, Circle_geometry* out) {
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double det = 2 * (bx * cy - by * cx);
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  if (!(std::fabs(det) > 1e-9 * std::sqrt(b2 * c2))) return false;
  const double ux = (cy * b2 - by * c2) / det, uy = (bx * c2 - cx * b2) / det;
  out->centre = DBpoint{a.x + ux, a.y + uy};
  out->radius = std::hypot(ux, uy);
  return true;
}

// The circle the clicks (and, for feedback, the pointer as the last point)
// describe. False when they describe none.
bool curve_geometry(const Curve_kind& k, const DBpoint* p, int n, Circle_geometry* out) {
  if (n < 2) return false;
  if (k.centre_first) {
    *out = Circle_geometry{p[0], std::hypot(p[1].x - p[0].x, p[1].y - p[0].y)};
    return true;
  }
  if (n == 2) {
    // Two points of a three-point circle, as feedback, are shown as a diameter.
    *out = Circle_geometry{DBpoint{(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2},
                           std::hypot(p[1].x - p[0].x, p[1].y - p[0].y) / 2};
    return true;
  }
  return circle_through(p[0], p[1], p[2], out);
}

void curve_band_at(Drawing*, GraphicsStream* gs, EGpoint pointer) {
  if (!g_curve.kind || g_curve.count == 0) return;
  DBpoint p[3];
  for (int i = 0; i < g_curve.count; ++i) p[i] = DBcpt_position(g_curve.points[i]);
  p[g_curve.count] = gs_lp_to_dwg(gs, pointer);
  Circle_geometry c;
  if (!curve_geometry(*g_curve.kind, p, g_curve.count + 1, &c)) return;
  const EGpoint centre = lu_of(gs, c.centre);
  const EGpoint edge = lu_of(gs, DBpoint{c.centre.x + c.radius, c.centre.y});
  const int32_t r = std::abs(edge.x - centre.x);
  if (r <= 0) return;
  gs_ellipse(gs, EGrect{centre.x - r, centre.y - r, centre.x + r, centre.y + r});
}

void curve_band(Drawing* d, GraphicsStream* gs, int erase, EGpoint old_pt, int draw, EGpoint new_pt) {
  if (erase) curve_band_at(d, gs, old_pt);
  if (draw) curve_band_at(d, gs, new_pt);
}

// A new point on the circle is tied to it.
void put_on(Drawing* d, Ccircle* circle, Char_pt* p) {
  Constraint* k = DBmake_thru_constraint(d, circle, p);
  if (k && !DBadd(d, k)) DBfree_unlinked_constraint(k);
}

// The base construction circle of the clicks, inserted, with the clicked
// points on the curve tied to it. None when it cannot be made.
Ccircle* make_base_circle(Drawing* d, const Circle_geometry& g) {
  const Curve_kind& k = *g_curve.kind;
  Char_pt* centre = k.centre_first ? g_curve.points[0] : DBcreate_cpt(d, g.centre.x, g.centre.y);
  if (!centre) return nullptr;
  Ccircle* circle = DBnew_ccircle(d, centre, g.radius);
  if (!circle || !DBinsert(d, circle)) {
    if (circle) DBfree_genobj(circle);
    if (!k.centre_first) DBdelete_cpt(d, centre);
    return nullptr;
  }
  for (int i = k.centre_first ? 1 : 0; i < g_curve.count; ++i) put_on(d, circle, g_curve.points[i]);
  return circle;
}

// The clicked points the command made go again (nothing was built on them).
void drop_clicks(Drawing* d) {
  for (int i = g_curve.count - 1; d && i >= 0; --i)
    if (g_curve.created[i]) DBdelete_cpt(d, g_curve.points[i]);
  if (g_curve.count) CLdrawing_changed();
  g_curve.count = 0;
}

bool repeats_earlier(const Drawing* d, Char_pt* p) {
  const DBpoint at = DBcpt_position(p);
  const double near = 1000 * d->settings.tolerance;
  for (int i = 0; i < g_curve.count; ++i) {
    if (g_curve.points[i] == p) return true;
    const DBpoint q = DBcpt_position(g_curve.points[i]);
    if (std::fabs(q.x - at.x) <= near && std::fabs(q.y - at.y) <= near) return true;
  }
  return false;
}

void curve_click(Drawing* d, GraphicsStream* gs, EGpoint, EGpoint pt) {
  if (!g_curve.kind || !memory_for_click()) return;
  // A circle or an arc is one undo step, from the click that places its
  // first point.
  if (g_curve.count == 0) CLrestart_undo();
  const Curve_kind& k = *g_curve.kind;
  CLplacement rec;
  bool placed;
  if (k.arc && k.centre_first && g_curve.count == 2) {
    const DBpoint centre = DBcpt_position(g_curve.points[0]);
    const DBpoint end = DBcpt_position(g_curve.points[1]);
    placed = place_click(d, gs, pt, &rec, &centre, std::hypot(end.x - centre.x, end.y - centre.y));
  } else {
    placed = place_click(d, gs, pt, &rec);
  }
  if (!placed) return;
  if (repeats_earlier(d, rec.point)) {
    refuse(d, &rec);
    return;
  }
  g_curve.points[g_curve.count] = rec.point;
  g_curve.created[g_curve.count] = rec.created;
  ++g_curve.count;
  if (g_curve.count < k.clicks) {
    prompt_after(k, g_curve.count);
    return;
  }
  DBpoint p[3];
  for (int i = 0; i < g_curve.count; ++i) p[i] = DBcpt_position(g_curve.points[i]);
  Circle_geometry g;
  if (!curve_geometry(k, p, g_curve.count, &g)) {
    // Collinear points: this click does not count, the others stand.
    --g_curve.count;
    refuse(d, &rec);
    return;
  }
  if (!(g.radius >= kMin_radius)) {
    step_force(CLstep_cancel);
    return;
  }
  Ccircle* circle = make_base_circle(d, g);
  if (!circle) {
    --g_curve.count;
    refuse(d, &rec);
    return;
  }
  if (k.object) {
    Genobj* e;
    if (k.arc) {
      Char_pt *first, *second;
      order_arc_ends(k, &first, &second);
      e = DBnew_oarc(d, circle, second, first, 1);
    } else {
      e = DBnew_ocircle(d, circle);
    }
    if (e && !DBinsert(d, e)) {
      DBfree_genobj(e);
      e = nullptr;
    }
    if (!e) EIwarning(kLow_memory);
  }
  g_curve.count = 0;  // the clicked points belong to the circle now
  show_changes(d, gs);
  step_force(CLstep_finish);
}

void curve_enter_first(Drawing*, GraphicsStream*) {
  g_curve.count = 0;
  CLstep_install(curve_click, curve_band);
}
void curve_cancelled(Drawing* d, GraphicsStream*) { drop_clicks(d); }

void start_curve(Drawing* d, GraphicsStream* gs, const Curve_kind& k) {
  if (!g_curve_steps) {
    g_curve_steps = five_steps();
    step_set_enter(g_curve_steps.get(), 0, curve_enter_first);
  }
  CLstep_command* c = g_curve_steps.get();
  step_set_prompt(c, 0, k.first_prompt);
  step_set_snap(c, 0, k.centre_first ? kNo_tangent : kAll_kinds, kSmart, 0, CLsnap_keep);
  g_curve = Curve_state{&k};
  step_command_start(d, gs, c, nullptr, curve_cancelled);
}

}  // namespace

bool CLis_create_command(int id) { return id == CLcmd_lines || id == CLcmd_cline_two_points || curve_kind(id); }

int CLcreate_command(int id, Drawing* d, GraphicsStream* gs) {
  if (!CLis_create_command(id)) return CLnot_available;
  if (!set_mode(d, gs, id)) return -1;
  if (const Curve_kind* k = curve_kind(id)) start_curve(d, gs, *k);
  else start_line(d, gs, id);
  return 0;
}
