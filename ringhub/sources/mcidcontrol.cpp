/*
 * Keeps McidLoopbackControl's link to the unit. A lost or failed link starts the single-shot retry
 * timer, whose timeout connects again in the background. Each EV line from the link becomes one of
 * McidControl's three signals.
 */
#include "ringhub/sources/mcidcontrol.h"

McidLoopbackControl::McidLoopbackControl(const ProviderSettings& settings, QObject* parent)
    : McidControl(parent),
      link_([&settings] { return QString::fromStdString(settings.mcid_address); }) {
  retry_.setSingleShot(true);
  retry_.setInterval(kRetryMs);
  connect(&retry_, &QTimer::timeout, &link_, &LoopbackLink::ConnectInBackground);
  connect(&link_, &LoopbackLink::linkDown, &retry_, qOverload<>(&QTimer::start));
  connect(&link_, &LoopbackLink::event, this, &McidLoopbackControl::OnEvent);
}

void McidLoopbackControl::Start() {
  if (!link_.IsConnected()) link_.ConnectInBackground();
}

void McidLoopbackControl::OnEvent(const QStringList& words) {
  const QString& name = words.value(0);
  // Missing or non-numeric words give empty text and block 0.
  const short block = static_cast<short>(words.value(2).toInt());
  if (name == "CID")
    emit OnCidMsgRx(words.value(1), block);
  else if (name == "RING")
    emit OnRingEvent(words.value(1), block);
  else if (name == "DEVICECHANGE")
    emit OnDeviceChange();
}
