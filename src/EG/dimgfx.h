// Dimension graphics: what the dimension drawer draws around a dimension's
// text (the text itself is an element of its own, drawn by the text
// drawer): extension lines from the measured points, the dimension line or
// leader through the text's centre, arrowheads, the arcs of angles.
//
// Everything is computed in logical units from the measured points and the
// text's box, so the graphics follow the text wherever it is dragged. The
// same geometry serves drawing, the dimension's extents and picking of its
// parts.
//
// Sizes, for every dimension drawn: the arrowhead's length L (the
// dimension style's `arrowhead_length`), its half-width W = L / 3.75, the
// gap G of 1/16 paper inch between an extension line and the geometry (and
// its overshoot past the dimension line), and the text's centre T.
//
// Horizontal, vertical and point-to-point dimensions draw their arrows
// inside the extension lines when the dimension line is at least 3L long,
// else outside with tails of 3L; a text beyond the line's ends gets a line
// to it. Radius and diameter dimensions draw a leader from the centre (the
// far end of the diameter) with arrowheads on the circle; angles an arc
// through the text around the vertex. Area and moment dimensions come with
// regions and draw nothing yet.
#pragma once

#include "DB/records.h"
#include "EG/device.h"
#include "EG/gstream.h"

// The parts of a dimension, as picking names them.
enum : int {
  EGdim_part_none = 0,
  EGdim_part_extension = 1,  // an extension line
  EGdim_part_line = 2,       // the dimension line, a tail, a leader or the arc of an angle
  EGdim_part_arrow = 3,      // an arrowhead
  EGdim_part_text = 4,       // the dimension's text
};

// Draws a dimension's graphics on a drawing stream: mode 1 draws, mode 2
// (highlight) draws nothing, any other mode is an assertion. Nothing is
// drawn for a linear dimension longer than the sheet's diagonal, for one
// whose extents miss the view, or for one whose points are missing (an
// assertion). On a printer no dimension line crosses the dimension's own
// text. 1 when something was drawn.
int dim_draw(Drawing* drawing, GraphicsStream* gs, int mode, Dimension* dimension);

// One extension line from the measured point P to the dimension line's end
// E, in the dimension's pen: for horizontal and vertical dimensions
// perpendicular to the dimension line at P's coordinate, from G beyond P to
// G beyond E; for point-to-point and angle dimensions along PE from G after
// P to G after E; for diameters the plain line E P.
void dim_extension_line(GraphicsStream* gs, EGpoint p, EGpoint e, int type, int gap);
// One closed arrowhead with its tip at P, filled in the pen's colour: for
// horizontal (11) and vertical (12) dimensions its base lies s·L along the
// axis; for the others its base lies towards F, so the arrow points away
// from F. Nothing when F is P.
void dim_arrow(GraphicsStream* gs, EGpoint p, EGpoint from, int s, int type, int length, int half_width,
               int color);
// A segment of the dimension line.
void dim_line(GraphicsStream* gs, EGpoint from, EGpoint to);

// The part of the dimension within `tolerance` LU of `p` (the nearest one),
// EGdim_part_none when none is; *distance (when given) gets its distance
// in LU. The text counts inside its box.
int dim_pick(Drawing* drawing, GraphicsStream* gs, Dimension* dimension, EGpoint p, int tolerance,
             double* distance = nullptr);
// The box in LU of the dimension's measured points, text and graphics. 0
// when it has none (its points are missing, or it draws nothing).
int dim_extents(Drawing* drawing, GraphicsStream* gs, Dimension* dimension, EGrect* box);
