#include "ringhub/core/clientconnection.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString PeerAddress(int fd) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return {};
  const QHostAddress address(reinterpret_cast<const sockaddr*>(&storage));
  // The listener is dual-stack, so IPv4 clients arrive as ::ffff:a.b.c.d.
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);
  return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

ClientConnection::ClientConnection(qintptr descriptor, EndedHandler onEnded, QObject* parent)
    : QObject(parent), descriptor_(descriptor), onEnded_(std::move(onEnded)) {
  const int fd = static_cast<int>(descriptor_);
  address_ = PeerAddress(fd);
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // Packets are small and must leave at once; without this the second packet of a burst can
  // sit behind a delayed acknowledgement.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  readNotifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
  connect(readNotifier_, &QSocketNotifier::activated, this, [this] { ReadAndDiscard(); });
  writeNotifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Write, this);
  writeNotifier_->setEnabled(false);
  connect(writeNotifier_, &QSocketNotifier::activated, this, [this] { FlushQueue(); });
}

ClientConnection::~ClientConnection() { Close(); }

void ClientConnection::LimitSendBuffer(int bytes) {
  ::setsockopt(static_cast<int>(descriptor_), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

ClientConnection::SendResult ClientConnection::Send(const char* data, std::size_t size,
                                                    int maxQueuedRecords) {
  if (!open_ || broken_) return SendResult::kDropped;
  std::size_t sent = 0;
  if (PendingBytes() == 0) {
    // MSG_NOSIGNAL: a client that went away must not end the server with SIGPIPE.
    ssize_t n;
    do {
      n = ::send(static_cast<int>(descriptor_), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(size)) return SendResult::kSent;
    if (n < 0 && !WouldBlock(errno)) {
      // The connection is gone; the read side sees its end and reports it.
      broken_ = true;
      return SendResult::kDropped;
    }
    sent = n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  pending_.insert(pending_.end(), data + sent, data + size);
  writeNotifier_->setEnabled(true);
  const std::size_t queuedRecords = size == 0 ? 0 : (PendingBytes() + size - 1) / size;
  return queuedRecords > static_cast<std::size_t>(std::max(maxQueuedRecords, 0))
             ? SendResult::kOverflow
             : SendResult::kQueued;
}

void ClientConnection::FlushQueue() {
  if (!open_) return;
  while (PendingBytes() > 0 && !broken_) {
    const ssize_t n = ::send(static_cast<int>(descriptor_), pending_.data() + head_, PendingBytes(),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      head_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && WouldBlock(errno)) {
      // Still full; the notifier stays on. A client that stays a little behind never lets
      // the queue run empty, so the sent part is cut off here once it is the larger half;
      // that keeps the copying proportional to what was sent.
      if (head_ * 2 >= pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
      }
      return;
    } else {
      broken_ = true;
    }
  }
  // Empty (or broken). The usual few packets' worth of capacity is kept for the next slow
  // spell; a queue that grew large gives its memory back.
  constexpr std::size_t kKeptCapacity = 64 * 1024;
  if (pending_.capacity() > kKeptCapacity) {
    pending_ = {};
  } else {
    pending_.clear();
  }
  head_ = 0;
  writeNotifier_->setEnabled(false);
}

void ClientConnection::ReadAndDiscard() {
  if (!open_) return;
  // Clients have nothing to say; drain what they send so it never piles up in the kernel.
  // A bounded number of reads per wake-up keeps one chatty client from starving the rest.
  char sink[4096];
  for (int i = 0; i < 16; ++i) {
    const ssize_t n = ::recv(static_cast<int>(descriptor_), sink, sizeof sink, 0);
    if (n > 0) continue;
    if (n == 0) return Fail(0);
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) return;
    return Fail(errno);
  }
}

void ClientConnection::Fail(int error) {
  readNotifier_->setEnabled(false);
  writeNotifier_->setEnabled(false);
  if (onEnded_) onEnded_(*this, error);
}

void ClientConnection::Close() {
  if (!open_) return;
  open_ = false;
  // Notifiers go off before the descriptor is closed: the number may be handed to the next
  // accepted client at once.
  readNotifier_->setEnabled(false);
  writeNotifier_->setEnabled(false);
  ::close(static_cast<int>(descriptor_));
  pending_ = {};
  head_ = 0;
}
