#pragma once
// The one client PC of the tests: a plain loopback TCP socket. By default it keeps reading
// whatever arrives while the Qt event loop runs (as a client PC does); a test of back-pressure
// makes it read only when told (Pump), and can shrink its receive buffer, reset, or fall silent.

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/eventloop.h"

class QSocketNotifier;

class TestClient {
 public:
  enum class Reading {
    Continuously,  // reads as the event loop runs
    OnPump,        // reads only in Pump() and the waits below
  };
  // Connects from `bindAddress` to 127.0.0.1:`port` (to [::1]:`port` from an IPv6 address),
  // or to `serverAddress` when one is given. `receiveBuffer` > 0 shrinks SO_RCVBUF before
  // connecting, so that a client that stops reading backs up quickly.
  explicit TestClient(std::uint16_t port, Reading reading = Reading::Continuously,
                      const char* bindAddress = "127.0.0.1", int receiveBuffer = 0,
                      const char* serverAddress = nullptr);
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // Connected and the server has not ended the stream.
  [[nodiscard]] bool Connected() const { return connected_ && !atEnd_; }
  // Reads whatever is waiting into Data(); notes the end of the stream.
  void Pump();
  [[nodiscard]] const std::string& Data() const { return data_; }
  [[nodiscard]] QByteArray Received() const {
    return QByteArray(data_.data(), static_cast<qsizetype>(data_.size()));
  }
  [[nodiscard]] bool AtEnd() const { return atEnd_; }
  // Pumps the event loop and reads until `bytes` arrived or the stream ended.
  bool WaitForBytes(std::size_t bytes);
  bool WaitForEnd();

  // Sends without blocking; returns how much the socket took.
  std::size_t SendSome(const char* data, std::size_t size);
  // Closes with a reset instead of an orderly end.
  void Reset();
  void Close();
  // The client's side stops answering anything the server sends, keep-alive probes included,
  // without closing the connection.
  bool GoSilent();

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool atEnd_ = false;
  std::string data_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
