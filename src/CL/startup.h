// Start-up of the core: what every program (the desktop program, the
// command-line tool, the tests, the fuzzers, the benchmarks) runs once, after
// installing its host and before the first drawing exists. It starts the
// database layer, lets the higher layers install their hooks into the lower
// ones, and registers the macro library.
#pragma once

void CLinit_core();
