#include "ringhub/sources/devicefactory.h"

std::unique_ptr<DeviceHooks> CreateDevice(ServerContext&, QObject*) {
  return std::make_unique<NullDevice>();
}
