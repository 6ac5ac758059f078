// Element rendering, the drawers: the draw dispatcher draw_grelem and the
// drawer of each element type (points, construction lines and circles,
// object lines with their arrowheads, arcs, circles, fillets and chamfers,
// splines, texts, regions with their hatching, block instances, the origin
// marker), and the clipping of lines to the view.
//
// Every drawer reads positions through the instance transform in force, so
// the same drawers draw a block's elements where an instance places them;
// which elements are drawn, and when, is the redraw machine's
// (render_redraw.cpp).
#include "EG/render.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/DRAWING/units.h"
#include "DB/OELEM/oelem.h"
#include "DB/pending_hooks.h"
#include "DB/string_record.h"
#include "EG/dimgfx.h"
#include "EG/prims.h"
#include "EG/render_impl.h"
#include "EI/config.h"
#include "EI/ei.h"

using namespace fwrender;

// ---------------------------------------------------------------------------
// The instance transform.

namespace {

// A missing parameter reads as 0, so an instance whose parameters are all null gets the zero
// matrix, not the identity.
double value_of(const Param* p) { return p ? p->value : 0.0; }

}  // namespace

namespace fwrender {

// The transform every drawer applies to positions. draw_instance saves it before redrawing a block
// and puts it back afterwards, so the elements drawn after a nested instance keep the outer
// transform.
Xform g_xform;

// outer ∘ inner: first inner, then outer.
Xform compose(const Xform& outer, const Xform& inner) {
  // The matrix product with rows (a b) and (c d), plus translation. Example: outer tx = 5 and
  // inner a = d = 2 give r.a = r.d = 2 and r.tx = 5, so (1,0) maps to (7,0), as the inner step to
  // (2,0) followed by the outer step would.
  Xform r;
  r.a = outer.a * inner.a + outer.b * inner.c;
  r.b = outer.a * inner.b + outer.b * inner.d;
  r.c = outer.c * inner.a + outer.d * inner.c;
  r.d = outer.c * inner.b + outer.d * inner.d;
  r.tx = outer.a * inner.tx + outer.b * inner.ty + outer.tx;
  r.ty = outer.c * inner.tx + outer.d * inner.ty + outer.ty;
  // The flag is set only when both operands are flagged. A product that happens to equal the
  // identity, such as a mirror composed with itself, still takes the general path in the drawers.
  r.identity = outer.identity && inner.identity;
  return r;
}

// Builds the matrix from the instance's six parameters.
Xform instance_xform(const Inst_block* inst) {
  Xform x;
  x.a = value_of(inst->a);
  x.b = value_of(inst->b);
  x.c = value_of(inst->c);
  x.d = value_of(inst->d);
  x.tx = value_of(inst->tx);
  x.ty = value_of(inst->ty);
  // Exact comparisons: a value that only rounds to 1 or 0 leaves the flag false.
  x.identity = x.a == 1 && x.b == 0 && x.c == 0 && x.d == 1 && x.tx == 0 && x.ty == 0;
  return x;
}

}  // namespace fwrender

namespace {

// Positions as the drawers see them.
DBpoint pos(const Char_pt* p) { return apply(g_xform, DBcpt_position(p)); }

// A line a·x + b·y + c = 0 of block coordinates in shown coordinates.
bool line_through_xform(double* a, double* b, double* c) {
  // With shown = M·p + t, the coefficients become (a,b)·M⁻¹ and c − (na,nb)·t. Example: a pure
  // translation tx = 3 turns x − 1 = 0 (a=1, c=−1) into x − 4 = 0.
  if (g_xform.identity) return true;
  double dt = det(g_xform);
  if (dt == 0) return false;  // the instance squashes its block flat
  double na = (*a * g_xform.d - *b * g_xform.c) / dt;
  double nb = (-*a * g_xform.b + *b * g_xform.a) / dt;
  *c = *c - (na * g_xform.tx + nb * g_xform.ty);
  *a = na;
  *b = nb;
  return true;
}

// ---------------------------------------------------------------------------
// Helpers of the drawers.

int32_t clamp32(double v) {
  // NaN becomes 0; anything else saturates at ±2147483647, so the most negative int32 value is
  // never produced.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
}

EGpoint to_lp(GraphicsStream* gs, DBpoint p) { return gs_dwg_to_lp_no_beep(gs, p); }

// Printers and metafiles get drawn shapes in place of the screen-only icons.
bool on_screen(const GraphicsStream* gs) { return !gs->is_printer && !gs->is_metafile; }

// Checkered when the element has a solve status, else the given marker.
void status_marker(GraphicsStream* gs, const Genobj* e, EGpoint p, bool outline) {
  // The ghost marker takes precedence over both the xor and the invert marker whenever any
  // freeze-mask bit is set.
  if (e->chg & DBchg_freeze_mask)
    gs_ghost_marker(gs, p);
  else if (outline)
    gs_xor_marker(gs, p);
  else
    gs_invert_marker(gs, p);
}

// True only when the circle's outline crosses the view: the box's nearest point lies within r and
// its farthest corner lies at least r away. Example: for the view [0,10]² with centre (5,5) and r
// = 100, the farthest corner is 7.07 away, so the circle, which wholly encloses the view, is
// skipped.
bool circle_meets(const DBbox& v, DBpoint m, double r) {
  double nx = std::clamp(m.x, v.xmin, v.xmax) - m.x, ny = std::clamp(m.y, v.ymin, v.ymax) - m.y;
  double fx = std::max(std::fabs(v.xmin - m.x), std::fabs(v.xmax - m.x));
  double fy = std::max(std::fabs(v.ymin - m.y), std::fabs(v.ymax - m.y));
  return std::hypot(nx, ny) <= r && r <= std::hypot(fx, fy);
}

EGrect box_around(EGpoint c, int32_t r) {
  // The sums are done in double before clamping, so a centre near the int32 limits plus the radius
  // cannot overflow.
  return EGrect{clamp32(static_cast<double>(c.x) - r), clamp32(static_cast<double>(c.y) - r),
                clamp32(static_cast<double>(c.x) + r), clamp32(static_cast<double>(c.y) + r)};
}

void null_brush(GraphicsStream* gs) {
  if (EGdevice* dev = EGtarget(gs)) dev->set_brush(EGbrush{});
}

// ---------------------------------------------------------------------------
// Points.

void draw_point(Drawing* d, GraphicsStream* gs, int mode, Char_pt* p) {
  // Only the low bit of fixed_point counts.
  const bool fixed = (p->fixed_point & 1) != 0;
  const bool graphics = p->point_graphics != 0;
  const bool shown = (p->chg & EGchg_shown_point) != 0;
  // In draw mode a point with no fixed, graphics or shown flag draws nothing. Highlight mode goes
  // on regardless.
  if (mode == EGmode_draw && !fixed && !graphics && !shown) return;
  EGpoint lp = to_lp(gs, pos(p));
  const int m = EGmarker_size();
  // Culled with a margin of one marker size. The visible y range runs from ext_y − m up to m, so
  // logical y falls from 0 at the top to ext_y.
  if (lp.x < -m || lp.x > static_cast<int64_t>(gs->ext_x) + m || lp.y > m ||
      lp.y < static_cast<int64_t>(gs->ext_y) - m)
    return;
  if (mode == EGmode_highlight) {
    status_marker(gs, p, lp, false);
    return;
  }
  const uint32_t vis = d->visibility.grelem_vis;
  if (fixed && (vis & DBvis_fixed_points)) {
    if (on_screen(gs)) {
      gs_icon_centred(gs, lp, EGicon_fixed_point);
    } else {
      // Apex at the point, the base 1.5 d below it and 2 d wide, d being a
      // tenth of a paper inch.
      int32_t dl = gs_len_to_lu(gs, paper_to_dwg(d, 0.1));
      EGpoint tri[3] = {lp, EGpoint{lp.x - dl, clamp32(lp.y - 1.5 * dl)}, EGpoint{lp.x + dl, clamp32(lp.y - 1.5 * dl)}};
      gs_set_pen(gs, EGpen_solid, 1, p->color);
      // A solid brush in the point's colour fills the triangle; null_brush resets it so later
      // outlines are not filled.
      if (EGdevice* dev = EGtarget(gs)) dev->set_brush(EGbrush{EGbrush_solid, color_to_rgb(gs, p->color), 0, {}});
      gs_polygon(gs, tri, 3);
      null_brush(gs);
    }
  }
  if (shown && on_screen(gs)) gs_icon_centred(gs, lp, EGicon_shown_point);
  if (graphics && (vis & DBvis_point_graphics)) {
    gs_set_pen(gs, EGpen_solid, 1, p->color);
    gs_cross_marker(gs, lp);
  }
}

// ---------------------------------------------------------------------------
// Construction lines and circles, object circles and arcs.

void draw_infinite_line(Drawing* d, GraphicsStream* gs, int mode, Genobj* line) {
  double a, b, c;
  // Gives up when the equation cannot be had, or when the instance transform is singular.
  if (!DBcline_equation(line, &a, &b, &c) || !line_through_xform(&a, &b, &c)) return;
  DBpoint p1, p2;
  // A null rect makes clipping use EGline_clip_rect, i.e. the view cut to the drawing's extents.
  if (!clip_infinite_line(d, gs, a, b, c, nullptr, &p1, &p2)) return;
  EGpoint l1 = to_lp(gs, p1), l2 = to_lp(gs, p2);
  // The pen was already set by draw_grelem, which does this for types in the range DBhcline to
  // DBocircle.
  if (mode == EGmode_draw) {
    gs_move_to(gs, l1);
    gs_line_to(gs, l2);
    return;
  }
  // A selected line shows where it leaves the window.
  status_marker(gs, line, l1, true);
  status_marker(gs, line, l2, true);
}

// Shared by construction circles and object circles; for the latter draw_grelem passes the object
// circle's ccircle. The radius is scaled by length_scale of the transform.
void draw_circle(GraphicsStream* gs, int mode, Genobj* element, Ccircle* circle) {
  if (!circle) return;
  DBpoint m = apply(g_xform, DBccircle_center(circle));
  double r = DBccircle_radius(circle) * length_scale(g_xform);
  if (!circle_meets(gs_get_view(gs), m, r)) return;
  EGpoint c = to_lp(gs, m);
  if (mode == EGmode_draw) {
    null_brush(gs);
    gs_ellipse(gs, box_around(c, gs_len_to_lu(gs, r)));  // one too large is left out
    return;
  }
  // Only a circle with a centre point gets a highlight marker.
  if (circle->center) status_marker(gs, element, c, true);
}

void draw_arc(Drawing*, GraphicsStream* gs, int mode, Oarc* arc) {
  if (!arc->ccircle || !arc->pt1 || !arc->pt2) return;
  DBpoint m = apply(g_xform, DBccircle_center(arc->ccircle));
  double r = DBccircle_radius(arc->ccircle) * length_scale(g_xform);
  DBpoint p1 = pos(arc->pt1), p2 = pos(arc->pt2);
  // Highlight markers go on both ends before any view test, so an off-view arc is still marked.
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
  if (std::hypot(static_cast<double>(l1.x) - l2.x, static_cast<double>(l1.y) - l2.y) < 2) {
    // Ends on one pixel: a full turn, or nothing for a sliver.
    double turn = std::atan2(p2.y - m.y, p2.x - m.x) - std::atan2(p1.y - m.y, p1.x - m.x);
    while (turn <= -std::numbers::pi) turn += 2 * std::numbers::pi;
    while (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
    // Example: ends at 10° and 10.1° give a turn of +0.1° and the whole ellipse is drawn; ends at
    // 10.1° and 10° give −0.1° and nothing is drawn.
    if (turn >= 0) gs_ellipse(gs, box);
    return;
  }
  // The arc runs across the circle's square bounding box from l1 to l2, after the mirror swap.
  gs_arc(gs, box, l1, l2);
}

// ---------------------------------------------------------------------------
// Object lines with arrowheads, fillets and chamfers.

// The end of a line that a fillet trims it to (found in the block's own
// coordinates), shown; the line's own end when the fillet does not touch it.
DBpoint trimmed_end(Drawing* d, const Oline* line, const Fillet* f, DBpoint end) {
  DBpoint on;
  // The fillet's touching point comes back in block coordinates and is only then mapped through
  // the instance transform.
  return DBfillet_end_on_line(d, f, line, &on) ? apply(g_xform, on) : end;
}

// A filled arrowhead with its tip at `tip`, its base towards `from`.
void arrowhead(Drawing* d, GraphicsStream* gs, DBpoint tip, DBpoint from, int color) {
  double dx = from.x - tip.x, dy = from.y - tip.y, len = std::hypot(dx, dy);
  // Written as !(len > 0) so that a zero or NaN length both return before the division.
  if (!(len > 0)) return;
  double ux = dx / len, uy = dy / len;
  double length = d->visibility.default_dim_style.arrowhead_length;
  // The half-width w is the length divided by 3.75. A length of 3.75 drawing units gives a base 2
  // units wide, l units back along the line towards `from`.
  double l = gs_len_to_lu(gs, length), w = gs_len_to_lu(gs, length / 3.75);
  EGpoint p = to_lp(gs, tip);
  EGpoint pts[3] = {p, EGpoint{clamp32(std::round(p.x + l * ux - w * uy)), clamp32(std::round(p.y + l * uy + w * ux))},
                    EGpoint{clamp32(std::round(p.x + l * ux + w * uy)), clamp32(std::round(p.y + l * uy - w * ux))}};
  // Skipped when both base corners round onto the tip, i.e. the head is too small to show.
  if (pts[1] == p && pts[2] == p) return;
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  dev->set_brush(EGbrush{EGbrush_solid, color_to_rgb(gs, color), 0, {}});
  // The fill uses copy-pen raster mode whatever mode is in force; the old mode is restored, then
  // the brush is reset.
  int old = dev->set_rop(EGrop_copy_pen);
  gs_polygon(gs, pts, 3);
  dev->set_rop(old);
  dev->set_brush(EGbrush{});
}

// Tolerance of 1e-6 drawing units on each axis.
bool same_point(DBpoint a, DBpoint b) { return std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6; }

void draw_line(Drawing* d, GraphicsStream* gs, int mode, Oline* line) {
  if (!line->pt1 || !line->pt2) return;
  DBpoint a = pos(line->pt1), b = pos(line->pt2);
  // Fillet trimming comes before clipping, so the drawn line stops where the fillet begins.
  DBpoint ta = line->fillet1 ? trimmed_end(d, line, line->fillet1, a) : a;
  DBpoint tb = line->fillet2 ? trimmed_end(d, line, line->fillet2, b) : b;
  DBpoint ca = ta, cb = tb;
  // Clipping works on copies: ta and tb keep the trimmed ends for the arrow direction and for the
  // on-screen test below.
  if (!clip_segment(d, gs, &ca, &cb)) return;
  EGpoint la = to_lp(gs, ca), lb = to_lp(gs, cb);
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
  // The ends are stored on the fillet as coordinates in block space and mapped here.
  DBpoint e1 = apply(g_xform, DBpoint{f->end1_x, f->end1_y});
  DBpoint e2 = apply(g_xform, DBpoint{f->end2_x, f->end2_y});
  if (mode == EGmode_highlight) {
    status_marker(gs, f, to_lp(gs, e1), true);
    status_marker(gs, f, to_lp(gs, e2), true);
    return;
  }
  if (same_point(e1, e2)) return;  // collapsed to its corner: nothing to draw
  if (f->chamfer) {
    if (!clip_segment(d, gs, &e1, &e2)) return;
    gs_move_to(gs, to_lp(gs, e1));
    gs_line_to(gs, to_lp(gs, e2));
    return;
  }
  DBpoint m = apply(g_xform, DBpoint{f->center_x, f->center_y});
  // The radius is measured after mapping, so any instance scaling is already in it.
  double r = std::hypot(e1.x - m.x, e1.y - m.y);
  if (!circle_meets(gs_get_view(gs), m, r)) return;
  // Same mirror handling as draw_arc, so that the arc keeps its side of the chord.
  if (!g_xform.identity && det(g_xform) < 0) std::swap(e1, e2);
  null_brush(gs);
  gs_arc(gs, box_around(to_lp(gs, m), gs_len_to_lu(gs, r)), to_lp(gs, e1), to_lp(gs, e2));
}

void draw_spline(Drawing*, GraphicsStream* gs, int mode, Spline* s) {
  if (mode == EGmode_highlight) {
    Char_pt** pts = s->points();
    // One marker per control point; null slots are skipped.
    for (int32_t i = 0; i < s->npoints; ++i)
      if (pts[i]) status_marker(gs, s, to_lp(gs, pos(pts[i])), true);
    return;
  }
  const EIsettings& cfg = EIsettings_in_use();
  int resolution = on_screen(gs) ? cfg.spline_display_resolution : cfg.spline_print_resolution;
  std::vector<EGpoint> curve;
  // At least one step per span whatever the configured resolution. Each evaluated point is mapped
  // and converted as it arrives.
  if (!DBspline_curve(s, std::max(resolution, 1), [&](double x, double y) {
        curve.push_back(to_lp(gs, apply(g_xform, DBpoint{x, y})));
      }))
    return;  // the curve cannot be evaluated yet
  gs_polyline(gs, curve.data(), static_cast<int>(curve.size()));
}

// ---------------------------------------------------------------------------
// Texts.

void draw_text(Drawing*, GraphicsStream* gs, int mode, Text_elem* t) {
  // A null text record is drawn as an empty string.
  const char* s = t->text ? DBstring_text(t->text) : nullptr;
  std::string_view chars = s ? std::string_view(s) : std::string_view();
  // The text's place under an instance transform; its record is put back
  // as it was at once.
  double x = t->x, y = t->y;
  DBpoint at = apply(g_xform, DBpoint{x, y});
  t->x = at.x;
  t->y = at.y;
  if (mode == EGmode_draw) {
    // Text colour and pen are both set to the element's colour; only draw mode touches them.
    if (EGdevice* dev = EGtarget(gs)) dev->set_text_color(color_to_rgb(gs, t->color));
    gs_set_pen(gs, EGpen_solid, 1, t->color);
    gs_text_out(gs, t, chars, 0);
  } else {
    EGrect box = gs_text_box(gs, t, chars, 0);
    // The handles sit on the corners of the text's box. The last argument is 1 when any
    // freeze-mask bit is set.
    gs_box_handles(gs, EGpoint{box.xmin, box.ymax}, EGpoint{box.xmax, box.ymin}, (t->chg & DBchg_freeze_mask) ? 1 : 0);
  }
  // Restores the stored position, so the record holds block coordinates again after drawing.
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
  // a1 is raised by whole turns until it exceeds a0, so equal angles give a full circle. n is the
  // count of segments no wider than 5°, at least 2; n + 1 points are emitted, both ends included.
  // A quarter turn gives about 18 segments.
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
  std::vector<DBpoint> pts;
  // Only lines, arcs, circles and splines contribute; any other member type adds nothing.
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
      // The arc is sampled counter-clockwise from pt2's angle to pt1's, after the mirror swap.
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
  // The member is reversed when its last point is nearer the outline's end than its first, so that
  // chaining works whatever the members' stored direction.
  if (!out->empty() && dist(out->back(), pts.back()) < dist(out->back(), pts.front()))
    std::reverse(pts.begin(), pts.end());
  // A first point exactly equal to the outline's end is dropped to avoid a repeated vertex. A near
  // miss keeps both points.
  size_t first = !out->empty() && dist(out->back(), pts.front()) == 0 ? 1 : 0;
  out->insert(out->end(), pts.begin() + static_cast<long>(first), pts.end());
}

// The outline of a region made of curves (its region members are left to
// compound_parts).
std::vector<DBpoint> region_outline(Region* r) {
  std::vector<DBpoint> out;
  Genobj** members = r->members();
  // Members are chained in stored order; null members and region members are skipped.
  for (int32_t i = 0; i < r->member_count; ++i)
    if (members[i] && members[i]->type != DBregion) append_member(members[i], &out);
  return out;
}

// The boundaries of a region: its own outline, then those of its region
// members, the solid ones first (outer) and the holes after.
void region_boundaries(Region* r, std::vector<std::vector<DBpoint>>* outer, std::vector<std::vector<DBpoint>>* holes) {
  std::vector<DBpoint> own = region_outline(r);
  // Fewer than 3 points cannot form a polygon, so such an outline is left out.
  if (own.size() >= 3) outer->push_back(std::move(own));
  Genobj** members = r->members();
  for (int32_t i = 0; i < r->member_count; ++i) {
    if (!members[i] || members[i]->type != DBregion) continue;
    auto* child = static_cast<Region*>(members[i]);
    std::vector<DBpoint> o = region_outline(child);
    // Only the child's own curves count; regions nested inside the child add nothing here. A solid
    // child counts as outer, any other child as a hole.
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

}  // namespace

void fwrender::hatch_region(Drawing* d, GraphicsStream* gs, Region* r) {
  // A region inside a compound one is hatched with its parent.
  if (!(d->visibility.grelem_vis & DBvis_hatching) || !r->hatched || r->hatch_pattern == EGhatch_none ||
      r->parent_region)
    return;
  // Checked after the cheap flag tests. A region with a parent is hatched only through its
  // parent's call.
  if (!DBis_visible(d, r)) return;
  std::vector<std::vector<DBpoint>> outer, holes;
  region_boundaries(r, &outer, &holes);
  if (outer.empty()) return;  // a hatch that cannot be built
  // gs_begin_hatch may refuse; gs_end_hatch is reached only after it has succeeded.
  if (!gs_begin_hatch(gs, d, r)) return;
  for (const auto& o : outer) {
    std::vector<EGpoint> l = to_lp_all(gs, o);
    gs_hatch_polygon(gs, l.data(), static_cast<int>(l.size()));
  }
  if (!holes.empty()) {
    // All outer polygons go first, then hole mode is switched on once for the holes.
    gs_hole_mode(gs);
    for (const auto& h : holes) {
      std::vector<EGpoint> l = to_lp_all(gs, h);
      gs_hatch_polygon(gs, l.data(), static_cast<int>(l.size()));
    }
  }
  gs_end_hatch(gs);
}

namespace {

void draw_region(Drawing* d, GraphicsStream* gs, int mode, Region* r) {
  if (mode == EGmode_draw) {
    // In draw mode a region shows only its centroid, as an icon on screen or as a marker of 0.06
    // paper inch elsewhere. Its curves are drawn as separate elements and its hatching by
    // hatch_region.
    if (!r->centroid) return;
    EGpoint c = to_lp(gs, pos(r->centroid));
    if (on_screen(gs))
      gs_icon_centred(gs, c, EGicon_centroid);
    else
      gs_centroid_marker(gs, c, gs_len_to_lu(gs, paper_to_dwg(d, 0.06)), r->color);
    return;
  }
  std::vector<std::vector<DBpoint>> outer, holes;
  region_boundaries(r, &outer, &holes);
  // The box is widened point by point from DBempty_box. If it is still inverted at the end,
  // nothing is highlighted.
  DBbox box = DBempty_box;
  for (const auto* set : {&outer, &holes})
    for (const auto& poly : *set)
      for (DBpoint p : poly) {
        box.xmin = std::min(box.xmin, p.x);
        box.xmax = std::max(box.xmax, p.x);
        box.ymin = std::min(box.ymin, p.y);
        box.ymax = std::max(box.ymax, p.y);
      }
  if (box.xmin > box.xmax) return;
  gs_box_handles(gs, to_lp(gs, DBpoint{box.xmin, box.ymax}), to_lp(gs, DBpoint{box.xmax, box.ymin}));
  // Outline markers on the members' end points.
  Genobj** members = r->members();
  for (int32_t i = 0; i < r->member_count; ++i) {
    Genobj* m = members[i];
    // Only line and arc members get end markers. Circles and splines get none.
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

void draw_instance(Drawing*, GraphicsStream* gs, int mode, Inst_block* inst) {
  if (mode == EGmode_highlight) {
    // Highlighting needs a valid box. Its corners are in the containing drawing's coordinates and
    // go through the transform in force.
    if (!inst->box_valid) return;
    EGpoint c1 = to_lp(gs, apply(g_xform, DBpoint{inst->box.left, inst->box.top}));
    EGpoint c2 = to_lp(gs, apply(g_xform, DBpoint{inst->box.right, inst->box.bottom}));
    gs_box_handles(gs, c1, c2);
    return;
  }
  // Only a live block whose type is DBdrawing is redrawn.
  if (!inst->block || !DBis_live(inst->block) || inst->block->type != DBdrawing) return;
  Xform saved = g_xform;
  // The block is redrawn under the outer transform composed with this instance's, so nested
  // instances accumulate. g_xform is restored for the sibling elements that follow.
  redraw_with(inst->block, gs, compose(g_xform, instance_xform(inst)), false);
  g_xform = saved;
}

}  // namespace

// ---------------------------------------------------------------------------
// The origin marker.

void fwrender::draw_origin(Drawing* d, GraphicsStream* gs) {
  if (!(d->visibility.grelem_vis & DBvis_origin)) return;
  // The origin of the coordinates in force, so inside an instance this is the block's origin.
  EGpoint o = to_lp(gs, apply(g_xform, DBpoint{0, 0}));
  int arm = 2 * EGcross_arm();
  if (o.x < -arm || o.x > gs->ext_x + arm || o.y > arm || o.y < gs->ext_y - arm) return;
  // The object-line colour is used only when it lies in 1..8; otherwise the cross is black.
  int color = d->settings.oline_color >= 1 && d->settings.oline_color <= 8 ? d->settings.oline_color : EGblack;
  gs_set_pen(gs, EGpen_solid, 1, color);
  gs_move_to(gs, EGpoint{o.x - arm, o.y});
  gs_line_to(gs, EGpoint{o.x + arm, o.y});
  gs_move_to(gs, EGpoint{o.x, o.y - arm});
  gs_line_to(gs, EGpoint{o.x, o.y + arm});
}

// ---------------------------------------------------------------------------
// The dispatcher.

int draw_grelem(Drawing* drawing, GraphicsStream* gs, int mode, Genobj* e) {
  if (!FW_ASSERT(drawing != nullptr && gs != nullptr && e != nullptr)) return 0;
  if (!FW_ASSERT(mode == EGmode_draw || mode == EGmode_highlight)) return 0;
  const int type = e->type;
  const bool known = DBis_grelem(type) || type == DBregion || type == DBinst_block;
  if (!known) {
    EIassert(false, __FILE__, __LINE__);  // no drawer for this type
    return 0;
  }
  if (DBfeedback_contains(e)) return 0;  // drawn by the feedback while dragged
  // The highlight flag flips before the visibility test, so an invisible element still toggles it,
  // and two highlight calls restore it.
  if (mode == EGmode_highlight) e->chg ^= EGchg_highlighted;
  if (!DBis_visible(drawing, e)) return 0;
  if (!EGtarget(gs)) return 0;
  // Relies on the type numbers DBhcline to DBocircle forming one range of line-styled elements.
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
      // Dimensions (11..22): their graphics.
      dim_draw(drawing, gs, mode, static_cast<Dimension*>(e));
      break;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Clipping.

DBbox EGline_clip_rect(Drawing* d, GraphicsStream* gs) {
  // The view cut to the drawing's extents, then shrunk by 2 logical units on each side. If 2 units
  // equal 0.5 drawing units, a view [0,100] becomes [0.5,99.5].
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
  if (!FW_ASSERT(p1 != nullptr && p2 != nullptr)) return 0;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return 0;
  DBbox r = rect ? *rect : EGline_clip_rect(d, gs);
  if (r.xmin > r.xmax || r.ymin > r.ymax) return 0;
  // A tighter threshold applies when both coefficients are small, so that a small but real slope
  // is not taken for horizontal or vertical.
  const double eps = std::fabs(a) <= 0.1 && std::fabs(b) <= 0.1 ? 1e-13 : 1e-6;
  // Near-horizontal lines span the full width at y = −c/b, provided that y lies within the
  // rectangle.
  if (-eps < a && a < eps) {
    if (b == 0) return 0;  // no direction at all: no line
    double y = -c / b;
    if (!(r.ymin <= y && y <= r.ymax)) return 0;
    *p1 = DBpoint{r.xmin, y};
    *p2 = DBpoint{r.xmax, y};
    return 1;
  }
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
  // The four x values: the left and right edges, and where the line meets the bottom and top.
  Abscissa v[4] = {{r.xmin, 'l'}, {r.xmax, 'r'}, {-(b * r.ymin + c) / a, 'b'}, {-(b * r.ymax + c) / a, 't'}};
  // After three passes of adjacent swaps the values are in ascending order. A swap happens only on
  // strictly smaller values, so ties keep their order.
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < 3 - pass; ++i)
      if (v[i + 1].x < v[i].x) std::swap(v[i], v[i + 1]);
  const char pair[3] = {v[1].label, v[2].label, 0};
  const std::string_view p(pair, 2);
  // The middle pair is the overlap of the edge interval [l,r] and the crossing interval [b,t]. A
  // pair made of one interval's end followed by the other's start means the two are disjoint and
  // the line misses.
  if (p == "tl" || p == "bl" || p == "rt" || p == "rb") return 0;
  *p1 = DBpoint{v[1].x, -(a * v[1].x + c) / b};
  *p2 = DBpoint{v[2].x, -(a * v[2].x + c) / b};
  // Example: the rectangle [0,10]² and x − y = 0 sort to l, b, r, t. The middle pair b, r gives
  // the points (0,0) and (10,10).
  return 1;
}

int clip_segment(Drawing*, GraphicsStream* gs, DBpoint* p1, DBpoint* p2) {
  if (!FW_ASSERT(p1 != nullptr && p2 != nullptr && gs != nullptr)) return 0;
  // Segments are clipped to the bare view, without the drawing's extents or the 2-unit inset used
  // for infinite lines.
  DBbox v = gs_get_view(gs);
  // Liang-Barsky: the parameter range of p1 + t (p2 - p1) inside the view.
  double dx = p2->x - p1->x, dy = p2->y - p1->y;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {p1->x - v.xmin, v.xmax - p1->x, p1->y - v.ymin, v.ymax - p1->y};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to an edge is rejected only if it lies outside that edge.
    if (p[i] == 0) {
      if (q[i] < 0) return 0;
      continue;
    }
    double t = q[i] / p[i];
    // Edges the segment enters through raise t0; edges it leaves through lower t1.
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return 0;
  }
  // The start is copied because p1 is overwritten before p2 is computed. Example: (−5,5) to (5,5)
  // against [0,10]² gives t0 = 0.5, so p1 becomes (0,5) and p2 is kept.
  DBpoint a = *p1;
  if (t0 > 0) *p1 = DBpoint{a.x + t0 * dx, a.y + t0 * dy};
  if (t1 < 1) *p2 = DBpoint{a.x + t1 * dx, a.y + t1 * dy};
  return 1;
}
