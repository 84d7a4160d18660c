#pragma once
// Builds the telephony device side of the server (the serial caller-ID box and the device
// connection countdown, the telecom providers' sources over their replacement controls) for
// a server context.

#include <memory>

#include "ringhub/core/servercontext.h"
#include "ringhub/sources/deviceconnector.h"

class ProviderSources;

// The device connector and, beside it, the provider sources it owns, which the front hands to
// the windows' KT and LG U+ pages. The server takes the connector as its DeviceHooks; it owns
// its port and timers and lives on the calling (window) thread.
struct DeviceSide {
  std::unique_ptr<DeviceConnector> connector;
  ProviderSources* providers = nullptr;  // owned by `connector`
};
[[nodiscard]] DeviceSide CreateDeviceSide(ServerContext& context);

// The device connector alone, for callers that reach no provider source.
[[nodiscard]] std::unique_ptr<DeviceConnector> CreateDevice(ServerContext& context);
