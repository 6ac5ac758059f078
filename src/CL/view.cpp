// The drawing window's view and redraw as the shell drives them.
#include "CL/view.h"

#include "CL/text_editor.h"
#include <chrono>

#include "DB/DRAWING/drawing.h"
#include "EG/gstream.h"
#include "EG/render.h"

GraphicsStream* CLcreate_drawing_stream(EGwindow* window) {
  if (!window) return nullptr;
  GraphicsStream* gs = gs_create(window);
  EGset_main_stream(gs);
  return gs;
}

void CLfree_drawing_stream(GraphicsStream* stream) {
  CLeditor_stream_gone(stream);
  gs_free(stream);
}

int CLshow_drawing(Drawing* drawing, GraphicsStream* stream, int opened) {
  if (!drawing || !stream) return 0;
  if (opened)
    gs_restore_view(drawing, stream);
  else
    gs_new_drawing_view(drawing, stream);
  if (stream->window) stream->window->invalidate(nullptr, true);
  return 1;
}

int CLzoom_to_fit(Drawing* drawing, GraphicsStream* stream) {
  if (!drawing || !stream) return 0;
  return zoom_to_fit(drawing, stream);
}

int CLactual_size(Drawing* drawing, GraphicsStream* stream) {
  if (!drawing || !stream) return 0;
  gs_new_drawing_view(drawing, stream);
  if (stream->window) stream->window->invalidate(nullptr, true);
  return 1;
}

int CLscroll_command(Drawing* drawing, GraphicsStream* stream, int bar, int request, int thumb) {
  if (!drawing || !stream) return 0;
  gs_scroll_command(drawing, stream, bar, request, thumb);
  return 1;
}

void CLwindow_painted(Drawing* drawing, GraphicsStream* stream, const EGdevice_rect* area) {
  if (!drawing || !stream) return;
  if (!area) {
    EGstart_window_redraw(drawing, stream, nullptr);
    return;
  }
  EGrect lu = gs_dp_to_lp(stream, *area);
  EGstart_window_redraw(drawing, stream, &lu);
}

bool CLredraw_pending(Drawing* drawing) {
  GraphicsStream* gs = EGmain_stream();
  return drawing && gs && EGwindow_redraw_pending(gs);
}

int CLredraw_step(Drawing* drawing, GraphicsStream* stream) {
  if (!drawing || !stream) return 0;
  // Slices of a few hundred elements until the time is up: input stays
  // responsive, and each element still polls the Pause key.
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::milliseconds(20);
  // Stopped (the Pause key, or drawing suppressed): the rest waits for the
  // next idle time.
  while (EGcontinue_window_redraw(drawing, stream, 256) == 0 && clock::now() < until) {
  }
  return 1;
}
