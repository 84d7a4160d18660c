#pragma once
// The server's own texts: log lines, status and title lines, the words written into the call
// records, the call board's pages and the command line's output. The telephony devices' texts
// are in devicetexts.h; the windows' words in ringhub/ui/uitexts.h.

#include <string>

namespace text {

// The server's title line and activity log.
inline constexpr const char* kPortClosed = "포트가 닫혀 있습니다 (사용하지 않음)";
inline constexpr const char* kTitleSettingUp = "서비스 환경 설정중입니다.";
inline constexpr const char* kTitleService = "CTI 서비스 SYSTEM";
inline constexpr const char* kLogStart = "< 시작 >";
inline constexpr const char* kLogSettingsFile = "ERROR : 설정 파일 > ";
inline constexpr const char* kLogPortOpenFailed = "ERROR : 포트 열기 실패 > ";
inline constexpr const char* kLogDatabaseSettings = "ERROR : 데이터베이스 설정 > ";
inline constexpr const char* kLogSetup = "ERROR : 환경설정 > ";
inline std::string MissingDatabaseStatus(const std::string& missing) {
  return missing + " (환경설정 - 데이터베이스)";
}

// The extension list in the log: its title and column heads.
inline constexpr const char* kExtensionListTitle = "상담자별 내선 정보 리스트";
inline constexpr const char* kHeadAffiliation = "소속";
inline constexpr const char* kHeadCounsellor = "상담자";
inline constexpr const char* kHeadExtension = "내선";
inline constexpr const char* kHeadDirectLine = "직통";
inline constexpr const char* kHeadUserId = "아이디";

// The client connections, in the log and on the status bar.
inline constexpr const char* kClientConnected = "연결 되었습니다.";
inline constexpr const char* kClientDisconnected = "접속이 종료 되었습니다 !";
inline constexpr const char* kClientForced = "강제 종료 시킴";
inline constexpr const char* kClientTooSlow = "수신 지연으로 강제 종료";
inline constexpr const char* kClientNotAllowed = "허용 목록에 없는 주소라 접속을 끊었습니다";
inline std::string ClientCount(std::size_t count) { return std::to_string(count) + " 명"; }
inline std::string NotAnAddress(const std::string& entry) {
  return "주소나 네트워크가 아닙니다: " + entry;
}

// Words written into the call records (SUBAL, GUBUN, NAME) and read back from them.
inline constexpr const char* kKindIncoming = "수신";
inline constexpr const char* kKindDialled = "걸기";
inline constexpr const char* kStateMissed = "부재";
inline constexpr const char* kStateTalking = "통화";
inline constexpr const char* kStateRecording = "녹취";
inline constexpr const char* kNameExtension = "내선";
inline constexpr const char* kNameUnknown = "미확인";
// Which of the customer's numbers rang.
inline constexpr const char* kRoleSeller = "매도.임대인";
inline constexpr const char* kRoleTenant = "세입자";
inline constexpr const char* kRoleBuyer = "매수.임차인";

// The call recorder's log lines.
inline constexpr const char* kLogLookupNotConnected =
    "ERROR : 자료 검색 실패 ( Database not connected )> ";
inline constexpr const char* kLogInsertNotConnected =
    "ERROR : 수신 기록 실패 ( Database not connected )> ";
inline constexpr const char* kLogChannelsNotConnected =
    "ERROR : LOG 기록 실패 ( Database not connected )> ";
inline constexpr const char* kLogLookupFailed = "ERROR : 자료 검색 실패 > ";
inline constexpr const char* kLogInsertFailed = "ERROR : Database 기록 실패 > ";
inline constexpr const char* kLogJournal = "ERROR : 수신 기록 대기열 > ";
inline constexpr const char* kLogNoAnswer = "ERROR : Database 응답 없음 > ";
inline std::string CallsKept(std::size_t count, const std::string& path) {
  return "미기록 " + std::to_string(count) + "건 보관: " + path;
}

// The call board: log lines, the access key and the pages built by the server.
inline constexpr const char* kLogBoardPortFailed = "ERROR : 호출판 포트 열기 실패 > ";
inline constexpr const char* kLogBoardAddress = "호출판: ";
inline constexpr const char* kLogBoardHistory = "ERROR : 호출판 통화 목록 > ";
inline constexpr const char* kBoardRefused = "허용 목록에 없는 주소라 호출판 접속을 끊었습니다";
inline constexpr const char* kBoardWrongKey = "호출판 접속 키가 맞지 않습니다";
inline constexpr const char* kBoardDropped = "호출판 화면이 응답하지 않아 끊었습니다";
inline constexpr const char* kKeyNoCrypto = "암호 라이브러리를 시작할 수 없습니다";
inline constexpr const char* kKeyNoHash = "접속 키의 해시를 만들 수 없습니다 (메모리 부족)";
inline constexpr const char* kPageNotFound =
    "<!doctype html><meta charset=utf-8><title>없는 페이지</title><p>없는 페이지입니다.";
inline constexpr const char* kPageToBoard =
    "<!doctype html><meta charset=utf-8><a href=\"/\">호출판으로</a>";
inline constexpr const char* kLoginThrottled =
    "틀린 키를 여러 번 넣었습니다. 1분쯤 뒤에 다시 해 보세요.";
inline constexpr const char* kLoginWrongKey = "접속 키가 맞지 않습니다.";

// The command line: printf formats of the key command, the headless front's line heads.
// %s: why.
inline constexpr const char* kCmdKeyFailed = "ringhub: 호출판 접속 키를 만들지 못했습니다: %s\n";
// %s: the key.
inline constexpr const char* kCmdKey = "호출판 접속 키: %s\n";
// %s: the board's address, %s: the key.
inline constexpr const char* kCmdAddress = "주소: %s?key=%s\n";
// %s: the settings file.
inline constexpr const char* kCmdBoardOff =
    "호출판은 꺼져 있습니다: %s 의 [BOARD] port 를 정하면 켜집니다.\n";
inline constexpr const char* kCmdKeyReplaced =
    "이전 접속 키와 그 키로 접속한 브라우저는 이제 쓸 수 없습니다. 이 키는 다시 보여 주지 "
    "않습니다.\n";
inline constexpr const char* kLineDevice = "[장치] ";
inline constexpr const char* kLineStatus = "[상태] ";

}  // namespace text
