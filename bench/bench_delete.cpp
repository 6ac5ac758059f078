// Deleting a selection from a large drawing: half of 100,000 object lines
// selected at once, and one line out of the same drawing. Both must cost one
// pass over the drawing, however many records go.
#include <benchmark/benchmark.h>

#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/OELEM/oelem.h"
#include "DB/delete.h"
#include "DB/grelem.h"
#include "DB/undo.h"
#include "DB/lists.h"

namespace {

Drawing* make_drawing(long lines, std::vector<Oline*>* made) {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  for (long i = 0; i < lines; ++i) {
    Oline* l = DBnew_oline(DBcreate_cpt(d, i * 0.1, 0), DBcreate_cpt(d, i * 0.1, 1));
    DBinsert(d, l);
    made->push_back(l);
  }
  return d;
}

void finish(Drawing* d) {
  DBend_undo();
  DBset_active_drawing(nullptr);
  DBfree_drawing(d);
  UTflush_node_pool();
}

void BM_delete_half(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Oline*> lines;
    Drawing* d = make_drawing(state.range(0), &lines);
    DBbegin_undo();
    for (size_t i = 0; i < lines.size(); i += 2) DBselect(lines[i], 1);
    state.ResumeTiming();
    DBdelete_selected(d);
    state.PauseTiming();
    finish(d);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_delete_half)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
