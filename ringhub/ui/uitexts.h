/*
 * Holds the words the windows show, grouped by the window that uses them. Fixed words are
 * constexpr char pointers, which callers pass where a QString is wanted, relying on QString's
 * implicit conversion that reads UTF-8. Messages with run-time parts are small inline functions
 * that join fixed Korean text with the given values. These functions return QString, except the
 * two allow-list messages, which return std::string.
 */
#pragma once
// The windows' words: captions, buttons, labels, column heads and message boxes. The server's
// own texts (log lines, status lines) are in ringhub/core/texts.h.

#include <QString>
#include <string>

namespace uitext {

// The program's name as people see it.
inline constexpr const char* kDisplayName = "ringhub CTI 서버";

// Words several windows share.
inline constexpr const char* kApply = "적용";
inline constexpr const char* kPort = "포트";
inline constexpr const char* kPassword = "비밀번호";
inline constexpr const char* kColumnUse = "사용";
inline constexpr const char* kColumnNumber = "070 번호";
inline constexpr const char* kColumnExtension = "내선";
inline constexpr const char* kColumnState = "상태";
inline constexpr const char* kColumnRemark = "비고";
// The reason goes on its own line under the fixed sentence; used for both the 적용 and KT login save
// failures.
inline QString SettingsFileNotSaved(const QString& why) {
  return "설정 파일을 저장하지 못했습니다.\n" + why;
}

// The main window.
inline constexpr const char* kExitText =
    "관리자 프로그램을 종료 할 경우\nCLIENT 에서 접속이 정상적으로 이루어지지 않습니다.\n\n"
    "그래도 본 프로그램을 종료 하시겠습니까?";
inline constexpr const char* kExitCaption = "경고 (확인)";
inline constexpr const char* kConnectionsTab = "접속 현황";
inline constexpr const char* kCallLogTab = "수신상태";
inline constexpr const char* kSettingsButton = "환경설정";
inline constexpr const char* kHideButton = "숨김";
inline constexpr const char* kConnectedUsers = "현재 연결된 사용자";
inline constexpr const char* kColumnSocket = "소켓No";
inline constexpr const char* kColumnKind = "구분";
inline constexpr const char* kColumnClientIp = "Client IP";
inline constexpr const char* kColumnConnectedAt = "접속 시간";
inline constexpr const char* kForceDisconnect = "현재 연결상태 강제 종료";
inline constexpr const char* kClearLog = "기록 모두 지우기";
inline constexpr const char* kTrayRestore = "프로그램 실행";
inline constexpr const char* kTraySettings = "환경 설정";
inline constexpr const char* kTrayExit = "종료";
inline QString LgLineCaption(int line) { return QString("%1 번 회선").arg(line); }

// The settings dialog.
inline constexpr const char* kSettingsTitle = "발신자 확인 환경설정";
inline constexpr const char* kBaseTab = "기본환";
inline constexpr const char* kDatabaseTab = "데이터베이스";
inline constexpr const char* kBoardTab = "호출판";
inline constexpr const char* kCancel = "취소";
inline constexpr const char* kOwnIp = "내컴 IP";
inline constexpr const char* kUseDevice = "수신 확인 장치를 사용함";
inline constexpr const char* kDevicesGroup = "수신장치";
inline constexpr const char* kColumnModel = "모델명";
inline constexpr const char* kColumnCallerId = "발신자표시";
inline constexpr const char* kStartAfter = "부팅 후 ";
inline constexpr const char* kStartAfterSeconds = "초 후에 장비와 연결시작 함";
inline constexpr const char* kAutostart = "윈도우 시작시 자동 실행";
inline constexpr const char* kSaveCallers = "발신자 정보를 데이터베이스에 기록함";
inline constexpr const char* kSeekPort = "찾기";
inline constexpr const char* kLgSwitchOnly = "DCS (교환기)를 사용 할 경우만  입력";
inline constexpr const char* kLgRegister = "Lg U+ 인터넷 전화 등록하기";
inline constexpr const char* kNoDeviceToSave =
    "선택된 장치가 없습니다. [수신장치] 에서 장치를 먼져 선택해 주세요 ";
inline constexpr const char* kNoDeviceToSeek =
    "선택된 수신장치가 없습니다. [수신장치] 에서 장치를 먼져 선택해 주세요 ";
inline constexpr const char* kApplied =
    "새로운 환경이 적용 되면 현재 연결되어 있는 \n모든 CLIENT PC의 프로그램들은 다시 시작되어야 "
    "합니다. !";
inline constexpr const char* kBadLgSite = "LG U+ 관리 사이트 주소가 올바르지 않습니다.";
// Same shape as SettingsFileNotSaved: a fixed first line, then the reason.
inline QString DatabaseNotSaved(const QString& why) {
  return "데이터베이스 설정을 저장하지 못했습니다.\n" + why;
}
// A port the machine does not list: its name, its path, whether the path is there.
inline QString PortChoice(const QString& name, const QString& path, bool present) {
  // Example: name COM3 with path /dev/ttyUSB0 gives "COM3 (/dev/ttyUSB0)" when the path exists and
  // "COM3 (/dev/ttyUSB0 없음)" when it does not.
  return name + " (" + path + (present ? ")" : " 없음)");
}
// The device models' captions, their caller-id note and remark.
inline constexpr const char* kModelNone = "연결된 장치 없음";
// The device-table captions and notes feed the kModels rows in the settings dialog; rows with
// nothing in a column use an empty string there instead.
inline constexpr const char* kModelLg = "LG U+";
inline constexpr const char* kModelCtiWorldRead = "CTI WORLD 읽기전용";
inline constexpr const char* kModelCtiWorldReadNote = "1Port 수신/발신";
inline constexpr const char* kModelCtiWorldReadWrite = "CTI WORLD 수/발 녹취";
inline constexpr const char* kModelCtiWorldReadWriteNote = "2Port  / 4Port";
inline constexpr const char* kModelSunpoReadWrite = "선포전자 수/발";
inline constexpr const char* kModelSunpoReadWriteNote = "2Port / 4포트 ..";
inline constexpr const char* kModelSunpoRead = "선포전자 수신";
inline constexpr const char* kModelKt = "KT from internet line";
inline constexpr const char* kModelKtRemark = "(KT-회선청약 신청)";

// The database page: the settings file it writes.
inline QString DbFileNote(const QString& file) {
  // The file name is placed in the middle of the sentence, after "적용하면".
  return "통화 기록을 쓰는 데이터베이스입니다. 적용하면 " + file +
         " 에 씁니다 (다른 설정 줄은 그대로 둡니다).";
}

// The call board page.
inline constexpr const char* kBoardOffValue = "0 (끔)";
inline constexpr const char* kBoardAllowHint = "비우면 이 PC의 네트워크와 이 PC";
inline constexpr const char* kClientAllowHint = "비우면 모두 허용";
inline constexpr const char* kNewKey = "새 접속 키";
inline constexpr const char* kKeyHint = "키는 만들 때 한 번만 보입니다";
inline constexpr const char* kBoardPort = "호출판 포트";
inline constexpr const char* kMaxBrowsers = "최대 화면 수";
inline constexpr const char* kBoardAllow = "호출판 허용 주소";
inline constexpr const char* kClientAllow = "클라이언트 허용 주소";
inline constexpr const char* kBoardAddress = "호출판 주소";
inline constexpr const char* kKey = "접속 키";
inline constexpr const char* kAllowNote =
    "허용 주소: 쉼표로 나눈 주소와 네트워크 (예: 192.168.0.0/24, 10.1.2.3, ::1).\n"
    "목록 밖에서 온 접속은 바로 끊고 로그에 남깁니다.";
inline constexpr const char* kBoardOff = "꺼져 있음 (포트를 정하면 켜집니다)";
inline constexpr const char* kNewKeyQuestion =
    "새 키를 만들면 이전 키는 더 이상 쓸 수 없고, 그 키로 접속한 화면은 모두 새 키를 "
    "넣어야 합니다.\n새 키를 만들까요?";
// Returns std::string and prefixes the field's name to the reason, so the caller can tell which
// allow list was rejected.
inline std::string BoardAllowInvalid(const std::string& why) { return "호출판 허용 주소: " + why; }
inline std::string ClientAllowInvalid(const std::string& why) {
  return "클라이언트 허용 주소: " + why;
}
// Same shape as the other failure messages: a fixed first line, then the reason.
inline QString KeyNotMade(const QString& why) { return "접속 키를 만들지 못했습니다.\n" + why; }
// The new key, and the board's address when the board is on (empty when it is off).
inline QString KeyMade(const QString& key, const QString& address) {
  // For key K and address A the text is "새 접속 키: K", then "주소: A?key=K" only when A is not empty,
  // then a closing line saying the key is not shown again.
  QString text = "새 접속 키: " + key;
  if (!address.isEmpty()) text += "\n주소: " + address + "?key=" + key;
  return text + "\n\n이 키는 다시 보여 주지 않습니다.";
}

// The KT panel: buttons of the page and of the dialog, labels, the login state.
inline constexpr const char* kKtLogin = "로그인";
inline constexpr const char* kKtLogout = "로그아웃";
inline constexpr const char* kKtKickLogout = "기존 로그인 해제";
inline constexpr const char* kKtMyInfo = "본인정보";
inline constexpr const char* kKtFindKey = "아이디/비번 찾기";
inline constexpr const char* kKtFindKeyShort = "ID/비번 찾기";
inline constexpr const char* kKtNewMember = "회선청약";
inline constexpr const char* kKtHelp = "도움말 보기";
inline constexpr const char* kKtHelpShort = "도움말";
inline constexpr const char* kKtId = "아이디";
inline constexpr const char* kKtLoginFirst = "로그인을 먼져 해 주세요 !";
inline constexpr const char* kKtUnavailable = "KT 연결 기능 없음";
inline constexpr const char* kKtLoggedIn = "로그인 중";
inline constexpr const char* kKtLoggedInElsewhere = "다른 곳에서 로그인 중";
inline constexpr const char* kKtLoggedOut = "로그아웃 상태";

// The port finder window and the password field.
inline constexpr const char* kSeekComPorts = "COM 포트 검색";
inline constexpr const char* kPortFinderTitle = "COM 포트 찾기";
inline constexpr const char* kClose = "닫기";
inline constexpr const char* kShowPassword = "누르고 있는 동안 비밀번호 보기";

}  // namespace uitext
