#pragma once
// Many client PCs at once: plain non-blocking sockets connected to the client server, read by
// a thread of their own through epoll, so that measuring never runs in the server's loop. The
// fleet notes the moment the last client holds a given number of bytes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/support/steadyns.h"

class ClientFleet {
 public:
  // Connects `count` clients to 127.0.0.1:`port`; `pump` runs the server's loop until the
  // clients connected so far (its argument) are accepted and returns false if they never are.
  ClientFleet(int port, int count, const std::function<bool(int connected)>& pump);
  ~ClientFleet();
  ClientFleet(const ClientFleet&) = delete;
  ClientFleet& operator=(const ClientFleet&) = delete;

  [[nodiscard]] int Count() const { return static_cast<int>(fds_.size()); }
  // Arms the fleet: done once every client has received `bytesEach` more bytes than it was
  // expected to hold before.
  void ExpectMore(std::uint64_t bytesEach);
  [[nodiscard]] bool Done() const { return doneAtNs_.load(std::memory_order_acquire) != 0; }
  // Blocks up to `timeoutMs` for Done(), without spinning, so the waiting thread leaves the
  // processors to the server and the reader.
  bool WaitDone(int timeoutMs);
  // steady_clock nanoseconds of the moment the last client got its bytes.
  [[nodiscard]] std::int64_t DoneAtNs() const { return doneAtNs_.load(std::memory_order_acquire); }

 private:
  void Read();

  std::vector<int> fds_;
  std::vector<std::uint64_t> totals_;
  int epoll_ = -1;
  std::atomic<bool> stop_{false};
  std::uint64_t expected_ = 0;  // the reader's target, kept by the measuring thread
  std::atomic<std::uint64_t> target_{0};
  std::atomic<int> reached_{0};
  std::atomic<std::int64_t> doneAtNs_{0};
  std::mutex doneMutex_;
  std::condition_variable doneCv_;
  std::thread reader_;
};
