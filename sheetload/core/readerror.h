/*
 * Fixed messages shown to the user when a workbook cannot be read, one per cause. Each is a string
 * literal, so a pointer to it stays valid for the whole run and can be handed around freely.
 */
#pragma once
// The messages a workbook that cannot be read gives the user.

namespace readerror {

inline constexpr const char* kCannotOpen =
    "파일을 열 수 없습니다. 파일이 있는지, 다른 프로그램이 쓰고 있지 않은지 확인해 주세요.";
inline constexpr const char* kEmpty = "빈 파일입니다. 읽을 자료가 없습니다.";
inline constexpr const char* kEmptySheet = "시트에 읽을 자료가 없습니다.";
inline constexpr const char* kNotWorkbook =
    "엑셀 파일(xlsx, xls), ODS 파일 또는 CSV 파일이 아니어서 읽을 수 없습니다.";
inline constexpr const char* kDamaged = "파일이 손상되어 읽을 수 없습니다.";
inline constexpr const char* kEncrypted =
    "암호가 걸린 파일은 읽을 수 없습니다. 엑셀에서 암호를 해제하고 저장한 후 다시 읽어 주세요.";
inline constexpr const char* kBomb =
    "압축을 풀면 크기가 비정상적으로 커지는 파일이어서 읽지 않습니다.";
inline constexpr const char* kTooLarge = "파일이 너무 커서 읽을 수 없습니다.";
// The 256 MB in this text is only wording. The limit it names is not checked here.
inline constexpr const char* kTooMuchText =
    "파일이 너무 큽니다: 셀에 든 글자가 모두 합쳐 256 MB를 넘습니다.";
inline constexpr const char* kOutOfMemory =
    "파일이 너무 큽니다: 읽는 데 필요한 메모리를 얻지 못했습니다.";
inline constexpr const char* kNoSheet = "읽을 수 있는 시트가 없습니다.";
inline constexpr const char* kCancelled = "자료 읽기를 취소했습니다.";

}  // namespace readerror
