/*
 * Connects a KT control's connect, login and caller-ID signals to the server context. Connection
 * and login results become status-line and title text, and a caller-ID event with result "201"
 * becomes an incoming-call packet dispatched at the clock's time. LoginKt reads the account from
 * the context's settings and reports the control's immediate answer; the later login event sets
 * the logged-in and elsewhere flags through SetFlags, which emits stateChanged. The optional
 * countdown is stopped when a login starts or settles, and resumed only after an unlisted failure
 * code.
 */
#include "ringhub/sources/ktsource.h"

#include "common/clock.h"
#include "common/codepage.h"
#include "common/phone.h"
#include "common/text.h"
#include "ringhub/core/devicetexts.h"

namespace {

// Qt's UTF-16 text goes to UTF-8 and then to the CP949 bytes that the packet fields hold.
std::string Cp949(const QString& text) { return cp949::FromUtf8(text.toStdString()); }

}  // namespace

// The code text is turned into a number by LeadingInt before the table lookup.
std::string KtCallResultText(std::string_view code) { return text::KtCallResult(LeadingInt(code)); }

std::string KtLoginCodeText(int code) { return text::KtLoginCode(code); }

CallPacket KtCallPacket(const QString& sCaller, const QString& sCallee, const QString& sResult,
                        const QString& sClSeqno, const QString& sMiSeqno, const QDateTime& now) {
  CallPacket packet = CallPacket::Blank('1', 'I');
  PutText(packet, packet::kTimeOffset, packet::kTimeLength, PacketTime(now));
  // The callee is formatted once and written twice, into the callee field and the trunk field.
  const std::string callee = cp949::FromUtf8(FormatPhoneNumber(sCallee.toStdString(), 0));
  PutText(packet, packet::kCallerOffset, packet::kCallerLength,
          cp949::FromUtf8(FormatPhoneNumber(sCaller.toStdString(), 0)));
  PutText(packet, packet::kCalleeOffset, packet::kCalleeLength, callee);
  PutText(packet, packet::kKtSeqOffset, packet::kKtSeqLength, Cp949(sClSeqno));
  PutText(packet, packet::kKtMiSeqOffset, packet::kKtMiSeqLength, Cp949(sMiSeqno));
  const std::string result = Cp949(sResult);
  PutText(packet, packet::kKtResultOffset, packet::kKtResultLength, result);
  // The result text is looked up from the CP949 result bytes, and the table's text is then
  // converted to CP949 for the packet.
  PutText(packet, packet::kKtResultTextOffset, packet::kKtResultTextLength,
          cp949::FromUtf8(KtCallResultText(result)));
  PutText(packet, packet::kTrunkOffset, packet::kTrunkLength, callee);
  // The number field takes the caller unformatted, unlike the caller field above; "" or "123"
  // becomes "P", while "0212345678" is kept as it is.
  const std::string caller = Cp949(sCaller);
  // A withheld or short caller: the clients show "P".
  PutText(packet, packet::kNumberOffset, packet::kNumberLength, caller.size() <= 3 ? "P" : caller);
  return packet;
}

// Every later state change of this source arrives through these three connections.
KtSource::KtSource(ServerContext& context, KtControl& control, QObject* parent)
    : QObject(parent), context_(context), control_(control) {
  connect(&control_, &KtControl::OnEventConnect, this, &KtSource::ktPhoneEventConnect);
  connect(&control_, &KtControl::OnEventLogin, this, &KtSource::ktPhoneEventLogin);
  connect(&control_, &KtControl::OnEventCID, this, &KtSource::ktPhoneEventCID);
}

void KtSource::StopCountdown() {
  // countdown_ stays null until SetCountdown is called, so every countdown call is guarded.
  if (countdown_) countdown_->StopCountdown();
}

// stateChanged is emitted on every call, even when neither flag changed.
void KtSource::SetFlags(bool loggedIn, bool elsewhere) {
  ktLoggedIn_ = loggedIn;
  ktLoggedInElsewhere_ = elsewhere;
  emit stateChanged();
}

bool KtSource::LoginKt() {
  context_.ShowStatusLine(text::kKtConnecting, colours::kBlack);
  StopCountdown();
  const CtiSettings& s = context_.Settings();
  // Without all three credentials the control is never asked, and the countdown stays stopped.
  if (s.kt_authkey.empty() || s.kt_id.empty() || s.kt_pwd.empty()) {
    context_.ShowStatusLine(text::kKtNotEnoughToLogin, colours::kRed);
    return false;
  }
  const int code =
      control_.Login(s.kt_servertype, QString::fromStdString(s.kt_authkey),
                     QString::fromStdString(s.kt_id), QString::fromStdString(s.kt_pwd));
  // A code missing from the table gets the generic failure text; `listed` also decides below
  // whether the countdown resumes.
  std::string text = KtLoginCodeText(code);
  const bool listed = !text.empty();
  if (!listed) text = text::kKtOtherFailure;
  context_.ShowStatusLine(text, colours::kBlack);
  // Code 301 sets the elsewhere flag at once and keeps the current logged-in flag.
  if (code == 301) SetFlags(ktLoggedIn_, true);
  if (code != 200) {
    context_.ShowStatusLine(text::KtCheckSetup(text), colours::kRed);
    // Only unlisted failures resume the countdown; a listed failure such as 301 leaves it stopped.
    if (!listed && countdown_) countdown_->ResumeCountdown();
  }
  return code == 200;
}

void KtSource::ktPhoneEventConnect(int nResult) {
  // Only 1 counts as connected; any other value is shown as closed.
  if (nResult == 1) {
    context_.ShowStatusLine(text::kKtServerConnected, colours::kBlack);
    context_.ShowTitle(text::kTitleKtConnected, colours::kGreen);
  } else {
    context_.ShowStatusLine(text::kKtServerClosed, colours::kBlack);
    context_.ShowTitle(text::kTitleKtClosed, colours::kRed);
  }
}

void KtSource::ktPhoneEventLogin(int nResult) {
  CtiSettings& s = context_.Settings();
  // cti_is_memory is cleared on every login event, and only code 200 sets it back to 1.
  s.cti_is_memory = 0;
  context_.ShowStatusLine("", colours::kBlack);
  bool loggedIn = false;
  bool elsewhere = false;
  // Unknown results leave the status line cleared and end with both flags false.
  switch (nResult) {
    case 200:
      loggedIn = true;
      s.cti_is_memory = 1;
      StopCountdown();
      context_.ShowStatusLine(text::kKtLoggedIn, colours::kBlack);
      break;
    case 300:
      context_.ShowStatusLine(text::kKtLoggedOut, colours::kBlack);
      break;
    case 400:
      elsewhere = true;
      StopCountdown();
      context_.ShowStatusLine(text::kKtLoggedInElsewhere, colours::kBlack);
      break;
    case 401:
      StopCountdown();
      context_.ShowStatusLine(text::kKtKeyBlocked, colours::kBlack);
      break;
    default:
      break;
  }
  SetFlags(loggedIn, elsewhere);
}

void KtSource::ktPhoneEventCID(const QString& sCaller, const QString& sCallee,
                               const QString& sResult, const QString& sClSeqno,
                               const QString& sMiSeqno) {
  // Only the exact string "201" makes a packet; all other results are ignored.
  if (sResult != "201") return;
  // The same time stamps the packet and its dispatch.
  const QDateTime now = context_.clock().Now();
  const CallPacket packet = KtCallPacket(sCaller, sCallee, sResult, sClSeqno, sMiSeqno, now);
  context_.DispatchCallPacket(packet, now);
}

void KtSource::rsbLogoutClick() {
  if (ktLoggedIn_) control_.Logout();
}

bool KtSource::rsbMyinfoClick() {
  if (!ktLoggedIn_) return false;
  control_.SetMyInfo();
  return true;
}

void KtSource::rsbFindkeyClick() { control_.FindPasswd(); }

void KtSource::rsbNewmemberClick() {
  control_.LineJoin(QString::fromStdString(context_.Settings().kt_authkey));
}

void KtSource::rsbHelpClick() { control_.Help(); }

void KtSource::rsbKicklogoutClick() {
  // Kicking out applies only after a login event reported 400; it also clears cti_is_memory.
  if (!ktLoggedInElsewhere_) return;
  control_.LoginKickOut();
  context_.Settings().cti_is_memory = 0;
  StopCountdown();
}

void KtSource::rsbMemberClick() { control_.UserJoinEx(context_.Settings().kt_servertype); }
