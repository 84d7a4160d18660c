#pragma once
// Slows down guessing of the board's access key: an address that gave a wrong key
// kMaxFailures times within kWindow is refused until the oldest of those tries is kWindow old.
// The table is bounded: when too many addresses are in it, the oldest entries go first.

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>

class LoginThrottle final {
 public:
  using Time = std::chrono::steady_clock::time_point;
  static constexpr int kMaxFailures = 5;
  static constexpr std::chrono::seconds kWindow{60};
  static constexpr std::size_t kMaxAddresses = 4096;

  // Whether `address` may try a key now.
  [[nodiscard]] bool Allowed(const std::string& address, Time now);
  void Failed(const std::string& address, Time now);
  void Succeeded(const std::string& address) { failures_.erase(address); }

 private:
  void Forget(const std::string& address, Time now);

  std::map<std::string, std::deque<Time>> failures_;
};
