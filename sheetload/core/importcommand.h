#pragma once
// `sheetload DEBUGING --import FILE (--header | --map A=NAME,C=HPHONE,...) [options]`: the
// conversion without a window. Reads FILE as the window would, maps its columns, converts
// into ADDR of the database address.ini names, printing progress and a summary.

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "sheetload/core/conversion.h"
#include "sheetload/core/sheetgrid.h"

class RemovableDriveCheck;  // common/removabledrive.h

struct ImportCommand {
  std::string file;
  bool header = false;                           // --header
  std::vector<std::pair<int, std::string>> map;  // --map: column (from 1) and field name
  ConversionOptions options;  // --delete-all, --concern, --from-row, --dry-run, ...
  std::string rejectReport;   // --reject-report PATH: the rows and values left out
};

// The area codes the start dialog offers (the empty one first).
[[nodiscard]] const std::vector<std::string>& AreaCodes();

// "A=NAME,C=HPHONE" into `map`; false with a message for a malformed entry.
bool ParseColumnMap(const std::string& text, std::vector<std::pair<int, std::string>>& map,
                    std::string* error);

// Checks what the options say on their own (lengths, the area code, --header or --map).
bool ValidateImportCommand(const ImportCommand& command, std::string* error);

// How a workbook gets into the grid: ReadWorkbook, or a stand-in in tests.
using WorkbookReadFunction =
    std::function<bool(const std::string& path, SheetGrid& grid,
                       const std::function<bool(int, int)>& progress, std::string* error)>;
[[nodiscard]] WorkbookReadFunction DefaultWorkbookReader();

// Runs the import; progress and messages go to `err`, the summary to `out`. Returns 0 only
// when the conversion ran to its end (and the reject report, when asked for, was written).
[[nodiscard]] int RunImportCommand(const ImportCommand& command, const std::string& programFolder,
                                   const Clock& clock, const RemovableDriveCheck& removable,
                                   std::ostream& out, std::ostream& err,
                                   const WorkbookReadFunction& read = DefaultWorkbookReader());
