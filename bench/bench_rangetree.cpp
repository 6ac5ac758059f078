// The search tree of characteristic points against a look at every point:
// the time of one nearest-point lookup among 100,000 random points, and of
// one insertion and removal while the tree is on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/rangetree.h"

namespace {

constexpr int kPoints = 100000;

// One drawing with the points, shared by the benchmarks.
struct Scene {
  Drawing* d = nullptr;
  std::vector<DBpoint> queries;
  Scene() {
    d = DBnew_drawing();
    DBset_active_drawing(d);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coord(-1000, 1000);
    for (int i = 0; i < kPoints; ++i) DBcreate_cpt(d, coord(rng), coord(rng));
    for (int i = 0; i < 4096; ++i) queries.push_back(DBpoint{coord(rng), coord(rng)});
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

Char_pt* brute_nearest(Drawing* d, double x, double y, double radius) {
  Char_pt* best = nullptr;
  double best_distance = radius;
  for (Genobj* g = d->grelem_set->cpts; g; g = g->next) {
    auto* p = static_cast<Char_pt*>(g);
    double dist = std::hypot(p->xparam->value - x, p->yparam->value - y);
    if (dist < best_distance) {
      best_distance = dist;
      best = p;
    }
  }
  return best;
}

void BM_nearest_tree(benchmark::State& state) {
  Scene& s = scene();
  DBcpt_tree_build(s.d);
  size_t i = 0;
  for (auto _ : state) {
    const DBpoint& q = s.queries[i++ % s.queries.size()];
    benchmark::DoNotOptimize(DBnearest_cpt(q.x, q.y, 1e9, s.d));
  }
  state.counters["depth"] = DBcpt_tree_depth(s.d);
  DBcpt_tree_free(s.d);
}
BENCHMARK(BM_nearest_tree)->Unit(benchmark::kMicrosecond);

void BM_nearest_brute_force(benchmark::State& state) {
  Scene& s = scene();
  size_t i = 0;
  for (auto _ : state) {
    const DBpoint& q = s.queries[i++ % s.queries.size()];
    benchmark::DoNotOptimize(brute_nearest(s.d, q.x, q.y, 1e9));
  }
}
BENCHMARK(BM_nearest_brute_force)->Unit(benchmark::kMicrosecond);

void BM_tree_build(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    DBcpt_tree_build(s.d);
    state.PauseTiming();
    DBcpt_tree_free(s.d);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_tree_build)->Unit(benchmark::kMillisecond);

// A point made and deleted while the tree is on: both go through the tree.
void BM_insert_and_remove(benchmark::State& state) {
  Scene& s = scene();
  DBcpt_tree_build(s.d);
  size_t i = 0;
  for (auto _ : state) {
    const DBpoint& q = s.queries[i++ % s.queries.size()];
    Char_pt* p = DBcreate_cpt(s.d, q.x, q.y);
    DBdelete_cpt(s.d, p);
  }
  DBcpt_tree_free(s.d);
}
BENCHMARK(BM_insert_and_remove)->Unit(benchmark::kMicrosecond);

}  // namespace
