#pragma once
// What a conversion did: counts, the columns it could not write in full, the rows and values it
// left out, and where it stopped. Printed in English on the command line, shown in Korean in
// the window, and written as a CSV for a spreadsheet.

#include <QSaveFile>
#include <string>
#include <vector>

#include "sheetload/core/rejectreason.h"

// A column that could not be written in full: a mapped name that is no ADDR column (no rows),
// values a column could not take (the rows they were in; the column was left as for an empty
// cell there), texts cut to what the column holds (`cut`; the cut text was written), or texts
// with characters the database cannot hold (`changed`; written with '?' in their place).
struct ColumnFailure {
  int column = 0;  // 0: a field the row gets from several columns or from the options
  std::string field;
  std::string reason;  // as the summary line says it
  std::vector<int> rows;
  bool cut = false;
  bool changed = false;
};

// One line of the reject report: a row left out or not written (column 0), or a value not
// written as it stood in the sheet.
struct RejectedValue {
  enum class Kind {
    Value,          // a value left out, cut or changed; the row went in
    RowSkipped,     // a row without a name
    RowNotWritten,  // the row the conversion stopped at
  };
  int row = 0;
  int column = 0;
  std::string field;
  std::string value;
  RejectReason reason;
  Kind kind = Kind::Value;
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
};

// Lines for a summary on the command line: rows read, written, skipped, failed columns with
// their rows, and where it stopped.
[[nodiscard]] std::string ReportText(const ConversionReport& report);

// The same in Korean for the window: the completion message with the counts, or after a stop
// what was stored and the row to go on from.
[[nodiscard]] std::string KoreanReportText(const ConversionReport& report);

// A conversion that stopped (Failed or Stopped) at `row` tells only of the rows before it, as a
// run that ends at that row would: rows read, rows skipped, the values left out and their
// columns. The conversion sends rows in blocks, so rows after the one refused were looked at
// already; a rerun from `row` reports them again. The entry of the refused row itself stays.
void KeepRowsBefore(ConversionReport& report, int row);

// The reject report as a UTF-8 CSV with a byte order mark (so that a spreadsheet reads the
// Korean right): the header "row,column,field,value,reason", then one line per entry of
// `report.rejected` with the reason in Korean. It holds what the sheet held, resident numbers
// included, so only its owner may read it (0600). The file is opened first, before a
// conversion, so that a path that cannot be written is refused before any row is stored; it
// appears under its name, whole, only when written.
class RejectReportFile final {
 public:
  explicit RejectReportFile(const std::string& path);
  // False with `error` ("<path>: <why>") when the file cannot be made.
  bool Open(std::string* error);
  bool Write(const ConversionReport& report, std::string* error);

 private:
  std::string path_;
  QSaveFile file_;
};

// Open() and Write() in one.
bool WriteRejectReport(const ConversionReport& report, const std::string& path, std::string* error);
