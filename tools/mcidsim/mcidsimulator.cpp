/*
 * Serves the caller-ID unit to linked controls. Every request is refused, and each Raise method
 * sends one event to each peer PeerServer holds at that moment.
 */
#include "tools/mcidsim/mcidsimulator.h"

McidSimulator::McidSimulator(QObject* parent) : QObject(parent) {
  connect(&peers_, &simlink::PeerServer::peerJoined, this, &McidSimulator::peerJoined);
  // The unit takes no requests.
  connect(&peers_, &simlink::PeerServer::request, this,
          [this](QTcpSocket* peer, const QStringList& w) {
            peers_.Refuse(peer, "no requests: " + w.value(0));
          });
}

// Port 2 and number 0212345678 give '2', the kind, 0x02, a character of value 10, then the ten
// digits. An empty number gives '2', the kind, 0x04, a character of value 1, then 'P'.
QString McidSimulator::CidMessage(int port, const QString& number, QChar kind) {
  QString message;
  message += QChar('0' + port);
  message += kind;
  if (number.isEmpty()) {
    message += QChar(0x04);  // another parameter: the reason the number is absent
    message += QChar(1);
    message += 'P';
    return message;
  }
  message += QChar(0x02);
  message += QChar(static_cast<char16_t>(number.size()));
  message += number;
  return message;
}

void McidSimulator::RaiseCid(int port, const QString& number) {
  RaiseMessage(CidMessage(port, number));
}

void McidSimulator::RaiseMessage(const QString& message) {
  for (QTcpSocket* peer : peers_.Peers()) peers_.Event(peer, {"CID", message, "0"});
}

void McidSimulator::RaiseRing(int port) {
  for (QTcpSocket* peer : peers_.Peers())
    peers_.Event(peer, {"RING", QString(QChar('0' + port)), "0"});
}

void McidSimulator::RaiseDeviceChange() {
  for (QTcpSocket* peer : peers_.Peers()) peers_.Event(peer, {"DEVICECHANGE"});
}
