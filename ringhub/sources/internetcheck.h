#pragma once
// Whether the PC is online before an LG U+ line logs in.

#include "ringhub/core/providersettings.h"

class InternetCheck {
 public:
  virtual ~InternetCheck() = default;
  [[nodiscard]] virtual bool IsOnline() const = 0;
};

// Online when a network interface other than loopback is up and running and the system has a
// default route (an IPv4 one in /proc/net/route, or an IPv6 one in /proc/net/ipv6_route).
// With `settings` given and its lg_check_internet 0, always online.
class SystemInternetCheck final : public InternetCheck {
 public:
  explicit SystemInternetCheck(const ProviderSettings* settings = nullptr) : settings_(settings) {}
  [[nodiscard]] bool IsOnline() const override;

 private:
  const ProviderSettings* settings_;
};
