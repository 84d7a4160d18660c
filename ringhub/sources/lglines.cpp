/*
 * Runs up to kLgLineCount LG U+ lines, each bound to an LgControl whose Tag is its line number;
 * the line's state lives in lines_[n]. StartLgLines resets every line, rereads its number and
 * password from the settings, and logs each used line in through ConnectLgLine. Lines that failed
 * for a reason worth retrying keep the reconnect timer armed, and each timeout tries them again.
 * Control events are converted to CP949, parsed into the line's LgEventFields, and turned into
 * status text, call packets, outgoing-call records, call-state updates and call closes through the
 * server context.
 */
#include "ringhub/sources/lglines.h"

#include <cctype>

#include "common/clock.h"
#include "common/codepage.h"
#include "common/phone.h"
#include "common/text.h"
#include "ringhub/core/devicetexts.h"
#include "ringhub/core/texts.h"

namespace {

// A formatted status text holds at most 255 bytes.
constexpr std::size_t kMaxStatus = 255;

std::string Cp949(const QString& text) { return cp949::FromUtf8(text.toStdString()); }
std::string Utf8(std::string_view cp949Text) { return cp949::ToUtf8(cp949Text); }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The CP949 text goes to UTF-8 before DigitsOnly sees it.
std::string Digits(std::string_view text) { return DigitsOnly(Utf8(text), 0); }

}  // namespace

// Only the last four characters of a longer agent count: "1002001" gives Digits("2001") = "2001",
// while "1230123" gives "123" by dropping the leading 0 without any digit filtering.
std::string LgAgentExtension(std::string_view agent) {
  if (agent.size() > 4) {
    const std::string_view last = agent.substr(agent.size() - 4);
    if (last.front() == '0') return std::string(last.substr(1));
    return Digits(last);
  }
  return Digits(agent);
}

CallPacket LgRingPacket(const LgEventFields& f, const QDateTime& now) {
  CallPacket packet = CallPacket::Blank('1', 'I');
  // Unlike the KT packet, the byte at kNulOffset is set to a space.
  packet.bytes[packet::kNulOffset] = ' ';
  PutText(packet, packet::kTimeOffset, packet::kTimeLength, PacketTime(now));
  const std::string digits = Digits(f.ringCallerId);
  // Fewer than three digits show as "P": "12" becomes "P", but "123" is kept.
  PutText(packet, packet::kNumberOffset, packet::kNumberLength, digits.size() < 3 ? "P" : digits);
  PutText(packet, packet::kCallerOffset, packet::kCallerLength,
          cp949::FromUtf8(ExtractPhoneNumber(digits)));
  PutText(packet, packet::kCalleeOffset, packet::kCalleeLength, LgAgentExtension(f.agent));
  PutText(packet, packet::kCallerSidOffset, packet::kCallerSidLength, f.uniqueId);
  PutText(packet, packet::kChannelOffset, packet::kChannelLength, f.channel);
  PutText(packet, packet::kChannel2Offset, packet::kChannel2Length, f.reChannel);
  // inExten goes to UTF-8 for ExtractPhoneNumber and back to CP949 for the field.
  PutText(packet, packet::kTrunkOffset, packet::kTrunkLength,
          cp949::FromUtf8(ExtractPhoneNumber(Utf8(f.inExten))));
  return packet;
}

LgLines::LgLines(ServerContext& context, const InternetCheck& internet, QObject* parent)
    : QObject(parent), context_(context), internet_(internet) {
  // The timer is only set up here; ArmReconnect starts it.
  timConnect_lgphone_.setInterval(kReconnectMs);
  connect(&timConnect_lgphone_, &QTimer::timeout, this, &LgLines::timConnect_lgphoneTimer);
}

void LgLines::BindControl(LgControl& c) {
  const int n = c.Tag();
  // A control with a tag outside 1 to kLgLineCount is neither stored nor connected, so it drives
  // no line.
  if (n < 1 || n > kLgLineCount) return;
  lines_[n].control = &c;
  LgControl* p = &c;
  // Each lambda captures its control, so one set of handlers serves every line and finds the line
  // by Tag.
  connect(p, &LgControl::OnReadyStateChange, this, [this, p] { lgPhone1ReadyStateChange(*p); });
  connect(p, &LgControl::OnSendRingEvent, this,
          [this, p](const QString& t) { lgPhone1SendRingEvent(*p, t); });
  connect(p, &LgControl::OnSendChannelListEvent, this,
          [this, p](const QString& t) { lgPhone1SendChannelListEvent(*p, t); });
  connect(p, &LgControl::OnSendChannelOutEvent, this,
          [this, p](const QString& t) { lgPhone1SendChannelOutEvent(*p, t); });
  connect(p, &LgControl::OnSendNetworkErrorEvent, this,
          [this, p] { lgPhone1SendNetworkErrorEvent(*p); });
  connect(p, &LgControl::OnSendLoginResultEvent, this,
          [this, p](const QString& t) { lgPhone1SendLoginResultEvent(*p, t); });
  connect(p, &LgControl::OnSendCommandResultEvent, this,
          [this, p](const QString& t) { lgPhone1SendCommandResultEvent(*p, t); });
  connect(p, &LgControl::OnSendEtcEvent, this,
          [this, p](const QString& a, const QString& b) { lgPhone1SendEtcEvent(*p, a, b); });
  connect(p, &LgControl::OnSendSMSEvent, this,
          [this, p](const QString& t) { lgPhone1SendSMSEvent(*p, t); });
  connect(p, &LgControl::OnSendPeerMsgEvent, this,
          [this, p](const QString& t) { lgPhone1SendPeerMsgEvent(*p, t); });
  connect(p, &LgControl::OnSendDtmfEvent, this,
          [this, p](const QString& t) { lgPhone1SendDtmfEvent(*p, t); });
  connect(p, &LgControl::OnSendCmdErrorEvent, this,
          [this, p](const QString& a, const QString& b) { lgPhone1SendCmdErrorEvent(*p, a, b); });
}

// Every event handler returns early on null, so out-of-range tags are ignored throughout.
LgLineState* LgLines::LineOf(LgControl& control) {
  const int n = control.Tag();
  if (n < 1 || n > kLgLineCount) return nullptr;
  return &lines_[n];
}

// There is no range check here; callers pass only 1 to kLgLineCount.
bool LgLines::LineUsed(int n) const { return context_.Settings().lines[n].lg_uplus_use == 1; }

void LgLines::ShowLgLineStatus(LgControl& control, std::string_view text, Rgb colour) {
  const int n = control.Tag();
  if (n < 1 || n > kLgLineCount) return;
  context_.ShowLineStatus(n, text, colour);
}

bool LgLines::StartLgLines() {
  // The timer is stopped so that no retry runs against half-reset lines.
  timConnect_lgphone_.stop();
  bool any = false;
  for (int n = 1; n <= kLgLineCount; ++n) {
    LgLineState& line = lines_[n];
    LgControl* control = line.control;
    // Everything but the control pointer is reset: fields, flags and retry.
    line = LgLineState{};
    line.control = control;
    if (!control) continue;
    // ConnectLgLine returns early for a connected control, so disconnecting here forces a fresh
    // login with the reread credentials.
    if (control->IsConnected() == 1) control->DisconnectServer();
    const LgLineSettings& setting = context_.Settings().lines[n];
    line.lineNumber = DigitsOnly(setting.lg_uplus_no, 0);
    line.password = setting.lg_uplus_pwd;
    ConnectLgLine(*control);
    // The result reflects only the immediate LoginServer answers, not later login-result events.
    any = any || line.loggedIn;
  }
  ArmReconnect();
  return any;
}

bool LgLines::ConnectLgLine(LgControl& control) {
  LgLineState* line = LineOf(control);
  if (!line) return false;
  const int n = control.Tag();
  // An unused line counts as success: it is disconnected if in any connected state, and it is
  // never retried.
  if (!LineUsed(n)) {
    if (control.IsConnected() != 0) control.DisconnectServer();
    line->retry = false;
    return true;
  }
  // An already connected line keeps its flags untouched.
  if (control.IsConnected() == 1) return true;
  line->loggedIn = false;
  line->inCall = false;
  if (!internet_.IsOnline()) {
    line->retry = true;
    ShowLgLineStatus(control, text::kLgCheckInternet, colours::kRed);
    return false;
  }
  // retry stays false because the number and password are only reread by StartLgLines.
  if (line->lineNumber.empty() || line->password.empty()) {
    line->retry = false;
    ShowLgLineStatus(control, text::kLgCheckLogin, colours::kRed);
    return false;
  }
  const std::string& dcs = context_.Settings().lg_uplus_dcs_ip;
  // Addresses shorter than 7 characters are passed as a null QString, which LoginServer leaves out
  // of the request.
  const QString dcsAddress = dcs.size() >= 7 ? QString::fromStdString(dcs) : QString();
  QString error;
  const std::optional<short> result =
      control.LoginServer(QString::fromStdString(line->lineNumber),
                          QString::fromStdString(line->password), dcsAddress, &error);
  // Only a failed call is retried; a zero answer is not.
  if (!result) {
    line->loggedIn = false;
    line->retry = true;
    ShowLgLineStatus(control, text::kLgLoginFailed, colours::kRed);
    return false;
  }
  // A non-zero answer only means the request was accepted; the login-result event later confirms
  // or clears loggedIn.
  line->loggedIn = *result != 0;
  line->retry = false;
  if (line->loggedIn) ShowLgLineStatus(control, text::kLgLoggedIn, colours::kBlue);
  return line->loggedIn;
}

void LgLines::ArmReconnect() {
  for (int n = 1; n <= kLgLineCount; ++n) {
    if (lines_[n].control && lines_[n].retry && LineUsed(n)) {
      // A running timer is left alone so its period is not restarted; any one retrying, used,
      // bound line keeps it armed.
      if (!timConnect_lgphone_.isActive()) timConnect_lgphone_.start(kReconnectMs);
      return;
    }
  }
  timConnect_lgphone_.stop();
}

void LgLines::timConnect_lgphoneTimer() {
  // The timer is stopped and then re-armed by ArmReconnect, so each round fires only while some
  // line still needs a retry.
  timConnect_lgphone_.stop();
  for (int n = 1; n <= kLgLineCount; ++n) {
    LgLineState& line = lines_[n];
    if (line.control && line.retry && LineUsed(n) && !line.loggedIn) ConnectLgLine(*line.control);
  }
  ArmReconnect();
}

void LgLines::lgPhone1SendRingEvent(LgControl& control, const QString& text) {
  LgLineState* line = LineOf(control);
  if (!line) return;
  ShowLgLineStatus(control, text::kLgRinging, colours::kBlack);
  // A ring ends any talking state, so a channel-out before the next channel list closes nothing.
  line->inCall = false;
  ParseRingEvent(line->fields, Cp949(text));
  // With isDial 1, the ring is the line's own outgoing call: it is recorded, and no packet is
  // sent.
  if (LeadingInt(line->fields.isDial) == 1) {
    RecordLgOutgoingCall(control.Tag());
    return;
  }
  const QDateTime now = context_.clock().Now();
  const CallPacket packet = LgRingPacket(line->fields, now);
  context_.DispatchCallPacket(packet, now);
}

void LgLines::RecordLgOutgoingCall(int n) {
  if (n < 1 || n > kLgLineCount) return;
  const LgLineState& line = lines_[n];
  OutgoingCall call;
  // The values come from the last ring event; for an outgoing call, its caller ID is the dialled
  // number.
  call.dialled = Utf8(line.fields.ringCallerId);
  call.lineNumber = line.lineNumber;
  call.uniqueId = Utf8(line.fields.uniqueId);
  call.channel = Utf8(line.fields.channel);
  call.reChannel = Utf8(line.fields.reChannel);
  context_.RecordOutgoingCall(call);
}

void LgLines::lgPhone1SendChannelListEvent(LgControl& control, const QString& text) {
  LgLineState* line = LineOf(control);
  if (!line) return;
  // Setting inCall here is what lets the channel-out event close the call.
  line->inCall = true;
  ParseChannelList(line->fields, Cp949(text));
  ShowLgLineStatus(control, text::kLgTalking, colours::kBlack);
  context_.UpdateCallState(Utf8(line->fields.channel1), Utf8(line->fields.channel2),
                           text::kStateTalking);
  // Recording starts automatically only in record mode 2.
  if (context_.Settings().providers.lg_record_mode == 2) control.StartRecord();
}

void LgLines::lgPhone1SendChannelOutEvent(LgControl& control, const QString& text) {
  LgLineState* line = LineOf(control);
  if (!line) return;
  ParseChannelOut(line->fields, Cp949(text));
  // StopRecord is sent on every channel-out, whether or not recording ran.
  control.StopRecord();
  ShowLgLineStatus(control, "...", colours::kBlack);
  if (line->inCall)
    context_.CloseCall(Utf8(line->fields.outChannel), Utf8(line->fields.outReChannel));
  line->inCall = false;
}

void LgLines::lgPhone1SendLoginResultEvent(LgControl& control, const QString& text) {
  LgLineState* line = LineOf(control);
  if (!line) return;
  const std::string raw = Cp949(text);
  // The raw event text is shown first, cut to 255 bytes, and then the switch below replaces it.
  ShowLgLineStatus(control, Utf8(cp949::Truncate(raw, kMaxStatus)), colours::kBlack);
  ParseLoginResult(line->fields, raw);
  line->inCall = false;
  // Failures clear loggedIn but leave retry as it was.
  switch (LeadingInt(line->fields.status)) {
    case 1:
      line->loggedIn = true;
      line->retry = false;
      ShowLgLineStatus(control, text::kLgConnected, colours::kBlack);
      break;
    case -1:
      line->loggedIn = false;
      ShowLgLineStatus(control, text::kLgWrongId, colours::kRed);
      break;
    case -2:
      line->loggedIn = false;
      ShowLgLineStatus(control, text::kLgWrongPassword, colours::kRed);
      break;
    default:
      line->loggedIn = false;
      ShowLgLineStatus(control, text::kLgOtherError, colours::kRed);
      break;
  }
}

void LgLines::lgPhone1SendCommandResultEvent(LgControl& control, const QString& text) {
  LgLineState* line = LineOf(control);
  if (!line) return;
  LgEventFields& f = line->fields;
  ParseCommandResult(f, Cp949(text));
  const bool ok = f.res == "OK";
  // The channels used in these branches come from the last channel-list event; `ok` needs the
  // exact text "OK".
  if (f.cmd == "MONITOR" && f.act == "START" && ok) {
    ShowLgLineStatus(control, text::kLgRecording, colours::kBlack);
    context_.UpdateCallState(Utf8(f.channel1), Utf8(f.channel2), text::kStateRecording);
  } else if (f.cmd == "MONITOR" && f.act == "STOP" && ok) {
    ShowLgLineStatus(control, text::kLgRecordingEnded, colours::kBlack);
    context_.UpdateCallState(Utf8(f.channel1), Utf8(f.channel2), text::kStateRecording);
  } else if (f.cmd != "MONITOR" && f.act == "HOLD" && ok) {
    ShowLgLineStatus(control, "HOLD", colours::kBlack);
  } else if (f.cmd != "MONITOR" && f.act == "UNHOLD" && ok) {
    ShowLgLineStatus(control, "UNHOLD", colours::kBlack);
  } else if (f.cmd == "SETFORWARD" && f.act != "HOLD" && f.act != "UNHOLD") {
    // A forwarding result names the forwarding it set (IFW) or cleared (DFW); a hold on a
    // forwarded call is no change of the forwarding.
    if (f.res.rfind("IFW", 0) == 0) {
      ShowLgLineStatus(control, text::kLgForwardOn, colours::kBlack);
    } else if (f.res.rfind("DFW", 0) == 0) {
      ShowLgLineStatus(control, text::kLgForwardOff, colours::kBlack);
    }
  }
}

void LgLines::lgPhone1SendCmdErrorEvent(LgControl& control, const QString& name,
                                        const QString& value) {
  if (!LineOf(control)) return;
  const std::string n = Cp949(name);
  const std::string v = Cp949(value);
  // Only LOGIN errors are shown; the name and value compare without regard to ASCII case.
  if (Upper(n) != "LOGIN") return;
  const std::string upper = Upper(v);
  std::string text;
  if (upper == "PASSWORD INCORRECT!") {
    text = text::kLgPasswordIncorrect;
  } else if (upper == "DATA NOT FOUND!") {
    text = text::kLgIdNotFound;
  } else {
    // Other login errors show as "name > value", cut to 255 CP949 bytes.
    text = Utf8(cp949::Truncate(n + " > " + v, kMaxStatus));
  }
  ShowLgLineStatus(control, text, colours::kRed);
}

void LgLines::lgPhone1SendNetworkErrorEvent(LgControl& control) {
  if (!LineOf(control)) return;
  ShowLgLineStatus(control, text::kLgNetworkError, colours::kRed);
  // A reconnect is tried at once, and ArmReconnect keeps retrying if that attempt set retry.
  ConnectLgLine(control);
  ArmReconnect();
}

namespace {

// The prefix and value are joined in CP949 and cut to 255 bytes with cp949::Truncate before going
// back to UTF-8.
std::string Formatted(std::string_view prefix, const QString& value) {
  return cp949::ToUtf8(
      cp949::Truncate(cp949::FromUtf8(prefix) + cp949::FromUtf8(value.toStdString()), kMaxStatus));
}

}  // namespace

void LgLines::lgPhone1ReadyStateChange(LgControl& control) {
  if (LineOf(control)) ShowLgLineStatus(control, "StateChange", colours::kBlack);
}

void LgLines::lgPhone1SendDtmfEvent(LgControl& control, const QString& text) {
  if (LineOf(control)) ShowLgLineStatus(control, Formatted("DTMF : ", text), colours::kBlack);
}

// The event name is ignored; only its value is shown.
void LgLines::lgPhone1SendEtcEvent(LgControl& control, const QString&, const QString& value) {
  if (LineOf(control)) ShowLgLineStatus(control, Formatted("EVENT : ", value), colours::kBlack);
}

void LgLines::lgPhone1SendPeerMsgEvent(LgControl& control, const QString& text) {
  if (LineOf(control)) ShowLgLineStatus(control, Formatted("PeerMSG : ", text), colours::kBlack);
}

void LgLines::lgPhone1SendSMSEvent(LgControl& control, const QString& text) {
  // SMS text is shown without a prefix and in green.
  if (LineOf(control)) ShowLgLineStatus(control, Formatted("", text), colours::kGreen);
}
