/*
 * Connects the server's device hooks to the configured source: the serial box, the KT login or the
 * LG U+ lines. A single timer counts ticks down, and when it reaches zero `ConnectDevice` closes
 * whatever was open and starts the source again. A failed box open restarts the countdown from
 * here, while a provider source can stop or resume it through the `DeviceCountdown` interface.
 */
#include "ringhub/sources/deviceconnector.h"

#include <string>

#include "ringhub/core/devicetexts.h"
#include "ringhub/sources/boxprotocol.h"

namespace {

constexpr int kDefaultIntervalMs = 1000;

}  // namespace

DeviceConnector::DeviceConnector(ServerContext& context,
                                 std::unique_ptr<TelephonyProviders> providers, QObject* parent)
    : QObject(parent),
      context_(context),
      providers_(providers ? std::move(providers) : std::make_unique<NoTelephonyProviders>()),
      title_(context),
      box_(context, title_) {
  // A later `start()` with no argument keeps this interval until `ArmCountdown` sets another one.
  timConnect_.setInterval(kDefaultIntervalMs);
  connect(&timConnect_, &QTimer::timeout, this, &DeviceConnector::timConnectTimer);
  connect(&box_, &SerialBox::portLost, this, &DeviceConnector::OnPortLost);
  // Handing over the countdown lets a provider source stop the timer during a login and resume it
  // to retry.
  providers_->AttachCountdown(*this);
}

DeviceConnector::~DeviceConnector() { timConnect_.stop(); }

void DeviceConnector::SendBoxCommand(char letter, std::string_view argument) {
  box_.SendBoxCommand(letter, argument);
}

void DeviceConnector::HandleBoxLetter(const CallPacket& packet) { box_.HandleBoxLetter(packet); }

// `start(intervalMs)` also becomes the interval used by every later `start()`, including the one
// in `RearmAfterFailure` and `ResumeCountdown`.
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

// Keeps the value without ticking, so `ResumeCountdown` can continue from it.
void DeviceConnector::HoldCountdown(int countdown) {
  timConnect_.stop();
  countdown_ = countdown;
}

void DeviceConnector::ConnectDevice() {
  // Everything is torn down first, so a start always begins with the timer stopped, no LG
  // reconnect pending and the port closed.
  timConnect_.stop();
  providers_->StopLgReconnect();
  countdown_ = 0;
  context_.SetTrayAnimation(false);
  box_.ClosePort();

  const CtiSettings& settings = context_.Settings();
  const DeviceSource source = DeviceSourceOf(settings.device_offset);
  if (settings.autorun != 1) {
    title_.Show(text::kTitleNotInUse, colours::kSilver);
    title_.ClearStatus();
  } else if (source == DeviceSource::None) {
    // No device: nothing to start.
  } else if (source == DeviceSource::LgLines) {
    context_.ShowStatusLine(text::kStatusLgConnecting, colours::kBlack);
    if (providers_->StartLgLines()) {
      title_.Show(text::kTitleLgConnected, colours::kLightBlue);
      title_.ClearStatus();
    } else {
      title_.Show(text::kTitleLgFailed, colours::kRed);
    }
  } else if (source == DeviceSource::Kt) {
    if (providers_->LoginKt()) {
      title_.Show(text::kTitleKtConnected, colours::kGreen);
      title_.ClearStatus();
    } else {
      title_.Show(text::kTitleKtFailed, colours::kRed);
    }
  } else {
    // The multi-line models start their unit and then still open the serial port like the plain
    // box.
    if (source == DeviceSource::MultiLine) providers_->StartMultiLine();
    if (!box_.OpenDevicePort()) {
      title_.Show(text::kTitlePortFailed, colours::kRed);
      RearmAfterFailure();
    }
    title_.ClearStatus();
  }
  // Only a green title animates the tray icon, so the LG U+ light blue and every red failure leave
  // it still.
  context_.SetTrayAnimation(title_.Colour() == colours::kGreen);
}

void DeviceConnector::timConnectTimer() {
  // After a failure the count is 0: the first tick gives -1 and resets it to 6, ticks two to six
  // show 5 down to 1, and the seventh reaches 0 and reconnects.
  --countdown_;
  providers_->StopLgReconnect();
  if (countdown_ == 0) {
    title_.ClearStatus();
    // `ConnectDevice` sets the count back to 0, so this value matters only if it returns early.
    countdown_ = kRetryCountdown;
    ConnectDevice();
  } else if (countdown_ < 0) {
    countdown_ = kRetryCountdown;
  } else {
    context_.ShowStatusLine(text::ReconnectIn(countdown_), colours::kBlue);
  }
}

void DeviceConnector::OnPortLost() {
  title_.Show(text::kTitlePortFailed, colours::kRed);
  context_.SetTrayAnimation(false);
  // A lost port is retried through the same countdown as a failed open.
  RearmAfterFailure();
}

void DeviceConnector::RearmAfterFailure() {
  countdown_ = 0;
  timConnect_.start();
}
