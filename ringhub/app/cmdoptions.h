#pragma once
// ringhub's command line as a plain struct, read before the application object exists.
//
//   ringhub [--headless] [--program-folder DIR] [--close] [--ring NUMBER] [--board-key]

#include <string>

#include "common/commandline.h"

struct CommandLine {
  bool headless = false;      // --headless: no window even with a display
  std::string programFolder;  // --program-folder; empty: the default folder
  bool close = false;         // --close: end the running ringhub
  bool ring = false;          // --ring NUMBER: hand the running ringhub a test call
  std::string ringNumber;
  bool boardKey = false;  // --board-key: a new access key for the call board
};

struct ParsedCommandLine {
  cli::Outcome outcome;  // Run, or help, version or an error to report and end with
  CommandLine commandLine;
};

[[nodiscard]] ParsedCommandLine ParseCommandLine(int argc, const char* const argv[]);
