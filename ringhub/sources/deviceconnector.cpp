#include "ringhub/sources/deviceconnector.h"

#include <string>

#include "ringhub/sources/boxprotocol.h"

namespace {

constexpr const char* kTitleNotInUse = "포트가 닫혀 있고 사용 모드가 아닙니다.";
constexpr const char* kStatusLgConnecting = "LG U+ 시스템과 연결중 ... ...";
constexpr const char* kTitleLgConnected = "LG U+ 시스템과 연결 됨";
constexpr const char* kTitleLgFailed = "LG U+ 시스템과 연결에 실패했습니다. 환경 확인";
constexpr const char* kTitleKtConnected = "KT-CID 시스템과 연결됨";
constexpr const char* kTitleKtFailed = "KT-CID 시스템과 연결에 실패했습니다. 환경 확인";
constexpr const char* kTitlePortFailed = "교환기<->Socket 또는 포트 열기에 실패했습니다. 환경 확인";
constexpr int kDefaultIntervalMs = 1000;

}  // namespace

DeviceConnector::DeviceConnector(ServerContext& context,
                                 std::unique_ptr<TelephonyProviders> providers, QObject* parent)
    : QObject(parent),
      context_(context),
      providers_(providers ? std::move(providers) : std::make_unique<NoTelephonyProviders>()),
      title_(context),
      box_(context, title_) {
  timConnect_.setInterval(kDefaultIntervalMs);
  connect(&timConnect_, &QTimer::timeout, this, &DeviceConnector::timConnectTimer);
  connect(&box_, &SerialBox::portLost, this, &DeviceConnector::OnPortLost);
  providers_->AttachCountdown(*this);
}

DeviceConnector::~DeviceConnector() { timConnect_.stop(); }

void DeviceConnector::SendBoxCommand(char letter, std::string_view argument) {
  box_.SendBoxCommand(letter, argument);
}

void DeviceConnector::HandleBoxLetter(const CallPacket& packet) { box_.HandleBoxLetter(packet); }

void DeviceConnector::ArmCountdown(int countdown, int intervalMs) {
  countdown_ = countdown;
  timConnect_.start(intervalMs);
}

void DeviceConnector::StopDevice() {
  timConnect_.stop();
  providers_->Stop();
  box_.ClosePort();
  context_.SetTrayAnimation(false);
}

void DeviceConnector::HoldCountdown(int countdown) {
  timConnect_.stop();
  countdown_ = countdown;
}

void DeviceConnector::ConnectDevice() {
  timConnect_.stop();
  providers_->StopLgReconnect();
  countdown_ = 0;
  context_.SetTrayAnimation(false);
  box_.ClosePort();

  const CtiSettings& settings = context_.Settings();
  const DeviceSource source = DeviceSourceOf(settings.device_offset);
  if (settings.autorun != 1) {
    title_.Show(kTitleNotInUse, colours::kSilver);
    title_.ClearStatus();
  } else if (source == DeviceSource::None) {
    // No device: nothing to start.
  } else if (source == DeviceSource::LgLines) {
    context_.ShowStatusLine(kStatusLgConnecting, colours::kBlack);
    if (providers_->StartLgLines()) {
      title_.Show(kTitleLgConnected, colours::kLightBlue);
      title_.ClearStatus();
    } else {
      title_.Show(kTitleLgFailed, colours::kRed);
    }
  } else if (source == DeviceSource::Kt) {
    if (providers_->LoginKt()) {
      title_.Show(kTitleKtConnected, colours::kGreen);
      title_.ClearStatus();
    } else {
      title_.Show(kTitleKtFailed, colours::kRed);
    }
  } else {
    if (source == DeviceSource::MultiLine) providers_->StartMultiLine();
    if (!box_.OpenDevicePort()) {
      title_.Show(kTitlePortFailed, colours::kRed);
      RearmAfterFailure();
    }
    title_.ClearStatus();
  }
  context_.SetTrayAnimation(title_.Colour() == colours::kGreen);
}

void DeviceConnector::timConnectTimer() {
  --countdown_;
  providers_->StopLgReconnect();
  if (countdown_ == 0) {
    title_.ClearStatus();
    countdown_ = kRetryCountdown;
    ConnectDevice();
  } else if (countdown_ < 0) {
    countdown_ = kRetryCountdown;
  } else {
    context_.ShowStatusLine(std::to_string(countdown_) + "초 후에 (재)연결합니다.", colours::kBlue);
  }
}

void DeviceConnector::OnPortLost() {
  title_.Show(kTitlePortFailed, colours::kRed);
  context_.SetTrayAnimation(false);
  RearmAfterFailure();
}

void DeviceConnector::RearmAfterFailure() {
  countdown_ = 0;
  timConnect_.start();
}
