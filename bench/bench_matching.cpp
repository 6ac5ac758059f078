// The list and graph routines at the sizes the solver meets: a maximum
// matching over a sparse random bipartite graph of 20,000 + 20,000 nodes
// with about three edges per node, and a merge sort of 100,000 list nodes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "DB/graph.h"
#include "DB/lists.h"

namespace {

void BM_max_matching(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(2024);
  std::vector<Genobj> tags(static_cast<size_t>(2 * n));
  Node* chain_a = nullptr;
  Node* chain_b = nullptr;
  std::vector<Node*> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) a[i] = UTnew_graph_node(&tags[i], &chain_a);
  for (int j = 0; j < n; ++j) b[j] = UTnew_graph_node(&tags[n + j], &chain_b);
  // Three edges per A node on average gives three per B node as well.
  for (long e = 0; e < 3L * n; ++e) UTjoin_nodes(a[rng() % n], b[rng() % n]);

  long matched = 0;
  for (auto _ : state) {
    matched = UTmax_matching(chain_a, chain_b);
    benchmark::DoNotOptimize(matched);
  }
  state.counters["matched"] = static_cast<double>(matched);
  UTfree_graph(chain_a);
  UTfree_graph(chain_b);
  UTflush_node_pool();
}
BENCHMARK(BM_max_matching)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_sort(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(7);
  std::vector<Genobj> records(static_cast<size_t>(n));
  for (Genobj& r : records) r.sel = static_cast<int32_t>(rng() % 1000);
  auto ascending = [](Genobj* x, Genobj* y) { return y->sel - x->sel; };
  for (auto _ : state) {
    state.PauseTiming();
    List* list = nullptr;
    for (Genobj& r : records) list = UTcons(&r, list);
    state.ResumeTiming();
    list = UTsort(list, ascending);
    benchmark::DoNotOptimize(list);
    state.PauseTiming();
    UTfree_list(list);
    state.ResumeTiming();
  }
  UTflush_node_pool();
}
BENCHMARK(BM_sort)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
