#include "ringhub/sources/devicefactory.h"

#include "ringhub/sources/deviceconnector.h"
#include "ringhub/sources/providersources.h"

// The returned object owns its port and timers itself and lives on the calling (window)
// thread. It is not handed to `parent`, which would delete it a second time.
std::unique_ptr<DeviceHooks> CreateDevice(ServerContext& context, QObject* /*parent*/) {
  return std::make_unique<DeviceConnector>(
      context, std::make_unique<ProviderSources>(context, LoopbackControls(context)));
}
