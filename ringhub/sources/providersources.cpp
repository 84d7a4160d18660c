/*
 * Builds the KT source, the LG lines and the MCID source over controls kept inside the object, and
 * tears the sources down before those controls. LoopbackControls fills every slot, LG lines from 1
 * up, and leaves LG slot 0 null.
 */
#include "ringhub/sources/providersources.h"

ProviderSources::ProviderSources(ServerContext& context, Controls controls)
    : controls_(std::move(controls)) {
  kt_ = std::make_unique<KtSource>(context, *controls_.kt);
  lg_ = std::make_unique<LgLines>(context, *controls_.internet);
  // Null LG slots, such as index 0, get no binding.
  for (auto& control : controls_.lg) {
    if (control) lg_->BindControl(*control);
  }
  mcid_ = std::make_unique<McidSource>(context, *controls_.mcid);
}

// The sources go before the controls they listen to.
ProviderSources::~ProviderSources() {
  mcid_.reset();
  lg_.reset();
  kt_.reset();
}

ProviderSources::Controls LoopbackControls(ServerContext& context) {
  const ProviderSettings& settings = context.Settings().providers;
  ProviderSources::Controls c;
  c.kt = std::make_unique<KtLoopbackControl>(settings);
  for (int n = 1; n <= kLgLineCount; ++n)
    c.lg[n] = std::make_unique<LgLoopbackControl>(n, settings);
  c.mcid = std::make_unique<McidLoopbackControl>(settings);
  c.internet = std::make_unique<SystemInternetCheck>(&settings);
  return c;
}
