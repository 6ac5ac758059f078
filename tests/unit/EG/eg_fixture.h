// A drawing (inches, scale 1, the sheet ±34 × ±22 in) shown in a recording
// window of 800 × 600 pixels at 100 pixels per inch, so that one LU is one
// pixel and the dump reads in pixels too. The stream is the main one.
#pragma once

#include <string>

#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/rangetree.h"
#include "DB/undo.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EG/recording_device.h"
#include "db_fixture.h"

struct EGtest : DBtest {
  Drawing* d = nullptr;
  EGrecording_window* win = nullptr;
  GraphicsStream* gs = nullptr;

  void SetUp() override {
    DBtest::SetUp();
    EGreset_engine_state();
    EGset_command_id(0);
    EGset_screen_ppi(96);
    d = DBnew_drawing();
    DBset_active_drawing(d);
    make_window(800, 600, EGrecording_device::Config{});
  }
  void TearDown() override {
    gs_free(gs);
    delete win;
    EGset_command_id(0);
    EGreset_engine_state();
    DBend_undo();
    DBcpt_tree_free(d);
    DBfree_drawing(d);
    DBtest::TearDown();
  }

  // Replaces the window and stream with new ones.
  void make_window(int w, int h, const EGrecording_device::Config& config) {
    gs_free(gs);
    delete win;
    win = new EGrecording_window(w, h, config);
    gs = gs_create(win);
    EGset_main_stream(gs);
  }
  // Begins and ends once, so the stream is mapped; the record is cleared.
  void map() {
    gs_begin(gs);
    gs_end(gs);
    clear();
  }
  // A view of scale 100 LU per inch with its top-left at (x, y).
  void view_at(double x, double y) {
    gs_set_view(gs, x, y - 6, x + 8, y);
    clear();
  }
  void clear() {
    win->clear();
    FWheadless().clear();
  }
  std::string dump() const { return win->dump(); }
};
