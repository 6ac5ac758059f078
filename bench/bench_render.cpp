// A full redraw of a drawing of 100,000 elements (points with their marks,
// construction lines and circles, object lines) into a device that keeps
// nothing, so the figure is the engine's own cost: the visibility test,
// the clipping and the mapping of every element, one redraw step each. And
// the walk of redraw_changed over the same drawing when nothing changed.
#include <benchmark/benchmark.h>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EG/render.h"
#include "null_window.h"

namespace {

constexpr int kSide = 200;  // a kSide x kSide grid of points: 40,000

// 40,000 points with their marks, 200 horizontal and 200 vertical lines,
// 19,900 construction circles and 39,800 object lines joining neighbours:
// 100,100 elements.
struct Scene {
  Drawing* d = nullptr;
  Null_window window;
  GraphicsStream* gs = nullptr;
  long elements = 0;
  Scene() {
    d = DBnew_drawing();
    DBset_active_drawing(d);
    d->visibility.layer_vis = 1;
    std::vector<Char_pt*> grid(kSide * kSide);
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        Char_pt* p = DBcreate_cpt(d, i * 0.1, j * 0.1);
        p->point_graphics = 1;
        grid[i * kSide + j] = p;
        ++elements;
      }
    for (int i = 0; i < kSide; ++i) {
      DBinsert(d, DBnew_hcline(d, grid[i]));
      DBinsert(d, DBnew_vcline(d, grid[i * kSide]));
      elements += 2;
    }
    for (int i = 0; i + 1 < kSide; ++i)
      for (int j = 0; j + 1 < kSide; j += 2) {
        DBinsert(d, DBnew_ccircle(d, grid[i * kSide + j], 0.04));
        ++elements;
      }
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j + 1 < kSide; ++j) {
        auto* l = DBnew<Oline>(DBoline);
        l->pt1 = grid[i * kSide + j];
        l->pt2 = grid[i * kSide + j + 1];
        DBinsert(d, l);
        ++elements;
      }
    gs = gs_create(&window);
    EGset_main_stream(gs);
    gs_begin(gs);
    gs_set_view(gs, -0.5, -0.5, 20.5, 20.5);
    gs_end(gs);
    redraw_changed(d);  // every element drawn once: none is new any more
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_full_redraw_100k(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    EGredraw* r = EGnew_redraw(s.d);
    gs_begin(s.gs);
    long steps = 1;
    while (!redraw_step(s.d, s.gs, r)) ++steps;
    gs_end(s.gs);
    EGfree_redraw(r);
    state.counters["steps"] = static_cast<double>(steps);
  }
  state.counters["elements"] = static_cast<double>(s.elements);
  state.SetItemsProcessed(state.iterations() * s.elements);
}
BENCHMARK(BM_full_redraw_100k)->Unit(benchmark::kMillisecond);

void BM_redraw_changed_nothing_changed_100k(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) redraw_changed(s.d);
  state.SetItemsProcessed(state.iterations() * s.elements);
}
BENCHMARK(BM_redraw_changed_nothing_changed_100k)->Unit(benchmark::kMillisecond);

}  // namespace
