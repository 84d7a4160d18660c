#pragma once
// The two servers the benchmark compares, each on its own thread like a separate process:
// ringhub's path (the box on the serial port, the dispatcher's copy, the client server) and a
// bare relay that reads the same pseudo-terminal and sends 544 bytes per frame with plain
// system calls. Both acknowledge every frame to the box the same way.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class BenchSide {
 public:
  virtual ~BenchSide() = default;
  // Listens on `port` and reads the port at `slavePath`; false when either fails.
  virtual bool Start(const std::string& slavePath, std::uint16_t port) = 0;
  virtual void Stop() = 0;
  // Frames turned into packets so far.
  [[nodiscard]] std::uint64_t Frames() const { return frames_.load(); }
  [[nodiscard]] int Clients() const { return clients_.load(); }
  // False: packets are built and acknowledged but not sent to clients.
  void SetBroadcast(bool on) { broadcast_.store(on); }

 protected:
  std::atomic<std::uint64_t> frames_{0};
  std::atomic<int> clients_{0};
  std::atomic<bool> broadcast_{true};
};

[[nodiscard]] std::unique_ptr<BenchSide> MakeRinghubSide();
[[nodiscard]] std::unique_ptr<BenchSide> MakeBareRelay();
