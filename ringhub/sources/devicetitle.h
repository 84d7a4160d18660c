#pragma once
// The top bar as the device side sets it. The device side remembers the colour it showed last
// because the tray icon animates exactly while that colour is green.

#include <string_view>

#include "ringhub/core/servercontext.h"

class DeviceTitle final {
 public:
  explicit DeviceTitle(ServerContext& context) : context_(context) {}

  void Show(std::string_view text, Rgb colour);
  // An empty status line in black.
  void ClearStatus();
  // Silver until something is shown: the server starts with the port closed.
  [[nodiscard]] Rgb Colour() const { return colour_; }

 private:
  ServerContext& context_;
  Rgb colour_ = colours::kSilver;
};
