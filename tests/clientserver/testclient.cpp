/*
 * A test TCP client. The constructor binds to a chosen local address, connects to a loopback port
 * and makes the socket non-blocking. Pump drains whatever has arrived into data_, and sets atEnd_
 * when the peer closes or an error occurs. The Wait helpers call Pump repeatedly through
 * WaitUntil.
 */
#include "testclient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TestClient::TestClient(std::uint16_t port, const char* bindAddress, int receiveBuffer) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return;
  if (receiveBuffer > 0)
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // The local port stays zero, so the kernel picks one and only the source address is fixed.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, bindAddress, &local.sin_addr);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  // The kernel completes the handshake from the listen backlog; no event loop needed here.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) return;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  connected_ = true;
}

TestClient::~TestClient() { Close(); }

void TestClient::Pump() {
  if (fd_ < 0 || atEnd_) return;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      data_.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      atEnd_ = true;
      return;
    }
  }
}

// The wait also ends on atEnd_. For example, asking for 10 bytes when the peer sends 4 and closes
// returns false.
bool TestClient::WaitForBytes(std::size_t bytes) {
  return WaitUntil([&] {
    Pump();
    return data_.size() >= bytes || atEnd_;
  }) && data_.size() >= bytes;
}

bool TestClient::WaitForEnd() {
  return WaitUntil([&] {
    Pump();
    return atEnd_;
  });
}

std::size_t TestClient::SendSome(const char* data, std::size_t size) {
  const ssize_t n = ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void TestClient::Reset() {
  if (fd_ < 0) return;
  // A zero linger time makes close send a reset instead of a normal shutdown.
  const linger abortive{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  Close();
}

void TestClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  // With fd_ at -1, Pump, Reset and a second Close do nothing.
  fd_ = -1;
}
