// Committing a typed dimension value through the in-place editor: the
// value goes from the headless host's edit control through the commit
// (DBset_text, the dimension's text, the solve) as a user's Enter sends it.
// The drawing holds N rectangles, each with a fixed corner, its sides on
// construction lines and its width and height held by real dimensions; the
// first rectangle's width is typed, alternately 4 and 3, so that every
// commit moves geometry and re-solves the drawing.
//
// Counters: the dimensions in the drawing and the width last typed.
#include <benchmark/benchmark.h>

#include <string>

#include "CL/commands.h"
#include "CL/text_editor.h"
#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/CELEM/intersect.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DIM/dim.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/freeze.h"
#include "DB/undo.h"
#include "EG/gstream.h"
#include "headless_host.h"
#include "null_window.h"

namespace {

Cline* line_at(Drawing* d, double v, bool horizontal) {
  Char_pt at{};
  Param p{};
  p.value = v;
  (horizontal ? at.yparam : at.xparam) = &p;
  Cline* l = horizontal ? static_cast<Cline*>(DBnew_hcline(d, &at)) : static_cast<Cline*>(DBnew_vcline(d, &at));
  DBinsert(d, l);
  return l;
}

// A dimension put into the drawing as DBadd_dimension does, without its
// independence check (which looks at the whole drawing for every one added,
// and these are independent by construction).
Dimension* add(Drawing* d, Dimension* dim) {
  DBlink_constraint(d, dim->constraint);
  DBinsert(d, dim);
  DBinsert(d, dim->dim_text);
  DBrefresh_dimension_text(dim, d);
  return dim;
}

void BM_commit_dimension_value(benchmark::State& state) {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  Null_window window;
  GraphicsStream* gs = gs_create(&window);
  EGset_main_stream(gs);
  gs_begin(gs);
  gs_end(gs);
  Dimension* first = nullptr;
  const long n = state.range(0);
  for (long i = 0; i < n; ++i) {
    const double x = 5.0 * static_cast<double>(i % 100), y = 4.0 * static_cast<double>(i / 100);
    Cline* bottom = line_at(d, y, true);
    Cline* top = line_at(d, y + 2, true);
    Cline* left = line_at(d, x, false);
    Cline* right = line_at(d, x + 3, false);
    Char_pt* c0 = DBcpt_at_intersection(d, bottom, left, x, y);
    Char_pt* c1 = DBcpt_at_intersection(d, bottom, right, x + 3, y);
    DBcpt_at_intersection(d, top, right, x + 3, y + 2);
    Char_pt* c3 = DBcpt_at_intersection(d, top, left, x, y + 2);
    c0->fixed_point = 1;
    Dimension* w = add(d, DBnew_linear_dimension(d, c0, c1, DBdim_mode_horizontal));
    add(d, DBnew_linear_dimension(d, c0, c3, DBdim_mode_vertical));
    if (!first) first = w;
  }
  DBpropagate_freeze(d);
  DBend_undo();
  FWheadless_host& host = FWheadless();
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    state.PauseTiming();
    if (!CLopen_text_edit(d, gs, first->dim_text, EGpoint{0, 0})) {
      state.SkipWithError("no edit");
      break;
    }
    host.editor_select_all();
    host.editor_type(wide ? "4" : "3");
    state.ResumeTiming();
    CLclose_text_edit();  // Enter
  }
  state.counters["dimensions"] = static_cast<double>(2 * n);
  state.counters["width"] = DBeval(first->value);
  if (host.count(71) || host.count(72) || host.count(4011)) state.SkipWithError("the commit was refused");
  host.clear();
  CLeditor_stream_gone(gs);
  DBend_undo();
  gs_free(gs);
  EGset_main_stream(nullptr);
  DBset_active_drawing(nullptr);
  DBfree_drawing(d);
}

BENCHMARK(BM_commit_dimension_value)->Name("commit_dimension_value")->Arg(100)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
