/*
 * Implements LgControl over a LoopbackLink. Each operation sends a word list as a request and
 * reads the first word of the reply as its number. Each event word list from the link is mapped by
 * its first word to the matching signal. A link loss is forwarded as the network-error signal.
 */
#include "ringhub/sources/lgcontrol.h"

LgLoopbackControl::LgLoopbackControl(int tag, const ProviderSettings& settings, QObject* parent)
    : LgControl(tag, parent),
      link_([&settings] { return QString::fromStdString(settings.lg_api_address); }) {
  connect(&link_, &LoopbackLink::event, this, &LgLoopbackControl::OnEvent);
  // The exchange's link broke under a logged-in line: the line hears a network error.
  connect(&link_, &LoopbackLink::linkDown, this, &LgControl::OnSendNetworkErrorEvent);
}

short LgLoopbackControl::IsConnected() {
  // Both a closed link and a failed request give 0, and so does a first reply word that is not a
  // number.
  if (!link_.IsConnected()) return 0;
  const auto reply = link_.Request({"ISCONNECTED"});
  return reply ? static_cast<short>(reply->value(0).toInt()) : 0;
}

void LgLoopbackControl::DisconnectServer() {
  if (!link_.IsConnected()) return;
  (void)link_.Request({"DISCONNECT"});
  link_.Close();
}

std::optional<short> LgLoopbackControl::LoginServer(const QString& lineNumber,
                                                    const QString& password,
                                                    const QString& dcsAddress, QString* error) {
  QStringList words{"LOGIN", lineNumber, password};
  // A null address is left out, but an empty non-null one is still sent as a fourth word.
  if (!dcsAddress.isNull()) words.append(dcsAddress);
  // Unlike the other operations, login does not check the link first; a failure comes back as
  // nullopt, with `error` handed to the link.
  const auto reply = link_.Request(words, error);
  if (!reply) return std::nullopt;
  return static_cast<short>(reply->value(0).toInt());
}

void LgLoopbackControl::StartRecord() {
  if (link_.IsConnected()) (void)link_.Request({"STARTRECORD"});
}

void LgLoopbackControl::StopRecord() {
  if (link_.IsConnected()) (void)link_.Request({"STOPRECORD"});
}

// Missing words read as empty strings, and unknown event names are dropped.
void LgLoopbackControl::OnEvent(const QStringList& words) {
  const QString& name = words.value(0);
  const QString a = words.value(1);
  const QString b = words.value(2);
  if (name == "READYSTATE")
    emit OnReadyStateChange();
  else if (name == "RING")
    emit OnSendRingEvent(a);
  else if (name == "CHANNELLIST")
    emit OnSendChannelListEvent(a);
  else if (name == "CHANNELOUT")
    emit OnSendChannelOutEvent(a);
  else if (name == "NETWORKERROR")
    emit OnSendNetworkErrorEvent();
  else if (name == "LOGINRESULT")
    emit OnSendLoginResultEvent(a);
  else if (name == "COMMANDRESULT")
    emit OnSendCommandResultEvent(a);
  else if (name == "ETC")
    emit OnSendEtcEvent(a, b);
  else if (name == "SMS")
    emit OnSendSMSEvent(a);
  else if (name == "PEERMSG")
    emit OnSendPeerMsgEvent(a);
  else if (name == "DTMF")
    emit OnSendDtmfEvent(a);
  else if (name == "CMDERROR")
    emit OnSendCmdErrorEvent(a, b);
}
