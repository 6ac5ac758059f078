// The mouse layer: pre-processing of the drawing window's mouse messages,
// the dispatcher with its fixed order (feedback erased, handlers, feedback
// drawn again), the click/drag test, Enter as a click, and the coordinate
// boxes of the document line with their four modes.
#include "CL/mouse.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CL/commands.h"
#include "CL/modes.h"
#include "CL/select.h"
#include "CL/snap.h"
#include "CL/step.h"
#include "CL/text_editor.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/settings.h"
#include "DB/DRAWING/units.h"
#include "EG/gstream.h"
#include "EI/config.h"
#include "EI/ei.h"
#include "EI/separators.h"

namespace {

struct Pointer {
  EGpoint current{0, 0};
  EGpoint previous{0, 0};
  EGpoint button_down{0, 0};
  int last_message = 0;
  EGpoint last_lu{0, 0};  // where the feedback was last drawn
  bool have_point = false;
  bool shift = false;
  bool ctrl = false;
  bool left_down = false;
  bool drag_snap = false;
  bool typed_click = false;
  DBpoint typed{0, 0};
  bool dragging = false;
  bool grid_suspended = false;
};
Pointer g_p;
CLcoord_boxes g_c;
struct Takeover {
  CLcoord_taker take = nullptr;
  int labels[2] = {0, 0};
};
Takeover g_take;
int g_running = 0;  // depth of handler lists running

template <class Fn, class... Args>
void run_list(const CLmode_list<Fn>& live, Args... args) {
  CLmode_list<Fn> list = live;  // a handler may change the lists
  struct Running {
    Running() { ++g_running; }
    ~Running() { --g_running; }
  } running;
  for (int i = 0; i < list.count; ++i) list.fn[i](args...);
}

constexpr double kDegree = 0.017453292522100695;

// Element-creation modes: their tracking marks are erased around a press.
bool creation_mode(int id) { return (id >= 400 && id <= 404) || (id >= 407 && id <= 499); }

bool grid_applies(const Drawing* d) {
  if (g_p.drag_snap) return true;
  const int id = CLcurrent_command();
  return d->settings.snap_enabled && id != CLcmd_select && id != CLcmd_zoom_window && !g_p.grid_suspended;
}

bool on_sheet(const Drawing* d, DBpoint p) {
  return DBget_dwg_xmin(d) <= p.x && p.x <= DBget_dwg_xmax(d) && DBget_dwg_ymin(d) <= p.y && p.y <= DBget_dwg_ymax(d);
}

void remember_drawn(EGpoint lu) {
  g_p.last_lu = lu;
  g_p.have_point = true;
}

// A move of the feedback to `lu` (or its first drawing there).
void move_feedback(Drawing* d, GraphicsStream* gs, EGpoint lu) {
  feedback_update(d, gs, g_p.have_point ? 1 : 0, g_p.last_lu, 1, lu);
  remember_drawn(lu);
}

void erase_feedback(Drawing* d, GraphicsStream* gs) {
  if (g_p.have_point) feedback_update(d, gs, 1, g_p.last_lu, 0, g_p.last_lu);
}

// After the handlers: a grid-snapped drag they started takes the grid
// position now; the feedback is drawn there.
EGpoint after_handlers(Drawing* d, GraphicsStream* gs, EGpoint lu) {
  if (g_p.drag_snap && !g_p.typed_click) {
    lu = gs_dwg_to_lp_no_beep(gs, grid_snap(d, gs, gs_lp_to_dwg(gs, lu)));
    g_p.current = lu;
  }
  feedback_update(d, gs, 0, lu, 1, lu);
  remember_drawn(lu);
  return lu;
}

// --- coordinate text --------------------------------------------------------------------------

bool entry_char(int ch) {
  if ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-') return true;
  const char* sep = EIdecimal_separator();
  return ch == sep[0] || ch == '.' || ch == 'e' || ch == 'E';
}

// A box's text as a number: the locale's decimal separator read as '.';
// the whole text must be one finite number.
bool read_number(const std::string& text, double* value) {
  std::string s = text;
  const std::string sep = EIdecimal_separator();
  if (sep != ".")
    for (size_t at = s.find(sep); at != std::string::npos; at = s.find(sep, at + 1)) s.replace(at, sep.size(), ".");
  const char* begin = s.c_str();
  while (*begin == ' ') ++begin;
  if (!*begin) return false;
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  while (end && *end == ' ') ++end;
  if (!end || *end || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// A value in the locale's format: up to six decimals, no trailing zeros.
std::string format_number(double v) {
  if (std::fabs(v) < 5e-7) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  const size_t dot = s.find('.');
  if (dot != std::string::npos) s.replace(dot, 1, EIdecimal_separator());
  return s;
}

void show_boxes() { EIcoord_boxes(CLcoord_label(0), g_c.text[0], CLcoord_label(1), g_c.text[1], g_c.focus); }

// An angle typed or shown in the drawing's unit, to and from radians.
double angle_in(const Drawing* d, double a) {
  const int unit = d ? d->settings.angle : DBangle_degrees;
  if (unit == DBangle_degrees) a *= kDegree;
  else if (unit != DBangle_radians) FW_ASSERT(false && "angle unit neither degrees nor radians");
  if (a > 32767) {
    a = 32767;
    EIbeep();
  }
  return a;
}
double angle_out(const Drawing* d, double a) { return d && d->settings.angle == DBangle_radians ? a : a / kDegree; }

// The one selected point, for the base of the relative modes.
bool selected_point(Drawing* d, DBpoint* at) {
  if (!d) return false;
  std::vector<Genobj*> sel = CLselection(d);
  if (sel.size() != 1 || sel[0]->type != DBchar_pt) return false;
  *at = DBcpt_position(static_cast<Char_pt*>(sel[0]));
  return true;
}

}  // namespace

int32_t CLpack_point(int x, int y) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                              static_cast<uint16_t>(x));
}

// --- pre-processing ---------------------------------------------------------------------------

int mouse_preprocess(Drawing* d, GraphicsStream* gs, int message, int key_bits, int32_t packed_point) {
  if (!d || !gs || !gs->mapped) return 0;
  if (message >= CLmsg_middle_down && message <= CLmsg_middle_double) return 1;
  g_p.shift = (key_bits & CLmk_shift) != 0;
  g_p.ctrl = (key_bits & CLmk_control) != 0;
  const int x = static_cast<int16_t>(packed_point & 0xffff);
  const int y = static_cast<int16_t>((static_cast<uint32_t>(packed_point) >> 16) & 0xffff);
  EGpoint lu = gs_dp_to_lp(gs, EGpoint{x, y});
  if (grid_applies(d)) lu = gs_dwg_to_lp_no_beep(gs, grid_snap(d, gs, gs_lp_to_dwg(gs, lu)));
  g_p.previous = g_p.have_point ? g_p.current : lu;
  g_p.current = lu;
  switch (message) {
    case CLmsg_left_down:
      g_p.left_down = true;
      g_p.button_down = lu;
      break;
    case CLmsg_left_up:
      g_p.left_down = false;
      if (g_p.last_message == CLmsg_left_double) {
        // The second release of a double click: its press came as the
        // double click.
        g_p.last_message = message;
        g_p.button_down = lu;
        return 1;
      }
      break;
    case CLmsg_left_double: g_p.left_down = true; break;
    default: break;
  }
  mouse_dispatch(d, gs, message, &lu);
  // The release is remembered after its handlers, which still ask how far
  // the pointer went since the press.
  if (message == CLmsg_left_up) g_p.button_down = lu;
  g_p.last_message = message;
  return 1;
}

// --- dispatch ----------------------------------------------------------------------------------

void mouse_dispatch(Drawing* d, GraphicsStream* gs, int message, const EGpoint* at) {
  if (!d || !gs) return;
  const EGpoint lu = at ? *at : g_p.current;
  const DBpoint p = CLclick_point(gs, lu);
  switch (message) {
    case CLmsg_move: {
      if (g_p.have_point && lu == g_p.last_lu) return;
      CLstep_pointer_moved(d, gs);
      CLcoord_show(d, p);
      CLsnap_erase_mark(gs);
      move_feedback(d, gs, lu);
      if (d->settings.cursor_feedback_on && !g_p.typed_click) CLsnap_track(d, gs, p);
      return;
    }
    case CLmsg_left_down: {
      if (!on_sheet(d, p)) {
        EIbeep();
        return;
      }
      // A click outside the text being typed ends its edit; when the user
      // goes on editing a refused text, the click does nothing more.
      if (CLtext_edit_open()) {
        CLclose_text_edit();
        if (CLtext_edit_open()) return;
      }
      const EGpoint previous = g_p.have_point ? g_p.last_lu : lu;
      // A move not yet shown is processed first.
      if (!g_p.have_point || !(lu == g_p.last_lu)) move_feedback(d, gs, lu);
      erase_feedback(d, gs);
      const bool creating = creation_mode(CLcurrent_command());
      CLsnap_erase_mark(gs);
      run_list(CLcurrent_mode()->button_down, d, gs, previous, lu);
      const EGpoint now = after_handlers(d, gs, lu);
      if (creating) CLsnap_erase_mark(gs);
      CLcoord_show(d, CLclick_point(gs, now));
      return;
    }
    case CLmsg_left_up: {
      erase_feedback(d, gs);
      CLsnap_erase_mark(gs);
      run_list(CLcurrent_mode()->button_up, d, gs, CLmouse_modifiers(), lu);
      const EGpoint now = after_handlers(d, gs, lu);
      CLcoord_show(d, CLclick_point(gs, now));
      return;
    }
    case CLmsg_left_double: {
      run_list(CLcurrent_mode()->double_click, d, gs, CLmouse_modifiers(), lu);
      CLcoord_show(d, p);
      return;
    }
    case CLmsg_right_down:
      // Cancel: whatever runs ends and Select mode starts.
      g_p.typed_click = false;
      CLsnap_erase_mark(gs);
      dispatch_command(CLcmd_select, d, gs);
      return;
    default: return;  // right up, right double click, the middle button
  }
}

bool moved_beyond(int threshold) {
  return std::abs(g_p.current.x - g_p.button_down.x) + std::abs(g_p.current.y - g_p.button_down.y) > threshold;
}

bool pointer_moved() { return !(g_p.current == g_p.previous); }

// --- the pointer state --------------------------------------------------------------------------

bool CLleft_button_down() { return g_p.left_down; }
int CLmouse_modifiers() { return (g_p.shift ? CLmod_shift : 0) | (g_p.ctrl ? CLmod_control : 0); }
EGpoint CLlast_point() { return g_p.last_lu; }
bool CLpointer_known() { return g_p.have_point; }
EGpoint CLcurrent_point() { return g_p.current; }
EGpoint CLbutton_down_point() { return g_p.button_down; }
DBpoint CLclick_point(GraphicsStream* gs, EGpoint lu) {
  if (g_p.typed_click) return g_p.typed;
  return gs ? gs_lp_to_dwg(gs, lu) : DBpoint{0, 0};
}
bool CLtyped_click() { return g_p.typed_click; }
bool CLhandlers_running() { return g_running > 0; }
void CLset_dragging(bool on) { g_p.dragging = on; }
void CLstart_drag_snap(Drawing* d) { g_p.drag_snap = d && d->settings.snap_enabled; }
void CLend_drag_snap() { g_p.drag_snap = false; }
bool CLdrag_snap() { return g_p.drag_snap; }
void CLsuspend_grid(bool on) { g_p.grid_suspended = on; }
void CLset_key_state(int modifiers) {
  g_p.shift = (modifiers & CLmod_shift) != 0;
  g_p.ctrl = (modifiers & CLmod_control) != 0;
}

void CLreset_mouse() {
  // The pointer stays where it is; what the old mode started goes.
  g_p.left_down = false;
  g_p.drag_snap = false;
  g_p.dragging = false;
  g_p.grid_suspended = false;
  g_p.have_point = false;
  // A step command's hold on the boxes ends with its mode.
  if (g_take.take) CLcoord_takeover(nullptr, 0, 0, 0, 0);
}

void CLreset_pointer() {
  g_p = Pointer{};
  g_running = 0;
  g_c = CLcoord_boxes{};
  g_take = Takeover{};
}

// --- keys ----------------------------------------------------------------------------------------

namespace {

// A left press and release at `lu`, as a click there.
void click_at(Drawing* d, GraphicsStream* gs, EGpoint lu) {
  g_p.left_down = true;
  g_p.button_down = lu;
  mouse_dispatch(d, gs, CLmsg_left_down, &lu);
  g_p.left_down = false;
  mouse_dispatch(d, gs, CLmsg_left_up, &lu);
  g_p.last_message = CLmsg_left_up;
}

}  // namespace

int CLenter_key(Drawing* d, GraphicsStream* gs) {
  if (!d || !gs || !gs->mapped) return 0;
  if (CLcurrent_command() == CLcmd_select && CLpending_command()) {
    finish_pending(d, gs);
    return 1;
  }
  const EGpoint lu = g_p.current;
  g_p.previous = lu;
  click_at(d, gs, lu);
  return 1;
}

// --- coordinate entry ----------------------------------------------------------------------------

const CLcoord_boxes& CLcoord_state() { return g_c; }

const char* CLcoord_label(int box) {
  if (g_take.take) return EIstring(g_take.labels[box ? 1 : 0]);
  static const int labels[4][2] = {{3411, 3415}, {3413, 3417}, {3412, 3416}, {3414, 3418}};
  return EIstring(labels[g_c.mode & 3][box ? 1 : 0]);
}

void coord_entry_start(int first) {
  g_c.focus = 1;
  g_c.all_selected = true;
  if (first) CLcoord_type(first);
  show_boxes();
}

void CLcoord_type(int ch) {
  if (g_c.focus == 0) {
    if (entry_char(ch)) coord_entry_start(ch);
    return;
  }
  std::string& text = g_c.text[g_c.focus - 1];
  if (ch == '\b') {
    if (g_c.all_selected) text.clear();
    else if (!text.empty()) text.pop_back();
  } else if (entry_char(ch) || ch == ' ') {
    if (g_c.all_selected) text.clear();
    text.push_back(static_cast<char>(ch));
  } else {
    EIbeep();
    return;
  }
  g_c.all_selected = false;
  show_boxes();
}

void CLcoord_tab(Drawing* d, GraphicsStream* gs) {
  if (g_p.dragging) {
    EIwarning(401);
    g_p.typed_click = false;
    if (d) dispatch_command(CLcmd_select, d, gs);
    return;
  }
  g_c.focus = g_c.focus == 0 ? 1 : 3 - g_c.focus;
  g_c.all_selected = true;
  show_boxes();
}

void CLcoord_escape(GraphicsStream* gs) {
  (void)gs;
  g_c.focus = 0;
  g_c.all_selected = false;
  show_boxes();
}

DBpoint CLcoord_to_point(const Drawing* d, double first, double second) {
  switch (g_c.mode) {
    case CLcoord_polar: {
      const double a = angle_in(d, second);
      return DBpoint{first * std::cos(a), first * std::sin(a)};
    }
    case CLcoord_dxy: return DBpoint{g_c.base.x + first, g_c.base.y + second};
    case CLcoord_dpolar: {
      const double a = angle_in(d, second);
      return DBpoint{g_c.base.x + first * std::cos(a), g_c.base.y + first * std::sin(a)};
    }
    default: return DBpoint{first, second};
  }
}

int coord_entry_commit(Drawing* d, GraphicsStream* gs, bool control) {
  if (!d || !gs || !gs->mapped) return 0;
  double v[2];
  for (int i = 0; i < 2; ++i) {
    if (!read_number(g_c.text[i], &v[i])) {
      // A box that holds no number is not a click at zero.
      EIbeep();
      if (g_c.focus == 0) g_c.focus = i + 1;
      g_c.all_selected = true;
      show_boxes();
      return 0;
    }
  }
  for (int i = 0; i < 2; ++i) g_c.text[i] = format_number(v[i]);
  g_c.focus = 0;
  g_c.all_selected = false;
  show_boxes();
  if (g_take.take) {
    g_take.take(d, gs, v[0], v[1]);
    return 1;
  }
  const DBpoint at = CLcoord_to_point(d, v[0], v[1]);
  if (control) g_p.ctrl = true;

  // The typed point is a click there: a move, a press and a release.
  const int32_t hilight = d->settings.hilight_celems, guides = d->settings.guidelines_on;
  d->settings.hilight_celems = 0;
  d->settings.guidelines_on = 0;
  const bool was_typed = g_p.typed_click;
  g_p.typed_click = true;
  g_p.typed = at;
  const EGpoint lu = gs_dwg_to_lp_no_beep(gs, at);
  g_p.previous = g_p.current;
  g_p.current = lu;
  mouse_dispatch(d, gs, CLmsg_move, &lu);
  click_at(d, gs, lu);
  g_p.typed_click = was_typed;
  d->settings.hilight_celems = hilight;
  d->settings.guidelines_on = guides;
  return 1;
}

void coord_mode_set(int mode, DBpoint base) {
  g_c.mode = mode & 3;
  g_c.base = base;
  show_boxes();
}

void CLcoord_takeover(CLcoord_taker take, int label1_id, int label2_id, double first, double second) {
  g_take.take = take;
  g_take.labels[0] = label1_id;
  g_take.labels[1] = label2_id;
  g_c.focus = 0;
  g_c.all_selected = false;
  if (take) {
    g_c.text[0] = format_number(first);
    g_c.text[1] = format_number(second);
  }
  show_boxes();
}

bool CLcoord_taken() { return g_take.take != nullptr; }

void CLcoord_next_mode(Drawing* d, GraphicsStream* gs, bool back) {
  if (g_take.take) {
    EIbeep();
    return;
  }
  int mode = (g_c.mode + (back ? 3 : 1)) & 3;
  DBpoint base{0, 0};
  if (!selected_point(d, &base) && mode >= CLcoord_dxy) mode -= 2;
  coord_mode_set(mode, base);
  const bool typing = g_c.focus != 0;
  g_c.focus = 0;
  if (g_p.have_point && gs) CLcoord_show(d, CLclick_point(gs, g_p.last_lu));
  if (typing) g_c.focus = 1;
  show_boxes();
}

void CLcoord_show(const Drawing* d, DBpoint at) {
  if (g_c.focus != 0 || g_take.take) return;
  double v[2];
  switch (g_c.mode) {
    case CLcoord_polar:
      v[0] = std::hypot(at.x, at.y);
      v[1] = angle_out(d, std::atan2(at.y, at.x));
      break;
    case CLcoord_dxy:
      v[0] = at.x - g_c.base.x;
      v[1] = at.y - g_c.base.y;
      break;
    case CLcoord_dpolar:
      v[0] = std::hypot(at.x - g_c.base.x, at.y - g_c.base.y);
      v[1] = angle_out(d, std::atan2(at.y - g_c.base.y, at.x - g_c.base.x));
      break;
    default:
      v[0] = at.x;
      v[1] = at.y;
  }
  for (int i = 0; i < 2; ++i) g_c.text[i] = format_number(v[i]);
  show_boxes();
}
