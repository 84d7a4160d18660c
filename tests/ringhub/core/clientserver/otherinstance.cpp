/*
 * Each helper mode builds a SingleInstance on the folder argument and reports through its exit
 * code whether it became primary.
 */
#include "tests/ringhub/core/clientserver/otherinstance.h"

#include <QString>
#include <cstdlib>
#include <cstring>

#include "ringhub/core/singleinstance.h"

int RunAsOtherInstance(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--try-primary") == 0) {
    SingleInstance instance(QString::fromLocal8Bit(argv[2]));
    return instance.TryBecomePrimary() ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--crash-primary") == 0) {
    auto* instance = new SingleInstance(QString::fromLocal8Bit(argv[2]));
    if (!instance->TryBecomePrimary()) return 1;
    // The instance is leaked and _Exit runs no destructors or exit handlers, so its lock and
    // socket files stay behind.
    std::_Exit(0);
  }
  return -1;
}
