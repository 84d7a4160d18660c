#pragma once
// Builds the telephony device side of the server (the serial caller-ID box and the device
// connection countdown, the telecom providers' sources over their replacement controls) for
// a server context.

#include <QObject>
#include <memory>

#include "ringhub/core/devicehooks.h"
#include "ringhub/core/servercontext.h"

[[nodiscard]] std::unique_ptr<DeviceHooks> CreateDevice(ServerContext& context, QObject* parent);
