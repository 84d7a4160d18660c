#pragma once
// The client server: client PCs connect over TCP and receive each incoming call as the 544
// bytes of a CallPacket. One-way: whatever a client sends is read and thrown away.
//
// A broadcast never waits for a client. A client that cannot take a whole packet at once gets
// the rest later, in order, from its own queue. A client is dropped for not reading, not for
// being a few milliseconds behind a burst: when its queue would pass a byte cap large enough for
// any burst a line brings, or when packets waited for it a while (in its queue or in the
// system's send buffer) without it acknowledging a byte.
// Either way it is disconnected rather than left with a misaligned stream or allowed to grow
// memory without bound.
//
// All client sockets and the listener are watched through one epoll set, which the event loop
// sees as a single descriptor: a wake-up costs the same with one client as with thousands.
// The listener accepts IPv4 and IPv6 where the system has IPv6.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/logsink.h"
#include "ringhub/core/allowlist.h"
#include "ringhub/core/callpacket.h"

// One row of the connections table.
struct ConnectionRow {
  std::string rmGubun;        // "LOCAL" or "CLIENT"
  std::string rmIp;           // dotted remote address
  std::string rmSn;           // never filled
  std::string rmClient;       // never filled
  std::string rmTime;         // connect time, screen format
  std::string rmClientgubun;  // never filled
  qintptr rmSocketno = -1;    // socket handle; the row's key
};

class ClientConnection;
class QSocketNotifier;

// TCP keep-alive on client sockets: a client PC that lost power answers nothing, and is dropped
// once `idle` passed without a word from it and `count` probes `interval` apart went unanswered.
// Data waiting unacknowledged for as long ends the connection too.
struct KeepAliveTimes {
  std::chrono::seconds idle{60};
  std::chrono::seconds interval{10};
  int count = 5;
  [[nodiscard]] std::chrono::seconds DeadAfter() const { return idle + interval * count; }
};

class ClientServer final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ClientServer)

 public:
  // What a client's own queue may hold: a 19200-baud line brings under 90 calls a second, so
  // this holds a long burst many times over (about 7,700 packets).
  static constexpr std::size_t kDefaultQueueBytes = 4 * 1024 * 1024;
  // A client that takes no byte for this long while bytes wait for it, its side answering all
  // along, is not reading. One whose packets go unanswered is a link's outage and is kept.
  static constexpr std::chrono::milliseconds kDefaultStallLimit{30000};
  // The system's send buffer per client. Bursts are carried by the client's own queue, under
  // the rules above; the kernel only smooths the stream and, left at its maximum, would hide
  // megabytes of a client that stopped reading from both rules.
  static constexpr int kSendBufferBytes = 256 * 1024;
  // After a failed accept for want of descriptors (or memory), accepting rests this long
  // instead of trying again at once; the waiting clients stay in the listen backlog.
  static constexpr std::chrono::milliseconds kAcceptPause{200};

  ClientServer(const Clock& clock, LogSink log, QObject* parent = nullptr);
  ~ClientServer() override;

  // The server PC's own address; a client from it or from 127.0.0.1 is "LOCAL".
  void SetLocalAddress(std::string address) { localAddress_ = std::move(address); }
  void SetQueueLimits(std::size_t maxBytes, std::chrono::milliseconds stallLimit);
  // Applies to clients accepted from now on.
  void SetKeepAlive(const KeepAliveTimes& times) { keepAlive_ = times; }
  // Who may connect; a connection from elsewhere is closed at once and logged. Empty: everyone.
  void SetAllowList(AllowList allow) { allow_ = std::move(allow); }

  // Sets the port and starts listening on every interface, IPv4 and (where the system has it)
  // IPv6. False when the port cannot be bound; the server then simply has no clients.
  bool Open(int port);
  // Stops listening and drops every client.
  void Close();
  // Empties the connections table without a line per row (shutdown closes the table before it
  // drops the clients, so ending the program logs no disconnects).
  void CloseTable();
  [[nodiscard]] bool IsActive() const;
  [[nodiscard]] quint16 Port() const;
  // The listener takes IPv6 clients too.
  [[nodiscard]] bool ListensOnIpv6() const { return ipv6_; }

  // Sends the 544 bytes to every connected client, in table order, without waiting.
  void BroadcastCallPacket(const CallPacket& packet);

  // Forced disconnect of the row with this socket handle (the grid's popup entry): closes the
  // client, logs "X", removes the row. Does nothing for an unknown handle.
  void ForceDisconnect(qintptr socketNo);

  // The stall timer's tick: drops every client that took no byte for the stall limit while
  // bytes waited for it. Runs while anything waits for a client; tests call it directly.
  void DropStalledClients();

  [[nodiscard]] const std::vector<ConnectionRow>& Rows() const { return rows_; }
  // "%d 명" of the number of rows.
  [[nodiscard]] std::string ClientCountText() const;

 signals:
  // The table changed (row added or removed); the client count text changed with it.
  void rowsChanged();

 private:
  void OnEvents();
  void AcceptPending();
  void PauseAccepting(int error);
  void WatchListener(bool on);
  void Accept(int descriptor, std::string address);
  void OnClientEnded(ClientConnection& connection, int error);
  // Closes the connection and forgets it; its row stays until RemoveConnection.
  void DropConnection(ClientConnection& connection);
  void DropTooSlow(ClientConnection& connection);
  // Deletes every row with this handle, logging each.
  void RemoveConnection(qintptr socketNo);
  void Log(std::string_view subject, std::string_view kind, std::string_view detail);

  const Clock& clock_;
  LogSink log_;
  std::string localAddress_;
  std::size_t queueBytes_ = kDefaultQueueBytes;
  std::chrono::milliseconds stallLimit_ = kDefaultStallLimit;
  KeepAliveTimes keepAlive_;
  AllowList allow_;
  std::vector<ConnectionRow> rows_;

  int epoll_ = -1;
  QSocketNotifier* epollNotifier_ = nullptr;
  int listener_ = -1;
  bool ipv6_ = false;
  bool listenerWatched_ = false;
  bool acceptFailing_ = false;  // one log line per spell of failed accepts
  QTimer acceptPause_;
  QTimer stallCheck_;

  // Accepted clients in accept order.
  std::vector<std::unique_ptr<ClientConnection>> connections_;
  // Dropped while their events were being handled; deleted once that is over.
  std::vector<std::unique_ptr<ClientConnection>> dropped_;
  bool handlingEvents_ = false;
};
