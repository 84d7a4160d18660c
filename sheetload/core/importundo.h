#pragma once
// Undoing the last import. While an import runs, an ImportRecorder keeps in the program folder
// (Database/sheetload-undo, the owner's only) what is needed to take it back: the rows a
// --delete-all removed, saved and synced before the delete commits, and after every commit the
// keys of the rows it stored with a digest of each row as it was stored. Nothing of this goes
// into the suite's database.
//
// UndoLastImport takes back the most recent import into the same database that is not yet
// undone: it removes the rows the import inserted that are still as it stored them (a row
// changed since is kept and listed), then puts back every row the delete removed, byte for
// byte, all in one transaction; the counts it reports are read back after the commit.
//
// The conversion calls the recorder at these points (all optional; a dry run sets none):
//   the delete:     SaveRowsBeforeDelete(db) before "DELETE FROM ADDR" runs in the default
//                   transaction; CheckDeleted(affected rows) before the commit;
//                   DeleteCommitted() once the delete is committed.
//   after a commit: RowsCommitted(db, keys of the rows that commit stored, in UTF-8).
//   at the end:     Finish() (also done by the destructor).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/db/database.h"

// <programFolder>/Database/sheetload-undo
[[nodiscard]] std::string UndoFolder(const std::string& programFolder);

class ImportRecorder final {
 public:
  explicit ImportRecorder(std::string programFolder, std::string table = "ADDR",
                          std::string keyColumn = "OID");
  ~ImportRecorder();
  ImportRecorder(const ImportRecorder&) = delete;
  ImportRecorder& operator=(const ImportRecorder&) = delete;

  // Reads every row of the table in the default transaction (locking them, so that nobody
  // changes one before the delete) and saves them, synced. Throws DatabaseError when they could
  // not be saved: the delete must then not be committed.
  void SaveRowsBeforeDelete(Database& db);
  // Throws DatabaseError unless the delete removed exactly the rows saved (a row added by
  // someone else in between would be lost for good).
  void CheckDeleted(std::uint64_t deleted) const;
  void DeleteCommitted() { deleteCommitted_ = true; }

  // The rows of a confirmed commit. Reads them back for their digests and saves the keys,
  // synced. Keys that are not in the table are not recorded. Never throws: a failure is kept
  // in Error() and the import goes on.
  void RowsCommitted(Database& db, const std::vector<std::string>& keys);

  // The import is over: a record that holds nothing is removed.
  void Finish();

  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  void EnsureEntry(Database& db);

  std::string programFolder_;
  std::string table_;
  std::string keyColumn_;
  std::string entry_;  // the record's folder, once something is recorded
  std::uint64_t savedRows_ = 0;
  bool saved_ = false;
  bool deleteCommitted_ = false;
  bool finished_ = false;
  int batches_ = 0;
  int rowsRecorded_ = 0;
  std::string error_;
};

// The most recent import into this database that is not yet undone, as its record says.
struct UndoPlan {
  bool found = false;
  std::string entry;
  int inserted = 0;       // rows the import stored
  std::uint64_t deleted = 0;  // rows its --delete-all removed
  bool deleteAll = false;
  std::string started;    // when the import began, "yyyy-mm-dd hh:nn:ss"
};
// Throws UndoFileError (sheetload/core/undofiles.h) when a record is damaged, DatabaseError.
[[nodiscard]] UndoPlan FindLastImport(Database& db, const std::string& programFolder);

struct UndoResult {
  bool nothing = false;  // no import to undo
  int removed = 0;       // inserted rows no longer in the table, read after the commit
  int restored = 0;      // deleted rows back in the table as they were, read after the commit
  std::vector<std::string> kept;         // inserted rows changed since the import (keys)
  std::vector<std::string> unchecked;    // inserted rows whose stored form was never read
  std::vector<std::string> gone;         // inserted rows someone else removed already
  std::vector<std::string> notRestored;  // deleted rows whose key another row holds now
  int alreadyThere = 0;                  // deleted rows found in the table as they were
  std::string warning;                   // the undo stands, but its record could not be marked
};

// (done, total) now and then while rows are removed and put back.
using UndoProgress = std::function<void(int, int)>;

// Undoes the import FindLastImport names. Throws UndoFileError or DatabaseError; then nothing
// has changed in the database (the one transaction is rolled back).
[[nodiscard]] UndoResult UndoLastImport(Database& db, const std::string& programFolder,
                                        const UndoProgress& progress = nullptr);

// The command line's lines: "rows removed: N", "rows restored: M", then the rows kept.
[[nodiscard]] std::string UndoReportText(const UndoResult& result);
// The window's texts.
[[nodiscard]] std::string UndoQuestion(const UndoPlan& plan);
[[nodiscard]] std::string UndoResultMessage(const UndoResult& result);

namespace msg {
inline constexpr const char* kUndoButton = "마지막 변환 되돌리기";
inline constexpr const char* kUndoNothing = "되돌릴 변환이 없습니다.";
inline constexpr const char* kUndoFailed = "변환을 되돌리지 못했습니다. 자료는 바뀌지 않았습니다.";
inline constexpr const char* kUndoRecordFailed =
    "되돌리기 기록을 저장하지 못했습니다. 이번 변환은 되돌리지 못할 수 있습니다.";
}  // namespace msg
