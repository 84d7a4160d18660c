/*
 * Carries the simulators' line protocol. Each message is one line of space-separated words, each
 * word percent-encoded in UTF-8 so blanks, line breaks and Korean letters survive inside it.
 * PeerServer accepts loopback connections and keeps the open sockets in peers_. It turns each
 * complete line into a request signal and writes replies and events back through Send.
 */
#include "tools/simlink/peerserver.h"

#include <algorithm>

namespace simlink {

QByteArray Encode(const QStringList& words) {
  QList<QByteArray> parts;
  for (const QString& w : words) {
    const QByteArray e = w.toUtf8().toPercentEncoding();
    // An empty word is sent as a lone "%", which percent-encoding never produces, so the word
    // count survives. For example, {"OK", "", "a b"} becomes "OK % a%20b\n".
    parts.append(e.isEmpty() ? QByteArray("%") : e);
  }
  return parts.join(' ') + '\n';
}

QStringList Decode(QByteArray line) {
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  QStringList words;
  // An empty line splits into one empty word; Read drops it.
  for (const QByteArray& w : line.split(' '))
    words.append(w == "%" ? QString() : QString::fromUtf8(QByteArray::fromPercentEncoding(w)));
  return words;
}

PeerServer::PeerServer(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    // Several connections can be pending at once, so the loop takes every one.
    while (QTcpSocket* peer = server_.nextPendingConnection()) {
      peers_.push_back(peer);
      connect(peer, &QTcpSocket::readyRead, this, [this, peer] { Read(peer); });
      connect(peer, &QTcpSocket::disconnected, this, [this, peer] {
        // The lookup ignores a socket that is no longer listed, so a second disconnected signal
        // cannot emit peerGone twice.
        const auto it = std::find(peers_.begin(), peers_.end(), peer);
        if (it == peers_.end()) return;
        peers_.erase(it);
        emit peerGone(peer);
        peer->deleteLater();
      });
      emit peerJoined(peer);
    }
  });
}

bool PeerServer::Listen(quint16 port, QString* error) {
  if (server_.listen(QHostAddress::LocalHost, port)) return true;
  if (error) *error = server_.errorString();
  return false;
}

void PeerServer::Send(QTcpSocket* peer, const QStringList& words) {
  // A null peer, or one that is no longer connected, is skipped silently.
  if (peer && peer->state() == QAbstractSocket::ConnectedState) peer->write(Encode(words));
}

void PeerServer::Drop(QTcpSocket* peer) {
  if (peer) peer->disconnectFromHost();
}

void PeerServer::Read(QTcpSocket* peer) {
  // Only complete lines are taken; a partial line stays buffered until the next readyRead.
  while (peer->canReadLine()) {
    const QStringList words = Decode(peer->readLine());
    if (!words.isEmpty() && !words.first().isEmpty()) emit request(peer, words);
  }
}

}  // namespace simlink
