/*
 * Keeps for each address the times of its recent wrong keys. Allowed first forgets times older
 * than kWindow, Failed records one while bounding both the list and the table, and Succeeded
 * clears the address.
 */
#include "ringhub/board/loginthrottle.h"

#include <algorithm>

void LoginThrottle::Forget(const std::string& address, Time now) {
  const auto it = failures_.find(address);
  if (it == failures_.end()) return;
  std::deque<Time>& times = it->second;
  while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
  if (times.empty()) failures_.erase(it);
}

bool LoginThrottle::Allowed(const std::string& address, Time now) {
  Forget(address, now);
  const auto it = failures_.find(address);
  return it == failures_.end() || it->second.size() < static_cast<std::size_t>(kMaxFailures);
}

void LoginThrottle::Failed(const std::string& address, Time now) {
  if (failures_.size() >= kMaxAddresses && !failures_.count(address)) {
    // Full: drop the entry whose last failure is oldest.
    auto oldest = std::min_element(
        failures_.begin(), failures_.end(),
        [](const auto& a, const auto& b) { return a.second.back() < b.second.back(); });
    failures_.erase(oldest);
  }
  std::deque<Time>& times = failures_[address];
  times.push_back(now);
  while (times.size() > static_cast<std::size_t>(kMaxFailures)) times.pop_front();
}
