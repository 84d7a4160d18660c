#pragma once
// Device start-up: the countdown timer `timConnect` and `ConnectDevice`, which starts the
// source the device model code selects (the serial box, the KT login or the LG U+ lines).
// This object is what the server holds of the device side (DeviceHooks).

#include <QObject>
#include <QTimer>
#include <memory>
#include <string_view>

#include "ringhub/core/devicehooks.h"
#include "ringhub/core/servercontext.h"
#include "ringhub/sources/devicecountdown.h"
#include "ringhub/sources/devicetitle.h"
#include "ringhub/sources/serialbox.h"

// The telecom providers' sources as the device start-up uses them.
class TelephonyProviders {
 public:
  virtual ~TelephonyProviders() = default;
  // Logs every LG U+ line in; false when none could be started.
  [[nodiscard]] virtual bool StartLgLines() = 0;
  // Logs in to KT's Open API; false on failure. Sets its own status texts.
  [[nodiscard]] virtual bool LoginKt() = 0;
  // Stops the LG U+ lines' own reconnect timer.
  virtual void StopLgReconnect() {}
  // The countdown a source may stop or let run again; given once by the connector.
  virtual void AttachCountdown(DeviceCountdown& /*countdown*/) {}
  // Reaches the multi-line caller-ID unit (models 11 and 12).
  virtual void StartMultiLine() {}
  // The device stops (shutdown, or autorun switched off): no more reconnects or logins.
  virtual void Stop() { StopLgReconnect(); }
  // KT's logout when KT reported a login; nothing otherwise.
  virtual void LogoutKt() {}
};

// No provider is available: every start fails.
class NoTelephonyProviders final : public TelephonyProviders {
 public:
  bool StartLgLines() override { return false; }
  bool LoginKt() override { return false; }
};

class DeviceConnector final : public QObject, public DeviceHooks, public DeviceCountdown {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DeviceConnector)

 public:
  // Ticks left before the first connection when nothing armed the countdown yet.
  static constexpr int kInitialCountdown = 10;
  // A failed start is retried on the seventh tick after it.
  static constexpr int kRetryCountdown = 6;

  explicit DeviceConnector(ServerContext& context,
                           std::unique_ptr<TelephonyProviders> providers = nullptr,
                           QObject* parent = nullptr);
  ~DeviceConnector() override;

  // DeviceHooks
  void SendBoxCommand(char letter, std::string_view argument) override;
  void HandleBoxLetter(const CallPacket& packet) override;
  void ArmCountdown(int countdown, int intervalMs) override;
  void StopDevice() override;
  void HoldCountdown(int countdown) override;
  void LogOutProvider() override { providers_->LogoutKt(); }

  // DeviceCountdown
  void StopCountdown() override { timConnect_.stop(); }
  void ResumeCountdown() override { timConnect_.start(); }

  // Starts the source of the current model code. Only the countdown calls it.
  void ConnectDevice();
  // One tick of `timConnect`.
  void timConnectTimer();

  [[nodiscard]] int Countdown() const { return countdown_; }
  [[nodiscard]] bool CountdownRunning() const { return timConnect_.isActive(); }
  [[nodiscard]] SerialBox& Box() { return box_; }

 private:
  // The port vanished: reported like a failed open and retried by the countdown.
  void OnPortLost();
  void RearmAfterFailure();

  ServerContext& context_;
  std::unique_ptr<TelephonyProviders> providers_;
  DeviceTitle title_;
  SerialBox box_;
  QTimer timConnect_;
  int countdown_ = kInitialCountdown;
};
