// Select mode, the program's resting state: a click picks the best element
// under the pointer, Shift-click adds or removes, a drag on empty space
// selects what a rubber-band box crosses, repeated clicks on one spot cycle
// through overlapping elements, and a drag that starts on the selection
// moves it (the solver re-solves the drawing at the release).
#pragma once

#include <vector>

#include "DB/grelem.h"
#include "EG/device.h"

struct Text_elem;
struct Drawing;
struct GraphicsStream;

// The Select-mode handlers.
void select_press(Drawing* d, GraphicsStream* gs, EGpoint previous, EGpoint pt);
void select_release(Drawing* d, GraphicsStream* gs, int message, EGpoint pt);
void box_release(Drawing* d, GraphicsStream* gs, int message, EGpoint pt);
void select_double_click(Drawing* d, GraphicsStream* gs, int message, EGpoint pt);
void select_end(Drawing* d, GraphicsStream* gs);
// Command 202: every visible element on a visible layer.
void select_all(Drawing* d);
// The candidate of highest priority, the nearer one among equals; none for
// an empty list.
Genobj* best_candidate(Drawing* d, const std::vector<Genobj*>& candidates, DBpoint p);
// Priority of an element under the pointer: texts 5, points 4, object
// elements 3, construction elements 2, regions 1, others 0.
int CLpick_priority(int type);

// Deselects every selected element.
void CLdeselect_all(Drawing* d);
// Selects or deselects one element through the selection layer (so that
// its set of selected elements stays whole).
void CLselect(Drawing* d, Genobj* element, int on);
// Brings the highlight of every element whose selection changed since the
// last call into line with its selection (through the element renderer).
void CLshow_selection_changes(Drawing* d, GraphicsStream* gs);
// The selected elements the selection layer knows.
std::vector<Genobj*> CLselection(Drawing* d);
// The selected text notes, dimension texts and equations, in selection order.
std::vector<Text_elem*> CLselected_texts(Drawing* d);

// What the last press and drag did, for the tests and the mouse layer.
struct CLselect_state {
  bool add = false;
  bool moved = false;
  bool dragging = false;
  bool pressed_on_selection = false;
  bool point_in_box = false;
  bool pending_deselection = false;
  int drag_kind = 0;
  Genobj* clicked_text = nullptr;
  Genobj* text_candidate = nullptr;
  Genobj* spline_candidate = nullptr;
  std::vector<Genobj*> candidates;
};
const CLselect_state& CLselect_status();
// Drag kinds.
enum : int {
  CLdrag_none = 0,
  CLdrag_point = 1,
  CLdrag_dim_text = 2,
  CLdrag_radius = 3,
  CLdrag_text = 4,
  CLdrag_clines = 5,
  CLdrag_points = 6,
};
// The half-side of the square the pointer must leave before a press
// becomes a drag, LU.
constexpr int CLmove_threshold = 7;

// Forgets the selection layer's state (a new drawing, the tests).
void CLreset_select();
