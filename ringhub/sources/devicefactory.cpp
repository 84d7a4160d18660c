#include "ringhub/sources/devicefactory.h"

#include "ringhub/sources/providersources.h"

std::unique_ptr<DeviceConnector> CreateDevice(ServerContext& context) {
  return std::make_unique<DeviceConnector>(
      context, std::make_unique<ProviderSources>(context, LoopbackControls(context)));
}
