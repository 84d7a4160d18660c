#pragma once
// What a conversion did: counts, the columns it could not write in full, the rows and values it
// left out, and where it stopped. Printed in English on the command line, shown in Korean in
// the window, and written as a CSV for a spreadsheet.

#include <string>
#include <vector>

// A column that could not be written in full: a mapped name that is no ADDR column (no rows),
// values a column could not take (the rows they were in; the column was left unset there), or
// texts cut to what the column holds (`cut`; the cut text was written).
struct ColumnFailure {
  int column = 0;  // 0: a field the row gets from several columns or from the options
  std::string field;
  std::string reason;
  std::vector<int> rows;
  bool cut = false;
};

// One line of the reject report: a row not written (column 0), or a value not written as it
// stood in the sheet.
struct RejectedValue {
  int row = 0;
  int column = 0;
  std::string field;
  std::string value;
  std::string reason;
};

struct ConversionReport {
  enum class Outcome {
    Completed,      // every row from the start row to the end was looked at
    Stopped,        // the caller asked to stop; rows posted before are committed
    DeleteFailed,   // "DELETE FROM ADDR" failed; nothing changed
    AddrNotOpened,  // the insert could not be prepared
    Failed,         // an error ended the conversion; what was committed before stays
  };
  Outcome outcome = Outcome::Completed;
  bool dryRun = false;  // nothing was written; the figures are what the import would write
  int startRow = 1;
  int rowsRead = 0;     // rows looked at
  int rowsWritten = 0;  // rows inserted and committed
  int rowsSkipped = 0;  // rows without NAME and INAME
  int commits = 0;
  int blockRows = 0;  // rows sent per round trip (one EXECUTE BLOCK); 0: one insert at a time
  std::vector<ColumnFailure> failures;
  std::vector<RejectedValue> rejected;
  // For Failed and Stopped: the first sheet row that is not stored (a run from that row on
  // completes the list without a gap or a repeat), and why.
  std::string errorRow;
  std::string error;

  [[nodiscard]] bool LeftSomethingOut() const { return !rejected.empty(); }
};

// Lines for a summary on the command line: rows read, written, skipped, failed columns with
// their rows, and where it stopped.
[[nodiscard]] std::string ReportText(const ConversionReport& report);

// The same in Korean for the window: the completion message with the counts, or after a stop
// what was stored and the row to go on from.
[[nodiscard]] std::string KoreanReportText(const ConversionReport& report);

// The reject report as a UTF-8 CSV with a byte order mark (so that a spreadsheet reads the
// Korean right): the header "row,column,field,value,reason", then one line per entry of
// `report.rejected`. False with `error` set when the file cannot be written.
bool WriteRejectReport(const ConversionReport& report, const std::string& path, std::string* error);
