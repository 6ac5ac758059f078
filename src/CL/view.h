// The drawing window's view as the shell drives it: its graphics stream,
// the view a drawing is shown with, zoom to fit and actual size, the scroll
// bars, and the full redraw that a paint starts and idle time carries on.
//
// The host window is an EGwindow (src/EG/device.h); these functions are
// what the desktop program calls, and what its tests call without Qt.
#pragma once

#include "EG/device.h"

struct Drawing;
struct GraphicsStream;

// The drawing window's graphics stream, made the main stream. None without
// a window.
GraphicsStream* CLcreate_drawing_stream(EGwindow* window);
// Frees it (the main stream is then none).
void CLfree_drawing_stream(GraphicsStream* stream);
// A drawing was put into the window: a new one (`opened` 0) is shown at
// actual size centred on the origin, an opened one with its saved view;
// the whole window is painted again. 1 done, 0 without a stream.
int CLshow_drawing(Drawing* drawing, GraphicsStream* stream, int opened);
// Zoom to fit; 1 done, 0 not possible (the message is shown) or no stream.
int CLzoom_to_fit(Drawing* drawing, GraphicsStream* stream);
// Actual size, centred on the origin. 1 done, 0 without a stream.
int CLactual_size(Drawing* drawing, GraphicsStream* stream);
// A scroll-bar request (bar 0 horizontal, 1 vertical; request an EGsb_ code
// of src/EG/gstream.h; thumb 0..1000). 1 done, 0 without a stream.
int CLscroll_command(Drawing* drawing, GraphicsStream* stream, int bar, int request, int thumb);
// The window asks for the pixel rectangle `area` (none: all of it) to be
// drawn again; its full redraw starts over and goes on in idle time.
void CLwindow_painted(Drawing* drawing, GraphicsStream* stream, const EGdevice_rect* area);
// A redraw of the drawing window is waiting.
bool CLredraw_pending(Drawing* drawing);
// Carries the waiting redraw on for a slice of time (about 20 ms), stopping
// early for the Pause key. 1 done, 0 without a drawing or stream.
int CLredraw_step(Drawing* drawing, GraphicsStream* stream);
