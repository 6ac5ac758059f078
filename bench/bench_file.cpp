// The native drawing file at the size of a large design: 100,000
// characteristic points with their parameters, saved to and read from a
// disk file under /tmp, the sweep, the numbering and the resolution of the
// references included. Reports bytes of file per second each way.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/dwgfile.h"
#include "DB/lists.h"

namespace {

const std::string& file_path() {
  static const std::string path = "/tmp/fw_bench_file_" + std::to_string(::getpid()) + ".fw";
  return path;
}

long file_bytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fclose(f);
  return n;
}

Drawing* points_drawing(long n) {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  for (long i = 0; i < n; ++i) DBcreate_cpt(d, static_cast<double>(i % 317), static_cast<double>(i / 317) * 0.5);
  return d;
}

void BM_save_drawing(benchmark::State& state) {
  Drawing* d = points_drawing(state.range(0));
  for (auto _ : state) {
    if (DBsave_drawing_file(d, file_path().c_str(), nullptr) != 0) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file_bytes(file_path()));
  DBfree_drawing(d);
  UTflush_node_pool();
  std::remove(file_path().c_str());
}
BENCHMARK(BM_save_drawing)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_read_drawing(benchmark::State& state) {
  Drawing* d = points_drawing(state.range(0));
  DBsave_drawing_file(d, file_path().c_str(), nullptr);
  DBfree_drawing(d);
  DBset_active_drawing(nullptr);
  for (auto _ : state) {
    Drawing* r = DBopen_drawing_file(file_path().c_str(), nullptr);
    if (!r) state.SkipWithError("read failed");
    state.PauseTiming();
    DBfree_drawing(r);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file_bytes(file_path()));
  UTflush_node_pool();
  std::remove(file_path().c_str());
}
BENCHMARK(BM_read_drawing)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
