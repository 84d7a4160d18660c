#pragma once
// LG U+'s centrex Open API control as the LG U+ lines use it: five operations and twelve
// events, one control per line, `Tag` the line number (1 to 10). Texts are UTF-16 here; the
// lines convert them. LgLoopbackControl is the replacement for this platform.

#include <QObject>
#include <QString>
#include <optional>

#include "ringhub/core/providersettings.h"
#include "ringhub/sources/loopbacklink.h"

class LgControl : public QObject {
  Q_OBJECT

 public:
  explicit LgControl(int tag, QObject* parent = nullptr) : QObject(parent), tag_(tag) {}

  [[nodiscard]] int Tag() const { return tag_; }

  // 1 = connected.
  virtual short IsConnected() = 0;
  virtual void DisconnectServer() = 0;
  // Non-zero = request accepted, the outcome follows as OnSendLoginResultEvent; nullopt when
  // the call itself failed (with the reason in `error`). `dcsAddress` null means none given.
  virtual std::optional<short> LoginServer(const QString& lineNumber, const QString& password,
                                           const QString& dcsAddress, QString* error) = 0;
  virtual void StartRecord() = 0;
  virtual void StopRecord() = 0;

 signals:
  void OnReadyStateChange();
  void OnSendRingEvent(const QString& text);
  void OnSendChannelListEvent(const QString& text);
  void OnSendChannelOutEvent(const QString& text);
  void OnSendNetworkErrorEvent();
  void OnSendLoginResultEvent(const QString& text);
  void OnSendCommandResultEvent(const QString& text);
  void OnSendEtcEvent(const QString& name, const QString& value);
  void OnSendSMSEvent(const QString& text);
  void OnSendPeerMsgEvent(const QString& text);
  void OnSendDtmfEvent(const QString& text);
  void OnSendCmdErrorEvent(const QString& name, const QString& value);

 private:
  int tag_;
};

class LgLoopbackControl final : public LgControl {
  Q_OBJECT

 public:
  // `settings` gives the exchange's address at each connect and must outlive the control.
  LgLoopbackControl(int tag, const ProviderSettings& settings, QObject* parent = nullptr);

  short IsConnected() override;
  void DisconnectServer() override;
  std::optional<short> LoginServer(const QString& lineNumber, const QString& password,
                                   const QString& dcsAddress, QString* error) override;
  void StartRecord() override;
  void StopRecord() override;

 private:
  void OnEvent(const QStringList& words);

  LoopbackLink link_;
};
