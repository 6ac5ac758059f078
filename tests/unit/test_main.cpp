// Test main: installs the headless host and starts the pool, as the programs
// do at start-up, then runs the cases in shuffled order.
#include <gtest/gtest.h>

#include "CL/startup.h"
#include "headless_host.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  EIset_host(&FWheadless());
  CLinit_core();
  return RUN_ALL_TESTS();
}
