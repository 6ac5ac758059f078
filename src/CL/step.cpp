// The step-command engine: the stack, event dispatch with its forced and
// swallowed events, entering steps, finishing (a command repeats until it is
// cancelled) and cancelling (the last one out returns to Select mode).
#include "CL/step.h"

#include "CL/commands.h"
#include "CL/modes.h"
#include "CL/mouse.h"
#include "CL/snap.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EI/config.h"
#include "EI/ei.h"

namespace {

// Commands that stay in force when their last step command is cancelled.
constexpr int kPoints = 404;
constexpr int kSplines = 415;

struct Engine {
  CLstep_command* stack[CLstep_stack_max] = {};
  int depth = 0;
  int forced = 0;
  bool swallow = false;
  // A mode change is abandoning the stack: no way back to Select mode.
  bool abandoning = false;
  Drawing* d = nullptr;
  GraphicsStream* gs = nullptr;
  double typed[2] = {0, 0};
};
Engine g_e;

// The mouse layer hands in the drawing and stream in force: the engine
// works on those, never on ones remembered from an earlier event.
void use(Drawing* d, GraphicsStream* gs) {
  g_e.d = d;
  g_e.gs = gs;
}

bool valid_step(const CLstep_command* c, int step) {
  return c && step >= 0 && step < static_cast<int>(c->steps.size());
}

int* transition_of(CLstep& s, int event) {
  switch (event) {
    case CLstep_down: return &s.on_down;
    case CLstep_up: return &s.on_up;
    case CLstep_move: return &s.on_move;
    case CLstep_enter_key: return &s.on_enter;
    case CLstep_resume: return &s.on_resume;
    default: return nullptr;
  }
}

int position_of(const CLstep_command* c) {
  for (int i = 0; i < g_e.depth; ++i)
    if (g_e.stack[i] == c) return i;
  return -1;
}

void enter_step(CLstep_command* c, int index, bool first) {
  (void)first;  // the prompt line keeps one prompt: a run's first and later steps both replace it
  CLstep& s = c->steps[index];
  if (s.prompt != CLstep_none) EIprompt(EIstring(s.prompt));
  if (s.cursor != CLstep_none && g_e.gs) gs_set_cursor(g_e.gs, s.cursor);
  if (s.enter) s.enter(g_e.d, g_e.gs);
  if (CLstep_top() == c && s.snap[0] != CLstep_none) snap_set(s.snap[0], s.snap[1]);
}

// Takes the command off the stack, giving back the cursor and the
// coordinate mode it found.
void pop(CLstep_command* c) {
  const int at = position_of(c);
  if (at < 0) return;
  for (int i = at; i + 1 < g_e.depth; ++i) g_e.stack[i] = g_e.stack[i + 1];
  g_e.stack[--g_e.depth] = nullptr;
  if (g_e.gs) gs_set_cursor(g_e.gs, c->saved_cursor);
  if (g_e.depth == 0 && CLcoord_taken()) coord_override_clear();
  if (CLcoord_state().mode != c->saved_coord_mode) coord_mode_set(c->saved_coord_mode, CLcoord_state().base);
  c->current = CLstep_none;
}

void push(CLstep_command* c) {
  const int at = position_of(c);
  if (at >= 0) {
    // Already below: lifted to the top.
    for (int i = at; i + 1 < g_e.depth; ++i) g_e.stack[i] = g_e.stack[i + 1];
    g_e.stack[g_e.depth - 1] = c;
    return;
  }
  if (!FW_ASSERT(g_e.depth < CLstep_stack_max)) return;
  g_e.stack[g_e.depth++] = c;
  c->saved_cursor = g_e.gs ? g_e.gs->cursor_id : 0;
  c->saved_coord_mode = CLcoord_state().mode;
}

void dispatch_to(CLstep_command* c, int event);

// Enter in a box while the override is on.
void take_typed(Drawing* d, GraphicsStream* gs, double first, double second) {
  g_e.typed[0] = first;
  g_e.typed[1] = second;
  use(d, gs);
  step_event(CLstep_enter_key);
}

void finish(CLstep_command* c) {
  if (c->finish) c->finish(g_e.d, g_e.gs);
  pop(c);
  CLstep_command* below = CLstep_top();
  if (below && valid_step(below, below->current) && below->steps[below->current].on_resume != CLstep_stay) {
    dispatch_to(below, CLstep_resume);
    return;
  }
  // The command repeats until it is cancelled.
  step_command_start(g_e.d, g_e.gs, c, c->finish, c->cancel);
}

void cancel(CLstep_command* c) {
  if (c->cancel) c->cancel(g_e.d, g_e.gs);
  pop(c);
  if (g_e.depth > 0 || g_e.abandoning) return;
  const int id = CLcurrent_command();
  if (id == kPoints || id == kSplines) return;
  set_mode(g_e.d, g_e.gs, CLcmd_select);
}

void dispatch_to(CLstep_command* c, int event) {
  const int old = c->current;
  if (!valid_step(c, old)) return;
  const bool always = event == CLstep_right || event == CLstep_cancel || event == CLstep_finish;
  int* target = transition_of(c->steps[old], event);
  if (!always && (!target || *target == CLstep_stay)) return;
  int next = event == CLstep_right || event == CLstep_cancel ? CLstep_cancel
           : event == CLstep_finish                         ? CLstep_finish
                                                            : *target;
  c->current = next;
  if (next != old && next != CLstep_cancel && c->steps[old].leave) c->steps[old].leave(g_e.d, g_e.gs);
  if (next == old || next == CLstep_stay) return;
  if (next == CLstep_finish) finish(c);
  else if (next == CLstep_cancel) cancel(c);
  else if (FW_ASSERT(valid_step(c, next))) enter_step(c, next, false);
  else c->current = old;
}

}  // namespace

CLstep_command* step_command_new(int count) {
  if (!FW_ASSERT(count > 0)) return nullptr;
  auto* c = new CLstep_command;
  c->steps.resize(static_cast<size_t>(count));
  return c;
}

void step_command_free(CLstep_command* command) {
  if (!command) return;
  if (position_of(command) >= 0) pop(command);
  delete command;
}

void step_set_prompt(CLstep_command* command, int step, int id) {
  if (FW_ASSERT(valid_step(command, step))) command->steps[step].prompt = id;
}

void step_set_cursor(CLstep_command* command, int step, int id) {
  if (FW_ASSERT(valid_step(command, step))) command->steps[step].cursor = id;
}

void step_set_snap(CLstep_command* command, int step, int on_mask, int active, int code1, int code2) {
  if (!FW_ASSERT(valid_step(command, step))) return;
  int* s = command->steps[step].snap;
  s[0] = on_mask;
  s[1] = active;
  s[2] = code1;
  s[3] = code2;
}

void step_set_transition(CLstep_command* command, int step, int event, int target) {
  if (!FW_ASSERT(valid_step(command, step))) return;
  if (int* t = transition_of(command->steps[step], event)) *t = target;
}

void step_set_enter(CLstep_command* command, int step, CLstep_fn fn) {
  if (FW_ASSERT(valid_step(command, step))) command->steps[step].enter = fn;
}

void step_set_leave(CLstep_command* command, int step, CLstep_fn fn) {
  if (FW_ASSERT(valid_step(command, step))) command->steps[step].leave = fn;
}

void step_command_start(Drawing* d, GraphicsStream* gs, CLstep_command* command, CLstep_fn finish_fn,
                        CLstep_fn cancel_fn) {
  if (!FW_ASSERT(command != nullptr && !command->steps.empty())) return;
  use(d, gs);
  // A forced event pending for the command below is settled first.
  if (g_e.forced && g_e.depth > 0) {
    const int forced = g_e.forced;
    g_e.forced = 0;
    dispatch_to(CLstep_top(), forced);
  }
  const int before = g_e.depth;
  push(command);
  if (g_e.depth == before && position_of(command) < 0) return;  // the stack was full
  command->finish = finish_fn;
  command->cancel = cancel_fn;
  command->current = 0;
  enter_step(command, 0, true);
}

void step_event(int event) {
  if (g_e.depth == 0) return;
  if (g_e.swallow) {
    g_e.swallow = false;
    return;
  }
  if (g_e.forced) {
    event = g_e.forced;
    g_e.forced = 0;
  }
  dispatch_to(CLstep_top(), event);
}

void step_restart(CLstep_command* command) {
  if (!command) return;
  push(command);
  if (position_of(command) < 0) return;
  command->current = 0;
  enter_step(command, 0, true);
  g_e.swallow = true;
}

void step_force(int target) {
  if (FW_ASSERT(target == CLstep_cancel || target == CLstep_finish)) g_e.forced = target;
}

void step_swallow_next() { g_e.swallow = true; }

void coord_override_set(int label1, int label2, double value1, double value2) {
  CLcoord_takeover(take_typed, label1, label2, value1, value2);
}

void coord_override_clear() { CLcoord_takeover(nullptr, 0, 0, 0, 0); }

double typed_value(int which) { return FW_ASSERT(which == 0 || which == 1) ? g_e.typed[which] : 0; }

CLstep_command* CLstep_top() { return g_e.depth > 0 ? g_e.stack[g_e.depth - 1] : nullptr; }
int CLstep_depth() { return g_e.depth; }

void CLstep_press(Drawing* d, GraphicsStream* gs, EGpoint, EGpoint) {
  use(d, gs);
  step_event(CLstep_down);
}
void CLstep_release(Drawing* d, GraphicsStream* gs, int, EGpoint) {
  use(d, gs);
  step_event(CLstep_up);
}

void CLstep_end_of_mode(Drawing* d, GraphicsStream* gs) {
  // Cancelled from the top down; the mode change that runs this list
  // chooses the next mode itself.
  use(d, gs);
  g_e.abandoning = true;
  g_e.forced = 0;
  g_e.swallow = false;
  while (CLstep_command* top = CLstep_top()) {
    top->current = CLstep_cancel;
    cancel(top);
  }
  g_e.abandoning = false;
}

void CLstep_install(CLpress_fn press, CLfeedback_fn feedback) {
  if (press) CLset_button_down(press);
  else CLset_button_down(CLstep_press);
  if (press) CLadd_button_down(CLstep_press);
  CLset_button_up(CLstep_release);
  CLset_end_of_mode(CLstep_end_of_mode);
  if (feedback) CLset_xor_feedback(feedback);
  else CLclear_feedback_lists();
}

void CLstep_forget_drawing(const Drawing* d) {
  if (g_e.d == d) g_e.d = nullptr;
}

void CLstep_pointer_moved(Drawing* d, GraphicsStream* gs) {
  if (g_e.depth == 0) return;
  if (!moved_beyond(EIsettings_in_use().upclick_vs_drag_threshold)) return;
  use(d, gs);
  step_event(CLstep_move);
}

void CLreset_steps() {
  g_e.abandoning = true;
  while (CLstep_top()) pop(CLstep_top());
  g_e = Engine{};
}
