// The equation commands: the Equation mode (406), where a click places a
// new equation and opens the in-place editor on it, and Animate (954,
// Ctrl+A), which applies the drawing's "new_" variables in one solve.
#pragma once

struct Drawing;
struct GraphicsStream;

// Enters the Equation mode. 0 (a mode), -1 when it could not be entered.
//
// Each click makes one undo step: a new equation with an empty text at the
// clicked point, opened in the editor. The editor deletes an equation whose
// text stays empty when the edit ends. Where no editor opens (none is
// installed, or it refuses), the new equation is taken away again at once
// (its step undone and dropped), so that no empty equation stays behind.
int CLequation_command(Drawing* d, GraphicsStream* gs);

// Animate: DBapply_new_values as one undo step; a failed solve shows 65,
// 66, 90 or 905 and leaves the drawing as it was. 0 when solved, else the
// message shown (369 when there was nothing to apply).
int CLanimate_command(Drawing* d, GraphicsStream* gs);
