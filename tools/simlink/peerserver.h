#pragma once
// The provider's end of the replacement controls' line protocol (docs/provider-links.md):
// listens on loopback, reads requests, sends replies and events. Every simulator of a
// telecom provider or unit is built on it.

#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

namespace simlink {

[[nodiscard]] QByteArray Encode(const QStringList& words);
[[nodiscard]] QStringList Decode(QByteArray line);

class PeerServer final : public QObject {
  Q_OBJECT

 public:
  explicit PeerServer(QObject* parent = nullptr);

  // Listens on 127.0.0.1 (`port` 0: any free port). False with the reason otherwise.
  bool Listen(quint16 port, QString* error = nullptr);
  [[nodiscard]] quint16 Port() const { return server_.serverPort(); }
  [[nodiscard]] const std::vector<QTcpSocket*>& Peers() const { return peers_; }

  void Reply(QTcpSocket* peer, const QStringList& words) { Send(peer, QStringList{"OK"} + words); }
  void Refuse(QTcpSocket* peer, const QString& reason) { Send(peer, {"ERR", reason}); }
  void Event(QTcpSocket* peer, const QStringList& words) { Send(peer, QStringList{"EV"} + words); }
  void Send(QTcpSocket* peer, const QStringList& words);
  // Closes the link to a peer as a broken network would.
  void Drop(QTcpSocket* peer);

 signals:
  void peerJoined(QTcpSocket* peer);
  // A request; the handler answers it with Reply or Refuse.
  void request(QTcpSocket* peer, const QStringList& words);
  void peerGone(QTcpSocket* peer);

 private:
  void Read(QTcpSocket* peer);

  QTcpServer server_;
  std::vector<QTcpSocket*> peers_;
};

}  // namespace simlink
