// The macro interpreter's speed: a loop of one million iterations of
// arithmetic on variables, and the recursive fib(25) (242785 calls). The
// same two scripts in Lua 5.4 are the yardstick:
//
//   i = 0  s = 0  while i < 1000000 do s = s + i * 2 - 1  i = i + 1 end
//   function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end
#include <benchmark/benchmark.h>

#include <string>

#include "CC/MACRO/ml.h"
#include "DB/DRAWING/drawing.h"

namespace {

struct Setup {
  Setup() {
    DBset_active_drawing(DBnew_drawing());
    MLset_output([](const std::string&) {});
    MLrun_text("func fib() {\n  if ($1 < 2) return $1\n  return fib($1 - 1) + fib($1 - 2)\n}\n");
  }
};

void ensure_setup() { static Setup setup; }

void BM_macro_loop(benchmark::State& state) {
  ensure_setup();
  const std::string script = "i = 0\ns = 0\nwhile (i < 1000000) {\n  s = s + i * 2 - 1\n  i = i + 1\n}\n";
  for (auto _ : state) {
    if (MLrun_text(script) != MLrun_ok) state.SkipWithError("the loop failed");
  }
}
BENCHMARK(BM_macro_loop)->Unit(benchmark::kMillisecond);

void BM_macro_fib25(benchmark::State& state) {
  ensure_setup();
  for (auto _ : state) {
    if (MLrun_text("x = fib(25)\n") != MLrun_ok) state.SkipWithError("fib failed");
  }
}
BENCHMARK(BM_macro_fib25)->Unit(benchmark::kMillisecond);

}  // namespace
