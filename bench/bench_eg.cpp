// The mapping from drawing coordinates to logical units, which every element
// of every redraw goes through: the time of one point conversion, and of
// converting and drawing a polyline of 100,000 points into a device that
// keeps nothing (so the figure is the engine's own cost).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "null_window.h"

namespace {

constexpr int kPoints = 100000;

struct Scene {
  Drawing* d = nullptr;
  Null_window window;
  GraphicsStream* gs = nullptr;
  std::vector<DBpoint> points;
  Scene() {
    d = DBnew_drawing();
    DBset_active_drawing(d);
    gs = gs_create(&window);
    gs_begin(gs);
    gs_set_view(gs, -10, -7.5, 10, 7.5);
    gs_end(gs);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coord(-10, 10);
    for (int i = 0; i < kPoints; ++i) points.push_back(DBpoint{coord(rng), coord(rng)});
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_dwg_to_lp(benchmark::State& state) {
  Scene& s = scene();
  gs_begin(s.gs);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gs_dwg_to_lp(s.gs, s.points[i]));
    if (++i == s.points.size()) i = 0;
  }
  gs_end(s.gs);
}
BENCHMARK(BM_dwg_to_lp);

void BM_polyline_100k(benchmark::State& state) {
  Scene& s = scene();
  std::vector<EGpoint> lu(s.points.size());
  for (auto _ : state) {
    gs_begin(s.gs);
    for (size_t i = 0; i < s.points.size(); ++i) lu[i] = gs_dwg_to_lp(s.gs, s.points[i]);
    gs_polyline(s.gs, lu.data(), static_cast<int>(lu.size()));
    gs_end(s.gs);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_polyline_100k)->Unit(benchmark::kMicrosecond);

}  // namespace
