// The mode record stack, its lists, and the interim mouse dispatch.
#include "CL/modes.h"

#include "CL/commands.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EI/ei.h"

namespace {

CLmode g_base;
CLmode* g_top = &g_base;

struct Mouse_state {
  bool left_down = false;
  int modifiers = 0;
  bool have_point = false;
  EGpoint last;
};
Mouse_state g_mouse;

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

void CLset_xor_feedback(CLfeedback_fn fn) { set_list(g_top->xor_feedback, fn); }
void CLadd_xor_feedback(CLfeedback_fn fn) { add_list(g_top->xor_feedback, fn); }
void CLset_direct_feedback(CLfeedback_fn fn) { set_list(g_top->direct_feedback, fn); }
void CLadd_direct_feedback(CLfeedback_fn fn) { add_list(g_top->direct_feedback, fn); }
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

void CLclear_feedback(Drawing* d, GraphicsStream* gs) {
  if (g_mouse.have_point && stream_ready(gs)) {
    run_feedback(d, gs, g_top->xor_feedback, true, true, g_mouse.last, false, g_mouse.last);
    run_feedback(d, gs, g_top->direct_feedback, false, true, g_mouse.last, false, g_mouse.last);
    gs_end(gs);
  }
  CLclear_feedback_lists();
}

void CLdraw_feedback(Drawing* d, GraphicsStream* gs) {
  if (!g_mouse.have_point || !stream_ready(gs)) return;
  run_feedback(d, gs, g_top->xor_feedback, true, false, g_mouse.last, true, g_mouse.last);
  run_feedback(d, gs, g_top->direct_feedback, false, false, g_mouse.last, true, g_mouse.last);
  gs_end(gs);
}

void push_mode(Drawing* d, GraphicsStream* gs) {
  (void)d;
  (void)gs;
  auto* m = new CLmode;
  m->saved_command = EGcommand_id();
  m->outer = g_top;
  g_top = m;
}

void pop_mode(Drawing* d, GraphicsStream* gs) {
  if (!FW_ASSERT(g_top != &g_base)) return;
  CLclear_feedback(d, gs);
  CLmode* m = g_top;
  g_top = m->outer;
  EGset_command_id(m->saved_command);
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

// --- the mouse -----------------------------------------------------------------------

bool CLleft_button_down() { return g_mouse.left_down; }
int CLmouse_modifiers() { return g_mouse.modifiers; }
EGpoint CLlast_point() { return g_mouse.last; }
void CLreset_mouse() { g_mouse = Mouse_state{}; }

int mouse_event(Drawing* d, GraphicsStream* gs, int kind, int button, int x, int y, int modifiers) {
  if (!d || !gs || !gs->mapped) return 0;
  const EGpoint pt = gs_dp_to_lp(gs, EGpoint{x, y});
  const EGpoint previous = g_mouse.have_point ? g_mouse.last : pt;
  g_mouse.modifiers = modifiers;
  switch (kind) {
    case CLmouse_press: {
      if (button == CLbutton_right) {
        // The right button cancels whatever runs, back to a fresh Select mode.
        dispatch_command(CLcmd_select, d, gs);
        return 1;
      }
      if (button != CLbutton_left) return 1;
      g_mouse.left_down = true;
      g_mouse.last = pt;
      g_mouse.have_point = true;
      CLmode_list<CLpress_fn> list = g_top->button_down;
      for (int i = 0; i < list.count; ++i) list.fn[i](d, gs, previous, pt);
      return 1;
    }
    case CLmouse_move: {
      if (!stream_ready(gs)) return 1;
      run_feedback(d, gs, g_top->xor_feedback, true, true, previous, true, pt);
      run_feedback(d, gs, g_top->direct_feedback, false, true, previous, true, pt);
      gs_end(gs);
      g_mouse.last = pt;
      g_mouse.have_point = true;
      return 1;
    }
    case CLmouse_release: {
      if (button != CLbutton_left) return 1;
      g_mouse.left_down = false;
      // The feedback on the screen is where the last move drew it; the
      // handlers erase it there.
      CLmode_list<CLevent_fn> list = g_top->button_up;
      for (int i = 0; i < list.count; ++i) list.fn[i](d, gs, modifiers, pt);
      g_mouse.last = pt;
      g_mouse.have_point = true;
      return 1;
    }
    case CLmouse_double_click: {
      if (button != CLbutton_left) return 1;
      g_mouse.left_down = true;  // a double click is also a press
      g_mouse.last = pt;
      g_mouse.have_point = true;
      CLmode_list<CLevent_fn> list = g_top->double_click;
      for (int i = 0; i < list.count; ++i) list.fn[i](d, gs, modifiers, pt);
      return 1;
    }
    default: return 0;
  }
}
