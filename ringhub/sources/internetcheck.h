#pragma once
// Whether the PC is online before an LG U+ line logs in.

class InternetCheck {
 public:
  virtual ~InternetCheck() = default;
  [[nodiscard]] virtual bool IsOnline() const = 0;
};

// Online when a network interface other than loopback is up and running and the system has a
// default route (an IPv4 one in /proc/net/route, or an IPv6 one in /proc/net/ipv6_route).
class SystemInternetCheck final : public InternetCheck {
 public:
  [[nodiscard]] bool IsOnline() const override;
};
