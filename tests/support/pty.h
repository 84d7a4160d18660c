#pragma once
// A pseudo-terminal pair for serial tests: the code under test opens the slave path as its
// serial port, the test plays the device on the master side. The pair keeps one slave handle
// of its own open, so the master stays readable while the port under test is closed and bytes
// written before that port opens are not echoed back.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

class PtyPair final {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  [[nodiscard]] bool Ok() const { return master_ >= 0; }
  [[nodiscard]] const std::string& Error() const { return error_; }
  [[nodiscard]] int MasterFd() const { return master_; }
  [[nodiscard]] const std::string& SlavePath() const { return slavePath_; }

  // Writes all bytes to the device side; false on error.
  bool Write(std::string_view bytes);
  // What the port under test wrote so far and nobody read, without waiting.
  [[nodiscard]] std::string ReadAvailable();
  // Reads, running the Qt event loop meanwhile (the port under test writes from it), until
  // `done` holds for everything read by this call or `timeout` passes. Returns what was read.
  std::string ReadUntil(const std::function<bool(const std::string&)>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // At least `count` bytes, or what came before the timeout.
  std::string ReadBytes(std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // The device goes away (a USB box unplugged): both sides of the pair are closed.
  void Unplug();

 private:
  int master_ = -1;
  int slaveKeeper_ = -1;
  std::string slavePath_;
  std::string error_;
};
