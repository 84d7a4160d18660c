#pragma once
// The LG U+ centrex lines (device models 1 and 2): up to ten lines, each its own control with
// `Tag` the line number. Logs the lines in, turns an incoming ring into a call packet, has the
// server record dialled calls and keep the call rows' state, end time and duration by the
// call's channel pair, stops the exchange's recording when a call ends, and shows each
// line's state in its status label (ServerContext::ShowLineStatus).

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>
#include <string>

#include "ringhub/core/callpacket.h"
#include "ringhub/core/servercontext.h"
#include "ringhub/sources/internetcheck.h"
#include "ringhub/sources/lgcontrol.h"
#include "ringhub/sources/lgevents.h"

struct LgLineState {
  bool loggedIn = false;  // a login request was accepted or a login result reported success
  bool inCall = false;    // from the channel-list event to the channel-out event
  // The line went down for a passing reason (no internet, the exchange unreachable, a network
  // error) and the reconnect timer logs it in again.
  bool retry = false;
  std::string lineNumber;  // digits of the line's number setting
  std::string password;
  LgControl* control = nullptr;
  LgEventFields fields;  // CP949 bytes
};

// The extension that took a call, from the ring's `agent` (CP949 bytes in and out).
[[nodiscard]] std::string LgAgentExtension(std::string_view agent);

// The incoming-call packet of a ring with the fields of `line` (after ParseRingEvent).
[[nodiscard]] CallPacket LgRingPacket(const LgEventFields& fields, const QDateTime& now);

class LgLines final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LgLines)

 public:
  // The interval of `timConnect_lgphone`.
  static constexpr int kReconnectMs = 30000;

  LgLines(ServerContext& context, const InternetCheck& internet, QObject* parent = nullptr);

  // Binds the control of its line (by Tag) and connects its events. Controls whose Tag is not
  // a line number are not bound. The control must outlive this object.
  void BindControl(LgControl& control);

  // True when at least one line's login request was accepted.
  bool StartLgLines();
  bool ConnectLgLine(LgControl& control);
  void ShowLgLineStatus(LgControl& control, std::string_view text, Rgb colour);
  void RecordLgOutgoingCall(int line);

  // Event handlers shared by all lines; each finds its line by the control's Tag and ignores
  // a Tag outside 1..kLgLineCount.
  void lgPhone1ReadyStateChange(LgControl& control);
  void lgPhone1SendRingEvent(LgControl& control, const QString& text);
  void lgPhone1SendChannelListEvent(LgControl& control, const QString& text);
  void lgPhone1SendChannelOutEvent(LgControl& control, const QString& text);
  void lgPhone1SendNetworkErrorEvent(LgControl& control);
  void lgPhone1SendLoginResultEvent(LgControl& control, const QString& text);
  void lgPhone1SendCommandResultEvent(LgControl& control, const QString& text);
  void lgPhone1SendEtcEvent(LgControl& control, const QString& name, const QString& value);
  void lgPhone1SendSMSEvent(LgControl& control, const QString& text);
  void lgPhone1SendPeerMsgEvent(LgControl& control, const QString& text);
  void lgPhone1SendDtmfEvent(LgControl& control, const QString& text);
  void lgPhone1SendCmdErrorEvent(LgControl& control, const QString& name, const QString& value);

  // `timConnect_lgphone`: logs used lines that went down for a passing reason in again, and
  // stops once none is left.
  void timConnect_lgphoneTimer();
  void StopReconnect() { timConnect_lgphone_.stop(); }
  [[nodiscard]] const QTimer& ReconnectTimer() const { return timConnect_lgphone_; }

  // Line 1 to kLgLineCount.
  [[nodiscard]] const LgLineState& Line(int n) const { return lines_.at(n); }

 private:
  // The line of a control, or nullptr when its Tag is not a line number.
  LgLineState* LineOf(LgControl& control);
  bool LineUsed(int n) const;
  void ArmReconnect();

  ServerContext& context_;
  const InternetCheck& internet_;
  std::array<LgLineState, kLgLineCount + 1> lines_{};
  QTimer timConnect_lgphone_;
};
