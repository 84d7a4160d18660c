#pragma once
// The telecom providers' sources as the device start-up holds them: KT, the ten LG U+ lines
// and the multi-line caller-ID unit, each over its control.

#include <QObject>
#include <array>
#include <memory>

#include "ringhub/core/servercontext.h"
#include "ringhub/sources/deviceconnector.h"
#include "ringhub/sources/internetcheck.h"
#include "ringhub/sources/ktsource.h"
#include "ringhub/sources/lglines.h"
#include "ringhub/sources/mcidsource.h"

class ProviderSources final : public TelephonyProviders {
 public:
  struct Controls {
    std::unique_ptr<KtControl> kt;
    std::array<std::unique_ptr<LgControl>, kLgLineCount + 1> lg;  // index = line; 0 unused
    std::unique_ptr<McidControl> mcid;
    std::unique_ptr<InternetCheck> internet;
  };

  ProviderSources(ServerContext& context, Controls controls);
  ~ProviderSources() override;

  bool StartLgLines() override { return lg_->StartLgLines(); }
  bool LoginKt() override { return kt_->LoginKt(); }
  void StopLgReconnect() override { lg_->StopReconnect(); }
  void AttachCountdown(DeviceCountdown& countdown) override { kt_->SetCountdown(&countdown); }
  void StartMultiLine() override { controls_.mcid->Start(); }
  // Stops the lines' reconnects and logs KT out.
  void Stop() override {
    lg_->StopReconnect();
    kt_->rsbLogoutClick();
  }
  void LogoutKt() override { kt_->rsbLogoutClick(); }

  [[nodiscard]] KtSource& Kt() { return *kt_; }
  [[nodiscard]] LgLines& Lg() { return *lg_; }
  [[nodiscard]] McidSource& Mcid() { return *mcid_; }

 private:
  Controls controls_;
  std::unique_ptr<KtSource> kt_;
  std::unique_ptr<LgLines> lg_;
  std::unique_ptr<McidSource> mcid_;
};

// The replacement controls of this platform, reaching their providers as the context's
// settings say (read at each connect).
[[nodiscard]] ProviderSources::Controls LoopbackControls(ServerContext& context);
