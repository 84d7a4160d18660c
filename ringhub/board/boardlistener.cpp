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
  addPendingConnection(socket);
}
