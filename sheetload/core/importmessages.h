#pragma once
// The importer's own texts, shown in message boxes by the window and on the terminal by the
// command line.

namespace msg {

inline constexpr const char* kAppTitle = "엑셀2Sivaro";
inline constexpr const char* kConfirmCaption = "확인";

// Reading.
inline constexpr const char* kReadQuestion =
    "자료의 량에 따라 상당한 시간이 걸릴 수 있습니다. \n엑셀자료를 읽어 오시겠습니까 ? ";
inline constexpr const char* kReadExportedQuestion =
    " 엑셀자료 읽기를 완료 했습니다. \n<Orvanta Sivaro>에서 Excel 파일로 저장한 자료이면 [예]를  "
    "아니면 [아니오]를\n선택해주세요\n<OrvantaSivaro>에서 저장한 Excel 파일이면 필드선택이 "
    "자동으로 "
    "이루어 집니다.";
inline constexpr const char* kReadDone =
    " 엑셀자료 읽기를 완료 했습니다. \n [...] 아랫 부분 <노란색 표시>을 더블클릭 하세요 ";

// Field list and database.
inline constexpr const char* kFieldListNoDatabase = "Sivaro DATABASE를 열수 없습니다.";
inline constexpr const char* kConvertNoDatabase = "Sivaro DATABASE 열수 없습니다.";

// Conversion.
inline constexpr const char* kNoNameColumn =
    "매도/임대자 이름과 매수/임차인 이름이 모두 빠져있습니다.\n<매도/임대자 또는 매수/임차인>중 "
    "한가지 항목은 꼭 선택되어야 합니다.\n다시 확인하시고 작업을 진행해 주세요";
inline constexpr const char* kConversionError = "자료 변환 작업중 오류가 발생했습니다.";
inline constexpr const char* kConversionDone = "[ 엑셀자료->Sivaro ] 자료 변환을 완료 했습니다.";
inline constexpr const char* kAddrNotOpened =
    "<Orvanta Sivaro>의 기본 DATA 파일을  여는데 실패했습니다.";
// With the table name.
inline constexpr const char* kDeleteFailed = "DATA 파일 [%s] 삭제를 실패 했습니다";
inline constexpr const char* kConversionStoppedTitle =
    "[ 엑셀자료->Sivaro ] 자료 변환이 중단되었습니다.";
inline constexpr const char* kDryRunTitle =
    "[ 미리 보기 ] 저장된 자료는 없습니다. 변환하면 다음과 같이 됩니다.";
// Rows read, rows stored, rows without a name.
inline constexpr const char* kConversionCounts =
    "읽은 행: %d\n저장된 행: %d\n제외된 행 (이름 없음): %d";
inline constexpr const char* kDryRunCounts =
    "읽을 행: %d\n저장될 행: %d\n제외될 행 (이름 없음): %d";
// The first row not stored, the reason, the same row again.
inline constexpr const char* kStoppedAtRow =
    "%d번째 행부터 저장되지 않았습니다: %s\n같은 파일을 %d번째 행부터 다시 변환하면 빠짐없이 "
    "이어집니다.";
// Column letters, field, number of values.
inline constexpr const char* kValuesNotWritten = "%s열 (%s): 값 %d개를 저장하지 못했습니다.";
inline constexpr const char* kValuesCut = "%s열 (%s): 값 %d개가 길어서 잘라 저장했습니다.";
inline constexpr const char* kFieldValuesCut = "%s: 값 %d개가 길어서 잘라 저장했습니다.";
inline constexpr const char* kNoSuchColumn =
    "%s열 (%s): 고객 자료에 없는 항목이라 저장하지 않았습니다.";
inline constexpr const char* kValuesChanged =
    "%s열 (%s): 값 %d개에 저장할 수 없는 글자가 있어 '?'로 바꿔 저장했습니다.";
inline constexpr const char* kFieldValuesChanged =
    "%s: 값 %d개에 저장할 수 없는 글자가 있어 '?'로 바꿔 저장했습니다.";
inline constexpr const char* kOfferRejectReport =
    "변환에서 제외된 행이나 값이 있습니다.\n제외 목록을 파일(CSV)로 저장하시겠습니까 ?";
inline constexpr const char* kRejectReportFailed = "제외 목록을 저장하지 못했습니다: %s";
inline constexpr const char* kPreviewButton = "미리 보기";
// With the database's words.
inline constexpr const char* kRowKeysUnavailable =
    "데이터베이스에서 자료 번호를 받지 못했습니다.\n%s";

// Reasons in the reject report (its header row stays "row,column,field,value,reason").
inline constexpr const char* kReasonNoName =
    "매도/임대자 이름과 매수/임차인 이름이 모두 비어 있어 제외";
inline constexpr const char* kReasonNotAColumn = "고객 자료에 없는 항목이라 저장하지 않음";
inline constexpr const char* kReasonNotANumber = "숫자만으로 된 값이 아니라 저장하지 않음";
inline constexpr const char* kReasonNotAWholeNumber = "소수가 있어 정수 항목에 저장하지 않음";
inline constexpr const char* kReasonOutOfRange = "항목에 넣을 수 있는 범위를 벗어나 저장하지 않음";
inline constexpr const char* kReasonNotADate = "날짜가 아니라 저장하지 않음";
// The text's bytes, the column's.
inline constexpr const char* kReasonTooLong =
    "%d바이트라 %d바이트 항목에 들어가지 않아 저장하지 않음";
inline constexpr const char* kReasonCut = "길어서 %d바이트를 %d바이트로 잘라 저장함";
inline constexpr const char* kReasonChanged = "저장할 수 없는 글자를 '?'로 바꿔 저장함";
// With the database's words.
inline constexpr const char* kReasonRowNotWritten = "이 행부터 저장되지 않음: %s";

}  // namespace msg

namespace msg {

// The connection-failure dialog's text, line by line (the first two indented so that they
// stand centred, the explanations under each case indented too).
inline constexpr const char* kConnectErrorCaption = "데이터베이스 연결";
inline constexpr const char* kConnectErrorText =
    "          DATABASE 연결에 실패했습니다.\n"
    "          아래 내용을 확인 후 다시 시작해 주세요.\n"
    "\n"
    "상태1) Server는 이상없는데 Client 에서만 접속이 안되는 경우:\n"
    "     Server에 방화벽이 차단하고 있는 경우가 많습니다.\n"
    "     - 해결: 방화벽에서 Database server (\"Firebird\") 해제\n"
    "\n"
    "상태2) Server와  Client 모두에서 안되는 경우\n"
    "     Database server (\"Firebird\") 가 삭제 되었거나 중지된 상태\n"
    "     - 해결: 삭제된 경우 홈페이지 자료실에서 \"Firebird\"를 다운받아 다시 설치 하면됩니다.\n"
    "     정지된 경우 \"제어판-Firebird\" 클릭 후 \"시작\"을 눌러주세요";

}  // namespace msg
