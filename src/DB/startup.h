// Start-up of the database layer: what every program (the desktop program,
// the command-line tool, the tests, the fuzzers, the benchmarks) runs once,
// after installing its host and before the first drawing exists.
#pragma once

void DBinit_database();
