// Test main: installs the headless host and starts the pool, as the programs
// do at start-up, then runs the cases in shuffled order.
#include <gtest/gtest.h>

#include "DB/startup.h"
#include "headless_host.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  EIset_host(&FWheadless());
  DBinit_database();
  return RUN_ALL_TESTS();
}
