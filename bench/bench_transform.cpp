// Moving one filleted object line in a drawing of polylines with their
// corners filleted and their points on horizontal construction lines: the
// procedure's walks over the drawing, the rigid ties, the solve and the fillet
// upkeep, for drawings of growing size.
#include <benchmark/benchmark.h>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/OELEM/oelem.h"
#include "DB/SOLVE/params.h"
#include "DB/grelem.h"
#include "DB/rangetree.h"
#include "DB/transform.h"
#include "DB/undo.h"

namespace {

// n corners of a zigzag, every third point on a horizontal line of its own.
Drawing* make_drawing(int n, Oline** first) {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  Char_pt* prev = DBcreate_cpt(d, 0, 0);
  Oline* before = nullptr;
  for (int i = 1; i <= n; ++i) {
    Char_pt* p = DBcreate_cpt(d, i, i % 2);
    Oline* l = DBnew_oline(prev, p);
    DBinsert(d, l);
    if (before) DBfillet_corner(d, before, l, i % 2, 0.1);
    if (i % 3 == 0) {
      Hcline* h = DBnew_hcline(d, p);
      DBinsert(d, h);
      if (Constraint* k = DBmake_thru_constraint(d, h, p)) DBadd(d, k);
    }
    if (!*first) *first = l;
    before = l;
    prev = p;
  }
  return d;
}

void BM_move_filleted_line(benchmark::State& state) {
  Oline* first = nullptr;
  Drawing* d = make_drawing(static_cast<int>(state.range(0)), &first);
  DBselect(first, 1);
  double dy = 0.25;
  for (auto _ : state) {
    DBend_undo();
    DBbegin_undo();
    benchmark::DoNotOptimize(DBmove_selection(d, 0, dy));
    dy = -dy;
  }
  DBend_undo();
  DBcpt_tree_free(d);
  DBset_active_drawing(nullptr);
  DBfree_drawing(d);
}
BENCHMARK(BM_move_filleted_line)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
