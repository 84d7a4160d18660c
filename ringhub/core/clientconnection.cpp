#include "ringhub/core/clientconnection.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace {

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Whether the client's side answers what is sent to it. A client that reads nothing still
// answers: its kernel acknowledges what fitted into its window and then each window probe, so
// no segment is retransmitted and no probe stays unanswered. A client behind a link that drops
// every packet (a cable pulled, a switch restarting) answers nothing: the unacknowledged data
// is retransmitted, or the window probes go out unanswered. Such a client is left to TCP's own
// user time-out, which ends the connection when the link stays dead.
bool PeerAnswers(int descriptor) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return true;
  return info.tcpi_retransmits == 0 && info.tcpi_probes == 0;
}

}  // namespace

ClientConnection::ClientConnection(int descriptor, std::string address, int epollFd)
    : descriptor_(descriptor), address_(std::move(address)), epollFd_(epollFd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = this;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, descriptor_, &event);
}

ClientConnection::~ClientConnection() { Close(); }

void ClientConnection::WatchWritable(bool on) {
  if (watchingWritable_ == on || !open_) return;
  epoll_event event{};
  event.events = on ? (EPOLLIN | EPOLLOUT) : EPOLLIN;
  event.data.ptr = this;
  ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, descriptor_, &event);
  watchingWritable_ = on;
}

ClientConnection::SendResult ClientConnection::Send(const char* data, std::size_t size,
                                                    std::size_t maxQueuedBytes) {
  if (!open_ || broken_) return SendResult::kDropped;
  std::size_t sent = 0;
  if (PendingBytes() == 0) {
    // MSG_NOSIGNAL: a client that went away must not end the server with SIGPIPE.
    ssize_t n;
    do {
      n = ::send(descriptor_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(size)) {
      handedToSystem_ += size;
      return SendResult::kSent;
    }
    if (n < 0 && !WouldBlock(errno)) {
      // The connection is gone; the read side sees its end and reports it.
      broken_ = true;
      return SendResult::kDropped;
    }
    sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    handedToSystem_ += sent;
  } else if (PendingBytes() + size > maxQueuedBytes) {
    return SendResult::kOverflow;
  }
  pending_.insert(pending_.end(), data + sent, data + size);
  WatchWritable(true);
  return SendResult::kQueued;
}

void ClientConnection::OnWritable() {
  if (!open_) return;
  while (PendingBytes() > 0 && !broken_) {
    const ssize_t n =
        ::send(descriptor_, pending_.data() + head_, PendingBytes(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      head_ += static_cast<std::size_t>(n);
      handedToSystem_ += static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && WouldBlock(errno)) {
      // Still full; writability stays watched. A client that stays a little behind never lets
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
  WatchWritable(false);
}

ClientConnection::ReadResult ClientConnection::OnReadable() {
  if (!open_) return {};
  // Clients have nothing to say; drain what they send so it never piles up in the kernel.
  // A bounded number of reads per wake-up keeps one chatty client from starving the rest;
  // the socket stays readable and is served again on the next round.
  char sink[4096];
  for (int i = 0; i < 16; ++i) {
    const ssize_t n = ::recv(descriptor_, sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return {true, 0};
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) return {};
    return {true, errno};
  }
  return {};
}

ClientConnection::Progress ClientConnection::CheckProgress(SteadyTime now,
                                                           std::chrono::milliseconds limit) {
  if (!open_) return {};
  // What the system holds for the socket: sent and not yet acknowledged, or not yet sent.
  int held = 0;
  if (::ioctl(descriptor_, SIOCOUTQ, &held) != 0 || held < 0) held = 0;
  if (held == 0 && PendingBytes() == 0) {
    waitingAtLook_ = false;
    return {};
  }
  const std::uint64_t taken = handedToSystem_ - static_cast<std::uint64_t>(held);
  // Time without an answer is the link's silence, not the client's: the stall counts again
  // from when the client answers.
  if (!waitingAtLook_ || taken != takenAtLook_ || !PeerAnswers(descriptor_)) {
    waitingAtLook_ = true;
    takenAtLook_ = taken;
    progressAt_ = now;
    return {true, false};
  }
  return {true, now - progressAt_ >= limit};
}

void ClientConnection::Close() {
  if (!open_) return;
  open_ = false;
  // Out of the epoll set before the descriptor is closed: the number may be handed to the
  // next accepted client at once.
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, descriptor_, nullptr);
  ::close(descriptor_);
  pending_ = {};
  head_ = 0;
}
