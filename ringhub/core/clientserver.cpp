#include "ringhub/core/clientserver.h"

#include <QHostAddress>
#include <algorithm>
#include <functional>
#include <utility>

#include "ringhub/core/clientconnection.h"

namespace {

constexpr std::string_view kConnected = "연결 되었습니다.";
constexpr std::string_view kDisconnected = "접속이 종료 되었습니다 !";
constexpr std::string_view kForced = "강제 종료 시킴";
constexpr std::string_view kTooSlow = "수신 지연으로 강제 종료";

// Hands each accepted socket descriptor over as it is, without a QTcpSocket around it: the
// server writes to its clients with one plain send per packet.
class Listener final : public QTcpServer {
 public:
  explicit Listener(std::function<void(qintptr)> onAccepted) : onAccepted_(std::move(onAccepted)) {}

 protected:
  void incomingConnection(qintptr descriptor) override { onAccepted_(descriptor); }

 private:
  std::function<void(qintptr)> onAccepted_;
};

}  // namespace

ClientServer::ClientServer(const Clock& clock, LogSink log, QObject* parent)
    : QObject(parent),
      clock_(clock),
      log_(std::move(log)),
      server_(std::make_unique<Listener>([this](qintptr descriptor) { Accept(descriptor); })) {}

ClientServer::~ClientServer() {
  // Quiet teardown: whoever wants the disconnect lines calls Close() first.
  server_->close();
  for (ClientConnection* connection : connections_) connection->Close();
  connections_.clear();
}

bool ClientServer::Open(int port) {
  if (port < 0 || port > 0xFFFF) return false;
  if (IsActive()) {
    if (port != 0 && Port() == port) return true;
    Close();
  }
  return server_->listen(QHostAddress::Any, static_cast<quint16>(port));
}

void ClientServer::Close() {
  server_->close();
  const bool hadRows = !rows_.empty();
  while (!connections_.empty()) {
    ClientConnection& connection = *connections_.front();
    const qintptr socketNo = connection.Descriptor();
    DropConnection(connection);
    RemoveConnection(socketNo);
  }
  if (hadRows) emit rowsChanged();
}

void ClientServer::CloseTable() {
  if (rows_.empty()) return;
  rows_.clear();
  emit rowsChanged();
}

bool ClientServer::IsActive() const { return server_->isListening(); }

quint16 ClientServer::Port() const { return server_->serverPort(); }

void ClientServer::BroadcastCallPacket(const CallPacket& packet) {
  if (!IsActive()) return;
  bool overflow = false;
  for (ClientConnection* connection : connections_) {
    // Send errors are left alone: a broken connection ends through its read side.
    if (connection->Send(packet.data(), kCallPacketSize, queueBound_) ==
        ClientConnection::SendResult::kOverflow) {
      overflow = true;
    }
  }
  if (!overflow) return;

  // A client this far behind would only fall further back; dropping it keeps memory bounded
  // and every remaining stream whole.
  const std::size_t limit = static_cast<std::size_t>(std::max(queueBound_, 0)) * kCallPacketSize;
  for (std::size_t i = 0; i < connections_.size();) {
    ClientConnection& connection = *connections_[i];
    if (connection.PendingBytes() <= limit) {
      ++i;
      continue;
    }
    const qintptr socketNo = connection.Descriptor();
    Log(connection.Address().toStdString(), "X", kTooSlow);
    DropConnection(connection);
    RemoveConnection(socketNo);
  }
  emit rowsChanged();
}

void ClientServer::ForceDisconnect(qintptr socketNo) {
  if (rows_.empty()) return;
  if (IsActive()) {
    for (ClientConnection* connection : connections_) {
      if (connection->Descriptor() != socketNo) continue;
      const std::string address = connection->Address().toStdString();
      DropConnection(*connection);
      Log(address, "X", kForced);
      break;
    }
  }
  const std::size_t before = rows_.size();
  RemoveConnection(socketNo);
  if (rows_.size() != before) emit rowsChanged();
}

std::string ClientServer::ClientCountText() const { return std::to_string(rows_.size()) + " 명"; }

void ClientServer::Accept(qintptr descriptor) {
  auto* connection = new ClientConnection(
      descriptor, [this](ClientConnection& c, int error) { OnClientEnded(c, error); }, this);
  connection->LimitSendBuffer(queueBound_ * static_cast<int>(kCallPacketSize));
  const std::string address = connection->Address().toStdString();

  // Handles are reused by the system; a row left behind under this one is stale.
  RemoveConnection(descriptor);
  Log(address, "*", kConnected);

  ConnectionRow row;
  row.rmGubun = (address == localAddress_ || address == "127.0.0.1") ? "LOCAL" : "CLIENT";
  row.rmIp = address;
  row.rmTime = ScreenTime(clock_.Now());
  row.rmSocketno = descriptor;
  rows_.push_back(std::move(row));
  connections_.push_back(connection);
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
  std::erase(connections_, &connection);
  // It may be inside one of its own socket handlers right now.
  connection.deleteLater();
}

void ClientServer::RemoveConnection(qintptr socketNo) {
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (it->rmSocketno != socketNo) {
      ++it;
      continue;
    }
    Log(it->rmIp, "*", kDisconnected);
    it = rows_.erase(it);
  }
}

void ClientServer::Log(std::string_view subject, std::string_view kind, std::string_view detail) {
  if (log_) log_(subject, kind, detail);
}
