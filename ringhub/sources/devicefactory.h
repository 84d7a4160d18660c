#pragma once
// Builds the telephony device side of the server (the serial caller-ID box and the device
// connection countdown, the telecom providers' sources over their replacement controls) for
// a server context.

#include <memory>

#include "ringhub/core/servercontext.h"
#include "ringhub/sources/deviceconnector.h"

// The device connector itself, so that callers reach its countdown and providers without a
// cast; the server takes it as its DeviceHooks. It owns its port and timers and lives on the
// calling (window) thread.
[[nodiscard]] std::unique_ptr<DeviceConnector> CreateDevice(ServerContext& context);
