// The function library, second part: the geometric residuals and helpers
// that the program's own templates build (distances, points on circles and
// lines, line intersections, the angle residual, tangencies and tangent
// points, unit and perpendicular directions, points on object lines, arcs
// and block instances).
//
// A construction line is A·x + B·y + K = 0 with (A, B) a unit direction.
#include <cmath>

#include "DB/SOLVE/funclib_impl.h"

namespace fwlib {
namespace {

template <class T>
T sq(T x) {
  return x * x;
}

// 0M (d, u, v): a distance along one axis.
struct Distance {
  template <class T> static T f(const T* a) { return a[1] - a[2] - a[0]; }
};
// 0D (d, r): a diameter.
struct Diameter {
  template <class T> static T f(const T* a) { return a[0] - 2.0 * a[1]; }
};
// 0W: the constant 2.
struct Two {
  template <class T> static T f(const T*) { return constant<T>(2); }
};
// 0P, thru_circ (r, px, py, cx, cy): the point's distance from the circle.
struct OnCircle {
  template <class T> static T f(const T* a) { return hyp(a[1] - a[3], a[2] - a[4]) - absr(a[0]); }
};
// ptonacl, thru_ang, 0pt_on_block (px, py, A, B, K).
struct OnLine {
  template <class T> static T f(const T* a) { return a[2] * a[0] + a[3] * a[1] + a[4]; }
};
// 0unit_circle (A, B).
struct UnitCircle {
  template <class T> static T f(const T* a) { return sq(a[0]) + sq(a[1]) - 1.0; }
};
// 0perp (A1, B1, A2, B2): the dot product.
struct Perp {
  template <class T> static T f(const T* a) { return a[0] * a[2] + a[1] * a[3]; }
};
// slope (A1, B1, A2, B2): the cross product.
struct Slope {
  template <class T> static T f(const T* a) { return a[0] * a[3] - a[2] * a[1]; }
};
// slope_right (a, b, c, d): relative difference of |a·b| and |c·d|.
struct SlopeRight {
  template <class T>
  static T f(const T* a) {
    T ab = absr(a[0] * a[1]);
    T cd = absr(a[2] * a[3]);
    return gdiv(ab - cd, cd + ab);
  }
};
// eqabs (a, b).
struct EqAbs {
  template <class T> static T f(const T* a) { return absr(a[0]) - absr(a[1]); }
};
// 0B (A1, B1, K1, A2, B2, K2): x of the intersection of two lines (y with
// the A and B roles swapped).
struct Intersection {
  template <class T>
  static T f(const T* a) {
    return gdiv(a[4] * a[2] - a[5] * a[1], a[3] * a[1] - a[4] * a[0]);
  }
};
// 0H (A, B, K, y): the x of the line's point at height y.
struct AtHeight {
  template <class T> static T f(const T* a) { return -gdiv(a[1] * a[3] + a[2], a[0]); }
};

// 0G (α, x1, y1, xv, yv, x2, y2): the angle from arm v→2 to arm v→1 less α,
// wrapped into [-π, π), clamped to ±20° so that a far-off start still
// pulls the right way, in the drawing's angle unit. Its slope is that of the
// unclamped difference.
struct Angle {
  template <class T>
  static T f(const T* a) {
    double u = DBangle_factor();
    T diff = arm_angle(a[2] - a[4], a[1] - a[3]) - arm_angle(a[6] - a[4], a[5] - a[3]) - a[0] * u;
    double f = value_of(diff) / two_pi + 0.5;
    f -= std::floor(f);
    double w = (f - 0.5) * two_pi;
    constexpr double limit = 0.3490658503988659;
    if (w > limit) w = limit;
    if (w < -limit) w = -limit;
    return with_slope<T>(w / u, slope_of(diff) / u);
  }
};

// 0X (x1, y1, r1, x2, y2, r2): circle-circle tangency, zero for external and
// internal tangency alike.
struct CircleCircle {
  template <class T>
  static T f(const T* a) {
    T dist = hyp(a[3] - a[0], a[4] - a[1]);
    T r1 = absr(a[2]);
    T r2 = absr(a[5]);
    if (value_of(r1) <= value_of(r2)) return absr(dist - r2) - r1;
    return absr(dist - r1) - r2;
  }
};

// The signed distance of (cx, cy) from the line (A, B, K).
template <class T>
T line_distance(const T* a) {
  return gdiv(a[3] * a[0] + a[4] * a[1] + a[5], hyp(a[3], a[4]));
}
// 0Y, 0Z, 0% (cx, cy, r, A, B, K): circle-line tangency on one side, the
// other, or either.
struct TangentY {
  template <class T> static T f(const T* a) { return line_distance(a) - absr(a[2]); }
};
struct TangentZ {
  template <class T> static T f(const T* a) { return line_distance(a) + absr(a[2]); }
};
struct TangentEither {
  template <class T> static T f(const T* a) { return absr(line_distance(a)) - absr(a[2]); }
};

// 0I, 0J (c, r, A, B): a tangent point's coordinate, + and - side.
struct TangentPointPlus {
  template <class T> static T f(const T* a) { return a[0] + gdiv(a[3] * absr(a[1]), hyp(a[2], a[3])); }
};
struct TangentPointMinus {
  template <class T> static T f(const T* a) { return a[0] - gdiv(a[3] * absr(a[1]), hyp(a[2], a[3])); }
};
// plus_tan, minus_tan (x, c, r, A, B): the residual of such a coordinate.
struct PlusTan {
  template <class T> static T f(const T* a) { return gdiv(a[3] * absr(a[2]), hyp(a[3], a[4])) + a[1] - a[0]; }
};
struct MinusTan {
  template <class T> static T f(const T* a) { return a[1] - gdiv(a[3] * absr(a[2]), hyp(a[3], a[4])) - a[0]; }
};

// cpt_tan (x1, y1, r1, x2, y2, r2): the x of the tangency point of two
// circles on the first one (y with the x and y roles swapped); inside the
// second, larger circle the point lies on the far side.
struct TangencyPoint {
  template <class T>
  static T f(const T* a) {
    T dist = hyp(a[0] - a[3], a[1] - a[4]);
    T k = gdiv(a[2], dist);
    if (value_of(dist) < value_of(a[5]) && value_of(a[5]) >= value_of(a[2])) k = -k;
    return (a[3] - a[0]) * k + a[0];
  }
};

// 0pt_on_oline (px, py, x1, y1, x2, y2): the distance of p from the
// segment's line, plus, when p projects outside the segment, how far the
// detour over p is longer than the segment.
struct OnSegment {
  template <class T>
  static T f(const T* a) {
    T dx = a[4] - a[2];
    T dy = a[5] - a[3];
    T len = hyp(dx, dy);
    T to_start = hyp(a[0] - a[2], a[1] - a[3]);
    if (value_of(len) < tiny) return to_start;
    T d = gdiv(absr(dx * (a[1] - a[3]) - dy * (a[0] - a[2])), len);
    double along = value_of((a[0] - a[2]) * dx + (a[1] - a[3]) * dy) / (value_of(len) * value_of(len));
    if (along < 0 || along > 1) d = d + to_start + hyp(a[0] - a[4], a[1] - a[5]) - len;
    return d;
  }
};

// 0pt_on_oarc (px, py, sx, sy, ex, ey, cx, cy, r): |D - r| within the arc's
// span (counter-clockwise from the end point to the start point), plus the
// way along the circle to the nearer end outside it.
struct OnArc {
  template <class T>
  static T f(const T* a) {
    T dist = hyp(a[0] - a[6], a[1] - a[7]);
    T tp = arm_angle(a[1] - a[7], a[0] - a[6]);
    T ts = arm_angle(a[3] - a[7], a[2] - a[6]);
    T te = arm_angle(a[5] - a[7], a[4] - a[6]);
    if (value_of(tp) < value_of(te)) tp = tp + two_pi;
    if (value_of(ts) < value_of(te)) ts = ts + two_pi;
    T off = absr(dist - a[8]);
    if (value_of(tp) <= value_of(ts)) return off;
    T past_start = tp - ts;
    T before_end = two_pi - tp + te;
    return off + a[8] * (value_of(past_start) <= value_of(before_end) ? past_start : before_end);
  }
};

// 0inst_norm (a, b, s): a block instance's scale normalisation.
struct InstNorm {
  template <class T> static T f(const T* a) { return sq(a[0]) + sq(a[1]) - sq(a[2]); }
};

}  // namespace

int geom_impls(Impl* out) {
  const Impl rows[] = {
      FW_IMPL("slope_right", SlopeRight, 4),
      FW_IMPL("slope", Slope, 4),
      FW_IMPL("eqabs", EqAbs, 2),
      FW_IMPL("0M", Distance, 3),
      FW_IMPL("0P", OnCircle, 5),
      FW_IMPL("ptonacl", OnLine, 5),
      FW_IMPL("0B", Intersection, 6),
      FW_IMPL("0H", AtHeight, 4),
      FW_IMPL("0G", Angle, 7),
      FW_IMPL("0D", Diameter, 2),
      FW_IMPL("0X", CircleCircle, 6),
      FW_IMPL("0Y", TangentY, 6),
      FW_IMPL("0Z", TangentZ, 6),
      FW_IMPL("0%", TangentEither, 6),
      FW_IMPL("0I", TangentPointPlus, 4),
      FW_IMPL("0J", TangentPointMinus, 4),
      FW_IMPL("0unit_circle", UnitCircle, 2),
      FW_IMPL("0perp", Perp, 4),
      FW_IMPL("thru_ang", OnLine, 5),
      FW_IMPL("thru_circ", OnCircle, 5),
      FW_IMPL("plus_tan", PlusTan, 5),
      FW_IMPL("minus_tan", MinusTan, 5),
      FW_IMPL("cpt_tan", TangencyPoint, 6),
      FW_IMPL("0W", Two, 0),
      FW_IMPL("0inst_norm", InstNorm, 3),
      FW_IMPL("0pt_on_block", OnLine, 5),
      FW_IMPL("0pt_on_oline", OnSegment, 6),
      FW_IMPL("0pt_on_oarc", OnArc, 9),
  };
  int n = 0;
  for (const Impl& r : rows) out[n++] = r;
  return n;
}

}  // namespace fwlib
