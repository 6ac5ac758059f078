// Modes: the record of callback lists that says what the mouse does while a
// command is in force, kept as a stack so that a nested command (a zoom
// window, a box being dragged) can run inside another and give it back.
//
// Each list holds up to six callbacks; a setter clears its list and stores
// one, an adder appends (a seventh is an assertion). The mouse layer
// (CL/mouse.h) calls them.
#pragma once

#include "CL/mouse.h"
#include "EG/device.h"

struct Drawing;
struct GraphicsStream;

// XOR feedback (drawn with the tracking pen pushed) and direct feedback
// (choosing its own pen): erase the figure at `old_pt` when `erase`, draw it
// at `new_pt` when `draw`.
using CLfeedback_fn = void (*)(Drawing* d, GraphicsStream* gs, int erase, EGpoint old_pt, int draw, EGpoint new_pt);
// A press: the previous pointer position and the new one (LU).
using CLpress_fn = void (*)(Drawing* d, GraphicsStream* gs, EGpoint previous, EGpoint pt);
// A release or double click: `message` carries the modifier bits.
using CLevent_fn = void (*)(Drawing* d, GraphicsStream* gs, int message, EGpoint pt);
// Called by the snapping layer with the point it is placing; 1 when taken.
using CLsnap_fn = int (*)(Drawing* d, GraphicsStream* gs, EGpoint* pt);
// The mode is being left.
using CLend_fn = void (*)(Drawing* d, GraphicsStream* gs);

constexpr int CLmode_list_max = 6;

template <class Fn>
struct CLmode_list {
  Fn fn[CLmode_list_max] = {};
  // Feedback only: the figure is on the screen at the mouse layer's last
  // point (so it is erased before it is drawn again).
  int shown[CLmode_list_max] = {};
  int count = 0;
};

struct CLmode {
  CLmode_list<CLfeedback_fn> xor_feedback;
  CLmode_list<CLfeedback_fn> direct_feedback;
  CLmode_list<CLpress_fn> button_down;
  CLmode_list<CLsnap_fn> snap_hook;
  CLmode_list<CLevent_fn> button_up;
  CLmode_list<CLevent_fn> double_click;
  CLmode_list<CLend_fn> end_of_mode;
  int saved_snap[6] = {};   // the snap mask and five codes of the outer mode
  int saved_command = 0;    // the outer mode's command id
  CLmode* outer = nullptr;  // the record underneath, for nested modes
};

// The record in force.
CLmode* CLcurrent_mode();
// How many records are stacked (1 outside nested modes).
int CLmode_depth();

// The setters and adders of the seven lists of the record in force.
void CLset_xor_feedback(CLfeedback_fn fn);
void CLadd_xor_feedback(CLfeedback_fn fn);
void CLset_direct_feedback(CLfeedback_fn fn);
void CLadd_direct_feedback(CLfeedback_fn fn);
void CLset_button_down(CLpress_fn fn);
void CLadd_button_down(CLpress_fn fn);
void CLset_snap_hook(CLsnap_fn fn);
void CLadd_snap_hook(CLsnap_fn fn);
void CLset_button_up(CLevent_fn fn);
void CLadd_button_up(CLevent_fn fn);
void CLset_double_click(CLevent_fn fn);
void CLadd_double_click(CLevent_fn fn);
void CLset_end_of_mode(CLend_fn fn);
void CLadd_end_of_mode(CLend_fn fn);
// Empties a list (none: every list).
void CLclear_button_up();
void CLclear_feedback_lists();

// Erases the feedback figures that are on the screen and empties both
// feedback lists.
void CLclear_feedback(Drawing* d, GraphicsStream* gs);
// Draws every feedback figure not yet shown at the mouse layer's last point.
void CLdraw_feedback(Drawing* d, GraphicsStream* gs);

// A nested mode: a fresh record over the one in force, which keeps its
// command id. pop_mode erases the nested feedback, discards the record,
// restores the outer command id and has the outer feedback drawn again.
void push_mode(Drawing* d, GraphicsStream* gs);
void pop_mode(Drawing* d, GraphicsStream* gs);
// Runs the end-of-mode list of the record in force and resets the stack to
// one fresh record (set_mode's part of the switch).
void CLleave_mode(Drawing* d, GraphicsStream* gs);
