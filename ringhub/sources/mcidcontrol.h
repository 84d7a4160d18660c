#pragma once
// The multi-line caller-ID unit's control: the server calls none of its operations and
// handles three of its events. The message text is UTF-16 here; the source converts it.
// McidLoopbackControl is the replacement for this platform: it keeps a link to the unit
// open while started and tries again every few seconds when the unit is away.

#include <QObject>
#include <QString>
#include <QTimer>

#include "ringhub/core/providersettings.h"
#include "ringhub/sources/loopbacklink.h"

class McidControl : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Reaches out to the unit (the ActiveX control does this by itself when it is hosted).
  virtual void Start() {}

 signals:
  void OnCidMsgRx(const QString& cidMsg, short blockNum);
  void OnRingEvent(const QString& cidMsg, short blockNum);
  void OnDeviceChange();
};

class McidLoopbackControl final : public McidControl {
  Q_OBJECT

 public:
  static constexpr int kRetryMs = 5000;

  // `settings` gives the unit's address at each connect and must outlive the control.
  explicit McidLoopbackControl(const ProviderSettings& settings, QObject* parent = nullptr);
  void Start() override;

 private:
  void OnEvent(const QStringList& words);

  LoopbackLink link_;
  QTimer retry_;
};
