#pragma once
// Undoing the last import. While an import runs, an ImportRecorder keeps in the program folder
// (Database/sheetload-undo, the owner's only) what is needed to take it back: the rows a
// --delete-all removed, saved and synced before the delete commits, and before every commit
// the keys of the rows that commit stores with a digest of each row as the database holds it,
// confirmed after the commit. Nothing of this goes into the suite's database. The layout is
// in sheetload/core/undorecord.h.
//
// UndoLastImport takes back the most recent import into the same database that is not yet
// undone: it removes the rows the import inserted that are still as it stored them (a row
// changed since is kept and listed), then puts back every row the delete removed, byte for
// byte, all in one transaction; the counts it reports are read back after the commit.
//
// The conversion calls the recorder at these points (a dry run calls none):
//   the delete:      SaveRowsBeforeDelete(db) before "DELETE FROM ADDR" runs in the default
//                    transaction; CheckDeleted(affected rows) before the commit;
//                    DeleteCommitted() once the delete is committed.
//   before a commit: BeforeCommit(db, keys of the rows posted since the last commit, UTF-8);
//                    when it throws UndoRecordError the commit must not happen.
//   after a commit:  RowsCommitted(db, the same keys).
//   at the end:      Finish() (also done by the destructor).

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/db/database.h"
#include "sheetload/core/undorecord.h"

class Clock;  // common/clock.h

// <programFolder>/Database/sheetload-undo
[[nodiscard]] std::string UndoFolder(const std::string& programFolder);

// How long records stay: the newest `importsKept` imports ("[undo] imports_kept" in
// system/sheetload.ini, 3 when unset), none older than `maxAgeDays`.
struct UndoRetention {
  int importsKept = 3;
  int maxAgeDays = 30;
};
[[nodiscard]] UndoRetention ReadUndoRetention(const std::string& programFolder);
// Removes the records older than the retention allows; done at every start. Skipped while an
// undo runs.
void PruneUndoRecords(const std::string& programFolder, const Clock& clock);
// The system's clock, for the forms below that are given none.
[[nodiscard]] const Clock& UndoSystemClock();

// The record could not be written: the commit it was to come before must not happen.
class UndoRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ImportRecorder final {
 public:
  explicit ImportRecorder(std::string programFolder, std::string table = "ADDR",
                          std::string keyColumn = "OID");
  // The same, with the record's start time read from `clock` (which must outlive it).
  ImportRecorder(std::string programFolder, const Clock& clock);
  ~ImportRecorder();
  ImportRecorder(const ImportRecorder&) = delete;
  ImportRecorder& operator=(const ImportRecorder&) = delete;

  // Takes the importers' lock and writes the record's header. False with Error() when no
  // record can be kept; with `undoRunning` set the import must not start at all.
  bool Open(Database& db, bool* undoRunning = nullptr);
  // The office goes on without undo after Open failed: the record's folder, when it could be
  // made, stays without a header once a row is committed, and undo refuses on it.
  void GoOnWithout() { recording_ = false; }
  [[nodiscard]] bool Recording() const { return recording_; }

  // Reads every row of the table in the default transaction (locking them, so that nobody
  // changes one before the delete) and saves them, synced. Throws DatabaseError when they could
  // not be saved: the delete must then not be committed.
  void SaveRowsBeforeDelete(Database& db);
  // Throws DatabaseError unless the delete removed exactly the rows saved (a row added by
  // someone else in between would be lost for good).
  void CheckDeleted(std::uint64_t deleted) const;
  void DeleteCommitted() { deleteCommitted_ = true; }

  // Reads the posted rows back in the default transaction and saves their keys and digests,
  // synced, marked as not yet confirmed. Throws UndoRecordError when they could not be saved.
  void BeforeCommit(Database& db, const std::vector<std::string>& keys);
  // The commit went through: the batch is confirmed. Never throws (an unconfirmed batch is
  // still undone: its rows are recognised by their digests).
  void RowsCommitted(Database& db, const std::vector<std::string>& keys);

  // The import is over: a record that holds nothing is removed, and the lock released.
  void Finish();

  [[nodiscard]] const std::string& Error() const { return error_; }
  [[nodiscard]] const std::string& Entry() const { return entry_; }

 private:
  void CreateEntry(Database& db);

  std::string programFolder_;
  const Clock& clock_;
  std::string table_;
  std::string keyColumn_;
  std::string importId_;
  std::string entry_;  // the record's folder
  ImportersLock lock_;
  bool recording_ = false;
  std::uint64_t savedRows_ = 0;
  bool saved_ = false;
  bool deleteCommitted_ = false;
  bool finished_ = false;
  int batches_ = 0;  // key files written
  int unrecordedCommits_ = 0;
  std::string error_;
};

// The most recent import into this database that is not yet undone, as its record says.
struct UndoPlan {
  bool found = false;
  std::string entry;
  int inserted = 0;           // rows the import recorded
  std::uint64_t deleted = 0;  // rows its --delete-all removed
  bool deleteAll = false;
  bool interrupted = false;  // an undo of it was cut off after writing its intent
  std::string started;       // when the import began, "yyyy-mm-dd hh:nn:ss"
};
// Throws UndoFileError (sheetload/core/undofiles.h) when the newest record is damaged or
// incomplete, DatabaseError.
[[nodiscard]] UndoPlan FindLastImport(Database& db, const std::string& programFolder);

struct UndoResult {
  bool nothing = false;  // no import to undo
  int removed = 0;       // inserted rows no longer in the table, read after the commit
  int restored = 0;      // deleted rows back in the table as they were, read after the commit
  std::vector<std::string> kept;         // inserted rows changed since the import (keys)
  std::vector<std::string> gone;         // inserted rows someone else removed already
  std::vector<std::string> notRestored;  // deleted rows whose key another row holds now
  int alreadyThere = 0;                  // deleted rows found in the table as they were
  bool finishedEarlier = false;          // an interrupted undo had committed; only marked now
  std::string warning;                   // the undo stands, but its record could not be marked
};

// (done, total) now and then while rows are removed and put back.
using UndoProgress = std::function<void(int, int)>;

// Refused before anything changed: an import is running, or the record is incomplete.
class UndoRefused : public UndoFileError {
 public:
  using UndoFileError::UndoFileError;
};

// Refused because an import into the same program folder is running.
class ImportRunning : public UndoRefused {
 public:
  using UndoRefused::UndoRefused;
};

// Undoes the import FindLastImport names, under the importers' lock. Throws UndoRefused,
// UndoFileError or DatabaseError; then nothing has changed in the database.
// With `expectedEntry` (the plan a user was asked about) it is refused when another import
// has become the last one in between.
// The time an undo is marked with is read from `clock`; the form without one reads the
// system's.
[[nodiscard]] UndoResult UndoLastImport(Database& db, const std::string& programFolder,
                                        const Clock& clock, const UndoProgress& progress = nullptr,
                                        const std::string& expectedEntry = {});
[[nodiscard]] UndoResult UndoLastImport(Database& db, const std::string& programFolder,
                                        const UndoProgress& progress = nullptr,
                                        const std::string& expectedEntry = {});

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
    "되돌리기 기록을 저장하지 못해 변환을 멈췄습니다. 기록하지 못한 자료는 저장하지 않았습니다.";
// With why.
inline constexpr const char* kUndoRecordUnavailable =
    "되돌리기 기록을 남길 수 없습니다.\n%s\n\n계속하면 이번 변환은 되돌릴 수 없습니다. "
    "계속하시겠습니까 ?";
inline constexpr const char* kUndoWhileImporting =
    "다른 곳에서 자료 변환이 진행 중이라 되돌릴 수 없습니다.";
inline constexpr const char* kImportWhileUndoing =
    "되돌리기가 진행 중입니다. 끝난 뒤에 다시 변환해 주세요.";
}  // namespace msg
