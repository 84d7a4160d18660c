#pragma once
// A plain loopback TCP client for the client server tests, and event-loop polling.

#include <QElapsedTimer>
#include <QTest>
#include <cstdint>
#include <string>

#include "tests/support/eventloop.h"


class TestClient {
 public:
  // Connects from `bindAddress` to 127.0.0.1:`port` (to [::1]:`port` from an IPv6 address). `receiveBuffer` > 0 shrinks SO_RCVBUF
  // before connecting, so that a client that stops reading backs up quickly.
  explicit TestClient(std::uint16_t port, const char* bindAddress = "127.0.0.1",
                      int receiveBuffer = 0);
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  [[nodiscard]] bool Connected() const { return connected_; }
  // Reads whatever is waiting into Data(); notes the end of the stream.
  void Pump();
  [[nodiscard]] const std::string& Data() const { return data_; }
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
};
