// Snapping in a drawing of 110,000 elements (a grid of points, horizontal
// and vertical construction lines): the search a pointer move runs, which
// must cost what lies near the pointer.
#include <benchmark/benchmark.h>

#include "CL/pick.h"
#include "CL/snap.h"
#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/params.h"
#include "DB/rangetree.h"
#include "DB/undo.h"

namespace {

constexpr int kSide = 300;  // kSide x kSide points

template <class Make>
void add_line(Drawing* d, double x, double y, Make make) {
  Char_pt* p = DBnew_cpt(d, x, y);
  auto* line = make(d, p);
  DBdiscard_new_param(d, p->yparam);
  DBdiscard_new_param(d, p->xparam);
  DBfree_genobj(p);
  DBinsert(d, line);
}

Drawing* make_drawing() {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) DBcreate_cpt(d, i * 0.5, j * 0.5);
  for (int i = 0; i < 10000; ++i) {
    add_line(d, 0, i * 0.015, DBnew_hcline);
    add_line(d, i * 0.015, 0, DBnew_vcline);
  }
  return d;
}

void BM_snap_search(benchmark::State& state) {
  Drawing* d = make_drawing();
  d->settings.pick_tol = 0.1;
  snap_search(d, DBpoint{0, 0}, 1, 1, 1);  // builds the pick index
  long found = 0;
  int k = 0;
  for (auto _ : state) {
    double x = (k * 37 % kSide) * 0.5 + 0.01, y = (k * 91 % kSide) * 0.5 + 0.01;
    ++k;
    found += snap_search(d, DBpoint{x, y}, 1, 1, 1);
  }
  state.counters["slots_per_search"] = benchmark::Counter(static_cast<double>(found) / std::max(k, 1));
  CLpick_index_free(d);
  DBend_undo();
  DBcpt_tree_free(d);
  DBset_active_drawing(nullptr);
  DBfree_drawing(d);
}
BENCHMARK(BM_snap_search);

}  // namespace
