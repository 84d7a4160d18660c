#include "ringhub/board/boardlistener.h"

#include <QTcpSocket>

void BoardListener::incomingConnection(qintptr descriptor) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  const QHostAddress peer = socket->peerAddress();
  if (!allow_.Allows(peer)) {
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    const QString shown = mapped ? QHostAddress(v4).toString() : peer.toString();
    socket->abort();
    socket->deleteLater();
    if (refused_) refused_(shown.toStdString());
    return;
  }
  // Qt's HTTP server keeps a request's body in memory whatever its size. The page's requests
  // are a few hundred bytes each; a connection that sends more than kMaxRequestBytes is cut.
  connect(socket, &QTcpSocket::readyRead, socket, [socket] {
    const qint64 total = socket->property("boardBytes").toLongLong() + socket->bytesAvailable();
    socket->setProperty("boardBytes", total);
    if (total > kMaxRequestBytes) socket->abort();
  });
  addPendingConnection(socket);
}
