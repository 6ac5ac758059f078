// Element rendering: the draw dispatcher and the drawers of each element
// type, clipping of lines, the resumable full redraw, the redraw of changed
// elements and the highlight pass.
//
// The full redraw is a small machine over explicit frames rather than
// recursion: a block instance pushes a frame for its block's drawing with
// the instance's transform, so nesting of blocks costs a frame, not stack,
// and an idle redraw can stop and resume anywhere inside a block.
#include "EG/render.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/DRAWING/units.h"
#include "DB/OELEM/oelem.h"
#include "DB/pending_hooks.h"
#include "DB/string_record.h"
#include "EG/prims.h"
#include "EI/config.h"
#include "EI/ei.h"

// ---------------------------------------------------------------------------
// The instance transform: block coordinates to the coordinates of the
// drawing being shown, p -> (a·x + b·y + tx, c·x + d·y + ty).

namespace {

// The six coefficients map a block point to the shown drawing as (a·x + b·y + tx, c·x + d·y + ty).
// The identity flag lets apply skip the arithmetic, and compose keeps it only when both sides have
// it.
struct Xform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool identity = true;
};

// Every drawer reads this through pos and apply. draw_instance and redraw_step set it and put it
// back, and redraw_changed forces it to identity while it draws, so outside those calls it holds
// whatever the outer caller left.
Xform g_xform;  // in force while an element is drawn

// Example: with a = d = 2 and tx = ty = 5, the point (1, 1) becomes (7, 7).
DBpoint apply(const Xform& x, DBpoint p) {
  if (x.identity) return p;
  return DBpoint{x.a * p.x + x.b * p.y + x.tx, x.c * p.x + x.d * p.y + x.ty};
}
double det(const Xform& x) { return x.a * x.d - x.b * x.c; }
// Scales lengths by the square root of the area factor, which is the geometric mean of the axis
// scales. A uniform scale of 2 gives det 4 and a factor of 2. Scales of 2 and 8 give 4, so a
// circle stays a circle of that mean radius.
double length_scale(const Xform& x) { return x.identity ? 1.0 : std::sqrt(std::fabs(det(x))); }

// outer ∘ inner: first inner, then outer.
Xform compose(const Xform& outer, const Xform& inner) {
  // The matrix product outer·inner. Example: outer is a translation by tx = 10 and inner a scale
  // by 2. The result has a = 2 and tx = 10, so (1, 0) goes to (2, 0) and then to (12, 0).
  Xform r;
  r.a = outer.a * inner.a + outer.b * inner.c;
  r.b = outer.a * inner.b + outer.b * inner.d;
  r.c = outer.c * inner.a + outer.d * inner.c;
  r.d = outer.c * inner.b + outer.d * inner.d;
  r.tx = outer.a * inner.tx + outer.b * inner.ty + outer.tx;
  r.ty = outer.c * inner.tx + outer.d * inner.ty + outer.ty;
  r.identity = outer.identity && inner.identity;
  return r;
}

// An absent parameter reads as 0.
double value_of(const Param* p) { return p ? p->value : 0.0; }

// Each coefficient comes from the instance's parameter, or 0 when the parameter is absent. The
// identity flag is set only when all six match the unit transform exactly, so the shortcut in
// apply is taken just then.
Xform instance_xform(const Inst_block* inst) {
  Xform x;
  x.a = value_of(inst->a);
  x.b = value_of(inst->b);
  x.c = value_of(inst->c);
  x.d = value_of(inst->d);
  x.tx = value_of(inst->tx);
  x.ty = value_of(inst->ty);
  x.identity = x.a == 1 && x.b == 0 && x.c == 0 && x.d == 1 && x.tx == 0 && x.ty == 0;
  return x;
}

// Positions as the drawers see them.
DBpoint pos(const Char_pt* p) { return apply(g_xform, DBcpt_position(p)); }

// A line a·x + b·y + c = 0 of block coordinates in shown coordinates.
bool line_through_xform(double* a, double* b, double* c) {
  // Rewrites the line through the inverse of the transform. A shown point P lies on the line when
  // (a, b)·M⁻¹(P − t) + c = 0. Example: a translation by tx = 3 turns x − 1 = 0 (a = 1, b = 0, c =
  // −1) into c = −4, which is x = 4.
  if (g_xform.identity) return true;
  double dt = det(g_xform);
  if (dt == 0) return false;  // the instance squashes its block flat
  // (na, nb) is (a, b) times the inverse matrix (1/dt)[[d, −b], [−c, a]].
  double na = (*a * g_xform.d - *b * g_xform.c) / dt;
  double nb = (-*a * g_xform.b + *b * g_xform.a) / dt;
  *c = *c - (na * g_xform.tx + nb * g_xform.ty);
  *a = na;
  *b = nb;
  return true;
}

// ---------------------------------------------------------------------------
// Engine state of this layer.

struct Render_state {
  // interrupted records that the last redraw_step stopped for suppression or a pending pause, not
  // because it finished. suppress is set through EGset_suppress_draw. sync_depth counts the
  // redraw_with calls under way.
  int interrupted = 0;
  int suppress = 0;
  int sync_depth = 0;
};
// A function-local static, so the state exists before the first call from anywhere and lasts until
// EGreset_render_state puts it back.
Render_state& rs() {
  static Render_state s;
  return s;
}

// NaN gives 0, and other values are clamped to ±2147483647 before the conversion truncates toward
// zero, so huge coordinates land on the extremes instead of overflowing.
int32_t clamp32(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
}

EGpoint to_lp(GraphicsStream* gs, DBpoint p) { return gs_dwg_to_lp_no_beep(gs, p); }

// Chooses between screen icons and shapes drawn to scale: printer and metafile output get the
// drawn shapes.
bool on_screen(const GraphicsStream* gs) { return !gs->is_printer && !gs->is_metafile; }

// Checkered when the element has a solve status, else the given marker.
void status_marker(GraphicsStream* gs, const Genobj* e, EGpoint p, bool outline) {
  // A frozen element gets the ghost marker. Otherwise outline picks the xor marker and anything
  // else the inverted one.
  if (e->chg & DBchg_freeze_mask)
    gs_ghost_marker(gs, p);
  else if (outline)
    gs_xor_marker(gs, p);
  else
    gs_invert_marker(gs, p);
}

// True only when the circle's outline passes through the view: the nearest view point lies within
// r and the farthest corner at least r away. Example: view 0..10 on both axes with centre (5, 5).
// r = 3 meets (0 ≤ 3 ≤ 7.07). r = 20 encloses the whole view, so nothing of the outline shows and
// it returns false.
bool circle_meets(const DBbox& v, DBpoint m, double r) {
  double nx = std::clamp(m.x, v.xmin, v.xmax) - m.x, ny = std::clamp(m.y, v.ymin, v.ymax) - m.y;
  double fx = std::max(std::fabs(v.xmin - m.x), std::fabs(v.xmax - m.x));
  double fy = std::max(std::fabs(v.ymin - m.y), std::fabs(v.ymax - m.y));
  return std::hypot(nx, ny) <= r && r <= std::hypot(fx, fy);
}

// The sums are done in double so that a centre near the int32 limits plus a large radius cannot
// overflow before clamp32.
EGrect box_around(EGpoint c, int32_t r) {
  return EGrect{clamp32(static_cast<double>(c.x) - r), clamp32(static_cast<double>(c.y) - r),
                clamp32(static_cast<double>(c.x) + r), clamp32(static_cast<double>(c.y) + r)};
}

// Selects a default brush so that the following ellipse or arc is drawn without a fill. It does
// nothing when the stream has no device.
void null_brush(GraphicsStream* gs) {
  if (EGdevice* dev = EGtarget(gs)) dev->set_brush(EGbrush{});
}

// ---------------------------------------------------------------------------
// Points.

void draw_point(Drawing* d, GraphicsStream* gs, int mode, Char_pt* p) {
  // Bit 0 of fixed_point marks a fixed point. The point draws for being fixed, for having point
  // graphics, or for carrying the shown flag.
  const bool fixed = (p->fixed_point & 1) != 0;
  const bool graphics = p->point_graphics != 0;
  const bool shown = (p->chg & EGchg_shown_point) != 0;
  // In draw mode a point with none of the three reasons is skipped, while a highlight call goes on
  // and marks it.
  if (mode == EGmode_draw && !fixed && !graphics && !shown) return;
  // In draw mode the last device step may also return before anything is drawn.
  EGpoint lp = to_lp(gs, pos(p));
  const int m = EGmarker_size();
  // The test keeps points within one marker size outside the extent, horizontally [−m, ext_x + m]
  // and vertically [ext_y − m, m], so a marker that is partly visible at an edge still draws. The
  // int64 casts keep the sums from overflowing.
  if (lp.x < -m || lp.x > static_cast<int64_t>(gs->ext_x) + m || lp.y > m ||
      lp.y < static_cast<int64_t>(gs->ext_y) - m)
    return;
  if (mode == EGmode_highlight) {
    status_marker(gs, p, lp, false);
    return;
  }
  const uint32_t vis = d->visibility.grelem_vis;
  // Needs both the fixed bit and the drawing's visibility flag for fixed points. The screen gets
  // an icon, and other output gets a filled triangle sized in paper units.
  if (fixed && (vis & DBvis_fixed_points)) {
    if (on_screen(gs)) {
      gs_icon_centred(gs, lp, EGicon_fixed_point);
    } else {
      // Apex at the point, the base 1.5 d below it and 2 d wide, d being a
      // tenth of a paper inch.
      int32_t dl = gs_len_to_lu(gs, paper_to_dwg(d, 0.1));
      EGpoint tri[3] = {lp, EGpoint{lp.x - dl, clamp32(lp.y - 1.5 * dl)}, EGpoint{lp.x + dl, clamp32(lp.y - 1.5 * dl)}};
      gs_set_pen(gs, EGpen_solid, 1, p->color);
      // Filled in the point's colour, then the brush is put back to the default so later shapes
      // are not filled.
      if (EGdevice* dev = EGtarget(gs)) dev->set_brush(EGbrush{EGbrush_solid, color_to_rgb(gs, p->color), 0, {}});
      gs_polygon(gs, tri, 3);
      null_brush(gs);
    }
  }
  if (shown && on_screen(gs)) gs_icon_centred(gs, lp, EGicon_shown_point);
  // The cross marker is drawn with a 1-unit solid pen in the point's colour, whatever pen the
  // dispatcher left.
  if (graphics && (vis & DBvis_point_graphics)) {
    gs_set_pen(gs, EGpen_solid, 1, p->color);
    gs_cross_marker(gs, lp);
  }
}

// ---------------------------------------------------------------------------
// Construction lines and circles, object circles and arcs.

void draw_infinite_line(Drawing* d, GraphicsStream* gs, int mode, Genobj* line) {
  // The equation is taken into shown coordinates first. A line the instance squashes flat, or one
  // with no equation, draws nothing.
  double a, b, c;
  if (!DBcline_equation(line, &a, &b, &c) || !line_through_xform(&a, &b, &c)) return;
  DBpoint p1, p2;
  // With no rectangle given, clipping uses the view narrowed to the drawing's limits, so the line
  // stops at the sheet and not at the window edge.
  if (!clip_infinite_line(d, gs, a, b, c, nullptr, &p1, &p2)) return;
  EGpoint l1 = to_lp(gs, p1), l2 = to_lp(gs, p2);
  if (mode == EGmode_draw) {
    gs_move_to(gs, l1);
    gs_line_to(gs, l2);
    return;
  }
  // A selected line shows where it leaves the window.
  status_marker(gs, line, l1, true);
  status_marker(gs, line, l2, true);
}

// Serves construction circles and object circles alike. For an object circle, element is the
// object while circle is its construction circle, so status and markers belong to the object.
void draw_circle(GraphicsStream* gs, int mode, Genobj* element, Ccircle* circle) {
  if (!circle) return;
  DBpoint m = apply(g_xform, DBccircle_center(circle));
  // The radius scales with length_scale, so a non-uniform instance still draws a round circle.
  double r = DBccircle_radius(circle) * length_scale(g_xform);
  if (!circle_meets(gs_get_view(gs), m, r)) return;
  EGpoint c = to_lp(gs, m);
  if (mode == EGmode_draw) {
    null_brush(gs);
    gs_ellipse(gs, box_around(c, gs_len_to_lu(gs, r)));  // one too large is left out
    return;
  }
  // Only a circle with a centre point gets a marker there.
  if (circle->center) status_marker(gs, element, c, true);
}

void draw_arc(Drawing*, GraphicsStream* gs, int mode, Oarc* arc) {
  if (!arc->ccircle || !arc->pt1 || !arc->pt2) return;
  DBpoint m = apply(g_xform, DBccircle_center(arc->ccircle));
  double r = DBccircle_radius(arc->ccircle) * length_scale(g_xform);
  DBpoint p1 = pos(arc->pt1), p2 = pos(arc->pt2);
  // Highlight marks the two ends before the view test, so a selected arc shows its ends even when
  // its curve misses the view.
  if (mode == EGmode_highlight) {
    status_marker(gs, arc, to_lp(gs, p1), true);
    status_marker(gs, arc, to_lp(gs, p2), true);
    return;
  }
  if (!circle_meets(gs_get_view(gs), m, r)) return;
  // A mirroring instance turns counter-clockwise into clockwise.
  if (!g_xform.identity && det(g_xform) < 0) std::swap(p1, p2);
  EGpoint c = to_lp(gs, m), l1 = to_lp(gs, p1), l2 = to_lp(gs, p2);
  EGrect box = box_around(c, gs_len_to_lu(gs, r));
  null_brush(gs);
  // Ends closer than 2 logical units cannot be told apart. The sweep between them is folded into
  // (−π, π] to decide. The arc runs counter-clockwise from pt2 to pt1, as append_member builds it.
  // Example: pt1 at 0.001 rad and pt2 at 0 gives a turn of −0.001, a sliver, so nothing draws.
  // Swapping the two gives +0.001, a nearly full circle, so the ellipse draws.
  if (std::hypot(static_cast<double>(l1.x) - l2.x, static_cast<double>(l1.y) - l2.y) < 2) {
    // Ends on one pixel: a full turn, or nothing for a sliver.
    double turn = std::atan2(p2.y - m.y, p2.x - m.x) - std::atan2(p1.y - m.y, p1.x - m.x);
    while (turn <= -std::numbers::pi) turn += 2 * std::numbers::pi;
    while (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
    if (turn >= 0) gs_ellipse(gs, box);
    return;
  }
  gs_arc(gs, box, l1, l2);
}

// ---------------------------------------------------------------------------
// Object lines with arrowheads, fillets and chamfers.

// The end of a line that a fillet trims it to (found in the block's own
// coordinates), shown; the line's own end when the fillet does not touch it.
DBpoint trimmed_end(Drawing* d, const Oline* line, const Fillet* f, DBpoint end) {
  DBpoint on;
  return DBfillet_end_on_line(d, f, line, &on) ? apply(g_xform, on) : end;
}

// A filled arrowhead with its tip at `tip`, its base towards `from`.
void arrowhead(Drawing* d, GraphicsStream* gs, DBpoint tip, DBpoint from, int color) {
  // The head runs l units from the tip along the unit vector towards from, with a half-width w
  // across it, w being l/3.75. Example: tip (0, 0), from (10, 0), l = 15 and w = 4 give the
  // corners (15, 4) and (15, −4).
  double dx = from.x - tip.x, dy = from.y - tip.y, len = std::hypot(dx, dy);
  // Written as a negated test so that a zero length and NaN both return.
  if (!(len > 0)) return;
  double ux = dx / len, uy = dy / len;
  double length = d->visibility.default_dim_style.arrowhead_length;
  double l = gs_len_to_lu(gs, length), w = gs_len_to_lu(gs, length / 3.75);
  EGpoint p = to_lp(gs, tip);
  EGpoint pts[3] = {p, EGpoint{clamp32(std::round(p.x + l * ux - w * uy)), clamp32(std::round(p.y + l * uy + w * ux))},
                    EGpoint{clamp32(std::round(p.x + l * ux + w * uy)), clamp32(std::round(p.y + l * uy - w * ux))}};
  // A head that rounds onto its own tip is too small to show and is skipped.
  if (pts[1] == p && pts[2] == p) return;
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  dev->set_brush(EGbrush{EGbrush_solid, color_to_rgb(gs, color), 0, {}});
  // The copy-pen mode makes the head solid even when the stream draws in another raster mode. The
  // old mode and an empty brush are restored afterwards.
  int old = dev->set_rop(EGrop_copy_pen);
  gs_polygon(gs, pts, 3);
  dev->set_rop(old);
  dev->set_brush(EGbrush{});
}

// Equal within 1e-6 drawing units on each axis.
bool same_point(DBpoint a, DBpoint b) { return std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6; }

// The ends are first trimmed to any fillets, then clipped to the view. ta and tb keep the trimmed
// ends so that the arrow tests can see whether clipping moved an end.
void draw_line(Drawing* d, GraphicsStream* gs, int mode, Oline* line) {
  if (!line->pt1 || !line->pt2) return;
  DBpoint a = pos(line->pt1), b = pos(line->pt2);
  DBpoint ta = line->fillet1 ? trimmed_end(d, line, line->fillet1, a) : a;
  DBpoint tb = line->fillet2 ? trimmed_end(d, line, line->fillet2, b) : b;
  DBpoint ca = ta, cb = tb;
  if (!clip_segment(d, gs, &ca, &cb)) return;
  EGpoint la = to_lp(gs, ca), lb = to_lp(gs, cb);
  // Highlight markers go on the clipped ends, so they stay inside the view.
  if (mode == EGmode_highlight) {
    status_marker(gs, line, la, true);
    status_marker(gs, line, lb, true);
    return;
  }
  gs_move_to(gs, la);
  gs_line_to(gs, lb);
  // An arrow only where the end is on the screen.
  if (line->line_info.right_arrow && same_point(cb, tb)) arrowhead(d, gs, tb, ta, line->color);
  if (line->line_info.left_arrow && same_point(ca, ta)) arrowhead(d, gs, ta, tb, line->color);
}

void draw_fillet(Drawing* d, GraphicsStream* gs, int mode, Fillet* f) {
  // Fillet ends and centre are stored as plain coordinates in block space, so each is transformed
  // here.
  DBpoint e1 = apply(g_xform, DBpoint{f->end1_x, f->end1_y});
  DBpoint e2 = apply(g_xform, DBpoint{f->end2_x, f->end2_y});
  if (mode == EGmode_highlight) {
    status_marker(gs, f, to_lp(gs, e1), true);
    status_marker(gs, f, to_lp(gs, e2), true);
    return;
  }
  if (same_point(e1, e2)) return;  // collapsed to its corner: nothing to draw
  // A chamfer is a straight cut between the two ends, clipped like an object line.
  if (f->chamfer) {
    if (!clip_segment(d, gs, &e1, &e2)) return;
    gs_move_to(gs, to_lp(gs, e1));
    gs_line_to(gs, to_lp(gs, e2));
    return;
  }
  DBpoint m = apply(g_xform, DBpoint{f->center_x, f->center_y});
  // The radius is measured after the transform from the centre to end1, so it follows the
  // instance's scale.
  double r = std::hypot(e1.x - m.x, e1.y - m.y);
  if (!circle_meets(gs_get_view(gs), m, r)) return;
  // A mirroring instance reverses the turn, as it does for arcs.
  if (!g_xform.identity && det(g_xform) < 0) std::swap(e1, e2);
  null_brush(gs);
  gs_arc(gs, box_around(to_lp(gs, m), gs_len_to_lu(gs, r)), to_lp(gs, e1), to_lp(gs, e2));
}

void draw_spline(Drawing*, GraphicsStream* gs, int mode, Spline* s) {
  if (mode == EGmode_highlight) {
    // Highlight puts a marker on each defining point that exists, not on the sampled curve.
    Char_pt** pts = s->points();
    for (int32_t i = 0; i < s->npoints; ++i)
      if (pts[i]) status_marker(gs, s, to_lp(gs, pos(pts[i])), true);
    return;
  }
  const EIsettings& cfg = EIsettings_in_use();
  // The sampling resolution depends on the output, screen or print, and never goes below 1.
  int resolution = on_screen(gs) ? cfg.spline_display_resolution : cfg.spline_print_resolution;
  std::vector<EGpoint> curve;
  if (!DBspline_curve(s, std::max(resolution, 1), [&](double x, double y) {
        curve.push_back(to_lp(gs, apply(g_xform, DBpoint{x, y})));
      }))
    return;  // the curve cannot be evaluated yet
  gs_polyline(gs, curve.data(), static_cast<int>(curve.size()));
}

// ---------------------------------------------------------------------------
// Texts.

void draw_text(Drawing*, GraphicsStream* gs, int mode, Text_elem* t) {
  // A text with no string record draws as an empty string.
  const char* s = t->text ? DBstring_text(t->text) : nullptr;
  std::string_view chars = s ? std::string_view(s) : std::string_view();
  // The text's place under an instance transform; its record is put back
  // as it was at once.
  double x = t->x, y = t->y;
  // gs_text_out and gs_text_box read the position from the record itself, so the shown position is
  // written in for the call and the stored one is restored afterwards.
  DBpoint at = apply(g_xform, DBpoint{x, y});
  t->x = at.x;
  t->y = at.y;
  if (mode == EGmode_draw) {
    if (EGdevice* dev = EGtarget(gs)) dev->set_text_color(color_to_rgb(gs, t->color));
    gs_set_pen(gs, EGpen_solid, 1, t->color);
    gs_text_out(gs, t, chars, 0);
  } else {
    // Handles go on the corners of the text's box, and frozen texts pass 1 for the handles' last
    // argument.
    EGrect box = gs_text_box(gs, t, chars, 0);
    gs_box_handles(gs, EGpoint{box.xmin, box.ymax}, EGpoint{box.xmax, box.ymin}, (t->chg & DBchg_freeze_mask) ? 1 : 0);
  }
  t->x = x;
  t->y = y;
}

// ---------------------------------------------------------------------------
// Regions.

constexpr double kPi = std::numbers::pi;

// The points of an arc of circle (m, r) counter-clockwise from angle a0 to
// a1, a segment every 5 degrees.
void arc_points(DBpoint m, double r, double a0, double a1, std::vector<DBpoint>* out) {
  while (a1 <= a0) a1 += 2 * kPi;
  // The loop above raises a1 by full turns until it exceeds a0, so the sweep lies in (0, 2π] and
  // equal angles make a full circle. Example: a quarter turn is (π/2)/(π/36) = 18 segments, 19
  // points. A full circle is 72 segments, with the last point equal to the first.
  int n = std::max(2, static_cast<int>(std::ceil((a1 - a0) / (kPi / 36))));
  for (int i = 0; i <= n; ++i) {
    double a = a0 + (a1 - a0) * i / n;
    out->push_back(DBpoint{m.x + r * std::cos(a), m.y + r * std::sin(a)});
  }
}

double dist(DBpoint a, DBpoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Appends a member curve to the outline, in the direction that continues
// from the outline's last point.
void append_member(Genobj* m, std::vector<DBpoint>* out) {
  // Each kind of member yields its points in shown coordinates. Lines give their two ends, arcs
  // are sampled counter-clockwise from pt2 to pt1, circles give a full turn, and splines are
  // sampled at the display resolution. Other types add nothing.
  std::vector<DBpoint> pts;
  switch (m->type) {
    case DBoline: {
      auto* l = static_cast<Oline*>(m);
      if (!l->pt1 || !l->pt2) return;
      pts = {pos(l->pt1), pos(l->pt2)};
      break;
    }
    case DBoarc: {
      auto* a = static_cast<Oarc*>(m);
      if (!a->pt1 || !a->pt2 || !a->ccircle) return;
      DBpoint c = apply(g_xform, DBccircle_center(a->ccircle));
      double r = DBccircle_radius(a->ccircle) * length_scale(g_xform);
      DBpoint p1 = pos(a->pt1), p2 = pos(a->pt2);
      if (!g_xform.identity && det(g_xform) < 0) std::swap(p1, p2);
      arc_points(c, r, std::atan2(p2.y - c.y, p2.x - c.x), std::atan2(p1.y - c.y, p1.x - c.x), &pts);
      break;
    }
    case DBocircle: {
      auto* o = static_cast<Ocircle*>(m);
      if (!o->ccircle) return;
      DBpoint c = apply(g_xform, DBccircle_center(o->ccircle));
      double r = DBccircle_radius(o->ccircle) * length_scale(g_xform);
      arc_points(c, r, 0, 2 * kPi, &pts);
      break;
    }
    case DBspline:
      DBspline_curve(static_cast<Spline*>(m), std::max(EIsettings_in_use().spline_display_resolution, 1),
                     [&](double x, double y) { pts.push_back(apply(g_xform, DBpoint{x, y})); });
      break;
    default: return;
  }
  if (pts.empty()) return;
  // When the member's far end lies nearer the outline's last point, it is reversed so that the
  // outline runs on without a jump. Example: the outline ends at (5, 0) and the line is (0, 0)–(5,
  // 0). The line is reversed to (5, 0), (0, 0).
  if (!out->empty() && dist(out->back(), pts.back()) < dist(out->back(), pts.front()))
    std::reverse(pts.begin(), pts.end());
  // A first point exactly equal to the outline's end is dropped so the corner is not doubled. In
  // the example only (0, 0) is appended. Points that are merely close are both kept.
  size_t first = !out->empty() && dist(out->back(), pts.front()) == 0 ? 1 : 0;
  out->insert(out->end(), pts.begin() + static_cast<long>(first), pts.end());
}

// The outline of a region made of curves (its region members are left to
// compound_parts).
std::vector<DBpoint> region_outline(Region* r) {
  // Members are chained in their stored order, so the outline closes only when that order runs
  // round the boundary.
  std::vector<DBpoint> out;
  Genobj** members = r->members();
  for (int32_t i = 0; i < r->member_count; ++i)
    if (members[i] && members[i]->type != DBregion) append_member(members[i], &out);
  return out;
}

// The boundaries of a region: its own outline, then those of its region
// members, the solid ones first (outer) and the holes after.
void region_boundaries(Region* r, std::vector<std::vector<DBpoint>>* outer, std::vector<std::vector<DBpoint>>* holes) {
  // Fewer than three points make no polygon, and such an outline is dropped, for the region itself
  // and for each child.
  std::vector<DBpoint> own = region_outline(r);
  if (own.size() >= 3) outer->push_back(std::move(own));
  Genobj** members = r->members();
  for (int32_t i = 0; i < r->member_count; ++i) {
    if (!members[i] || members[i]->type != DBregion) continue;
    auto* child = static_cast<Region*>(members[i]);
    std::vector<DBpoint> o = region_outline(child);
    if (o.size() < 3) continue;
    (child->solid ? outer : holes)->push_back(std::move(o));
  }
}

std::vector<EGpoint> to_lp_all(GraphicsStream* gs, const std::vector<DBpoint>& pts) {
  std::vector<EGpoint> l;
  l.reserve(pts.size());
  for (DBpoint p : pts) l.push_back(to_lp(gs, p));
  return l;
}

// Needs hatching switched on in the drawing, a hatched region with a pattern, and no parent
// region.
void hatch_region(Drawing* d, GraphicsStream* gs, Region* r) {
  // A region inside a compound one is hatched with its parent.
  if (!(d->visibility.grelem_vis & DBvis_hatching) || !r->hatched || r->hatch_pattern == EGhatch_none ||
      r->parent_region)
    return;
  if (!DBis_visible(d, r)) return;
  std::vector<std::vector<DBpoint>> outer, holes;
  region_boundaries(r, &outer, &holes);
  if (outer.empty()) return;  // a hatch that cannot be built
  // The outer boundaries are drawn first. Hole mode is switched on only when there are holes,
  // before they are drawn, and gs_end_hatch closes the hatch in both cases.
  if (!gs_begin_hatch(gs, d, r)) return;
  for (const auto& o : outer) {
    std::vector<EGpoint> l = to_lp_all(gs, o);
    gs_hatch_polygon(gs, l.data(), static_cast<int>(l.size()));
  }
  if (!holes.empty()) {
    gs_hole_mode(gs);
    for (const auto& h : holes) {
      std::vector<EGpoint> l = to_lp_all(gs, h);
      gs_hatch_polygon(gs, l.data(), static_cast<int>(l.size()));
    }
  }
  gs_end_hatch(gs);
}

void draw_region(Drawing* d, GraphicsStream* gs, int mode, Region* r) {
  // In draw mode a region shows only its centroid marker: an icon on screen, elsewhere a marker
  // 0.06 paper inch across in the region's colour. A region without a centroid draws nothing.
  if (mode == EGmode_draw) {
    if (!r->centroid) return;
    EGpoint c = to_lp(gs, pos(r->centroid));
    if (on_screen(gs))
      gs_icon_centred(gs, c, EGicon_centroid);
    else
      gs_centroid_marker(gs, c, gs_len_to_lu(gs, paper_to_dwg(d, 0.06)), r->color);
    return;
  }
  // Highlight draws handles around the bounding box of every boundary, then xor markers on the
  // ends of the line and arc members.
  std::vector<std::vector<DBpoint>> outer, holes;
  region_boundaries(r, &outer, &holes);
  DBbox box = DBempty_box;
  for (const auto* set : {&outer, &holes})
    for (const auto& poly : *set)
      for (DBpoint p : poly) {
        box.xmin = std::min(box.xmin, p.x);
        box.xmax = std::max(box.xmax, p.x);
        box.ymin = std::min(box.ymin, p.y);
        box.ymax = std::max(box.ymax, p.y);
      }
  // With no boundary points the box keeps xmin above xmax, and nothing is marked.
  if (box.xmin > box.xmax) return;
  gs_box_handles(gs, to_lp(gs, DBpoint{box.xmin, box.ymax}), to_lp(gs, DBpoint{box.xmax, box.ymin}));
  // Outline markers on the members' end points.
  Genobj** members = r->members();
  for (int32_t i = 0; i < r->member_count; ++i) {
    Genobj* m = members[i];
    if (m && (m->type == DBoline || m->type == DBoarc)) {
      Char_pt* p1 = m->type == DBoline ? static_cast<Oline*>(m)->pt1 : static_cast<Oarc*>(m)->pt1;
      Char_pt* p2 = m->type == DBoline ? static_cast<Oline*>(m)->pt2 : static_cast<Oarc*>(m)->pt2;
      if (p1) gs_xor_marker(gs, to_lp(gs, pos(p1)));
      if (p2) gs_xor_marker(gs, to_lp(gs, pos(p2)));
    }
  }
}

// ---------------------------------------------------------------------------
// Block instances.

int redraw_with(Drawing* d, GraphicsStream* gs, const Xform& xf, bool window_decorations);

// Highlight transforms only two opposite corners of the stored box. Draw mode recurses at once
// through redraw_with with the composed transform and without window decorations. The full redraw
// instead pushes a frame in step_element and never comes here for instances.
void draw_instance(Drawing*, GraphicsStream* gs, int mode, Inst_block* inst) {
  if (mode == EGmode_highlight) {
    if (!inst->box_valid) return;
    EGpoint c1 = to_lp(gs, apply(g_xform, DBpoint{inst->box.left, inst->box.top}));
    EGpoint c2 = to_lp(gs, apply(g_xform, DBpoint{inst->box.right, inst->box.bottom}));
    gs_box_handles(gs, c1, c2);
    return;
  }
  if (!inst->block || !DBis_live(inst->block) || inst->block->type != DBdrawing) return;
  Xform saved = g_xform;
  redraw_with(inst->block, gs, compose(g_xform, instance_xform(inst)), false);
  g_xform = saved;
}

}  // namespace

// ---------------------------------------------------------------------------
// The dispatcher.

int draw_grelem(Drawing* drawing, GraphicsStream* gs, int mode, Genobj* e) {
  // Returns 1 once an element has been handed to its drawer. It returns 0 for bad arguments, an
  // unknown type, an element in the drag feedback, an invisible element, or a stream without a
  // device.
  if (!FW_ASSERT(drawing != nullptr && gs != nullptr && e != nullptr)) return 0;
  if (!FW_ASSERT(mode == EGmode_draw || mode == EGmode_highlight)) return 0;
  const int type = e->type;
  const bool known = DBis_grelem(type) || type == DBregion || type == DBinst_block;
  if (!known) {
    EIassert(false, __FILE__, __LINE__);  // no drawer for this type
    return 0;
  }
  if (DBfeedback_contains(e)) return 0;  // drawn by the feedback while dragged
  // The highlighted flag flips on every highlight call, before the visibility and device tests.
  // Two calls therefore leave it as it was, and redraw_changed compares this flag with the
  // selection to decide whether a call is due.
  if (mode == EGmode_highlight) e->chg ^= EGchg_highlighted;
  if (!DBis_visible(drawing, e)) return 0;
  if (!EGtarget(gs)) return 0;
  // Types from DBhcline through DBocircle are treated as Line_grelem, so their pen comes from
  // line_info before the switch.
  if (mode == EGmode_draw && type >= DBhcline && type <= DBocircle) {
    auto* l = static_cast<Line_grelem*>(e);
    gs_set_pen(gs, static_cast<int>(l->line_info.style), l->line_info.weight, l->color);
  }
  switch (type) {
    case DBchar_pt: draw_point(drawing, gs, mode, static_cast<Char_pt*>(e)); break;
    case DBhcline:
    case DBvcline:
    case DBacline: draw_infinite_line(drawing, gs, mode, e); break;
    case DBccircle: draw_circle(gs, mode, e, static_cast<Ccircle*>(e)); break;
    case DBoline: draw_line(drawing, gs, mode, static_cast<Oline*>(e)); break;
    case DBfillet: draw_fillet(drawing, gs, mode, static_cast<Fillet*>(e)); break;
    case DBoarc: draw_arc(drawing, gs, mode, static_cast<Oarc*>(e)); break;
    case DBspline: draw_spline(drawing, gs, mode, static_cast<Spline*>(e)); break;
    case DBocircle: draw_circle(gs, mode, e, static_cast<Ocircle*>(e)->ccircle); break;
    case DBtext_note:
    case DBdim_text:
    case DBequation: draw_text(drawing, gs, mode, static_cast<Text_elem*>(e)); break;
    case DBregion: draw_region(drawing, gs, mode, static_cast<Region*>(e)); break;
    case DBinst_block: draw_instance(drawing, gs, mode, static_cast<Inst_block*>(e)); break;
    default:
      // Dimensions (11..22): their graphics; nothing until they can be drawn.
      dim_draw(drawing, gs, mode, static_cast<Dimension*>(e));
      break;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Clipping.

DBbox EGline_clip_rect(Drawing* d, GraphicsStream* gs) {
  // The view is narrowed to the drawing's limits when a drawing is given, then shrunk by 2 logical
  // units on every side so that clipped ends fall inside the window. Example: limits 0..100 with 2
  // units equal to 0.5 give 0.5..99.5.
  DBbox v = gs_get_view(gs);
  if (d) {
    v.xmin = std::max(v.xmin, DBget_dwg_xmin(d));
    v.xmax = std::min(v.xmax, DBget_dwg_xmax(d));
    v.ymin = std::max(v.ymin, DBget_dwg_ymin(d));
    v.ymax = std::min(v.ymax, DBget_dwg_ymax(d));
  }
  double s = gs_lu_to_len(gs, 2);
  return DBbox{v.xmin + s, v.ymin + s, v.xmax - s, v.ymax - s};
}

int clip_infinite_line(Drawing* d, GraphicsStream* gs, double a, double b, double c, const DBbox* rect, DBpoint* p1,
                       DBpoint* p2) {
  // On success both ends lie on the rectangle's border and 1 is returned. Non-finite coefficients,
  // an empty rectangle or a line that misses it give 0, and the ends are left untouched.
  if (!FW_ASSERT(p1 != nullptr && p2 != nullptr)) return 0;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return 0;
  DBbox r = rect ? *rect : EGline_clip_rect(d, gs);
  if (r.xmin > r.xmax || r.ymin > r.ymax) return 0;
  // When both coefficients are small the tolerance shrinks. Example: a = 1e-8 and b = 1e-9 are
  // compared against 1e-13, so neither counts as zero and the line is not forced axis-parallel.
  const double eps = std::fabs(a) <= 0.1 && std::fabs(b) <= 0.1 ? 1e-13 : 1e-6;
  // With a near zero the line is taken as horizontal at y = −c/b, across the full width.
  if (-eps < a && a < eps) {
    if (b == 0) return 0;  // no direction at all: no line
    double y = -c / b;
    if (!(r.ymin <= y && y <= r.ymax)) return 0;
    *p1 = DBpoint{r.xmin, y};
    *p2 = DBpoint{r.xmax, y};
    return 1;
  }
  // With b near zero the line is taken as vertical at x = −c/a, across the full height.
  if (-eps < b && b < eps) {
    double x = -c / a;
    if (!(r.xmin <= x && x <= r.xmax)) return 0;
    *p1 = DBpoint{x, r.ymin};
    *p2 = DBpoint{x, r.ymax};
    return 1;
  }
  struct Abscissa {
    double x;
    char label;
  };
  // The four abscissas where the line crosses the left, right, bottom and top edges, sorted by a
  // bubble sort. The middle two bound the part inside the rectangle.
  Abscissa v[4] = {{r.xmin, 'l'}, {r.xmax, 'r'}, {-(b * r.ymin + c) / a, 'b'}, {-(b * r.ymax + c) / a, 't'}};
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < 3 - pass; ++i)
      if (v[i + 1].x < v[i].x) std::swap(v[i], v[i + 1]);
  const char pair[3] = {v[1].label, v[2].label, 0};
  const std::string_view p(pair, 2);
  // A middle pair made of one top or bottom crossing and one side crossing in these orders means
  // the line passes outside a corner. Example: rectangle 0..10 on both axes and x − y + 20 = 0.
  // The order is b(−20), t(−10), l(0), r(10), the pair is "tl", and the line misses. For x − y = 0
  // the pair is "br", which draws (0, 0)–(10, 10).
  if (p == "tl" || p == "bl" || p == "rt" || p == "rb") return 0;
  *p1 = DBpoint{v[1].x, -(a * v[1].x + c) / b};
  *p2 = DBpoint{v[2].x, -(a * v[2].x + c) / b};
  return 1;
}

int clip_segment(Drawing*, GraphicsStream* gs, DBpoint* p1, DBpoint* p2) {
  if (!FW_ASSERT(p1 != nullptr && p2 != nullptr && gs != nullptr)) return 0;
  // Clips to the stream's view only. The drawing argument is not read.
  DBbox v = gs_get_view(gs);
  // Liang-Barsky: the parameter range of p1 + t (p2 - p1) inside the view.
  double dx = p2->x - p1->x, dy = p2->y - p1->y;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {p1->x - v.xmin, v.xmax - p1->x, p1->y - v.ymin, v.ymax - p1->y};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this edge is rejected when it lies outside it, and otherwise the edge
    // sets no limit.
    if (p[i] == 0) {
      if (q[i] < 0) return 0;
      continue;
    }
    double t = q[i] / p[i];
    // A negative p is where the segment enters through that edge and raises t0. A positive one is
    // where it leaves and lowers t1.
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return 0;
  }
  DBpoint a = *p1;
  // Both new ends are computed from the saved start, since *p1 may already be moved. Example: (−5,
  // 5)–(15, 5) in view 0..10 gives t0 = 0.25 and t1 = 0.75, so the segment becomes (0, 5)–(10, 5).
  if (t0 > 0) *p1 = DBpoint{a.x + t0 * dx, a.y + t0 * dy};
  if (t1 < 1) *p2 = DBpoint{a.x + t1 * dx, a.y + t1 * dy};
  return 1;
}

// ---------------------------------------------------------------------------
// The full redraw.

namespace {

// One level of the redraw. dseq and cseq are sequence numbers taken when the drawing and the
// cursor were recorded, so a freed or reused object is noticed. started tells whether the current
// list has begun, and covered is rebuilt when the construction step starts.
struct Frame {
  Drawing* d = nullptr;
  uint64_t dseq = 0;
  int step = EGstep_celems;
  int started = 0;
  Genobj* cursor = nullptr;
  uint64_t cseq = 0;
  int hl_class = 0;  // the highlight pass walks the classes in turn
  Xform xf;
  std::unordered_set<const Genobj*> covered;  // construction circles under object circles
};

Frame frame_for(Drawing* d, const Xform& xf) {
  Frame f;
  f.d = d;
  // Recorded now, so that a drawing freed and its slot reused is no longer taken as alive.
  f.dseq = DBsequence_of(d);
  f.xf = xf;
  return f;
}

bool frame_alive(const Frame& f) { return DBis_live(f.d) && DBsequence_of(f.d) == f.dseq; }

// The order in which highlights are drawn. kHighlightClassCount has to equal the array's seven
// entries, since hl_class indexes it.
const int kHighlightClasses[] = {DBclass_celems, DBclass_oelems, DBclass_dims,     DBclass_texts,
                                 DBclass_regions, DBclass_instances, DBclass_cpts};
constexpr int kHighlightClassCount = 7;

// The hatching and region steps both walk the regions list, and the highlight step walks the class
// that hl_class selects.
Genobj* step_head(const Frame& f) {
  switch (f.step) {
    case EGstep_celems: return DBclass_chain(f.d, DBclass_celems);
    case EGstep_hatching:
    case EGstep_regions: return DBclass_chain(f.d, DBclass_regions);
    case EGstep_dims: return DBclass_chain(f.d, DBclass_dims);
    case EGstep_oelems: return DBclass_chain(f.d, DBclass_oelems);
    case EGstep_cpts: return DBclass_chain(f.d, DBclass_cpts);
    case EGstep_texts: return DBclass_chain(f.d, DBclass_texts);
    case EGstep_instances: return DBclass_chain(f.d, DBclass_instances);
    case EGstep_highlight: return DBclass_chain(f.d, kHighlightClasses[f.hl_class]);
    default: return nullptr;
  }
}

// The next element of the frame's list; none when it is exhausted. A cursor
// that was freed meanwhile sends the list back to its start.
Genobj* next_element(Frame& f, GraphicsStream* gs) {
  // Each list's start puts the stream back to its default drawing state first. After the start, a
  // null cursor means the list is exhausted and stays so.
  Genobj* e;
  if (!f.started) {
    EGselect_defaults(gs);
    f.started = 1;
    e = step_head(f);
  } else if (!f.cursor) {
    e = nullptr;
  } else if (DBis_live(f.cursor) && DBsequence_of(f.cursor) == f.cseq) {
    e = f.cursor->next;
  } else {
    e = step_head(f);
  }
  f.cursor = e;
  f.cseq = e ? DBsequence_of(e) : 0;
  return e;
}

}  // namespace

// frames is a stack. The bottom frame is the drawing being shown, and each frame above it is a
// block entered through an instance.
struct EGredraw {
  std::vector<Frame> frames;
  bool decorations = true;  // origin, ghost and highlights: only a window's own drawing has them
};

// With a null drawing the stack starts empty, and redraw_step builds the bottom frame from its own
// argument.
EGredraw* EGnew_redraw(Drawing* drawing) {
  auto* r = new EGredraw;
  if (drawing) r->frames.push_back(frame_for(drawing, Xform{}));
  return r;
}

void EGfree_redraw(EGredraw* redraw) { delete redraw; }

// These read the top frame. A null or empty redraw reads as done, with no cursor and depth 0.
int EGredraw_step_of(const EGredraw* r) { return r && !r->frames.empty() ? r->frames.back().step : EGstep_done; }
Genobj* EGredraw_cursor(const EGredraw* r) { return r && !r->frames.empty() ? r->frames.back().cursor : nullptr; }
int EGredraw_depth(const EGredraw* r) { return r ? static_cast<int>(r->frames.size()) : 0; }

namespace {

// Resets the per-list state so that the next call starts the next list. Frames without decorations
// skip the origin and ghost steps and end at the highlight step without drawing it.
void advance(Frame& f, bool decorations) {
  f.started = 0;
  f.cursor = nullptr;
  f.cseq = 0;
  f.hl_class = 0;
  ++f.step;
  if (!decorations && (f.step == EGstep_origin || f.step == EGstep_ghost)) ++f.step;
  if (!decorations && f.step == EGstep_highlight) f.step = EGstep_done;
}

// The cross's arms are twice EGcross_arm long at the shown origin, with the same off-window test
// as points. Its colour is the drawing's object-line colour when that lies in 1..8, and black
// otherwise.
void draw_origin(Drawing* d, GraphicsStream* gs) {
  if (!(d->visibility.grelem_vis & DBvis_origin)) return;
  EGpoint o = to_lp(gs, apply(g_xform, DBpoint{0, 0}));
  int arm = 2 * EGcross_arm();
  if (o.x < -arm || o.x > gs->ext_x + arm || o.y > arm || o.y < gs->ext_y - arm) return;
  int color = d->settings.oline_color >= 1 && d->settings.oline_color <= 8 ? d->settings.oline_color : EGblack;
  gs_set_pen(gs, EGpen_solid, 1, color);
  gs_move_to(gs, EGpoint{o.x - arm, o.y});
  gs_line_to(gs, EGpoint{o.x + arm, o.y});
  gs_move_to(gs, EGpoint{o.x, o.y - arm});
  gs_line_to(gs, EGpoint{o.x, o.y + arm});
}

// A construction circle is marked when an object circle lying on it has at least its line weight,
// so the construction step skips it and the object circle draws in its place.
void mark_covered_circles(Frame& f) {
  f.covered.clear();
  for (Genobj* e = DBclass_chain(f.d, DBclass_oelems); e; e = e->next) {
    if (e->type != DBocircle) continue;
    auto* o = static_cast<Ocircle*>(e);
    if (o->ccircle && o->line_info.weight >= o->ccircle->line_info.weight) f.covered.insert(o->ccircle);
  }
}

// A linear search through the stack, used to refuse a block that is already being drawn further
// down.
bool on_frames(const EGredraw* r, const Drawing* d) {
  for (const Frame& f : r->frames)
    if (f.d == d) return true;
  return false;
}

// One element of a list step.
void step_element(EGredraw* r, Frame& f, GraphicsStream* gs, Genobj* e) {
  // Dispatches on the frame's step: hatching acts only on regions, the instance step only on
  // instances, the highlight step only on selected elements, and every other step draws the
  // element plainly.
  switch (f.step) {
    case EGstep_hatching:
      if (e->type == DBregion) hatch_region(f.d, gs, static_cast<Region*>(e));
      return;
    case EGstep_instances: {
      // Descends into the block: its drawing becomes the top frame.
      if (e->type != DBinst_block || !DBis_visible(f.d, e)) return;
      auto* inst = static_cast<Inst_block*>(e);
      Drawing* block = inst->block;
      if (!block || !DBis_live(block) || block->type != DBdrawing) return;
      if (!FW_ASSERT(!on_frames(r, block))) return;  // a block that holds itself
      Xform xf = compose(f.xf, instance_xform(inst));
      // The block is not drawn here. The next redraw_step finds the new frame on top and works
      // through its lists with the composed transform.
      r->frames.push_back(frame_for(block, xf));
      return;
    }
    case EGstep_highlight:
      if (e->sel > 0) draw_grelem(f.d, gs, EGmode_highlight, e);
      return;
    default:
      // A fresh picture shows no highlight until the highlight pass.
      e->chg &= ~EGchg_highlighted;
      // Circles that mark_covered_circles recorded are left to their object circles.
      if (f.step == EGstep_celems && e->type == DBccircle && f.covered.count(e)) return;
      draw_grelem(f.d, gs, EGmode_draw, e);
      return;
  }
}

}  // namespace

// Does one unit of work per call, such as a single element, a list change, or a frame pushed or
// popped. It returns 0 when more remains and 1 when the redraw is complete or stopped;
// rs().interrupted tells which.
int redraw_step(Drawing* drawing, GraphicsStream* gs, EGredraw* r) {
  if (!FW_ASSERT(drawing != nullptr && gs != nullptr && r != nullptr)) return 1;
  rs().interrupted = 0;
  // The stack is rebuilt from scratch when it belongs to another drawing or the bottom drawing has
  // died.
  if (r->frames.empty() || r->frames.front().d != drawing || !frame_alive(r->frames.front())) {
    r->frames.clear();
    r->frames.push_back(frame_for(drawing, Xform{}));
  }
  // A block freed meanwhile: back to the instance that led into it.
  while (r->frames.size() > 1 && !frame_alive(r->frames.back())) r->frames.pop_back();
  Frame& f = r->frames.back();
  // Only the window's own drawing, with no block entered, gets the origin marker and the highlight
  // step.
  const bool decorations = r->decorations && r->frames.size() == 1;
  Xform saved = g_xform;
  g_xform = f.xf;
  bool complete = false;
  switch (f.step) {
    case EGstep_origin:
      // The grid comes with snapping; the origin marker is drawn here.
      if (decorations) draw_origin(f.d, gs);
      advance(f, decorations);
      break;
    case EGstep_ghost:  // no ghost image exists before dragging does
      advance(f, decorations);
      break;
    case EGstep_done:
      // A finished block frame is popped so that its parent goes on with its instance list. Only
      // the bottom frame completes the redraw.
      if (r->frames.size() > 1)
        r->frames.pop_back();
      else
        complete = true;
      break;
    default: {
      // A step value outside the list steps ends the frame instead of looping.
      if (f.step < EGstep_celems || f.step > EGstep_highlight) {
        f.step = EGstep_done;
        break;
      }
      if (!f.started && f.step == EGstep_celems) mark_covered_circles(f);
      // Fetched only after the covered circles are marked, since the first fetch sets started.
      Genobj* e = next_element(f, gs);
      // The highlight pass skips unselected elements without a step each.
      while (e && f.step == EGstep_highlight && e->sel <= 0) e = next_element(f, gs);
      if (e) {
        step_element(r, f, gs, e);  // may push a frame: f is not used after this
      } else if (f.step == EGstep_highlight && f.hl_class + 1 < kHighlightClassCount) {
        ++f.hl_class;
        f.started = 0;
      } else {
        advance(f, decorations);
      }
      break;
    }
  }
  g_xform = saved;
  if (complete) return 1;
  // The stop is checked after the work is done, so each call makes progress before a pause or
  // suppression ends the slice.
  if (rs().suppress || EIpause_pending()) {
    rs().interrupted = 1;
    return 1;
  }
  return 0;
}

namespace {

// Runs the steps to the end with no budget. It returns 1 only when the bottom frame reached done,
// and 0 when a stop cut it short. The redraw lives on the stack, so a cut-short redraw is dropped.
int redraw_with(Drawing* d, GraphicsStream* gs, const Xform& xf, bool window_decorations) {
  EGredraw r;
  r.decorations = window_decorations;
  r.frames.push_back(frame_for(d, xf));
  ++rs().sync_depth;
  while (!redraw_step(d, gs, &r)) {
  }
  --rs().sync_depth;
  // Nothing resumes a synchronous redraw: its stop is over once it returns.
  rs().interrupted = 0;
  return EGredraw_step_of(&r) == EGstep_done && r.frames.size() == 1;
}

}  // namespace

int redraw_all(Drawing* drawing, GraphicsStream* gs) {
  if (!FW_ASSERT(drawing != nullptr && gs != nullptr)) return 0;
  // Starts from the transform currently in force, which is identity unless a caller inside an
  // instance set it.
  return redraw_with(drawing, gs, g_xform, true);
}

int EGsync_redraw_depth() { return rs().sync_depth; }

// Draws only the object elements and then the instances, each list from the default drawing state.
// No construction elements are drawn, covered circles are not skipped, and highlight flags are not
// cleared.
void draw_object_elements(Drawing* drawing, GraphicsStream* gs) {
  if (!FW_ASSERT(drawing != nullptr && gs != nullptr)) return;
  EGselect_defaults(gs);
  for (Genobj* e = DBclass_chain(drawing, DBclass_oelems); e; e = e->next) draw_grelem(drawing, gs, EGmode_draw, e);
  EGselect_defaults(gs);
  for (Genobj* e = DBclass_chain(drawing, DBclass_instances); e; e = e->next) draw_grelem(drawing, gs, EGmode_draw, e);
}

// ---------------------------------------------------------------------------
// A window's resumable redraw.

namespace {

// One entry per stream. area holds the rectangle the slices are clipped to when has_area is set,
// and a cleared has_area means the whole window.
struct Window_redraw {
  GraphicsStream* gs = nullptr;
  EGredraw* redraw = nullptr;
  bool has_area = false;
  EGrect area;
};

// A function-local static list searched linearly by stream. Each entry's redraw is freed only
// through EGforget_window_redraw or a restart.
std::vector<Window_redraw>& window_redraws() {
  static std::vector<Window_redraw> w;
  return w;
}

Window_redraw* window_redraw(const GraphicsStream* gs) {
  for (Window_redraw& w : window_redraws())
    if (w.gs == gs) return &w;
  return nullptr;
}

EGrect united(const EGrect& a, const EGrect& b) {
  return EGrect{std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax), std::max(a.ymax, b.ymax)};
}

}  // namespace

void EGstart_window_redraw(Drawing* drawing, GraphicsStream* gs, const EGrect* area) {
  if (!FW_ASSERT(gs != nullptr)) return;
  Window_redraw* w = window_redraw(gs);
  if (!w) {
    window_redraws().push_back(Window_redraw{});
    w = &window_redraws().back();
    w->gs = gs;
  }
  // A paint while one is under way: the two areas are drawn afresh together.
  bool was_running = w->redraw != nullptr;
  // A null area means the whole window. A paint with no redraw running takes its own area. A paint
  // during a running redraw widens that redraw's area, or leaves a whole-window redraw as it is.
  // Example: (0, 0, 10, 10) running and (5, 5, 20, 20) arriving give (0, 0, 20, 20).
  if (!area)
    w->has_area = false;
  else if (!was_running)
    w->has_area = true, w->area = *area;
  else if (w->has_area)
    w->area = united(w->area, *area);
  // The running redraw is thrown away and started again from the first step.
  EGfree_redraw(w->redraw);
  w->redraw = EGnew_redraw(drawing);
  rs().interrupted = 0;
}

int EGwindow_redraw_pending(const GraphicsStream* gs) {
  const Window_redraw* w = window_redraw(gs);
  return w && w->redraw ? 1 : 0;
}

// Returns 1 when the redraw is complete or none is pending, 0 when the budget ran out first, and
// −1 when it was interrupted or the stream could not begin. A budget of 0 or less does no steps
// and returns 0.
int EGcontinue_window_redraw(Drawing* drawing, GraphicsStream* gs, long budget_steps) {
  Window_redraw* w = window_redraw(gs);
  if (!w || !w->redraw) return 1;
  if (!drawing) {
    EGforget_window_redraw(gs);
    return 1;
  }
  if (!gs_begin(gs)) return -1;
  EGdevice* dev = EGtarget(gs);
  // The clip holds only for this slice and is cleared before gs_end.
  if (dev && w->has_area) dev->set_clip_rect(&w->area);
  int stopped = 0;
  for (long i = 0; i < budget_steps && !stopped; ++i) stopped = redraw_step(drawing, gs, w->redraw);
  const bool complete = stopped && !rs().interrupted;
  const bool interrupted = stopped && rs().interrupted;
  // The stop is over with this slice: the state stays for the next one, and
  // invalidations meanwhile must not be lost.
  rs().interrupted = 0;
  if (dev) dev->set_clip_rect(nullptr);
  gs_end(gs);
  if (complete) {
    // Everything painted meanwhile joined this redraw: nothing waits now.
    if (gs->window) gs->window->validate(nullptr);
    EGforget_window_redraw(gs);
  }
  return complete ? 1 : interrupted ? -1 : 0;
}

// Frees the redraw and removes the entry, and does nothing when the stream has none.
void EGforget_window_redraw(GraphicsStream* gs) {
  auto& all = window_redraws();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].gs != gs) continue;
    EGfree_redraw(all[i].redraw);
    all.erase(all.begin() + static_cast<long>(i));
    return;
  }
}

// ---------------------------------------------------------------------------
// After a command.

void redraw_changed(Drawing* drawing, GraphicsStream* gs) {
  if (!FW_ASSERT(drawing != nullptr)) return;
  // With no stream given, the main stream is used, and nothing happens when it is missing or
  // cannot begin.
  if (!gs) gs = EGmain_stream();
  if (!gs || !gs_begin(gs)) return;
  Xform saved = g_xform;
  // Changes are drawn in the drawing's own coordinates, whatever transform an outer caller left.
  g_xform = Xform{};
  // The class order differs from the full redraw: dimensions come before object elements, and
  // points after regions.
  const int order[] = {DBclass_celems, DBclass_dims, DBclass_oelems, DBclass_texts,
                       DBclass_regions, DBclass_cpts, DBclass_instances};
  for (int c : order) {
    EGselect_defaults(gs);
    for (Genobj* e = DBclass_chain(drawing, c); e; e = e->next) {
      uint32_t state = e->chg & DBchg_redraw_mask;
      if (state == 0) continue;
      // Construction elements are drawn only when new or changed. Other classes are drawn for any
      // non-zero redraw state, and only new and changed are cleared afterwards.
      bool counts = c != DBclass_celems || state == DBchg_new || state == DBchg_changed;
      if (!counts) continue;
      draw_grelem(drawing, gs, EGmode_draw, e);
      // New and changed become drawn; a kept state stays.
      if (state == DBchg_new || state == DBchg_changed) e->chg &= ~DBchg_redraw_mask;
    }
  }
  // The highlight pass: each highlight brought into line with its selection.
  for (int c : kHighlightClasses) {
    for (Genobj* e = DBclass_chain(drawing, c); e; e = e->next) {
      bool selected = e->sel > 0;
      bool highlighted = (e->chg & EGchg_highlighted) != 0;
      // The same highlight call both draws and flips the flag, so one call brings the flag in line
      // with the selection. The deselected bit is cleared for every element walked.
      if (selected != highlighted) draw_grelem(drawing, gs, EGmode_highlight, e);
      e->chg &= ~EGchg_deselected;
    }
  }
  g_xform = saved;
  gs_end(gs);
}

// ---------------------------------------------------------------------------
// Interruption.

int EGredraw_interrupted() { return rs().suppress || rs().interrupted ? 1 : 0; }
// Any non-zero value turns suppression on. The next redraw_step then stops after its unit of work.
void EGset_suppress_draw(int on) { rs().suppress = on ? 1 : 0; }
int EGdraw_suppressed() { return rs().suppress; }
// Also puts the instance transform back to identity, so a stop in the middle of an instance leaves
// nothing behind.
void EGreset_render_state() {
  rs() = Render_state{};
  g_xform = Xform{};
}
