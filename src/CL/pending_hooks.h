// Calls of the command layer into parts that are not built yet: the
// in-place editor's equation steps. Each answers "not available" (0 or
// none, never success) until its layer declares the real function in its
// own header and this stand-in (declaration and definition) is deleted.
#pragma once

struct Drawing;
struct Equation;
struct GraphicsStream;

// Shift+Enter in an equation: a new empty equation one line below `above`,
// at the same left edge, inserted into the drawing. None when not
// available.
Equation* CLnew_equation_below(Drawing* drawing, GraphicsStream* gs, Equation* above);
// An edited equation was committed: the Equations dialog shows it. 1 done,
// 0 when not available.
int CLequation_edit_ended(Drawing* drawing, Equation* equation);
