// Calls of the graphics engine into its own parts that are not built yet:
// the grid and rulers and the cached picture. Each answers "not available"
// (0, never success) until the part that owns it declares the real function
// in its own header and this stand-in (declaration and definition) is
// deleted.
#pragma once

struct GraphicsStream;

// --- The window layout and the cached picture -----------------------------------

// The main window's view changed: grid and rulers follow. 1 when done, 0
// when not available.
int EGview_changed(GraphicsStream* gs);
// The rulers move with a pan by (dx, dy) pixels. 1 when done, 0 when not
// available.
int EGshift_rulers(GraphicsStream* gs, int dx, int dy);
// A cached picture of the drawing exists for the stream. 0 when none or not
// available.
int EGhas_cached_picture(GraphicsStream* gs);
// Discards the cached picture. 1 when one was discarded, 0 when none or not
// available.
int EGdiscard_cached_picture(GraphicsStream* gs);
