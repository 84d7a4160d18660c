#include "ringhub/app/boardkeycommand.h"

#include <cstdio>

#include "ringhub/board/boardkey.h"
#include "ringhub/board/callboard.h"
#include "ringhub/core/ctisettings.h"
#include "ringhub/core/ringhubserver.h"

int RunBoardKeyCommand(const std::string& programFolder) {
  std::string key;
  std::string error;
  if (!RenewBoardKey(programFolder, key, &error)) {
    std::fprintf(stderr, "ringhub: 호출판 접속 키를 만들지 못했습니다: %s\n", error.c_str());
    return 1;
  }
  CtiSettings settings;
  LoadCtiSettings(settings, programFolder);
  std::printf("호출판 접속 키: %s\n", key.c_str());
  if (settings.board.port > 0) {
    std::printf("주소: %s?key=%s\n", BoardAddress(GetLocalIpAddress(), settings.board.port).c_str(),
                key.c_str());
  } else {
    std::printf("호출판은 꺼져 있습니다: %s 의 [BOARD] port 를 정하면 켜집니다.\n",
                CtiSettingsPath(programFolder).c_str());
  }
  std::printf(
      "이전 접속 키와 그 키로 접속한 브라우저는 이제 쓸 수 없습니다. 이 키는 다시 보여 주지 "
      "않습니다.\n");
  return 0;
}
