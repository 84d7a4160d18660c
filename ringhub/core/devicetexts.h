/*
 * Holds the Korean texts the telephony device side shows: fixed messages as constants, and small
 * inline builders that put a port path, a number of seconds, a model name or a reason into a
 * sentence. The port finder's texts carry "\n" and span two lines where they are shown. Two
 * lookups turn the provider's call result codes and login answer codes into words. Both return
 * string literals, which stay valid for the whole run.
 */
#pragma once
// The telephony devices' texts: title and status lines, port finder states, the LG U+ lines'
// states and the KT service's answers. The server's own texts are in texts.h.

#include <string>

namespace text {

// Connecting the chosen device, on the title and status lines.
inline constexpr const char* kTitlePortOpen = "포트가 열려 있습니다 (사용중...)";
inline constexpr const char* kTitleNotInUse = "포트가 닫혀 있고 사용 모드가 아닙니다.";
inline constexpr const char* kStatusLgConnecting = "LG U+ 시스템과 연결중 ... ...";
inline constexpr const char* kTitleLgConnected = "LG U+ 시스템과 연결 됨";
inline constexpr const char* kTitleLgFailed = "LG U+ 시스템과 연결에 실패했습니다. 환경 확인";
inline constexpr const char* kTitleKtConnected = "KT-CID 시스템과 연결됨";
inline constexpr const char* kTitleKtClosed = "KT-CID 시스템과 연결 종료";
inline constexpr const char* kTitleKtFailed = "KT-CID 시스템과 연결에 실패했습니다. 환경 확인";
inline constexpr const char* kTitlePortFailed =
    "교환기<->Socket 또는 포트 열기에 실패했습니다. 환경 확인";
// For example, 30 gives "30초 후에 (재)연결합니다."; the number is not checked or clamped.
inline std::string ReconnectIn(int seconds) {
  return std::to_string(seconds) + "초 후에 (재)연결합니다.";
}

// Serial ports that do not open.
inline std::string PortAccessDenied(const std::string& path) {
  // Tells the user to add their account to the dialout group with usermod and then log in again;
  // `path` is inserted as given.
  return "포트 " + path +
         " 를 열 권한이 없습니다: 이 사용자를 dialout 그룹에 넣고 (sudo usermod -aG dialout "
         "사용자이름) "
         "다시 로그인해 주세요.";
}
// The system's own error text follows the path unchanged.
inline std::string PortCannotOpen(const std::string& path, const std::string& systemText) {
  return "포트 " + path + " 를 열 수 없습니다: " + systemText;
}

// The port finder's state.
inline constexpr const char* kSeekIdle = "[ COM 포트 검색 ]을 눌러 주세요 \n... ...";
inline constexpr const char* kSeekSearching = "COM 포트를 검색중입니다.\n잠시만 기다려 주세요 !";
inline constexpr const char* kSeekSearchingMemory =
    "COM 포트를 검색중입니다. (Memory 지원장치)\n잠시만 기다려 주세요 !";
inline constexpr const char* kSeekFailed =
    "장치 검색에 실패했습니다.\n장치의 연결상태를 다시 확인해 주세요";
// The port name leads the sentence, with the wait request on the second line.
inline std::string SeekChecking(const std::string& port) {
  return port + " 에 연결된 장치를 확인중입니다.\n잠시만 기다려 주세요.";
}
inline std::string SeekOpenError(const std::string& port) {
  return "오류가 발생했습니다.\n" + port + " Open Error";
}
inline std::string SeekFound(const std::string& port, const std::string& model) {
  return "장치를 찾았습니다.\n장치 정보: [" + port + "] - " + model + " ";
}

// An LG U+ line's state.
inline constexpr const char* kLgCheckInternet = "인터넷 연결을 확인해 주세요!";
inline constexpr const char* kLgCheckLogin = "로그인 정보를 확인하세요.";
inline constexpr const char* kLgLoginFailed = "LG U+ : 접속 실패";
inline constexpr const char* kLgLoggedIn = "LG U+ : 접속 성공";
inline constexpr const char* kLgRinging = "전화 벨 울림 ... ...";
inline constexpr const char* kLgTalking = "통화중 ...";
inline constexpr const char* kLgConnected = "LG U+ 시스템과 연결됨";
inline constexpr const char* kLgWrongId = "LG U+ 시스템과 연결 실패. (아이디 오류)";
inline constexpr const char* kLgWrongPassword = "LG U+ 시스템과 연결 실패. (비밀번호 오류)";
inline constexpr const char* kLgOtherError = "연결 실패 (기타오류)";
inline constexpr const char* kLgRecording = "녹취중 ... ...";
inline constexpr const char* kLgRecordingEnded = "녹취 끝";
inline constexpr const char* kLgForwardOn = "착신전환 완료";
inline constexpr const char* kLgForwardOff = "착신전환 해제";
inline constexpr const char* kLgPasswordIncorrect = "접속 실패 (비밀번호 오류)";
inline constexpr const char* kLgIdNotFound = "접속 실패 (로그인 ID 오류)";
inline constexpr const char* kLgNetworkError = "LG U+...  재 접속 (네트워크 오류)";

// The KT service: the session and the login.
inline constexpr const char* kKtConnecting = "KT-OPEN API 접속중...";
inline constexpr const char* kKtNotEnoughToLogin = "로그인에 필요한 정보가 충분치 않습니다.";
inline constexpr const char* kKtOtherFailure = "기타 요청 실패";
// Appends " (환경을 확인)" to `why`; an empty `why` leaves just that suffix with its leading space.
inline std::string KtCheckSetup(const std::string& why) { return why + " (환경을 확인)"; }
inline constexpr const char* kKtServerConnected = "서버 접속 성공";
inline constexpr const char* kKtServerClosed = "서버 접속 종료";
inline constexpr const char* kKtLoggedIn = "로그인 성공";
inline constexpr const char* kKtLoggedOut = "로그 아웃";
inline constexpr const char* kKtLoggedInElsewhere = "다른곳에서 로그인함";
inline constexpr const char* kKtKeyBlocked = "인증키 차단으로 인한 강제 로그아웃";

// The KT service's call result codes in words; empty for a code without words.
inline const char* KtCallResult(int code) {
  // Call result codes and login answer codes overlap (401, 405, 407, 408) with different words, so
  // a caller must use the lookup that matches where its code came from.
  switch (code) {
    case 0:
      return "정상통화";
    case 1:
      return "착신전환";
    case 2:
      return "부재중 착신전환";
    case 3:
      return "부재중 멘트";
    case 200:
      return "호처리 성공";
    case 201:
      return "호처리중";
    case 202:
    case 203:
      return "부재중";
    case 401:
      return "결번";
    case 404:
      return "통화중";
    case 405:
      return "무응답";
    case 407:
      return "발신자 호포기";
    case 408:
      return "착신자 호포기";
    case 700:
      return "SHOW CID 무선회선 호 연결됨";
    case 701:
      return "SHOW CID 무선회선 호 연결중";
    default:
      // Codes 904 through 907 inclusive share one text; the range is tested in the default branch
      // because a switch takes only single values.
      if (code >= 904 && code <= 907) return "SHOW CID 무선회선 qnwownd";
      // An unknown code gives an empty string rather than a null pointer, so the result can always
      // be printed or tested for emptiness.
      return "";
  }
}

// The KT service's login answers in words; empty for a code without words.
inline const char* KtLoginCode(int code) {
  // Only the listed codes have words; anything else, 0 included, returns an empty string.
  switch (code) {
    case 200:
      return "접속 요청 성공";
    case 301:
      return "다른 위치에서 로그인 중";
    case 401:
      return "미등록 아이디로 로그인 요청";
    case 402:
      return "비밀번호 오류 횟수 초과(5회)";
    case 405:
      return "비밀번호 오류";
    case 407:
      return "접속 IP 오류";
    case 408:
      return "미등록 PC";
    case 502:
      return "협정 만료일이 지났음";
    case 503:
      return "인증키 유효기간이 지났음";
    case 504:
      return "인증키 비활성";
    case 505:
      return "인증키 타입이 틀림";
    default:
      return "";
  }
}

}  // namespace text
