// Picking in a drawing of 120,000 elements (a grid of points, horizontal
// construction lines, construction circles): one pick through the index,
// and the index's build, which happens once after each command.
#include <benchmark/benchmark.h>

#include <vector>

#include "CL/pick.h"
#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/params.h"
#include "DB/rangetree.h"
#include "DB/undo.h"

namespace {

constexpr int kSide = 300;  // kSide x kSide points

Drawing* make_drawing() {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) DBcreate_cpt(d, i * 0.5, j * 0.5);
  for (int i = 0; i < 10000; ++i) {
    Char_pt* p = DBnew_cpt(d, 0, i * 0.015);
    Hcline* line = DBnew_hcline(d, p);
    DBdiscard_new_param(d, p->yparam);
    DBdiscard_new_param(d, p->xparam);
    DBfree_genobj(p);
    DBinsert(d, line);
  }
  for (int i = 0; i < 10000; ++i) {
    Ccircle* c = DBnew_ccircle(d, DBcreate_cpt(d, (i % 100) * 1.5, (i / 100) * 1.5), 0.3);
    DBinsert(d, c);
  }
  return d;
}

void free_drawing(Drawing* d) {
  CLpick_index_free(d);
  DBend_undo();
  DBcpt_tree_free(d);
  DBset_active_drawing(nullptr);
  DBfree_drawing(d);
}

void BM_pick_near(benchmark::State& state) {
  Drawing* d = make_drawing();
  std::vector<Genobj*> out;
  CLpick_near(d, DBpoint{0, 0}, 0.1, &out);  // builds the index
  long found = 0;
  int k = 0;
  for (auto _ : state) {
    double x = (k * 37 % kSide) * 0.5 + 0.01, y = (k * 91 % kSide) * 0.5 + 0.01;
    ++k;
    CLpick_near(d, DBpoint{x, y}, 0.1, &out);
    found += static_cast<long>(out.size());
  }
  state.counters["found_per_pick"] = benchmark::Counter(static_cast<double>(found) / std::max(k, 1));
  free_drawing(d);
}
BENCHMARK(BM_pick_near);

void BM_pick_index_build(benchmark::State& state) {
  Drawing* d = make_drawing();
  for (auto _ : state) {
    CLpick_index_drop();
    std::vector<Genobj*> selected;
    CLpick_index_ready(d, &selected);
  }
  free_drawing(d);
}
BENCHMARK(BM_pick_index_build)->Unit(benchmark::kMillisecond);

}  // namespace
