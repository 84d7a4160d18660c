#pragma once
// The client server: client PCs connect over TCP and receive each incoming call as the 544
// bytes of a CallPacket. One-way: whatever a client sends is read and thrown away.
//
// A broadcast never waits for a client. A client that cannot take a whole packet at once gets
// the rest later, in order, from its own small queue; a client whose queue passes the bound is
// disconnected rather than left with a misaligned stream or allowed to grow memory.

#include <QObject>
#include <QTcpServer>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/logsink.h"
#include "ringhub/core/callpacket.h"

// One row of the connections table.
struct ConnectionRow {
  std::string rmGubun;  // "LOCAL" or "CLIENT"
  std::string rmIp;     // dotted remote address
  std::string rmSn;     // never filled
  std::string rmClient;       // never filled
  std::string rmTime;         // connect time, screen format
  std::string rmClientgubun;  // never filled
  qintptr rmSocketno = -1;    // socket handle; the row's key
};

class ClientConnection;

class ClientServer final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ClientServer)

 public:
  // Packets a client may have waiting before it is dropped.
  static constexpr int kDefaultQueueBound = 64;

  ClientServer(const Clock& clock, LogSink log, QObject* parent = nullptr);
  ~ClientServer() override;

  // The server PC's own address; a client from it or from 127.0.0.1 is "LOCAL".
  void SetLocalAddress(std::string address) { localAddress_ = std::move(address); }
  void SetQueueBound(int packets) { queueBound_ = packets; }

  // Sets the port and starts listening on every interface. False when the port cannot be
  // bound; the server then simply has no clients.
  bool Open(int port);
  // Stops listening and drops every client.
  void Close();
  // Empties the connections table without a line per row (shutdown closes the table before it
  // drops the clients, so ending the program logs no disconnects).
  void CloseTable();
  [[nodiscard]] bool IsActive() const;
  [[nodiscard]] quint16 Port() const;

  // Sends the 544 bytes to every connected client, in table order, without waiting.
  void BroadcastCallPacket(const CallPacket& packet);

  // Forced disconnect of the row with this socket handle (the grid's popup entry): closes the
  // client, logs "X", removes the row. Does nothing for an unknown handle.
  void ForceDisconnect(qintptr socketNo);

  [[nodiscard]] const std::vector<ConnectionRow>& Rows() const { return rows_; }
  // "%d 명" of the number of rows.
  [[nodiscard]] std::string ClientCountText() const;

 signals:
  // The table changed (row added or removed); the client count text changed with it.
  void rowsChanged();

 private:
  void Accept(qintptr descriptor);
  void OnClientEnded(ClientConnection& connection, int error);
  // Closes the connection and forgets it; its row stays until RemoveConnection.
  void DropConnection(ClientConnection& connection);
  // Deletes every row with this handle, logging each.
  void RemoveConnection(qintptr socketNo);
  void Log(std::string_view subject, std::string_view kind, std::string_view detail);

  const Clock& clock_;
  LogSink log_;
  std::string localAddress_;
  int queueBound_ = kDefaultQueueBound;
  std::vector<ConnectionRow> rows_;
  std::unique_ptr<QTcpServer> server_;
  // Accepted clients in accept order; children of this object, deleted later when dropped.
  std::vector<ClientConnection*> connections_;
};
