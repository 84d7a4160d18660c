/*
 * Builds the device connector around the provider sources and keeps a pointer to them beside it.
 */
#include "ringhub/sources/devicefactory.h"

#include "ringhub/sources/providersources.h"

DeviceSide CreateDeviceSide(ServerContext& context) {
  auto providers = std::make_unique<ProviderSources>(context, LoopbackControls(context));
  DeviceSide side;
  // The pointer is taken before the move and stays valid while the connector owns the sources.
  side.providers = providers.get();
  side.connector = std::make_unique<DeviceConnector>(context, std::move(providers));
  return side;
}

std::unique_ptr<DeviceConnector> CreateDevice(ServerContext& context) {
  return CreateDeviceSide(context).connector;
}
