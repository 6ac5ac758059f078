// A drawing shown in a recording window (one LU is one pixel; the view's
// top-left is the drawing point (-1, 5), one inch is 100 pixels), in Select
// mode, with helpers that build construction geometry and move the mouse
// in drawing coordinates.
#pragma once

#include "../EG/eg_fixture.h"
#include "CL/commands.h"
#include "CL/modes.h"
#include "CL/mouse.h"
#include "CL/snap.h"
#include "CL/pick.h"
#include "CL/select.h"
#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/SOLVE/params.h"
#include "EI/config.h"
#include "DB/lists.h"

struct CLtest : EGtest {
  void SetUp() override {
    UTflush_node_pool();  // the spare nodes count as live records
    EGtest::SetUp();
    DBset_no_undo_option(false);
    EIsettings_in_use().pre_select = 0;
    map();
    view_at(-1, 5);
    CLreset_commands();
    set_mode(d, gs, CLcmd_select);
    FWheadless().clear();
  }
  void TearDown() override {
    EXPECT_EQ(FWheadless().count(4011), 0) << "an assertion failed: " << FWheadless().last_text();
    EXPECT_EQ(FWheadless().count(4032), 0) << "a database problem was reported";
    CLreset_commands();
    CLset_dialog_runner(nullptr);
    CLpick_index_free(d);
    EIsettings_in_use().pre_select = 0;
    DBend_undo();
    EGtest::TearDown();
    UTflush_node_pool();
  }

  Char_pt* pt(double x, double y) { return DBcreate_cpt(d, x, y); }
  // A horizontal construction line at y, made through a scratch point.
  Hcline* hline(double y) {
    Char_pt* p = DBnew_cpt(d, 0, y);
    Hcline* line = DBnew_hcline(d, p);
    DBdiscard_new_param(d, p->yparam);
    DBdiscard_new_param(d, p->xparam);
    DBfree_genobj(p);
    DBinsert(d, line);
    return line;
  }
  Ccircle* circle(double x, double y, double r) {
    Ccircle* c = DBnew_ccircle(d, pt(x, y), r);
    DBinsert(d, c);
    return c;
  }

  // The device point of a drawing point.
  EGpoint device(double x, double y) { return gs_lp_to_dp(gs, gs_dwg_to_lp(gs, DBpoint{x, y})); }
  // One mouse message at a device point; `mods` are CLmod_ bits.
  void send(int message, EGpoint at, int mods = 0) {
    const int keys = ((mods & CLmod_shift) ? CLmk_shift : 0) | ((mods & CLmod_control) ? CLmk_control : 0);
    mouse_preprocess(d, gs, message, keys, CLpack_point(at.x, at.y));
  }
  void press(double x, double y, int mods = 0) { send(CLmsg_left_down, device(x, y), mods); }
  void release(double x, double y, int mods = 0) { send(CLmsg_left_up, device(x, y), mods); }
  void move(double x, double y) { send(CLmsg_move, device(x, y)); }
  void double_click(double x, double y) { send(CLmsg_left_double, device(x, y)); }
  void click(double x, double y, int mods = 0) {
    press(x, y, mods);
    release(x, y, mods);
  }
  // A press at (x, y), moves of (dx, dy) device pixels, the release there.
  void drag_pixels(double x, double y, int dx, int dy) {
    EGpoint p = device(x, y);
    send(CLmsg_left_down, p);
    send(CLmsg_move, EGpoint{p.x + dx / 2, p.y + dy / 2});
    send(CLmsg_move, EGpoint{p.x + dx, p.y + dy});
    send(CLmsg_left_up, EGpoint{p.x + dx, p.y + dy});
  }
  bool selected(const Genobj* e) const { return e->sel > 0; }
  // The text of the last prompt shown, "" when none.
  std::string last_prompt() const {
    const auto& events = FWheadless().events();
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->kind == FWheadless_host::Event::prompt) return it->text;
    return "";
  }
};
