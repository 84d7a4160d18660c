#pragma once
// update's command line as a plain struct, read before the application object exists.
//
//   update [--unattended] [--program-folder DIR]

#include <string>

#include "common/commandline.h"

struct CommandLine {
  bool unattended = false;    // --unattended: no window; progress on the terminal
  std::string programFolder;  // --program-folder; empty: the default folder
};

struct ParsedCommandLine {
  cli::Outcome outcome;  // Run, or help, version or an error to report and end with
  CommandLine commandLine;
};

[[nodiscard]] ParsedCommandLine ParseCommandLine(int argc, const char* const argv[]);
