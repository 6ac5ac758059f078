// The mode record stack, its lists, and the feedback passes over them.
#include "CL/modes.h"

#include "CL/commands.h"
#include "CL/snap.h"
#include "DB/DRAWING/drawing.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EI/ei.h"

namespace {

CLmode g_base;
CLmode* g_top = &g_base;

template <class Fn>
void set_list(CLmode_list<Fn>& list, Fn fn) {
  list = CLmode_list<Fn>{};
  if (fn) {
    list.fn[0] = fn;
    list.count = 1;
  }
}

template <class Fn>
void add_list(CLmode_list<Fn>& list, Fn fn) {
  if (!FW_ASSERT(list.count < CLmode_list_max)) return;
  list.shown[list.count] = 0;
  list.fn[list.count++] = fn;
}

// One pass over a feedback list: each figure shown is erased at the old
// point and drawn at the new one; a figure added while the list runs is not
// drawn until the next pass (its callers' state is not set up yet).
void run_feedback(Drawing* d, GraphicsStream* gs, CLmode_list<CLfeedback_fn>& list, bool xor_pen, bool erase,
                  EGpoint old_pt, bool draw, EGpoint new_pt) {
  const int n = list.count;
  for (int i = 0; i < n && i < list.count; ++i) {
    CLfeedback_fn fn = list.fn[i];
    int was = list.shown[i];
    if (!(erase && was) && !draw) continue;
    // A figure on the screen is never drawn over again without its erase.
    if (draw && was && !erase) continue;
    if (xor_pen) gs_tracking_pen_on(gs);
    fn(d, gs, erase && was, old_pt, draw, new_pt);
    if (xor_pen) gs_pop_attrs();
    // The callback may have reset the list (the mode ended meanwhile).
    if (i < list.count && list.fn[i] == fn) list.shown[i] = draw ? 1 : 0;
  }
}

bool stream_ready(GraphicsStream* gs) { return gs && gs_begin(gs) > 0; }

}  // namespace

CLmode* CLcurrent_mode() { return g_top; }

int CLmode_depth() {
  int n = 0;
  for (CLmode* m = g_top; m; m = m->outer) ++n;
  return n;
}

namespace {

// A figure added outside the handlers appears at once; one added by a
// handler waits for the mouse layer to draw after the handlers.
void show_added() {
  if (!CLhandlers_running() && CLpointer_known()) CLdraw_feedback(DBactive_drawing(), EGmain_stream());
}

// A list about to be replaced: its figures on the screen go first (the
// handlers' lists were erased before the handlers ran).
void erase_list(CLmode_list<CLfeedback_fn>& list, bool xor_pen) {
  if (CLhandlers_running() || !CLpointer_known()) return;
  GraphicsStream* gs = EGmain_stream();
  if (!stream_ready(gs)) return;
  run_feedback(DBactive_drawing(), gs, list, xor_pen, true, CLlast_point(), false, CLlast_point());
  gs_end(gs);
}

}  // namespace

void CLset_xor_feedback(CLfeedback_fn fn) {
  erase_list(g_top->xor_feedback, true);
  set_list(g_top->xor_feedback, fn);
  show_added();
}
void CLadd_xor_feedback(CLfeedback_fn fn) {
  add_list(g_top->xor_feedback, fn);
  show_added();
}
void CLset_direct_feedback(CLfeedback_fn fn) {
  erase_list(g_top->direct_feedback, false);
  set_list(g_top->direct_feedback, fn);
  show_added();
}
void CLadd_direct_feedback(CLfeedback_fn fn) {
  add_list(g_top->direct_feedback, fn);
  show_added();
}
void CLset_button_down(CLpress_fn fn) { set_list(g_top->button_down, fn); }
void CLadd_button_down(CLpress_fn fn) { add_list(g_top->button_down, fn); }
void CLset_snap_hook(CLsnap_fn fn) { set_list(g_top->snap_hook, fn); }
void CLadd_snap_hook(CLsnap_fn fn) { add_list(g_top->snap_hook, fn); }
void CLset_button_up(CLevent_fn fn) { set_list(g_top->button_up, fn); }
void CLadd_button_up(CLevent_fn fn) { add_list(g_top->button_up, fn); }
void CLset_double_click(CLevent_fn fn) { set_list(g_top->double_click, fn); }
void CLadd_double_click(CLevent_fn fn) { add_list(g_top->double_click, fn); }
void CLset_end_of_mode(CLend_fn fn) { set_list(g_top->end_of_mode, fn); }
void CLadd_end_of_mode(CLend_fn fn) { add_list(g_top->end_of_mode, fn); }
void CLclear_button_up() { g_top->button_up = {}; }
void CLclear_feedback_lists() {
  g_top->xor_feedback = {};
  g_top->direct_feedback = {};
}

void feedback_update(Drawing* d, GraphicsStream* gs, int erase, EGpoint old_pt, int draw, EGpoint new_pt) {
  if (!stream_ready(gs)) return;
  run_feedback(d, gs, g_top->xor_feedback, true, erase != 0, old_pt, draw != 0, new_pt);
  run_feedback(d, gs, g_top->direct_feedback, false, erase != 0, old_pt, draw != 0, new_pt);
  gs_end(gs);
}

void CLclear_feedback(Drawing* d, GraphicsStream* gs) {
  if (CLpointer_known()) feedback_update(d, gs, 1, CLlast_point(), 0, CLlast_point());
  CLclear_feedback_lists();
}

void CLdraw_feedback(Drawing* d, GraphicsStream* gs) {
  if (CLpointer_known()) feedback_update(d, gs, 0, CLlast_point(), 1, CLlast_point());
}

void push_mode(Drawing* d, GraphicsStream* gs) {
  (void)d;
  (void)gs;
  auto* m = new CLmode;
  m->saved_command = EGcommand_id();
  const CLsnap_state& snap = CLsnap_status();
  m->saved_snap[0] = snap.shown_mask;
  m->saved_snap[1] = snap.on_mask;
  m->saved_snap[2] = snap.active_mask;
  m->saved_snap[3] = snap.last_kind;
  m->outer = g_top;
  g_top = m;
}

void pop_mode(Drawing* d, GraphicsStream* gs) {
  if (!FW_ASSERT(g_top != &g_base)) return;
  CLclear_feedback(d, gs);
  CLmode* m = g_top;
  g_top = m->outer;
  EGset_command_id(m->saved_command);
  CLsnap_state snap;
  snap.shown_mask = m->saved_snap[0];
  snap.on_mask = m->saved_snap[1];
  snap.active_mask = m->saved_snap[2];
  snap.last_kind = m->saved_snap[3];
  CLsnap_restore(snap);
  delete m;
  // The outer figures were erased when the nested mode began drawing over
  // them; they come back at the next move.
  for (int i = 0; i < CLmode_list_max; ++i) {
    g_top->xor_feedback.shown[i] = 0;
    g_top->direct_feedback.shown[i] = 0;
  }
}

void CLleave_mode(Drawing* d, GraphicsStream* gs) {
  // The end-of-mode lists run innermost first; each may look at its lists.
  while (g_top) {
    CLmode_list<CLend_fn> ends = g_top->end_of_mode;
    g_top->end_of_mode = {};
    for (int i = 0; i < ends.count; ++i) ends.fn[i](d, gs);
    if (g_top == &g_base) break;
    CLmode* m = g_top;
    g_top = m->outer;
    delete m;
  }
  CLclear_feedback(d, gs);
  g_base = CLmode{};
  g_top = &g_base;
}

