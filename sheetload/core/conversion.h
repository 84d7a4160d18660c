#pragma once
// The conversion of the grid's rows into new rows of the customer table ADDR: one prepared
// INSERT whose columns are the fixed ones and the mapped ones that really are ADDR columns,
// every value bound; per-field rules; commits in batches, and everything posted is committed
// whenever the conversion stops.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "sheetload/core/fieldmapping.h"
#include "sheetload/core/sheetgrid.h"

class Database;        // common/database.h
class ImportRecorder;  // sheetload/core/importundo.h

struct ConversionOptions {
  bool started = false;
  bool deleteAll = false;
  bool buildConcern = false;
  int startPosition = 0;  // 0 from row 1; 1 from `currentRow`
  int currentRow = 1;     // the grid's current row (sheet rows from 1)
  std::string defaultAreaCode;
  std::string groupName;
  std::string lineFeedMarker;
  bool labelFlag = false;
};

// A column that could not be written: a mapped name that is no ADDR column (no rows), or
// values a column could not take (the rows they were in; the column was left unset there).
struct ColumnFailure {
  int column = 0;
  std::string field;
  std::string reason;
  std::vector<int> rows;
};

struct ConversionReport {
  enum class Outcome {
    Completed,      // every row from the start row to the end was looked at
    Stopped,        // the caller asked to stop; rows posted before are committed
    DeleteFailed,   // "DELETE FROM ADDR" failed; nothing changed
    AddrNotOpened,  // the insert could not be prepared
    Failed,         // an error ended the conversion; rows posted before are committed
  };
  Outcome outcome = Outcome::Completed;
  int startRow = 1;
  int rowsRead = 0;     // rows looked at
  int rowsWritten = 0;  // rows inserted and committed
  int rowsSkipped = 0;  // rows without NAME and INAME
  int commits = 0;
  int blockRows = 0;  // rows sent per round trip (one EXECUTE BLOCK); 0: one insert at a time
  std::vector<ColumnFailure> failures;
  std::string errorRow;  // for Failed: where and why
  std::string error;
};

// What the conversion tells the user (message boxes in the window, lines on the terminal).
class ConversionSink {
 public:
  virtual ~ConversionSink() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // After each posted row: (grid row, row count + 1) as the progress display counts. False
  // stops the conversion.
  virtual bool Progress(int row, int rows) = 0;
};

// How often posted rows are committed. Each commit waits for the disk on a database with forced
// writes, so not too often; at most a few seconds of work are open at any time.
struct CommitPolicy {
  int rows = 10000;
  int milliseconds = 3000;
};

// The default values of a freshly appended row, in the column order of `columns`
// (OID, WDATE, EDATE, DM, JONCHING, GROUP1..GROUP7).
struct NewCustomerRow {
  std::vector<std::pair<std::string, std::string>> values;
};
[[nodiscard]] NewCustomerRow InitNewCustomerRow(RowKeyCounter& oidCounter, const QDateTime& now);

// "DELETE FROM <table>" on its own transaction; false after showing the failure message.
// With a recorder the deleted rows are saved for undo before the delete commits.
bool DeleteAllRows(Database& db, const std::string& table, ConversionSink& sink,
                   ImportRecorder* recorder = nullptr);

class ConvertRowsJob final {
 public:
  ConvertRowsJob(Database& db, SheetGrid& grid, const ColumnMapping& mapping,
                 RowKeyCounter& oidCounter, const Clock& clock, ConversionSink& sink)
      : db_(db), grid_(grid), mapping_(mapping), oidCounter_(oidCounter), clock_(clock), sink_(sink) {}

  void SetCommitPolicy(CommitPolicy policy) { policy_ = policy; }
  // Keeps what an undo needs (none for a dry run).
  void SetRecorder(ImportRecorder* recorder) { recorder_ = recorder; }
  // Runs the conversion. Database errors are caught and reported in the result (Failed);
  // the failure messages of the delete and of opening ADDR are shown through the sink.
  ConversionReport Run(const ConversionOptions& options);

 private:
  Database& db_;
  SheetGrid& grid_;
  const ColumnMapping& mapping_;
  RowKeyCounter& oidCounter_;
  const Clock& clock_;
  ConversionSink& sink_;
  CommitPolicy policy_;
  ImportRecorder* recorder_ = nullptr;
};

// The convenience form of ConvertRowsJob.
ConversionReport ConvertRows(Database& db, SheetGrid& grid, const ColumnMapping& mapping,
                             const ConversionOptions& options, RowKeyCounter& oidCounter,
                             const Clock& clock, ConversionSink& sink);

// The relation lists: the distinct non-empty CONCERN1 and CONCERN2 values of ADDR, each with
// the number of rows holding it, in order of the value. Read only: the suite keeps no table of
// its own for them that this program could know, so the lists are shown to the user (window)
// or printed (command line) after a conversion that asked for them.
struct ConcernLists {
  std::vector<std::pair<std::string, int>> concern1;
  std::vector<std::pair<std::string, int>> concern2;
};
[[nodiscard]] ConcernLists BuildConcernLists(Database& db);
[[nodiscard]] std::string ConcernListsText(const ConcernLists& lists);

// Lines for a summary: rows read, written, skipped, failed columns with their rows.
[[nodiscard]] std::string ReportText(const ConversionReport& report);
