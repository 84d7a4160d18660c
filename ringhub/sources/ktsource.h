#pragma once
// KT's internet-telephony source (device model 14): logs the control in with the stored
// account, shows the connection and login state, turns caller-ID events into incoming-call
// packets, and offers the member operations of the KT page and the settings dialog.

#include <QObject>
#include <QString>
#include <string>

#include "ringhub/core/callpacket.h"
#include "ringhub/core/servercontext.h"
#include "ringhub/sources/devicecountdown.h"
#include "ringhub/sources/ktcontrol.h"

// The Korean text of a KT call result code; empty for codes not in the table. Text that is
// not a number reads as 0.
[[nodiscard]] std::string KtCallResultText(std::string_view code);

// The status text of Login's immediate answer; empty for codes not in the table.
[[nodiscard]] std::string KtLoginCodeText(int code);

// The incoming-call packet of a caller-ID event whose result is "201", built at `now`.
[[nodiscard]] CallPacket KtCallPacket(const QString& sCaller, const QString& sCallee,
                                      const QString& sResult, const QString& sClSeqno,
                                      const QString& sMiSeqno, const QDateTime& now);

class KtSource final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KtSource)

 public:
  KtSource(ServerContext& context, KtControl& control, QObject* parent = nullptr);

  void SetCountdown(DeviceCountdown* countdown) { countdown_ = countdown; }

  // True exactly when KT accepted the login request (code 200).
  bool LoginKt();

  void ktPhoneEventConnect(int nResult);
  void ktPhoneEventLogin(int nResult);
  void ktPhoneEventCID(const QString& sCaller, const QString& sCallee, const QString& sResult,
                       const QString& sClSeqno, const QString& sMiSeqno);

  // The KT page's buttons (and the settings dialog's, which call the same handlers).
  void rsbLoginClick() { (void)LoginKt(); }
  void rsbLogoutClick();
  // False when nobody is logged in: the caller asks for a login first.
  bool rsbMyinfoClick();
  void rsbFindkeyClick();
  void rsbNewmemberClick();
  void rsbHelpClick();
  void rsbKicklogoutClick();
  void rsbMemberClick();

  [[nodiscard]] bool LoggedIn() const { return ktLoggedIn_; }
  [[nodiscard]] bool LoggedInElsewhere() const { return ktLoggedInElsewhere_; }

 signals:
  // The login flags changed (the KT page enables its buttons by them).
  void stateChanged();

 private:
  void SetFlags(bool loggedIn, bool elsewhere);
  void StopCountdown();

  ServerContext& context_;
  KtControl& control_;
  DeviceCountdown* countdown_ = nullptr;
  bool ktLoggedIn_ = false;
  bool ktLoggedInElsewhere_ = false;
};
