#include "ringhub/core/clientserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "ringhub/core/clientconnection.h"
#include "ringhub/core/texts.h"

namespace {

// The stall check's tick while something waits for a client, and its first look after a call
// that found nothing waiting. Calls a few seconds apart find the clients caught up long before
// that look, so a quiet office's calls cost no wake-up of their own for it; a client that does
// not read is then seen a quarter of the limit later than at the tick, never earlier.
std::chrono::milliseconds StallTick(std::chrono::milliseconds limit) {
  return std::clamp(limit / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
}
std::chrono::milliseconds StallFirstLook(std::chrono::milliseconds limit) {
  return std::max(StallTick(limit), limit / 4);
}

// Accepts per wake-up, so that a crowd connecting at once does not hold up a call.
constexpr int kAcceptsPerRound = 64;
constexpr int kEventsPerRound = 256;

// Dotted remote address; IPv4 clients on the dual-stack listener arrive as ::ffff:a.b.c.d and
// are shown in IPv4 form.
std::string AddressText(const sockaddr_storage& storage) {
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(storage);
    ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
  } else if (storage.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      ::inet_ntop(AF_INET, in6.sin6_addr.s6_addr + 12, text, sizeof text);
    } else {
      ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    }
  }
  return text;
}

bool IsLoopbackText(const std::string& address) {
  return address == "127.0.0.1" || address == "::1";
}

// A listening socket on every interface: IPv6 with IPv4 mapped in where the system has IPv6,
// else IPv4 alone. -1 with errno set when the port cannot be bound.
int OpenListener(int port, bool& ipv6) {
  const int on = 1;
  const int off = 0;
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd, SOMAXCONN) == 0) {
      ipv6 = true;
      return fd;
    }
    const int error = errno;
    ::close(fd);
    // A port in use is in use for IPv4 as well; only a system without IPv6 falls back.
    if (error != EADDRNOTAVAIL && error != EAFNOSUPPORT) {
      errno = error;
      return -1;
    }
  }
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  ipv6 = false;
  return fd;
}

void SetSocketOptions(int fd, const KeepAliveTimes& keepAlive, int sendBuffer) {
  const int on = 1;
  // Packets are small and must leave at once; without this the second packet of a burst can
  // sit behind a delayed acknowledgement.
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  const int idle = static_cast<int>(keepAlive.idle.count());
  const int interval = static_cast<int>(keepAlive.interval.count());
  const int count = keepAlive.count;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  // Keep-alive only probes an idle connection; a dead peer with a call still unacknowledged
  // would otherwise stay through many minutes of retransmissions.
  const unsigned userTimeoutMs = static_cast<unsigned>(keepAlive.DeadAfter().count()) * 1000u;
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

}  // namespace

ClientServer::ClientServer(const Clock& clock, LogSink log, QObject* parent)
    : QObject(parent), clock_(clock), log_(std::move(log)) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ >= 0) {
    epollNotifier_ = new QSocketNotifier(epoll_, QSocketNotifier::Read, this);
    connect(epollNotifier_, &QSocketNotifier::activated, this, [this] { OnEvents(); });
  }
  acceptPause_.setSingleShot(true);
  connect(&acceptPause_, &QTimer::timeout, this, [this] { WatchListener(true); });
  stallCheck_.setInterval(StallTick(stallLimit_));
  connect(&stallCheck_, &QTimer::timeout, this, [this] { DropStalledClients(); });
}

ClientServer::~ClientServer() {
  // Quiet teardown: whoever wants the disconnect lines calls Close() first.
  if (listener_ >= 0) ::close(listener_);
  connections_.clear();
  dropped_.clear();
  if (epollNotifier_) epollNotifier_->setEnabled(false);
  if (epoll_ >= 0) ::close(epoll_);
}

void ClientServer::SetQueueLimits(std::size_t maxBytes, std::chrono::milliseconds stallLimit) {
  queueBytes_ = maxBytes;
  stallLimit_ = stallLimit;
  stallCheck_.setInterval(StallTick(stallLimit));
}

bool ClientServer::Open(int port) {
  if (port < 0 || port > 0xFFFF || epoll_ < 0) return false;
  if (IsActive()) {
    if (port != 0 && Port() == port) return true;
    Close();
  }
  listener_ = OpenListener(port, ipv6_);
  if (listener_ < 0) return false;
  listenerWatched_ = false;
  acceptFailing_ = false;
  WatchListener(true);
  return true;
}

void ClientServer::WatchListener(bool on) {
  if (listener_ < 0 || listenerWatched_ == on) return;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = nullptr;  // the listener; clients carry their connection
  ::epoll_ctl(epoll_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listener_, &event);
  listenerWatched_ = on;
}

void ClientServer::Close() {
  acceptPause_.stop();
  if (listener_ >= 0) {
    WatchListener(false);
    ::close(listener_);
    listener_ = -1;
  }
  const bool hadRows = !rows_.empty();
  while (!connections_.empty()) {
    ClientConnection& connection = *connections_.front();
    const qintptr socketNo = connection.Descriptor();
    DropConnection(connection);
    RemoveConnection(socketNo);
  }
  stallCheck_.stop();
  if (hadRows) emit rowsChanged();
}

void ClientServer::CloseTable() {
  if (rows_.empty()) return;
  rows_.clear();
  emit rowsChanged();
}

bool ClientServer::IsActive() const { return listener_ >= 0; }

quint16 ClientServer::Port() const {
  if (listener_ < 0) return 0;
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  if (storage.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
}

void ClientServer::OnEvents() {
  epoll_event events[kEventsPerRound];
  handlingEvents_ = true;
  // One round per wake-up; whatever is left keeps the epoll set readable for the next one.
  const int n = ::epoll_wait(epoll_, events, kEventsPerRound, 0);
  for (int i = 0; i < n; ++i) {
    auto* connection = static_cast<ClientConnection*>(events[i].data.ptr);
    if (connection == nullptr) {
      AcceptPending();
      continue;
    }
    // A connection dropped earlier in this round is still alive (in dropped_) but closed.
    if (!connection->IsOpen()) continue;
    if (events[i].events & EPOLLOUT) connection->OnWritable();
    if (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLRDHUP)) {
      const ClientConnection::ReadResult result = connection->OnReadable();
      if (result.ended) OnClientEnded(*connection, result.error);
    }
  }
  handlingEvents_ = false;
  dropped_.clear();
}

void ClientServer::AcceptPending() {
  for (int i = 0; i < kAcceptsPerRound && listener_ >= 0; ++i) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&storage), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      acceptFailing_ = false;
      std::string address = AddressText(storage);
      if (!allow_.Allows(address)) {
        ::close(fd);
        Log(address, "X", text::kClientNotAllowed);
        continue;
      }
      Accept(fd, std::move(address));
      continue;
    }
    switch (errno) {
      case EAGAIN:
#if EAGAIN != EWOULDBLOCK
      case EWOULDBLOCK:
#endif
        return;
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        // Out of descriptors: the listener stays readable, and trying again at once would
        // only spin. Rest; the clients wait in the backlog until something is freed.
        PauseAccepting(errno);
        return;
      default:
        // The connection died before it was taken (ECONNABORTED and the like): next one.
        break;
    }
  }
}

void ClientServer::PauseAccepting(int error) {
  if (!acceptFailing_) Log("...", "E", "error Code = " + std::to_string(error));
  acceptFailing_ = true;
  WatchListener(false);
  acceptPause_.start(kAcceptPause);
}

void ClientServer::BroadcastCallPacket(const CallPacket& packet) {
  if (!IsActive()) return;
  std::vector<ClientConnection*> overflowing;
  for (const auto& connection : connections_) {
    // Send errors are left alone: a broken connection ends through its read side.
    if (connection->Send(packet.data(), kCallPacketSize, queueBytes_) ==
        ClientConnection::SendResult::kOverflow)
      overflowing.push_back(connection.get());
  }
  // Every packet waits for its clients for a moment, in the system's buffers if not in a
  // queue; the stall check looks until nothing waits any more.
  if (!connections_.empty() && !stallCheck_.isActive())
    stallCheck_.start(StallFirstLook(stallLimit_));
  if (overflowing.empty()) return;
  // A client this far behind is not reading; dropping it keeps memory bounded and every
  // remaining stream whole.
  for (ClientConnection* connection : overflowing) DropTooSlow(*connection);
  emit rowsChanged();
}

void ClientServer::DropStalledClients() {
  const Clock::SteadyTime now = clock_.Steady();
  std::vector<ClientConnection*> stalled;
  bool waiting = false;
  for (const auto& connection : connections_) {
    const ClientConnection::Progress progress = connection->CheckProgress(now, stallLimit_);
    if (progress.stalled) {
      stalled.push_back(connection.get());
    } else if (progress.waiting) {
      waiting = true;
    }
  }
  if (!waiting) {
    stallCheck_.stop();
  } else if (stallCheck_.isActive() && stallCheck_.intervalAsDuration() != StallTick(stallLimit_)) {
    stallCheck_.setInterval(StallTick(stallLimit_));
  }
  if (stalled.empty()) return;
  for (ClientConnection* connection : stalled) DropTooSlow(*connection);
  emit rowsChanged();
}

void ClientServer::DropTooSlow(ClientConnection& connection) {
  const qintptr socketNo = connection.Descriptor();
  Log(connection.Address(), "X", text::kClientTooSlow);
  DropConnection(connection);
  RemoveConnection(socketNo);
}

void ClientServer::ForceDisconnect(qintptr socketNo) {
  if (rows_.empty()) return;
  if (IsActive()) {
    for (const auto& connection : connections_) {
      if (connection->Descriptor() != socketNo) continue;
      const std::string address = connection->Address();
      DropConnection(*connection);
      Log(address, "X", text::kClientForced);
      break;
    }
  }
  const std::size_t before = rows_.size();
  RemoveConnection(socketNo);
  if (rows_.size() != before) emit rowsChanged();
}

std::string ClientServer::ClientCountText() const { return text::ClientCount(rows_.size()); }

void ClientServer::Accept(int descriptor, std::string address) {
  SetSocketOptions(descriptor, keepAlive_, kSendBufferBytes);
  auto connection = std::make_unique<ClientConnection>(descriptor, std::move(address), epoll_);

  // Handles are reused by the system; a row left behind under this one is stale.
  RemoveConnection(descriptor);
  Log(connection->Address(), "*", text::kClientConnected);

  ConnectionRow row;
  const std::string& from = connection->Address();
  row.rmGubun = (from == localAddress_ || IsLoopbackText(from)) ? "LOCAL" : "CLIENT";
  row.rmIp = from;
  row.rmTime = ScreenTime(clock_.Now());
  row.rmSocketno = descriptor;
  rows_.push_back(std::move(row));
  connections_.push_back(std::move(connection));
  emit rowsChanged();
}

void ClientServer::OnClientEnded(ClientConnection& connection, int error) {
  const qintptr socketNo = connection.Descriptor();
  if (error != 0) Log("...", "E", "error Code = " + std::to_string(error));
  DropConnection(connection);
  RemoveConnection(socketNo);
  emit rowsChanged();
}

void ClientServer::DropConnection(ClientConnection& connection) {
  connection.Close();
  const auto it = std::find_if(connections_.begin(), connections_.end(),
                               [&](const auto& c) { return c.get() == &connection; });
  if (it == connections_.end()) return;
  std::unique_ptr<ClientConnection> owned = std::move(*it);
  connections_.erase(it);
  // Events for it may still wait in the round being handled.
  if (handlingEvents_) dropped_.push_back(std::move(owned));
}

void ClientServer::RemoveConnection(qintptr socketNo) {
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (it->rmSocketno != socketNo) {
      ++it;
      continue;
    }
    Log(it->rmIp, "*", text::kClientDisconnected);
    it = rows_.erase(it);
  }
}

void ClientServer::Log(std::string_view subject, std::string_view kind, std::string_view detail) {
  if (log_) log_(subject, kind, detail);
}
