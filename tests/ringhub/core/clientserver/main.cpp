// The suites need a QCoreApplication for sockets and their event loop. Started by the
// single-instance tests as the other process, the executable runs no tests.
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "tests/ringhub/core/clientserver/otherinstance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (const int code = RunAsOtherInstance(argc, argv); code >= 0) return code;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
