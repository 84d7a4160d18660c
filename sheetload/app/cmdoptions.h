#pragma once
// sheetload's command line as a plain struct, read before the application object exists.
//
//   sheetload RECALL | DEBUGING [--program-folder DIR]
//   sheetload --print FILE
//   sheetload DEBUGING --import FILE (--header | --map A=NAME,C=HPHONE,...) [--delete-all]
//             [--concern] [--from-row N] [--area-code 02] [--group TEXT] [--linefeed TEXT]
//             [--labels] [--dry-run] [--reject-report PATH]
//   sheetload DEBUGING --undo-last [--program-folder DIR]

#include <string>
#include <vector>

#include "common/commandline.h"
#include "sheetload/core/importcommand.h"

struct CommandLine {
  std::vector<std::string> words;  // the start words: "RECALL" from the main program, "DEBUGING"
  std::string programFolder;       // --program-folder; empty: the default folder
  bool print = false;              // --print FILE: the grid as text, no window
  std::string printFile;
  bool import = false;          // --import FILE: the conversion without a window
  ImportCommand importCommand;  // the file, --header/--map, the conversion options (--dry-run
                                // among them) and --reject-report
  bool undoLast = false;        // --undo-last: undo the most recent import
};

struct ParsedCommandLine {
  cli::Outcome outcome;  // Run, or help, version or an error to report and end with
  CommandLine commandLine;
};

[[nodiscard]] ParsedCommandLine ParseCommandLine(int argc, const char* const argv[]);
