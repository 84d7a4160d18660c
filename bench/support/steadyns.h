#pragma once
// steady_clock nanoseconds: one clock for every process of the machine, so a moment taken in
// one benchmark process compares with a moment taken in another.

#include <chrono>
#include <cstdint>

[[nodiscard]] inline std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
