/*
 * Opens `count` non-blocking connections to the loopback port, registers each in one epoll set
 * under its index, and lets the server's loop run after every 32 connects so it can accept them. A
 * reader thread started last drains every readable socket into per-client byte totals. The
 * measuring thread arms a cumulative target with ExpectMore; when a client's total first crosses
 * it and that client is the last to do so, the reader stamps doneAtNs_ and wakes WaitDone. The
 * destructor sets stop_, which the reader sees within its 50 ms epoll timeout, before any
 * descriptor is closed.
 */
#include "bench/ringhub/clientfleet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "bench/support/loopback.h"

ClientFleet::ClientFleet(int port, int count, const std::function<bool(int connected)>& pump) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) throw std::runtime_error("epoll_create1 failed");
  const sockaddr_in address = LoopbackAddress(port);
  // In small groups, so the listen backlog never overflows while the server is not looking.
  constexpr int kGroup = 32;
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed (raise the open file limit)");
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
      ::close(fd);
      throw std::runtime_error("connect failed");
    }
    epoll_event event{};
    event.events = EPOLLIN;
    // The index into fds_ and totals_ goes with each event, so the reader reaches the socket and
    // its total without a lookup.
    event.data.u32 = static_cast<std::uint32_t>(fds_.size());
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    fds_.push_back(fd);
    // With count 100, pump runs after 32, 64, 96 and 100 clients.
    if ((i + 1) % kGroup == 0 || i + 1 == count) {
      if (!pump(i + 1)) throw std::runtime_error("the server did not accept the clients");
    }
  }
  // Sized before the reader starts, so the reader never sees the vector resized.
  totals_.assign(fds_.size(), 0);
  reader_ = std::thread([this] { Read(); });
}

ClientFleet::~ClientFleet() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  for (const int fd : fds_) ::close(fd);
  if (epoll_ >= 0) ::close(epoll_);
}

void ClientFleet::ExpectMore(std::uint64_t bytesEach) {
  // Targets add up: ExpectMore(544) twice gives a target of 1088 bytes. The stamp and the counter
  // are reset before the new target is published with release.
  expected_ += bytesEach;
  doneAtNs_.store(0, std::memory_order_relaxed);
  reached_.store(0, std::memory_order_relaxed);
  target_.store(expected_, std::memory_order_release);
}

bool ClientFleet::WaitDone(int timeoutMs) {
  std::unique_lock lock(doneMutex_);
  return doneCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return Done(); });
}

void ClientFleet::Read() {
  std::vector<epoll_event> events(256);
  char buffer[64 * 1024];
  const int count = Count();
  while (!stop_.load(std::memory_order_relaxed)) {
    // The 50 ms timeout lets stop_ be checked even while no bytes arrive.
    const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 50);
    for (int e = 0; e < n; ++e) {
      const std::uint32_t i = events[e].data.u32;
      for (;;) {
        const ssize_t got = ::read(fds_[i], buffer, sizeof buffer);
        if (got <= 0) break;
        const std::uint64_t before = totals_[i];
        totals_[i] += static_cast<std::uint64_t>(got);
        const std::uint64_t target = target_.load(std::memory_order_acquire);
        // A client counts once per target, on the read that carries it from below to at least the
        // target; only the last one sees fetch_add + 1 equal to count. With 3 clients the third
        // crossing gets 2 + 1 == 3 and stamps the time.
        if (before < target && totals_[i] >= target &&
            reached_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
          doneAtNs_.store(SteadyNs(), std::memory_order_release);
          // The notify is made under the mutex, so WaitDone cannot check Done() and then sleep
          // past it.
          std::lock_guard lock(doneMutex_);
          doneCv_.notify_all();
        }
      }
    }
  }
}
