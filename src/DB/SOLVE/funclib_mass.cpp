// The function library, third part: the mass-property functions a region's
// area and moments are built from, and the spline functions.
//
// A region's properties are sums of boundary terms. For a straight piece
// from (x1, y1) to (x2, y2) the trap_ functions integrate, along the piece
// from x1 to x2, y, x·y, y²/2, x²·y, x·y²/2 and y³/3 dx: over a boundary run
// clockwise they sum to the area, the first moments (∬x, ∬y) and the second
// moments (∬x², ∬xy, ∬y²). The seg_ functions add the circular segment
// between an arc and its chord; circle_ a full circle.
//
// The spline functions need the spline records' curve; until that layer is
// in, they ask it through a hook whose answer is "not available", and then
// give 0 with the math-domain flag set, so that no solve that uses them can
// succeed.
#include <cmath>

#include "DB/SOLVE/funclib_impl.h"
#include "DB/pending_hooks.h"

namespace fwlib {
namespace {

// --- straight pieces: (x1, y1, x2, y2) --------------------------------------------

struct TrapArea {
  template <class T>
  static T f(const T* a) {
    T dx = a[2] - a[0];
    return (a[1] + a[3]) * dx / 2;
  }
};
struct Trap1MomX {
  template <class T>
  static T f(const T* a) {
    T x1 = a[0], y1 = a[1], dx = a[2] - a[0], dy = a[3] - a[1];
    return (x1 + a[2]) * dx * y1 / 2 + dy * dx * x1 / 2 + dy * dx * dx / 3;
  }
};
struct Trap1MomY {
  template <class T>
  static T f(const T* a) {
    T y1 = a[1], dx = a[2] - a[0], dy = a[3] - a[1];
    return dy * dy * dx / 6 + y1 * dy * dx / 2 + y1 * y1 * dx / 2;
  }
};
struct Trap2MomXX {
  template <class T>
  static T f(const T* a) {
    T x1 = a[0], y1 = a[1], dx = a[2] - a[0], dy = a[3] - a[1];
    T area = TrapArea::f(a);
    T dx2 = dx * dx;
    return area * x1 * x1 + 2.0 * x1 * (dy * dx2 / 3 + dx2 * y1 / 2) + dx2 * dx * y1 / 3 + dy * dx2 * dx / 4;
  }
};
struct Trap2MomXY {
  template <class T>
  static T f(const T* a) {
    T x1 = a[0], y1 = a[1], dx = a[2] - a[0], dy = a[3] - a[1];
    T dx2 = dx * dx;
    return x1 * y1 * y1 * dx / 2 + x1 * y1 * dy * dx / 2 + x1 * dy * dy * dx / 6 + y1 * y1 * dx2 / 4 +
           y1 * dy * dx2 / 3 + dy * dy * dx2 / 8;
  }
};
struct Trap2MomYY {
  template <class T>
  static T f(const T* a) {
    T y1 = a[1], dx = a[2] - a[0], dy = a[3] - a[1];
    return y1 * y1 * y1 * dx / 3 + y1 * y1 * dy * dx / 2 + y1 * dy * dy * dx / 3 + dy * dy * dy * dx / 12;
  }
};

// --- arc segments: (x1, y1, x2, y2, cx, cy, r) ----------------------------------------
//
// The arc runs counter-clockwise from (x2, y2) to (x1, y1); its sweep θ is
// the difference of the two arms' angles brought into [0, 2π). The segment
// is the sector of radius r over that sweep less the triangle (c, p2, p1),
// both taken signed, so a sweep beyond π gives the larger segment. Every
// integral is exact: the sector's in polar form, the triangle's from its
// corners.

struct Segment {
  template <class T>
  struct Moments {
    T area, mx, my, mxx, mxy, myy;  // ∬1, ∬x, ∬y, ∬x², ∬xy, ∬y²
  };

  template <class T>
  static Moments<T> of(const T* a) {
    T u1 = a[0] - a[4], v1 = a[1] - a[5];
    T u2 = a[2] - a[4], v2 = a[3] - a[5];
    T r = a[6];
    T phi1 = arm_angle(v1, u1);
    T theta = phi1 - arm_angle(v2, u2);
    theta = theta - two_pi * std::floor(value_of(theta) / two_pi);
    T phi2 = phi1 - theta;

    // The sector, about the centre.
    T r2 = r * r;
    T r3 = r2 * r;
    T r4 = r2 * r2;
    T s1 = sin_(phi1), c1 = cos_(phi1), s2 = sin_(phi2), c2 = cos_(phi2);
    T s21 = sin_(2.0 * phi1), s22 = sin_(2.0 * phi2);
    T sec_a = r2 * theta / 2;
    T sec_u = r3 / 3 * (s1 - s2);
    T sec_v = r3 / 3 * (c2 - c1);
    T sec_uu = r4 / 4 * (theta / 2 + (s21 - s22) / 4);
    T sec_vv = r4 / 4 * (theta / 2 - (s21 - s22) / 4);
    T sec_uv = r4 / 8 * (s1 * s1 - s2 * s2);

    // The triangle (centre, p2, p1), signed.
    T tri_a = (v1 * u2 - v2 * u1) / 2;
    T tri_u = tri_a * (u1 + u2) / 3;
    T tri_v = tri_a * (v1 + v2) / 3;
    T tri_uu = tri_a / 6 * (u1 * u1 + u2 * u2 + u1 * u2);
    T tri_vv = tri_a / 6 * (v1 * v1 + v2 * v2 + v1 * v2);
    T tri_uv = tri_a / 12 * (2.0 * u1 * v1 + 2.0 * u2 * v2 + u1 * v2 + u2 * v1);

    T area = sec_a - tri_a;
    T mu = sec_u - tri_u, mv = sec_v - tri_v;
    T muu = sec_uu - tri_uu, mvv = sec_vv - tri_vv, muv = sec_uv - tri_uv;

    // Moved from the centre to the origin.
    T cx = a[4], cy = a[5];
    return {area,
            cx * area + mu,
            cy * area + mv,
            cx * cx * area + 2.0 * cx * mu + muu,
            cx * cy * area + cx * mv + cy * mu + muv,
            cy * cy * area + 2.0 * cy * mv + mvv};
  }
};

struct SegArea {
  template <class T> static T f(const T* a) { return Segment::of(a).area; }
};
struct Seg1MomX {
  template <class T> static T f(const T* a) { return Segment::of(a).mx; }
};
struct Seg1MomY {
  template <class T> static T f(const T* a) { return Segment::of(a).my; }
};
struct Seg2MomXX {
  template <class T> static T f(const T* a) { return Segment::of(a).mxx; }
};
struct Seg2MomXY {
  template <class T> static T f(const T* a) { return Segment::of(a).mxy; }
};
struct Seg2MomYY {
  template <class T> static T f(const T* a) { return Segment::of(a).myy; }
};

// --- full circles: (cx, cy, r), the second moments with a fourth argument
// that does not count -------------------------------------------------------------------

struct CircleArea {
  template <class T> static T f(const T* a) { return pi * a[2] * a[2]; }
};
struct Circle1MomX {
  template <class T> static T f(const T* a) { return pi * a[2] * a[2] * a[0]; }
};
struct Circle1MomY {
  template <class T> static T f(const T* a) { return pi * a[2] * a[2] * a[1]; }
};
struct Circle2MomXX {
  template <class T>
  static T f(const T* a) {
    T r2 = a[2] * a[2];
    return pi * r2 * a[0] * a[0] + pi * r2 * r2 / 4;
  }
};
struct Circle2MomXY {
  template <class T> static T f(const T* a) { return pi * a[2] * a[2] * a[0] * a[1]; }
};
struct Circle2MomYY {
  template <class T>
  static T f(const T* a) {
    T r2 = a[2] * a[2];
    return pi * r2 * a[1] * a[1] + pi * r2 * r2 / 4;
  }
};

// --- splines ----------------------------------------------------------------------------------

template <int Which>
double eval_spline(Expression* e) {
  double v = 0;
  if (!DBspline_function(Which, e, nullptr, &v)) {
    DBset_math_domain_error();
    return 0;
  }
  return v;
}

template <int Which>
double deriv_spline(Expression* e, Param* p) {
  double v = 0;
  if (!DBspline_function(Which, e, p, &v)) {
    DBset_math_domain_error();
    return 0;
  }
  return v;
}

#define FW_SPLINE(key, which) \
  Impl { key, &eval_spline<which>, &deriv_spline<which> }

}  // namespace

int mass_impls(Impl* out) {
  const Impl rows[] = {
      FW_IMPL("trap_area", TrapArea, 4),
      FW_IMPL("trap_1mom_x", Trap1MomX, 4),
      FW_IMPL("trap_1mom_y", Trap1MomY, 4),
      FW_IMPL("trap_2mom_xx", Trap2MomXX, 4),
      FW_IMPL("trap_2mom_xy", Trap2MomXY, 4),
      FW_IMPL("trap_2mom_yy", Trap2MomYY, 4),
      FW_IMPL("seg_area", SegArea, 7),
      FW_IMPL("seg_1mom_x", Seg1MomX, 7),
      FW_IMPL("seg_1mom_y", Seg1MomY, 7),
      FW_IMPL("seg_2mom_xx", Seg2MomXX, 7),
      FW_IMPL("seg_2mom_xy", Seg2MomXY, 7),
      FW_IMPL("seg_2mom_yy", Seg2MomYY, 7),
      FW_IMPL("circle_area", CircleArea, 3),
      FW_IMPL("circle_1mom_x", Circle1MomX, 3),
      FW_IMPL("circle_1mom_y", Circle1MomY, 3),
      FW_IMPL("circle_2mom_xx", Circle2MomXX, 4),
      FW_IMPL("circle_2mom_xy", Circle2MomXY, 4),
      FW_IMPL("circle_2mom_yy", Circle2MomYY, 4),
      FW_SPLINE("spline_area", DBspline_fn_area),
      FW_SPLINE("spline_1mom_x", DBspline_fn_1mom_x),
      FW_SPLINE("spline_1mom_y", DBspline_fn_1mom_y),
      FW_SPLINE("spline_2mom_xx", DBspline_fn_2mom_xx),
      FW_SPLINE("spline_2mom_xy", DBspline_fn_2mom_xy),
      FW_SPLINE("spline_2mom_yy", DBspline_fn_2mom_yy),
      FW_SPLINE("spline_y_fn", DBspline_fn_y),
      FW_SPLINE("spline_x_fn", DBspline_fn_x),
      FW_SPLINE("spline_x_tan", DBspline_fn_x_tan),
      FW_SPLINE("spline_y_tan", DBspline_fn_y_tan),
  };
  int n = 0;
  for (const Impl& r : rows) out[n++] = r;
  return n;
}

}  // namespace fwlib
