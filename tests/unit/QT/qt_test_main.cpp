// Test main of the desktop host and shell: a QApplication on the offscreen
// platform (no display needed), the headless host installed as in the other
// test programs (tests that need the Qt host install it themselves), and the
// database started.
#include <gtest/gtest.h>

#include <QApplication>

#include "CL/startup.h"
#include "headless_host.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  EIset_host(&FWheadless());
  CLinit_core();
  return RUN_ALL_TESTS();
}
