#pragma once
// The multi-line caller-ID unit as mcidsim plays it: caller-ID messages for its ports in the
// unit's layout (port character, kind, parameter type 0x02, length byte, digits), ring events
// and device changes, sent to every linked control.

#include <QObject>
#include <QString>

#include "tools/simlink/peerserver.h"

class McidSimulator final : public QObject {
  Q_OBJECT

 public:
  explicit McidSimulator(QObject* parent = nullptr);

  bool Listen(quint16 port, QString* error = nullptr) { return peers_.Listen(port, error); }
  [[nodiscard]] quint16 Port() const { return peers_.Port(); }
  [[nodiscard]] int PeerCount() const { return static_cast<int>(peers_.Peers().size()); }

  // The message of a caller ID on `port` (0 first line); an empty number gives a message
  // without number parameter (withheld).
  [[nodiscard]] static QString CidMessage(int port, const QString& number, QChar kind = '0');

  void RaiseCid(int port, const QString& number);
  // A message as given (any kind, any layout).
  void RaiseMessage(const QString& message);
  void RaiseRing(int port);
  void RaiseDeviceChange();

 signals:
  void peerJoined();

 private:
  simlink::PeerServer peers_;
};
