#pragma once
// The client PCs of bench_fanout: plain non-blocking loopback sockets read through one epoll
// set. A fleet knows what each client held when it was settled and says when every one of them
// holds one packet more.

#include <sys/epoll.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/support/steadyns.h"

namespace fanout {

inline constexpr std::size_t kPacket = 544;

class Fleet {
 public:
  Fleet();
  ~Fleet();
  Fleet(const Fleet&) = delete;
  Fleet& operator=(const Fleet&) = delete;

  // Connects `count` more clients to 127.0.0.1:`port`.
  bool Connect(std::uint16_t port, int count);
  // Reads whatever the clients receive until nothing came for `quietMs`; true when every
  // client has received something.
  bool ReadUntilQuiet(int quietMs);
  // Takes what each client holds as its starting point; false when one holds a torn packet.
  bool Settle();
  // From now on every client is to hold one packet more.
  void ExpectOneMore();
  // Reads until every client holds what is expected: the moment the last one got it, or -1
  // when one did not within 10 s.
  std::int64_t WaitAll();
  void Drop();

 private:
  int epoll_ = -1;
  // Reads what client `c` holds now into its count.
  void Drain(std::uint32_t c);

  std::vector<int> fds_;
  std::vector<std::size_t> got_;
  std::vector<std::size_t> expected_;
  std::vector<epoll_event> events_ = std::vector<epoll_event>(256);
};

}  // namespace fanout
