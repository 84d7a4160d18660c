/*
 * Renews the board key and prints it, with the board's address when a port is set, or else the
 * settings file to set one in. Returns 0 on success and 1 on failure.
 */
#include "ringhub/app/boardkeycommand.h"

#include <cstdio>

#include "ringhub/board/boardkey.h"
#include "ringhub/board/callboard.h"
#include "ringhub/core/ctisettings.h"
#include "ringhub/core/ringhubserver.h"
#include "ringhub/core/texts.h"

int RunBoardKeyCommand(const std::string& programFolder) {
  std::string key;
  std::string error;
  // On failure the reason goes to standard error and the settings are never read.
  if (!RenewBoardKey(programFolder, key, &error)) {
    std::fprintf(stderr, text::kCmdKeyFailed, error.c_str());
    return 1;
  }
  CtiSettings settings;
  LoadCtiSettings(settings, programFolder);
  std::printf(text::kCmdKey, key.c_str());
  // A port of 0 or less means the board is off.
  if (settings.board.port > 0) {
    std::printf(text::kCmdAddress, BoardAddress(GetLocalIpAddress(), settings.board.port).c_str(),
                key.c_str());
  } else {
    std::printf(text::kCmdBoardOff, CtiSettingsPath(programFolder).c_str());
  }
  std::fputs(text::kCmdKeyReplaced, stdout);
  return 0;
}
