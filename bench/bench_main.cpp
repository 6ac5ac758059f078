// The main program of every benchmark: the headless host and the database
// are set up once, before any benchmark runs.
#include <benchmark/benchmark.h>

#include "CL/startup.h"
#include "headless_host.h"

int main(int argc, char** argv) {
  EIset_host(&FWheadless());
  CLinit_core();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
