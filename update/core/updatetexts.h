#pragma once
// The updater's own texts, shared by the window and the unattended front.

inline constexpr const char* kTextAlreadyBusy = "이미 작업중입니다. 잠시만 기다려 주세요";
inline constexpr const char* kTextConnectFailed = "접속에 실패 했습니다. 확인해 주세요";
inline constexpr const char* kTextNothingToDo = "업그래이드 할 내용이 없습니다.";
inline constexpr const char* kTextConnected = "연결 되었습니다.";
inline constexpr const char* kTextDisconnected = "연결종료.";
inline constexpr const char* kTextIdle = "대기중...";
inline constexpr const char* kTextStart = "[...]";
inline constexpr const char* kTextUnpacking = "압축파일 풀기";
inline constexpr const char* kTextUpgrading = "Upgrade 중입니다.";
inline constexpr const char* kTextTempFolder = ".\\Temp";
// The transfer's speed on the status line; "%.2f" of KB/s follows.
inline constexpr const char* kTextSpeed = "내려받는 속도 ";

// The FTP client's own status lines.
inline constexpr const char* kTextConnecting = "서버에 연결하는 중…";
inline constexpr const char* kTextClientConnected = "서버에 연결되었습니다.";
inline constexpr const char* kTextClientDisconnected = "서버 연결이 끊어졌습니다.";

// Why an attempt failed: on the status line, on the completion view and in the unattended
// output.
inline constexpr const char* kTextCannotConnect =
    "업그레이드 서버에 연결하지 못했습니다. 네트워크와 서버 주소를 확인해 주세요.";
inline constexpr const char* kTextLoginDenied =
    "업그레이드 서버에 로그인하지 못했습니다. 아이디와 비밀번호를 확인해 주세요.";
inline constexpr const char* kTextFileMissing =
    "업그레이드 파일이 서버에 없습니다. 관리자에게 문의해 주세요.";
inline constexpr const char* kTextTooSlow =
    "서버에서 받는 속도가 너무 느려 내려받기를 중단했습니다. 잠시 후 다시 시도해 주세요.";
inline constexpr const char* kTextTransferFailed =
    "업그레이드 파일을 내려받지 못했습니다. 잠시 후 다시 시도해 주세요.";
inline constexpr const char* kTextCannotWriteTemp =
    "내려받은 파일을 Temp 폴더에 저장하지 못했습니다. 디스크 공간을 확인해 주세요.";
// {1}: the limit in seconds.
inline constexpr const char* kTextScriptTimeout =
    "설치 작업이 제한 시간(%1초) 안에 끝나지 않아 중단했습니다. 관리자에게 문의해 주세요.";

// One update at a time, and never beside the install script of an earlier one.
inline constexpr const char* kTextOtherUpdateRunning =
    "다른 업데이트가 이미 실행 중입니다. 그 업데이트가 끝난 뒤에 다시 시도해 주세요.";
inline constexpr const char* kTextScriptStillRunning =
    "이전 업그레이드의 설치 작업(upgrade1.bat)이 아직 실행 중입니다. 설치 작업이 끝난 뒤에 다시 "
    "시도해 주세요.";
inline constexpr const char* kTextLockFailed =
    "업그레이드 잠금 파일(system\\upgrade.lock)을 만들 수 없습니다. 업그레이드를 중단합니다.";
// {1}: the value as written.
inline constexpr const char* kTextBadScriptTimeout =
    "system\\version.ini의 script_timeout_sec 값 \"%1\"은(는) 초 단위의 정수가 아니어서 기본 제한 "
    "시간을 사용합니다.";

// Releases that cannot be proven to come from the maker, or archives that cannot be unpacked
// safely, stop the update with one of these.
inline constexpr const char* kTextNoPublicKey =
    "업그레이드 서명 확인 키가 설정되어 있지 않아 업그레이드할 수 없습니다. "
    "system\\version.ini 파일의 [UPGRADE] 부분에 public_key를 넣어 주세요.";
inline constexpr const char* kTextBadSignature =
    "업그레이드 목록의 서명이 올바르지 않습니다. 업그레이드를 중단합니다.";
inline constexpr const char* kTextBadHash =
    "내려받은 업그레이드 파일이 목록의 내용과 다릅니다. 업그레이드를 중단합니다.";
inline constexpr const char* kTextUnsafeArchive =
    "업그레이드 파일에 허용되지 않는 항목이 있습니다. 업그레이드를 중단합니다.";
inline constexpr const char* kTextArchiveTooLarge =
    "업그레이드 파일이 너무 크거나 디스크 공간이 부족합니다. 업그레이드를 중단합니다.";
inline constexpr const char* kTextListTooLarge =
    "업그레이드 목록이나 서명 파일이 너무 큽니다. 업그레이드를 중단합니다.";
inline constexpr const char* kTextArchiveTooLong =
    "업그레이드 파일이 목록에 적힌 크기보다 큽니다. 업그레이드를 중단합니다.";
inline constexpr const char* kTextUnpackFailed =
    "업그레이드 파일의 압축을 풀지 못했습니다. 업그레이드를 중단합니다.";

// The completion view.
inline constexpr const char* kTextCompleted = "프로그램의 업그래이드를 완료 했습니다.";
inline constexpr const char* kTextRestart = "종료후 프로그램 다시 실행해 주세요";
inline constexpr const char* kTextFailed = "프로그램의 업그래이드에 실패 했습니다.";
inline constexpr const char* kTextAskMaker =
    "설치 작업이 오류로 끝났습니다. 관리자에게 문의해 주세요";

// A signed version list that is stale, older than one accepted before, or that cannot be
// checked against what was accepted before.
inline constexpr const char* kTextListMalformed =
    "업그레이드 목록의 형식이 올바르지 않습니다. 업그레이드를 중단합니다.";
// %1 local time, %2 the same moment in UTC as the list gives it.
inline constexpr const char* kTextListExpired =
    "업그레이드 목록의 유효기간이 %1(UTC %2)에 만료되었습니다. 업그레이드를 중단합니다.";
inline constexpr const char* kTextListRolledBack =
    "서버의 업그레이드 목록이 이전에 받은 목록보다 오래된 것입니다. 업그레이드를 중단합니다.";
inline constexpr const char* kTextListWithoutSequence =
    "서버의 업그레이드 목록에 일련번호가 없어 이전에 받은 목록보다 오래된 것일 수 있습니다. "
    "업그레이드를 중단합니다.";
inline constexpr const char* kTextListFarAhead =
    "서버의 업그레이드 목록의 일련번호가 이 PC의 시각보다 너무 앞서 있습니다. PC의 날짜와 시각을 "
    "확인하고 "
    "관리자에게 문의해 주세요. 업그레이드를 중단합니다.";
inline constexpr const char* kTextListStateFailed =
    "업그레이드 기록 파일(system\\upgrade.state)을 읽거나 저장할 수 없습니다. 업그레이드를 "
    "중단합니다.";
// The install script succeeded, but the next run would install the release again.
inline constexpr const char* kTextVersionNotRecorded =
    "설치한 버전을 system\\version.ini에 기록하지 못했습니다. 관리자에게 문의해 주세요";
