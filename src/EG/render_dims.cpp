// Element rendering, the dimension drawer: the graphics of dimensions
// (types 11 to 16; the area and moment dimensions, 17 to 21, come with
// regions), their extents and the picking of their parts.
//
// The geometry of a dimension is laid out once as a plan of parts in
// logical units (extension lines, dimension lines, arrowheads, arcs) with
// the text's box; drawing emits the plan, the extents are its box and
// picking measures the distance to each part. So what is drawn, what is
// culled and what is picked never disagree.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/units.h"
#include "DB/TEXTELEM/text.h"
#include "DB/string_record.h"
#include "EG/dimgfx.h"
#include "EG/prims.h"
#include "EG/render.h"
#include "EG/render_impl.h"
#include "EI/ei.h"

using namespace fwrender;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDiagonal45 = 0.7071067812;
// A text this close to a circle's centre (paper inches) puts the arrow at
// 45 degrees up and to the right.
constexpr double kCentreZone = 0.24;
constexpr int kMaxParts = 16;

struct V {
  double x = 0, y = 0;
};
V operator+(V a, V b) { return V{a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return V{a.x - b.x, a.y - b.y}; }
V operator*(double k, V a) { return V{k * a.x, k * a.y}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y; }
// Lengths of vectors in LU (whole numbers or near them, far from overflow).
double len(V a) { return std::sqrt(a.x * a.x + a.y * a.y); }
double angle_of(V a) { return a.x == 0 && a.y == 0 ? 0.0 : std::atan2(a.y, a.x); }

int32_t clamp32(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
}
// std::round (halves away from zero) without the library call: every
// dimension rounds a few dozen coordinates.
double round_half_away(double v) {
  if (!(std::fabs(v) < 4503599627370496.0)) return v;  // 2^52: whole already, or not a number
  const double t = static_cast<double>(static_cast<int64_t>(v));
  const double f = v - t;  // exact
  return f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t;
}

// clamp32(round_half_away(v)) in one: rounded to whole LU.
int32_t round_lu(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  int64_t i = static_cast<int64_t>(v);
  const double f = v - static_cast<double>(i);  // exact
  if (f >= 0.5) ++i;
  else if (f <= -0.5) --i;
  return static_cast<int32_t>(i);
}

// Rounded to whole LU.
EGpoint rnd(V v) { return EGpoint{round_lu(v.x), round_lu(v.y)}; }
V from(EGpoint p) { return V{static_cast<double>(p.x), static_cast<double>(p.y)}; }

enum Kind : int { k_extension, k_line, k_arrow, k_arc };

// One part: a segment a b; an arrowhead with tip a and base corners b, c;
// an arc of `box` counter-clockwise from the direction of b to that of a.
struct Part {
  int kind = k_line;
  EGpoint a, b, c;
  EGrect box;
};

struct Plan {
  Part parts[kMaxParts];
  int n = 0;
  EGrect text{};
  bool has_text = false;
  EGpoint measured[3];
  int measured_n = 0;
  void add(const Part& p) {
    if (n < kMaxParts) parts[n++] = p;
  }
};

// Sizes in LU: the arrowhead's length and half-width, the gap.
struct Sizes {
  double L = 0, W = 0, G = 0;
};

DBpoint pos(const Char_pt* p) { return apply(g_xform, DBcpt_position(p)); }
V lu(GraphicsStream* gs, DBpoint p) { return from(gs_dwg_to_lp_no_beep(gs, p)); }

// --- the parts ------------------------------------------------------------------------------

void plan_line(Plan& pl, V a, V b) {
  EGpoint pa = rnd(a), pb = rnd(b);
  if (pa == pb) return;  // a dimension line of no length is not drawn
  pl.add(Part{k_line, pa, pb, {}, {}});
}

void plan_extension(Plan& pl, V p, V e, int type, double g) {
  V a, b;
  switch (type) {
    case DBhdim: {
      if (e.y == p.y) return;
      const double s = e.y > p.y ? 1 : -1;
      a = V{p.x, p.y + s * g};
      b = V{p.x, e.y + s * g};
      break;
    }
    case DBvdim: {
      if (e.x == p.x) return;
      const double s = e.x > p.x ? 1 : -1;
      a = V{p.x + s * g, p.y};
      b = V{e.x + s * g, p.y};
      break;
    }
    case DBptp_dim:
    case DBangle_dim: {
      const double d = len(e - p);
      if (d < 1e-9) return;
      V u = (1 / d) * (e - p);
      a = p + g * u;
      b = e + g * u;
      break;
    }
    case DBdiameter_dim:
      a = e;
      b = p;
      break;
    default: FW_ASSERT(false); return;
  }
  EGpoint pa = rnd(a), pb = rnd(b);
  if (pa == pb) return;
  pl.add(Part{k_extension, pa, pb, {}, {}});
}

void plan_arrow(Plan& pl, V p, V f, int s, int type, const Sizes& z) {
  V a, b;
  if (type == DBhdim) {
    a = V{p.x + s * z.L, p.y + z.W};
    b = V{p.x + s * z.L, p.y - z.W};
  } else if (type == DBvdim) {
    a = V{p.x + z.W, p.y + s * z.L};
    b = V{p.x - z.W, p.y + s * z.L};
  } else {
    const double d = round_half_away(len(f - p));
    if (d == 0) return;
    V u = (1 / d) * (f - p);
    V n{-u.y, u.x};
    a = p + z.L * u + z.W * n;
    b = p + z.L * u - z.W * n;
  }
  pl.add(Part{k_arrow, rnd(p), rnd(a), rnd(b), {}});
}

void plan_arc(Plan& pl, const EGrect& box, V first, V second) {
  pl.add(Part{k_arc, rnd(first), rnd(second), {}, box});
}

// --- the kinds of dimension ----------------------------------------------------------------

// Horizontal (11), vertical (12) and point-to-point (13): the dimension
// line through T, inside or outside arrows, a line on to a text beyond the
// ends, extension lines.
void plan_linear(Plan& pl, int type, V p1, V p2, V t, const Sizes& z, double inside_limit) {
  V d1, d2, w;
  int s = 1;
  switch (type) {
    case DBhdim:
      d1 = V{p1.x, t.y};
      d2 = V{p2.x, t.y};
      s = d2.x > d1.x ? 1 : -1;
      w = V{static_cast<double>(s), 0};
      break;
    case DBvdim:
      d1 = V{t.x, p1.y};
      d2 = V{t.x, p2.y};
      s = d2.y > d1.y ? 1 : -1;
      w = V{0, static_cast<double>(s)};
      break;
    default: {
      const double l = len(p2 - p1);
      V u = l > 0 ? (1 / l) * (p2 - p1) : V{1, 0};
      d1 = t + dot(p1 - t, u) * u;
      d2 = t + dot(p2 - t, u) * u;
      w = u;
      break;
    }
  }
  const double span = len(d2 - d1);
  if (span > 0) w = (1 / span) * (d2 - d1);
  V end1 = d1, end2 = d2;
  if (span >= inside_limit) {
    plan_line(pl, d1, d2);
    plan_arrow(pl, d1, d2, s, type, z);
    plan_arrow(pl, d2, d1, -s, type, z);
  } else {
    // Outside: tails of 3L, the arrows pointing inwards.
    end1 = d1 - 3 * z.L * w;
    end2 = d2 + 3 * z.L * w;
    plan_line(pl, end1, d1);
    plan_line(pl, d2, end2);
    plan_arrow(pl, d1, end1, -s, type, z);
    plan_arrow(pl, d2, end2, s, type, z);
  }
  // A text beyond an end: the line reaches it, along the longer axis.
  const bool along_x = std::fabs(end2.x - end1.x) >= std::fabs(end2.y - end1.y);
  auto at = [&](V v) { return along_x ? v.x : v.y; };
  V lo = at(end1) <= at(end2) ? end1 : end2, hi = at(end1) <= at(end2) ? end2 : end1;
  if (at(t) > at(hi)) plan_line(pl, hi, t);
  else if (at(t) < at(lo)) plan_line(pl, lo, t);
  plan_extension(pl, p1, d1, type, z.G);
  plan_extension(pl, p2, d2, type, z.G);
}

// Radius (14) and diameter (15): the arrow point A on the circle towards
// the text (45 degrees when the text is at the centre), a leader from the
// centre (the diameter's far end B) to the text or to A.
void plan_circle(Plan& pl, Drawing* d, GraphicsStream* gs, int type, V o, double r, V t, const Sizes& z) {
  const double dist = len(t - o);
  const double paper = dwg_to_paper(d, gs_lu_to_len(gs, static_cast<int32_t>(std::lround(dist))));
  V a = paper < kCentreZone || dist == 0 ? o + r * V{kDiagonal45, kDiagonal45} : o + (r / dist) * (t - o);
  const bool outside = r < dist;
  if (type == DBradius_dim) {
    plan_line(pl, o, outside ? t : a);
    plan_arrow(pl, a, o, 1, type, z);
    return;
  }
  V b = 2 * o - a;
  plan_line(pl, b, outside ? t : a);
  plan_arrow(pl, a, o, 1, type, z);
  plan_arrow(pl, b, o, 1, type, z);
}

// Angle (16): an arc of radius |T - V| around the vertex from the second arm
// counter-clockwise to the first, continued to a text outside the angle;
// arrowheads along the arc's tangents; extension lines along the arms.
void plan_angle(Plan& pl, GraphicsStream* gs, DBpoint dp1, DBpoint dv, DBpoint dp2, V t, const Sizes& z) {
  V v = lu(gs, dv), p1 = lu(gs, dp1), p2 = lu(gs, dp2);
  const double r = round_half_away(len(t - v));
  // An arm whose point is on the vertex leaves its end there.
  auto end_on = [&](DBpoint p, V pl_) {
    if (std::hypot(p.x - dv.x, p.y - dv.y) <= 1e-6) return v;
    const double l = len(pl_ - v);
    return l > 0 ? v + (r / l) * (pl_ - v) : v;
  };
  V e2 = end_on(dp1, p1), e1 = end_on(dp2, p2);
  double a1 = angle_of(e1 - v), a2 = angle_of(e2 - v), at = angle_of(t - v);
  if (a2 < a1) a2 += 2 * kPi;
  const bool inside = (a1 < at && at < a2) || (a1 < at + 2 * kPi && at + 2 * kPi < a2);
  const int32_t ri = clamp32(r);
  const EGpoint c = rnd(v);
  EGrect box{clamp32(double(c.x) - ri), clamp32(double(c.y) - ri), clamp32(double(c.x) + ri),
             clamp32(double(c.y) + ri)};
  if (!inside) {
    if (round_half_away(len(e1 - t)) < round_half_away(len(e2 - t)))
      plan_arc(pl, box, e1, t);  // from the text counter-clockwise to E1
    else
      plan_arc(pl, box, t, e2);  // from E2 counter-clockwise to the text
  }
  if (a2 - a1 >= 1e-6) plan_arc(pl, box, e2, e1);
  plan_arrow(pl, e1, e1 + V{-(e1.y - v.y), e1.x - v.x}, 1, DBangle_dim, z);
  plan_arrow(pl, e2, e2 + V{e2.y - v.y, -(e2.x - v.x)}, 1, DBangle_dim, z);
  plan_extension(pl, p2, e1, DBangle_dim, z.G);
  plan_extension(pl, p1, e2, DBangle_dim, z.G);
}

// --- the plan of a dimension ----------------------------------------------------------------

Genobj* element(const Dimension* dim, int i) {
  const List* l = dim->elements;
  for (; l && i > 0; --i) l = l->next;
  return l ? l->data : nullptr;
}

Char_pt* point_at(const Dimension* dim, int i) {
  Genobj* g = element(dim, i);
  return g && g->type == DBchar_pt ? static_cast<Char_pt*>(g) : nullptr;
}

// The text's box where it is shown (under an instance transform, its record
// put back as it was at once).
bool text_box(GraphicsStream* gs, Dim_text* t, EGrect* box) {
  if (!t) return false;
  double x = t->x, y = t->y;
  DBpoint at = apply(g_xform, DBpoint{x, y});
  t->x = at.x;
  t->y = at.y;
  // A dimension's text is its String as it stands (nothing to substitute).
  const char* chars = t->text ? DBstring_text(t->text) : nullptr;
  *box = gs_text_box(gs, t, chars ? std::string_view(chars) : std::string_view(), 0);
  t->x = x;
  t->y = y;
  return true;
}

enum Plan_result : int { plan_ok, plan_nothing, plan_missing };

Plan_result make_plan(Drawing* d, GraphicsStream* gs, Dimension* dim, Plan* pl) {
  const int type = dim->type;
  if (type < DBhdim || type > DBangle_dim) return plan_nothing;  // areas and moments: with regions
  // A linear dimension longer than the sheet's diagonal is not drawn.
  if (type <= DBdiameter_dim && dim->value) {
    const double w = paper_to_dwg(d, d->Dwg_xmax - d->Dwg_xmin), h = paper_to_dwg(d, d->Dwg_ymax - d->Dwg_ymin);
    if (std::fabs(dim->value->value) > std::hypot(w, h)) return plan_nothing;
  }
  if (!text_box(gs, dim->dim_text, &pl->text)) return plan_missing;
  pl->has_text = true;
  const V t{(double(pl->text.xmin) + pl->text.xmax) / 2, (double(pl->text.ymin) + pl->text.ymax) / 2};
  const double arrow = dim->dim_style.arrowhead_length;
  Sizes z;
  z.L = gs_len_to_lu(gs, arrow);
  z.W = gs_len_to_lu(gs, 0.26666666666666666 * arrow);
  z.G = gs_len_to_lu(gs, paper_to_dwg(d, 0.0625));
  switch (type) {
    case DBhdim:
    case DBvdim:
    case DBptp_dim: {
      Char_pt *a = point_at(dim, 0), *b = point_at(dim, 1);
      if (!a || !b) return plan_missing;
      V p1 = lu(gs, pos(a)), p2 = lu(gs, pos(b));
      pl->measured[0] = rnd(p1);
      pl->measured[1] = rnd(p2);
      pl->measured_n = 2;
      // Inside a block instance the span is compared at the instance's size.
      plan_linear(*pl, type, p1, p2, t, z, 3 * z.L * length_scale(g_xform));
      return plan_ok;
    }
    case DBradius_dim:
    case DBdiameter_dim: {
      Genobj* g = element(dim, 0);
      if (!g || g->type != DBccircle) return plan_missing;
      auto* c = static_cast<Ccircle*>(g);
      V o = lu(gs, apply(g_xform, DBccircle_center(c)));
      const double r = std::fabs(DBccircle_radius(c)) * length_scale(g_xform) * gs->scale;
      pl->measured[0] = rnd(o);
      pl->measured_n = 1;
      plan_circle(*pl, d, gs, type, o, r, t, z);
      return plan_ok;
    }
    case DBangle_dim: {
      Char_pt *a = point_at(dim, 0), *v = point_at(dim, 1), *b = point_at(dim, 2);
      if (!a || !v || !b) return plan_missing;
      pl->measured[0] = rnd(lu(gs, pos(a)));
      pl->measured[1] = rnd(lu(gs, pos(v)));
      pl->measured[2] = rnd(lu(gs, pos(b)));
      pl->measured_n = 3;
      plan_angle(*pl, gs, pos(a), pos(v), pos(b), t, z);
      return plan_ok;
    }
    default: return plan_nothing;
  }
}

void grow(EGrect* r, bool* any, EGpoint p) {
  if (!*any) {
    *r = EGrect{p.x, p.y, p.x, p.y};
    *any = true;
    return;
  }
  r->xmin = std::min(r->xmin, p.x);
  r->ymin = std::min(r->ymin, p.y);
  r->xmax = std::max(r->xmax, p.x);
  r->ymax = std::max(r->ymax, p.y);
}

EGrect plan_box(const Plan& pl) {
  EGrect r{};
  bool any = false;
  for (int i = 0; i < pl.measured_n; ++i) grow(&r, &any, pl.measured[i]);
  if (pl.has_text) {
    grow(&r, &any, EGpoint{pl.text.xmin, pl.text.ymin});
    grow(&r, &any, EGpoint{pl.text.xmax, pl.text.ymax});
  }
  for (int i = 0; i < pl.n; ++i) {
    const Part& p = pl.parts[i];
    if (p.kind == k_arc) {
      // The arc's circle bounds it.
      grow(&r, &any, EGpoint{p.box.xmin, p.box.ymin});
      grow(&r, &any, EGpoint{p.box.xmax, p.box.ymax});
      continue;
    }
    grow(&r, &any, p.a);
    grow(&r, &any, p.b);
    if (p.kind == k_arrow) grow(&r, &any, p.c);
  }
  return r;
}

bool overlaps(const EGrect& a, const EGrect& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// The pieces of segment a b outside rectangle r (none, one or two).
int outside_pieces(EGpoint a, EGpoint b, const EGrect& r, EGpoint out[4]) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  double t0 = 0, t1 = 1;
  auto clip = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  const bool meets = clip(-dx, a.x - double(r.xmin)) && clip(dx, double(r.xmax) - a.x) &&
                     clip(-dy, a.y - double(r.ymin)) && clip(dy, double(r.ymax) - a.y) && t0 <= t1;
  if (!meets) {
    out[0] = a;
    out[1] = b;
    return 1;
  }
  int n = 0;
  auto at = [&](double t) { return rnd(V{a.x + t * dx, a.y + t * dy}); };
  if (t0 > 0) {
    out[2 * n] = a;
    out[2 * n + 1] = at(t0);
    ++n;
  }
  if (t1 < 1) {
    out[2 * n] = at(t1);
    out[2 * n + 1] = b;
    ++n;
  }
  return n;
}

void segment(GraphicsStream* gs, EGpoint a, EGpoint b) {
  gs_move_to(gs, a);
  gs_line_to(gs, b);
}

// A dimension line, leaving out what lies in `avoid` when given.
void emit_line(GraphicsStream* gs, EGpoint a, EGpoint b, const EGrect* avoid) {
  if (!avoid) return segment(gs, a, b);
  EGpoint pieces[4];
  const int n = outside_pieces(a, b, *avoid, pieces);
  for (int i = 0; i < n; ++i)
    if (!(pieces[2 * i] == pieces[2 * i + 1])) segment(gs, pieces[2 * i], pieces[2 * i + 1]);
}

void emit_arrow(GraphicsStream* gs, const Part& p, int color) {
  EGdevice* dev = EGtarget(gs);
  if (!dev) return;
  dev->set_brush(EGbrush{EGbrush_solid, color_to_rgb(gs, color), 0, {}});
  EGpoint tri[3] = {p.a, p.b, p.c};
  gs_polygon(gs, tri, 3);
  dev->set_brush(EGbrush{});
}

// --- distances for picking ------------------------------------------------------------------

double to_segment(V p, V a, V b) {
  V ab = b - a;
  const double l2 = dot(ab, ab);
  const double t = l2 > 0 ? std::clamp(dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
  return len(p - (a + t * ab));
}

double to_triangle(V p, V a, V b, V c) {
  auto side = [](V o, V u, V w) { return (u.x - o.x) * (w.y - o.y) - (u.y - o.y) * (w.x - o.x); };
  const double s1 = side(a, b, p), s2 = side(b, c, p), s3 = side(c, a, p);
  if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) return 0;
  return std::min({to_segment(p, a, b), to_segment(p, b, c), to_segment(p, c, a)});
}

double to_arc(V p, const Part& arc) {
  V c{(double(arc.box.xmin) + arc.box.xmax) / 2, (double(arc.box.ymin) + arc.box.ymax) / 2};
  const double r = (double(arc.box.xmax) - arc.box.xmin) / 2;
  // Counter-clockwise from the direction of b to that of a.
  double from_a = angle_of(from(arc.b) - c), to_a = angle_of(from(arc.a) - c), at = angle_of(p - c);
  while (to_a < from_a) to_a += 2 * kPi;
  while (at < from_a) at += 2 * kPi;
  if (at <= to_a) return std::fabs(len(p - c) - r);
  return std::min(len(p - (c + r * V{std::cos(from_a), std::sin(from_a)})),
                  len(p - (c + r * V{std::cos(to_a), std::sin(to_a)})));
}

double to_rect(V p, const EGrect& r) {
  const double dx = std::max({double(r.xmin) - p.x, 0.0, p.x - double(r.xmax)});
  const double dy = std::max({double(r.ymin) - p.y, 0.0, p.y - double(r.ymax)});
  return std::hypot(dx, dy);
}

}  // namespace

// ---------------------------------------------------------------------------

void dim_extension_line(GraphicsStream* gs, EGpoint p, EGpoint e, int type, int gap) {
  Plan pl;
  plan_extension(pl, from(p), from(e), type, gap);
  for (int i = 0; i < pl.n; ++i) segment(gs, pl.parts[i].a, pl.parts[i].b);
}

void dim_arrow(GraphicsStream* gs, EGpoint p, EGpoint f, int s, int type, int length, int half_width, int color) {
  Plan pl;
  Sizes z;
  z.L = length;
  z.W = half_width;
  plan_arrow(pl, from(p), from(f), s, type, z);
  for (int i = 0; i < pl.n; ++i) emit_arrow(gs, pl.parts[i], color);
}

void dim_line(GraphicsStream* gs, EGpoint a, EGpoint b) {
  if (!(a == b)) segment(gs, a, b);
}

int dim_draw(Drawing* d, GraphicsStream* gs, int mode, Dimension* dim) {
  if (!FW_ASSERT(d != nullptr && gs != nullptr && dim != nullptr)) return 0;
  if (!FW_ASSERT(mode == EGmode_draw || mode == EGmode_highlight)) return 0;
  if (mode == EGmode_highlight) return 0;
  if (!FW_ASSERT(gs->drawing_active)) return 0;
  Plan pl;
  const Plan_result r = make_plan(d, gs, dim, &pl);
  if (r == plan_missing) FW_ASSERT(false);  // a dimension without its points
  if (r != plan_ok || pl.n == 0) return 0;
  if (!overlaps(plan_box(pl), EGrect{0, gs->ext_y, gs->ext_x, 0})) return 0;
  // On a printer no line crosses the printed number.
  EGrect avoid;
  const EGrect* avoid_p = nullptr;
  if (gs->is_printer) {
    const int m = EGmarker_size();
    avoid = EGrect{pl.text.xmin - m, pl.text.ymin - m, pl.text.xmax + m, pl.text.ymax + m};
    avoid_p = &avoid;
  }
  // A dimension not yet inserted (one being placed) has no colour of its
  // own yet: the drawing's colour of dimensions.
  auto valid = [](int c) { return c >= EGblack && c <= EGyellow; };
  const int color = valid(dim->color) ? dim->color : valid(d->settings.dim_color) ? d->settings.dim_color : EGblack;
  gs_set_pen(gs, EGpen_solid, 1, color);
  if (EGdevice* dev = EGtarget(gs)) dev->set_brush(EGbrush{});
  for (int i = 0; i < pl.n; ++i) {
    const Part& p = pl.parts[i];
    switch (p.kind) {
      case k_extension: segment(gs, p.a, p.b); break;
      case k_line: emit_line(gs, p.a, p.b, avoid_p); break;
      case k_arc: gs_arc(gs, p.box, p.a, p.b); break;
      default: break;
    }
  }
  for (int i = 0; i < pl.n; ++i)
    if (pl.parts[i].kind == k_arrow) emit_arrow(gs, pl.parts[i], color);
  return 1;
}

int dim_extents(Drawing* d, GraphicsStream* gs, Dimension* dim, EGrect* box) {
  if (!d || !gs || !dim || !box || !gs->drawing_active) return 0;
  Plan pl;
  if (make_plan(d, gs, dim, &pl) != plan_ok) return 0;
  *box = plan_box(pl);
  return 1;
}

int dim_pick(Drawing* d, GraphicsStream* gs, Dimension* dim, EGpoint p, int tolerance, double* distance) {
  if (!d || !gs || !dim || !gs->drawing_active) return EGdim_part_none;
  Plan pl;
  if (make_plan(d, gs, dim, &pl) != plan_ok) return EGdim_part_none;
  const V q = from(p);
  int best = EGdim_part_none;
  double best_d = tolerance;
  auto consider = [&](int part, double dist) {
    if (dist <= best_d && (best == EGdim_part_none || dist < best_d)) {
      best = part;
      best_d = dist;
    }
  };
  // On a tie the text wins, then an arrowhead, then the lines.
  if (pl.has_text) consider(EGdim_part_text, to_rect(q, pl.text));
  for (int kind : {k_arrow, k_extension, k_line, k_arc}) {
    for (int i = 0; i < pl.n; ++i) {
      const Part& part = pl.parts[i];
      if (part.kind != kind) continue;
      switch (kind) {
        case k_arrow: consider(EGdim_part_arrow, to_triangle(q, from(part.a), from(part.b), from(part.c))); break;
        case k_extension: consider(EGdim_part_extension, to_segment(q, from(part.a), from(part.b))); break;
        case k_line: consider(EGdim_part_line, to_segment(q, from(part.a), from(part.b))); break;
        default: consider(EGdim_part_line, to_arc(q, part)); break;
      }
    }
  }
  if (distance && best != EGdim_part_none) *distance = best_d;
  return best;
}
