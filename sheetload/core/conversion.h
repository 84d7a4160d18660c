#pragma once
// The conversion of the grid's rows into new rows of the customer table ADDR: one prepared
// INSERT whose columns are the fixed ones and the mapped ones that really are ADDR columns,
// every value bound; per-field rules; commits in batches, and everything posted is committed
// whenever the conversion stops.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "sheetload/core/concernlists.h"
#include "sheetload/core/conversionreport.h"
#include "sheetload/core/fieldmapping.h"
#include "sheetload/core/sheetgrid.h"
#include "sheetload/core/tablecolumns.h"

#include "common/db/database.h"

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
  // Runs every rule and check, the database's key check included, and writes nothing: no
  // delete, no insert. The report's figures are what the import would write.
  bool dryRun = false;
};

// What the conversion tells the user (message boxes in the window, lines on the terminal).
class ConversionSink {
 public:
  virtual ~ConversionSink() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // After each posted row: (grid row, row count + 1) as the progress display counts. False
  // stops the conversion.
  virtual bool Progress(int row, int rows) = 0;
  // A dry run's row as it would be stored: the insert's columns and their values.
  virtual void RowConverted(int row, const std::vector<TableColumn>& columns,
                            const DbParams& values) {
    (void)row, (void)columns, (void)values;
  }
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

class RowOutput;  // sheetload/core/rowwriter.h

// The conversion of one run: opening the insert (the delete first, when asked), converting one
// row at a time, and committing and recovering. Rows are committed in batches; the delete of
// --delete-all goes with the first batch, so that a conversion that fails before any row is
// stored leaves the table as it was.
class ConvertRowsJob final {
 public:
  ConvertRowsJob(Database& db, SheetGrid& grid, const ColumnMapping& mapping,
                 RowKeyCounter& oidCounter, const Clock& clock, ConversionSink& sink);
  ~ConvertRowsJob();
  ConvertRowsJob(const ConvertRowsJob&) = delete;
  ConvertRowsJob& operator=(const ConvertRowsJob&) = delete;

  void SetCommitPolicy(CommitPolicy policy) { policy_ = policy; }
  // Keeps what an undo needs; a dry run records nothing whatever is set.
  void SetRecorder(ImportRecorder* recorder) { recorder_ = recorder; }
  // Runs the conversion. Database errors are caught and reported in the result (Failed);
  // the failure messages of the delete and of opening ADDR are shown through the sink.
  ConversionReport Run(const ConversionOptions& options);

  struct GridColumn;
  struct RowTexts;

 private:
  // Deletes (when asked) and prepares the insert; false after reporting why not.
  bool OpenInsert(const ConversionOptions& options, ConversionReport& report);
  // Reads ADDR's columns into the insert's list (`targets_`) and decides how each grid column
  // is treated; true when the sheet gives the key (OID).
  bool MapInsertColumns(const TableColumns& columns, ConversionReport& report);
  // Prepares the writer of the rows: the insert itself, or its stand-in for a dry run.
  void OpenOutput(const ConversionOptions& options, bool keyMapped);
  // Converts grid row `r` into `values_`; false when the row has no name and is skipped.
  bool ConvertRow(int r, const ConversionOptions& options, ConversionReport& report);
  // Whether row `r` has a name (NAME or INAME); a row without one is skipped.
  [[nodiscard]] bool HasName(int r) const;
  // Clears `values_` and fills in the defaults of a new customer.
  void StartRow();
  // Keeps a value of a fixed field (address, memo, concern) in `texts`; false for any other.
  bool TakeFixedText(const GridColumn& g, int c, std::string& value,
                     const ConversionOptions& options, RowTexts& texts);
  // Converts the value of grid column `c` into its insert column.
  void ConvertValue(int r, int c, const GridColumn& g, std::string value,
                    const ConversionOptions& options, ConversionReport& report);
  // A value under a name with no rule of its own, taken as the picked field's type says.
  void ConvertOtherValue(int r, int c, int targetIndex, const std::string& value,
                         ConversionReport& report);
  // The fixed fields from what the row gathered: the address split to fit, the memo's lines.
  void SetFixedFields(int r, RowTexts& texts, const ConversionOptions& options,
                      ConversionReport& report);
  // Sends what is queued and commits it; afterwards every row before `nextRow` is stored.
  void Commit(ConversionReport& report, int nextRow);
  // After an error: keeps what can be kept and notes where the stored rows end.
  void Recover(const DatabaseError& error, int row, ConversionReport& report);
  void Committed(const ConversionReport& report);
  [[nodiscard]] ImportRecorder* Recorder(const ConversionOptions& options) const;

  // What became of a value noted in the report.
  enum class Effect { LeftOut, Cut, Changed };
  // A value `column` cannot take as it stands, one cut to fit, or one with characters changed.
  void NoteValue(ConversionReport& report, int column, int row, const std::string& field,
                 const std::string& value, RejectReason reason, Effect effect);
  // Characters the database cannot hold made '?' in `value`, noted as a change.
  void Hold(ConversionReport& report, std::string& value, int row, int column,
            const std::string& field);
  // The number a number field gets from `value` (`whole`: an integer field), or `empty`, what
  // an empty cell gives it.
  DbValue Number(ConversionReport& report, const TableColumn& target, const std::string& value,
                 bool whole, const DbValue& empty, int row, int column);
  // `text` for a fixed field, cut to what its column holds (never inside a character); a cut
  // is noted against `sourceColumn`.
  std::string Fit(ConversionReport& report, int targetIndex, std::string text, int row,
                  int sourceColumn);

  Database& db_;
  SheetGrid& grid_;
  const ColumnMapping& mapping_;
  RowKeyCounter& oidCounter_;
  const Clock& clock_;
  ConversionSink& sink_;
  CommitPolicy policy_;

  std::vector<TableColumn> targets_;  // the insert's columns, in order
  std::vector<GridColumn> gridColumns_;
  std::vector<std::pair<std::string, int>> noted_;  // (field + reason) -> index in failures
  DbParams values_;
  std::unique_ptr<RowOutput> output_;
  int fixedAddr1_ = -1, fixedAddr2_ = -1, fixedConcern1_ = -1, fixedMemo_ = -1, fixedDm_ = -1;
  bool deletePending_ = false;  // the delete of --delete-all is not committed yet
  int uncommittedFrom_ = 1;     // the first grid row whose row is not committed
  int queued_ = 0;              // rows handed to the output since the last commit
  std::int64_t lastCommitMs_ = 0;
  // Keys of the rows posted since the last commit; stored once the commit is confirmed.
  std::vector<std::string> pendingKeys_;
  ImportRecorder* recorder_ = nullptr;
};

// The convenience form of ConvertRowsJob.
ConversionReport ConvertRows(Database& db, SheetGrid& grid, const ColumnMapping& mapping,
                             const ConversionOptions& options, RowKeyCounter& oidCounter,
                             const Clock& clock, ConversionSink& sink);
