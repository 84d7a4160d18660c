/*
 * Counts the bytes each loopback client receives; every client sits in one epoll set whose event
 * data is its index into fds_, got_ and expected_. Settle must run after Connect and before
 * ExpectOneMore and WaitAll, so that expected_ has an entry for each client.
 */
#include "bench/fanout/fleet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include "bench/support/loopback.h"

namespace fanout {

Fleet::Fleet() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

Fleet::~Fleet() {
  Drop();
  if (epoll_ >= 0) ::close(epoll_);
}

bool Fleet::Connect(std::uint16_t port, int count) {
  const sockaddr_in address = LoopbackAddress(port);
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      std::fprintf(stderr, "client %d cannot connect to %u: %s\n", i, port, std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    // The index is the size before the push_back calls below, so it names this client's slots.
    event.data.u32 = static_cast<std::uint32_t>(fds_.size());
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    fds_.push_back(fd);
    got_.push_back(0);
  }
  return true;
}

void Fleet::Drain(std::uint32_t c) {
  // The bytes themselves are thrown away, only counted; reading stops when the non-blocking socket
  // has nothing left.
  static char buf[65536];
  ssize_t got;
  while ((got = ::read(fds_[c], buf, sizeof buf)) > 0) got_[c] += static_cast<std::size_t>(got);
}

bool Fleet::ReadUntilQuiet(int quietMs) {
  for (;;) {
    const int n = ::epoll_wait(epoll_, events_.data(), static_cast<int>(events_.size()), quietMs);
    // A timeout with no events (0) ends the loop, and so does an error (-1).
    if (n <= 0) break;
    for (int e = 0; e < n; ++e) Drain(events_[e].data.u32);
  }
  return std::all_of(got_.begin(), got_.end(), [](std::size_t g) { return g > 0; });
}

bool Fleet::Settle() {
  for (const std::size_t g : got_) {
    // With 544-byte packets, 1088 bytes settles; 1000 bytes is torn.
    if (g % kPacket != 0) return false;
  }
  expected_ = got_;
  return true;
}

void Fleet::ExpectOneMore() {
  for (std::size_t& e : expected_) e += kPacket;
}

std::int64_t Fleet::WaitAll() {
  std::size_t reached = 0;
  for (std::size_t c = 0; c < fds_.size(); ++c) reached += got_[c] >= expected_[c] ? 1 : 0;
  const std::int64_t end = SteadyNs() + 10'000'000'000LL;
  while (reached < fds_.size()) {
    const int n = ::epoll_wait(epoll_, events_.data(), static_cast<int>(events_.size()), 100);
    for (int e = 0; e < n; ++e) {
      const std::uint32_t c = events_[e].data.u32;
      // Checking before the drain counts each client once, when it first reaches its target.
      const bool before = got_[c] >= expected_[c];
      Drain(c);
      if (!before && got_[c] >= expected_[c]) ++reached;
    }
    // The deadline is checked only after each wait of up to 100 ms, so -1 can come somewhat after
    // 10 s.
    if (reached < fds_.size() && SteadyNs() > end) return -1;
  }
  return SteadyNs();
}

void Fleet::Drop() {
  for (const int fd : fds_) ::close(fd);
  fds_.clear();
  got_.clear();
  expected_.clear();
}

}  // namespace fanout
