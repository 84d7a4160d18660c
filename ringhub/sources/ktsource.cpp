#include "ringhub/sources/ktsource.h"

#include "common/clock.h"
#include "common/codepage.h"
#include "common/phone.h"
#include "common/text.h"

namespace {

std::string Cp949(const QString& text) { return cp949::FromUtf8(text.toStdString()); }

}  // namespace

std::string KtCallResultText(std::string_view code) {
  switch (const int n = LeadingInt(code)) {
    case 0: return "정상통화";
    case 1: return "착신전환";
    case 2: return "부재중 착신전환";
    case 3: return "부재중 멘트";
    case 200: return "호처리 성공";
    case 201: return "호처리중";
    case 202: case 203: return "부재중";
    case 401: return "결번";
    case 404: return "통화중";
    case 405: return "무응답";
    case 407: return "발신자 호포기";
    case 408: return "착신자 호포기";
    case 700: return "SHOW CID 무선회선 호 연결됨";
    case 701: return "SHOW CID 무선회선 호 연결중";
    default:
      if (n >= 904 && n <= 907) return "SHOW CID 무선회선 qnwownd";
      return {};
  }
}

std::string KtLoginCodeText(int code) {
  switch (code) {
    case 200: return "접속 요청 성공";
    case 301: return "다른 위치에서 로그인 중";
    case 401: return "미등록 아이디로 로그인 요청";
    case 402: return "비밀번호 오류 횟수 초과(5회)";
    case 405: return "비밀번호 오류";
    case 407: return "접속 IP 오류";
    case 408: return "미등록 PC";
    case 502: return "협정 만료일이 지났음";
    case 503: return "인증키 유효기간이 지났음";
    case 504: return "인증키 비활성";
    case 505: return "인증키 타입이 틀림";
    default: return {};
  }
}

CallPacket KtCallPacket(const QString& sCaller, const QString& sCallee, const QString& sResult,
                        const QString& sClSeqno, const QString& sMiSeqno, const QDateTime& now) {
  CallPacket packet = CallPacket::Blank('1', 'I');
  PutText(packet, packet::kTimeOffset, packet::kTimeLength, PacketTime(now));
  const std::string callee = cp949::FromUtf8(FormatPhoneNumber(sCallee.toStdString(), 0));
  PutText(packet, packet::kCallerOffset, packet::kCallerLength,
          cp949::FromUtf8(FormatPhoneNumber(sCaller.toStdString(), 0)));
  PutText(packet, packet::kCalleeOffset, packet::kCalleeLength, callee);
  PutText(packet, packet::kKtSeqOffset, packet::kKtSeqLength, Cp949(sClSeqno));
  PutText(packet, packet::kKtMiSeqOffset, packet::kKtMiSeqLength, Cp949(sMiSeqno));
  const std::string result = Cp949(sResult);
  PutText(packet, packet::kKtResultOffset, packet::kKtResultLength, result);
  PutText(packet, packet::kKtResultTextOffset, packet::kKtResultTextLength,
          cp949::FromUtf8(KtCallResultText(result)));
  PutText(packet, packet::kTrunkOffset, packet::kTrunkLength, callee);
  const std::string caller = Cp949(sCaller);
  // A withheld or short caller: the clients show "P".
  PutText(packet, packet::kNumberOffset, packet::kNumberLength, caller.size() <= 3 ? "P" : caller);
  return packet;
}

KtSource::KtSource(ServerContext& context, KtControl& control, QObject* parent)
    : QObject(parent), context_(context), control_(control) {
  connect(&control_, &KtControl::OnEventConnect, this, &KtSource::ktPhoneEventConnect);
  connect(&control_, &KtControl::OnEventLogin, this, &KtSource::ktPhoneEventLogin);
  connect(&control_, &KtControl::OnEventCID, this, &KtSource::ktPhoneEventCID);
}

void KtSource::StopCountdown() {
  if (countdown_) countdown_->StopCountdown();
}

void KtSource::SetFlags(bool loggedIn, bool elsewhere) {
  ktLoggedIn_ = loggedIn;
  ktLoggedInElsewhere_ = elsewhere;
  emit stateChanged();
}

bool KtSource::LoginKt() {
  context_.ShowStatusLine("KT-OPEN API 접속중...", colours::kBlack);
  StopCountdown();
  const CtiSettings& s = context_.Settings();
  if (s.kt_authkey.empty() || s.kt_id.empty() || s.kt_pwd.empty()) {
    context_.ShowStatusLine("로그인에 필요한 정보가 충분치 않습니다.", colours::kRed);
    return false;
  }
  const int code = control_.Login(s.kt_servertype, QString::fromStdString(s.kt_authkey),
                                  QString::fromStdString(s.kt_id), QString::fromStdString(s.kt_pwd));
  std::string text = KtLoginCodeText(code);
  const bool listed = !text.empty();
  if (!listed) text = "기타 요청 실패";
  context_.ShowStatusLine(text, colours::kBlack);
  if (code == 301) SetFlags(ktLoggedIn_, true);
  if (code != 200) {
    context_.ShowStatusLine(text + " (환경을 확인)", colours::kRed);
    if (!listed && countdown_) countdown_->ResumeCountdown();
  }
  return code == 200;
}

void KtSource::ktPhoneEventConnect(int nResult) {
  if (nResult == 1) {
    context_.ShowStatusLine("서버 접속 성공", colours::kBlack);
    context_.ShowTitle("KT-CID 시스템과 연결됨", colours::kGreen);
  } else {
    context_.ShowStatusLine("서버 접속 종료", colours::kBlack);
    context_.ShowTitle("KT-CID 시스템과 연결 종료", colours::kRed);
  }
}

void KtSource::ktPhoneEventLogin(int nResult) {
  CtiSettings& s = context_.Settings();
  s.cti_is_memory = 0;
  context_.ShowStatusLine("", colours::kBlack);
  bool loggedIn = false;
  bool elsewhere = false;
  switch (nResult) {
    case 200:
      loggedIn = true;
      s.cti_is_memory = 1;
      StopCountdown();
      context_.ShowStatusLine("로그인 성공", colours::kBlack);
      break;
    case 300:
      context_.ShowStatusLine("로그 아웃", colours::kBlack);
      break;
    case 400:
      elsewhere = true;
      StopCountdown();
      context_.ShowStatusLine("다른곳에서 로그인함", colours::kBlack);
      break;
    case 401:
      StopCountdown();
      context_.ShowStatusLine("인증키 차단으로 인한 강제 로그아웃", colours::kBlack);
      break;
    default:
      break;
  }
  SetFlags(loggedIn, elsewhere);
}

void KtSource::ktPhoneEventCID(const QString& sCaller, const QString& sCallee, const QString& sResult,
                               const QString& sClSeqno, const QString& sMiSeqno) {
  if (sResult != "201") return;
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

void KtSource::rsbNewmemberClick() { control_.LineJoin(QString::fromStdString(context_.Settings().kt_authkey)); }

void KtSource::rsbHelpClick() { control_.Help(); }

void KtSource::rsbKicklogoutClick() {
  if (!ktLoggedInElsewhere_) return;
  control_.LoginKickOut();
  context_.Settings().cti_is_memory = 0;
  StopCountdown();
}

void KtSource::rsbMemberClick() { control_.UserJoinEx(context_.Settings().kt_servertype); }
