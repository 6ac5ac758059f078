// Step commands: the small engine under every command that needs several
// clicks in a fixed order. A step command is a table of steps, each with a
// prompt, a cursor, a snap setting and a target step for each event it
// answers; the engine keeps a short stack of them (a sub-command runs on
// top of the command that asked for it) and moves the top one from step to
// step as the mouse layer feeds it events.
//
// The mouse layer hands over moves (once the pointer has left the press
// point by more than UpclickVsDragThreshold); presses and releases reach
// the engine through the feeders a command adds to its mode record, and a
// change of mode abandons every step command through the end-of-mode list.
#pragma once

#include <vector>

#include "CL/modes.h"
#include "EG/device.h"

struct Drawing;
struct GraphicsStream;

// Events (the mouse messages and keys that drive the steps).
enum : int {
  CLstep_enter_key = 13,
  CLstep_move = 512,
  CLstep_down = 513,
  CLstep_up = 514,
  CLstep_right = 516,
  CLstep_resume = 1074,  // a step command above this one ended
};
// Targets and the "none" values of a step's fields.
enum : int {
  CLstep_cancel = 65531,
  CLstep_finish = 65532,
  CLstep_stay = 65533,  // no transition
  CLstep_none = 65534,
};
constexpr int CLstep_stack_max = 4;

using CLstep_fn = void (*)(Drawing* d, GraphicsStream* gs);

struct CLstep {
  CLstep_fn enter = nullptr;
  CLstep_fn leave = nullptr;
  int snap[4] = {CLstep_none, CLstep_none, CLstep_none, CLstep_none};
  int prompt = CLstep_none;
  int cursor = CLstep_none;
  int on_down = CLstep_stay;
  int on_up = CLstep_stay;
  int on_move = CLstep_stay;
  int on_enter = CLstep_stay;
  int on_resume = CLstep_stay;
};

struct CLstep_command {
  CLstep_fn finish = nullptr;
  CLstep_fn cancel = nullptr;
  int saved_cursor = 0;
  int saved_coord_mode = 0;
  int current = CLstep_none;
  std::vector<CLstep> steps;
};

// A command of `count` steps, every field none. Commands are built once
// and reused; the caller owns it.
CLstep_command* step_command_new(int count);
void step_command_free(CLstep_command* command);

void step_set_prompt(CLstep_command* command, int step, int id);
void step_set_cursor(CLstep_command* command, int step, int id);
// The snap palette on entering the step: on-mask, active mask and two codes.
void step_set_snap(CLstep_command* command, int step, int on_mask, int active, int code1, int code2);
// Event 13, 512, 513, 514 or 1074 leads to `target`; other events are
// ignored.
void step_set_transition(CLstep_command* command, int step, int event, int target);
void step_set_enter(CLstep_command* command, int step, CLstep_fn fn);
void step_set_leave(CLstep_command* command, int step, CLstep_fn fn);

// Pushes the command (lifting it when it is already on the stack) and
// enters step 0 as the first step of a run.
void step_command_start(Drawing* d, GraphicsStream* gs, CLstep_command* command, CLstep_fn finish, CLstep_fn cancel);
// Dispatches an event to the top command.
void step_event(int event);
// Lifts the command to the top, enters step 0 and ignores the next event.
void step_restart(CLstep_command* command);
// The next dispatched event becomes a cancel or a finish.
void step_force(int target);
// The next dispatched event is ignored.
void step_swallow_next();

// The coordinate boxes taken over for typed numbers (a displacement, an
// angle, scale factors): two label string ids and two starting values.
// Enter in a box then stores the two numbers as the typed values and sends
// event 13 to the top command instead of clicking. The override ends with
// coord_override_clear, and when the last step command ends.
void coord_override_set(int label1, int label2, double value1, double value2);
void coord_override_clear();
// Typed value 0 or 1.
double typed_value(int which);

// The command on top (none when no step command runs), the stack's depth.
CLstep_command* CLstep_top();
int CLstep_depth();

// Feeders for a command's mode record: a press and a release become
// events 513 and 514; the end of the mode abandons every step command
// (their cancel callbacks run; the mode change itself is the caller's).
void CLstep_press(Drawing* d, GraphicsStream* gs, EGpoint previous, EGpoint pt);
void CLstep_release(Drawing* d, GraphicsStream* gs, int message, EGpoint pt);
void CLstep_end_of_mode(Drawing* d, GraphicsStream* gs);
// Fills the mode record in force for a step command: the command's own
// press handler and then the press feeder (a step sees the press once the
// command has acted on it), the release feeder, the end of the mode, and
// the command's rubber band as the XOR feedback.
void CLstep_install(CLpress_fn press, CLfeedback_fn feedback);
// The drawing is about to be saved or freed: the engine forgets it, and
// the callbacks of a command cancelled later are given none.
void CLstep_forget_drawing(const Drawing* d);
// The mouse layer: the pointer moved (512 once it is beyond the drag
// threshold of the press point).
void CLstep_pointer_moved(Drawing* d, GraphicsStream* gs);

// Tests: no step command, nothing forced or swallowed.
void CLreset_steps();
