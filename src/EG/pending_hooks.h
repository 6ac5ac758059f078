// Calls of the graphics engine into its own parts that are not built yet:
// fonts, the grid and rulers, the cached picture, the text boxes of a laid
// out picture and dimension graphics. Each answers "not available" (0, never
// success) until the part that owns it declares the real function in its own
// header and this stand-in (declaration and definition) is deleted.
#pragma once

struct Dimension;
struct Drawing;
struct GraphicsStream;
struct Text_elem;

// --- Fonts --------------------------------------------------------------------

// Realises every font of the drawing and of its block definitions for the
// stream's new scale. 1 when done, 0 when not available.
int EGrealize_fonts(Drawing* drawing, GraphicsStream* gs);
// Selects the font of a text into the stream's device. 1 when done, 0 when
// not available (the current font stays).
int EGselect_text_font(GraphicsStream* gs, Text_elem* text);
// Width and height in logical units of `chars` in the text element's font.
// 1 with the answer, 0 when not available (the database then estimates).
// Start-up hands it to the database as its text metrics.
int EGtext_extent(Text_elem* text, const char* chars, int* width, int* height);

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
// Every text block's box is recomputed at the stream's scale (while a
// picture of the drawing is laid out). 1 when done, 0 when not available.
int EGrecompute_text_boxes(Drawing* drawing, GraphicsStream* gs);

// --- Dimension graphics -----------------------------------------------------------

// Draws a dimension's graphics (mode 1; mode 2 draws nothing). 1 when
// drawn, 0 when not available.
int dim_draw(Drawing* drawing, GraphicsStream* gs, int mode, Dimension* dimension);
