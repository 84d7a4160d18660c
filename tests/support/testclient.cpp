/*
 * A raw loopback TCP client for server tests. The constructor makes the socket and may shrink its
 * receive buffer. It binds to the given source address, connects while still blocking, then
 * switches to non-blocking. Pump() appends received bytes to data_, driven by a QSocketNotifier in
 * Continuously mode or by the waits in OnPump mode. atEnd_ is set once the peer ends the stream or
 * recv fails. If any constructor step fails, connected_ stays false and the descriptor stays open
 * until Close(), which the destructor calls.
 */
#include "tests/support/testclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

TestClient::TestClient(std::uint16_t port, Reading reading, const char* bindAddress,
                       int receiveBuffer, const char* serverAddress) {
  // An IPv6 source address connects to the IPv6 loopback, an IPv4 one to 127.0.0.1.
  const bool ipv6 = std::strchr(bindAddress, ':') != nullptr;
  fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return;
  // Set before connect so the small buffer already applies when the connection is made.
  if (receiveBuffer > 0)
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_storage local{};
  sockaddr_storage remote{};
  // One length serves both bind and connect for the chosen family.
  socklen_t length = 0;
  if (ipv6) {
    auto& l = reinterpret_cast<sockaddr_in6&>(local);
    auto& r = reinterpret_cast<sockaddr_in6&>(remote);
    l.sin6_family = r.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, bindAddress, &l.sin6_addr);
    if (serverAddress)
      ::inet_pton(AF_INET6, serverAddress, &r.sin6_addr);
    else
      r.sin6_addr = in6addr_loopback;
    r.sin6_port = htons(port);
    length = sizeof(sockaddr_in6);
  } else {
    auto& l = reinterpret_cast<sockaddr_in&>(local);
    auto& r = reinterpret_cast<sockaddr_in&>(remote);
    l.sin_family = r.sin_family = AF_INET;
    ::inet_pton(AF_INET, bindAddress, &l.sin_addr);
    ::inet_pton(AF_INET, serverAddress ? serverAddress : "127.0.0.1", &r.sin_addr);
    r.sin_port = htons(port);
    length = sizeof(sockaddr_in);
  }
  // On a bind or connect failure the constructor returns early; Connected() then reports false.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), length) != 0) return;
  // The kernel completes the handshake from the listen backlog; no event loop needed here.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&remote), length) != 0) return;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  connected_ = true;
  if (reading == Reading::Continuously) {
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Pump(); });
  }
}

TestClient::~TestClient() { Close(); }

void TestClient::Pump() {
  // Does nothing after Close() or once the end was seen.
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
      if (notifier_) notifier_->setEnabled(false);  // an ended stream stays readable
      return;
    }
  }
}

bool TestClient::WaitForBytes(std::size_t bytes) {
  // The wait also stops when the stream ends. The size check after it then decides, so an end
  // before `bytes` arrived returns false.
  return WaitUntil([&] {
           Pump();
           return data_.size() >= bytes || atEnd_;
         }) &&
         data_.size() >= bytes;
}

bool TestClient::WaitForEnd() {
  return WaitUntil([&] {
    Pump();
    return atEnd_;
  });
}

std::size_t TestClient::SendSome(const char* data, std::size_t size) {
  // MSG_DONTWAIT takes only what fits now, and MSG_NOSIGNAL keeps a closed peer from raising
  // SIGPIPE. A full buffer and an error both report 0.
  const ssize_t n = ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void TestClient::Reset() {
  if (fd_ < 0) return;
  // Linger on with a zero timeout makes close() send a reset and drop unsent data.
  const linger abortive{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  Close();
}

void TestClient::Close() {
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TestClient::GoSilent() {
  // A socket filter that takes nothing: every segment for this socket is discarded before TCP
  // sees it, so nothing is acknowledged and nothing is answered, as from a PC without power.
  sock_filter dropAll = BPF_STMT(BPF_RET | BPF_K, 0);
  const sock_fprog program{1, &dropAll};
  // A one-instruction program that returns 0 bytes to keep; false when the kernel refuses it.
  return ::setsockopt(fd_, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}
