// Inside element rendering: what the drawers (render_drawers.cpp) and the
// redraw machine (render_redraw.cpp) share. The instance transform in force,
// the drawers that steps of the full redraw call by themselves, and the
// synchronous redraw that the instance drawer runs for a block.
#pragma once

#include <cmath>

#include "DB/records.h"
#include "EG/gstream.h"

namespace fwrender {

// The instance transform: block coordinates to the coordinates of the
// drawing being shown, p -> (a·x + b·y + tx, c·x + d·y + ty).
struct Xform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool identity = true;
};

extern Xform g_xform;  // in force while an element is drawn

inline DBpoint apply(const Xform& x, DBpoint p) {
  if (x.identity) return p;
  return DBpoint{x.a * p.x + x.b * p.y + x.tx, x.c * p.x + x.d * p.y + x.ty};
}
inline double det(const Xform& x) { return x.a * x.d - x.b * x.c; }
inline double length_scale(const Xform& x) { return x.identity ? 1.0 : std::sqrt(std::fabs(det(x))); }

// outer ∘ inner: first inner, then outer.
Xform compose(const Xform& outer, const Xform& inner);
// The transform of a block instance, from its parameters.
Xform instance_xform(const Inst_block* inst);

// The hatching of a region (a step of its own), and the origin marker.
void hatch_region(Drawing* d, GraphicsStream* gs, Region* r);
void draw_origin(Drawing* d, GraphicsStream* gs);

// Draws `d` completely under the transform `xf`; the origin, the ghost and
// the highlights only with `window_decorations` (a window's own drawing).
// Returns 1 when complete, 0 when interrupted.
int redraw_with(Drawing* d, GraphicsStream* gs, const Xform& xf, bool window_decorations);

}  // namespace fwrender
