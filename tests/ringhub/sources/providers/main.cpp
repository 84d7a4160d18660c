// The provider suites run the Qt event loop for their simulators and clients; the LG U+ road
// records its calls on the program's shared Firebird server.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/sharedfirebird.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new SharedFirebird);
  return RUN_ALL_TESTS();
}
