// Evaluating and differentiating large expression trees, as the solver does
// once per pass for every residual: a sum of 2,500 terms sin(a)·b + c·c
// over 7,500 parameters (12,499 expression nodes), and a left-leaning chain
// of 10,000 '+' nodes (the shape of a long typed sum, as deep as it is
// long). Each benchmark reports nanoseconds per expression node.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/params.h"

namespace {

struct Tree {
  Drawing* drawing = nullptr;
  Genobj* root = nullptr;
  std::vector<Param*> params;
  long nodes = 0;  // expression nodes

  ~Tree() {
    DBfree_expression(root);
    DBset_active_drawing(nullptr);
    DBfree_drawing(drawing);
  }
  Param* param(double v) {
    return params.emplace_back(DBnew_param(DBcoefficient, DBparam_variable, v, drawing));
  }
  void add(Genobj* term, long term_nodes) {
    nodes += term_nodes;
    if (!root) {
      root = term;
      return;
    }
    root = DBbuild_from_template("+ab", {root, term}, drawing);
    ++nodes;
  }
};

Tree* make_tree(bool chain) {
  auto* t = new Tree;
  t->drawing = DBnew_drawing();
  DBset_active_drawing(t->drawing);
  if (chain) {
    t->add(t->param(1), 0);
    for (int i = 1; i <= 10000; ++i) t->add(t->param(i % 13), 0);
  } else {
    for (int i = 0; i < 2500; ++i) {
      Param* a = t->param(0.001 * i);
      Param* b = t->param(1.5);
      Param* c = t->param(-0.25 * i);
      t->add(DBbuild_from_template("+*Sab*cc", {a, b, c}, t->drawing), 4);
    }
  }
  return t;
}

// Times the loop by hand so the figure is plain nanoseconds per node.
template <class Body>
void per_node(benchmark::State& state, long nodes, Body body) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["ns_per_node"] = ns / (static_cast<double>(state.iterations()) * static_cast<double>(nodes));
}

void BM_eval(benchmark::State& state) {
  Tree* t = make_tree(state.range(0) != 0);
  per_node(state, t->nodes, [&] { benchmark::DoNotOptimize(DBeval(t->root)); });
  delete t;
}
BENCHMARK(BM_eval)->Arg(0)->ArgName("chain")->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_deriv(benchmark::State& state) {
  Tree* t = make_tree(state.range(0) != 0);
  Param* p = t->params[t->params.size() / 2];
  per_node(state, t->nodes, [&] { benchmark::DoNotOptimize(DBderiv(t->root, p)); });
  delete t;
}
BENCHMARK(BM_deriv)->Arg(0)->ArgName("chain")->Arg(1)->Unit(benchmark::kMicrosecond);

// The parameter walk that marks what a residual depends on.
void BM_walk(benchmark::State& state) {
  Tree* t = make_tree(state.range(0) != 0);
  per_node(state, t->nodes, [&] {
    long n = 0;
    DBfor_each_param(t->root, [&](Param*) { ++n; });
    benchmark::DoNotOptimize(n);
  });
  delete t;
}
BENCHMARK(BM_walk)->Arg(0)->ArgName("chain")->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
