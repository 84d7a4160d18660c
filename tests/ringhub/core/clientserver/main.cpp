// The suites need a QCoreApplication for sockets and their event loop.
//
// The executable doubles as the "other process" of the single-instance tests:
//   --try-primary DIR    exit 0 when it became the primary instance, 1 otherwise
//   --crash-primary DIR  become primary, then end without any clean-up, as a crash would
#include <QCoreApplication>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "ringhub/core/singleinstance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--try-primary") == 0) {
    SingleInstance instance(QString::fromLocal8Bit(argv[2]));
    return instance.TryBecomePrimary() ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--crash-primary") == 0) {
    auto* instance = new SingleInstance(QString::fromLocal8Bit(argv[2]));
    if (!instance->TryBecomePrimary()) return 1;
    std::_Exit(0);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
