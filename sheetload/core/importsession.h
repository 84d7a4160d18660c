#pragma once
// The importer's state for one program run, without any window: the grid, the mapping, the
// field list, the row-key counter and the database link. The window and the command line are
// two fronts over it.

#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.h"
#include "sheetload/core/conversion.h"
#include "sheetload/core/fieldmapping.h"
#include "sheetload/core/importundo.h"
#include "sheetload/core/sheetgrid.h"

class DatabaseLink;         // common/databaselink.h
class RemovableDriveCheck;  // common/removabledrive.h

// The words the suite's main program starts the importer with. All arguments are joined with
// single blanks (up to 511 characters) and searched, case-sensitive.
struct StartWords {
  bool recall = false;    // "RECALL": started by the main program; start it again on close
  bool debuging = false;  // "DEBUGING": started by hand for testing
  [[nodiscard]] bool MayRun() const { return recall || debuging; }
};
[[nodiscard]] StartWords ParseStartWords(const QStringList& arguments);

// What a front shows the user while the session works.
class ImportFront : public ConversionSink {
 public:
  // The database could not be opened: `where` is "<server>\n<path>", with the cause after a
  // blank line when it is known; then the connection failure dialog (the general advice)
  // when `withDialog`, which is only asked for when the cause is not known.
  virtual void ShowConnectFailure(const std::string& where, bool withDialog) = 0;
  // The undo record cannot be kept (`why`): true to import all the same, without undo. The
  // command line says so and goes on; the window asks.
  virtual bool GoOnWithoutUndo(const std::string& why) {
    (void)why;
    return false;
  }
};

// What an undo came to.
struct UndoOutcome {
  enum class Kind { Undone, Nothing, Failed };
  Kind kind = Kind::Failed;
  UndoResult result;     // Undone
  std::string error;     // Failed: why; nothing was changed
  bool refused = false;  // Failed before touching anything: an import runs, a record is incomplete
  bool importRunning = false;
  bool notConnected = false;  // the database could not be opened; `error` says where and why
};

// After a "RECALL" start the suite's main program is started again when the importer closes:
// "Sivaro" in the program folder with the word "RECALL", not waited for. False (and nothing
// started) when it is not there.
bool StartMainProgram(const std::string& programFolder);

class ImportSession final {
 public:
  ImportSession(std::string programFolder, const Clock& clock,
                const RemovableDriveCheck& removable);
  ~ImportSession();
  ImportSession(const ImportSession&) = delete;
  ImportSession& operator=(const ImportSession&) = delete;

  [[nodiscard]] SheetGrid& Grid() { return grid_; }
  [[nodiscard]] ColumnMapping& Mapping() { return mapping_; }
  [[nodiscard]] FieldList& Fields() { return fields_; }
  [[nodiscard]] DatabaseLink& Link() { return *link_; }
  [[nodiscard]] const std::string& ProgramFolder() const { return programFolder_; }

  // Opens the database (kept open when it is); on failure shows the failure text and, with
  // `withDialog`, the dialog.
  bool Connect(ImportFront& front, bool withDialog);
  void Disconnect();

  // Fills the field list from ADDRINFO, opening and closing the database. On failure shows
  // "Sivaro DATABASE를 열수 없습니다." after the connection failure; the list stays empty.
  bool LoadFields(ImportFront& front);

  // The conversion as the button runs it once the options are taken: open the database
  // (failure: "Sivaro DATABASE 열수 없습니다."), take a range of row keys no other run shares,
  // convert, the relation lists when asked for, then the completion message with the counts,
  // and close the database after a normal end. Any other error shows "자료 변환 작업중 오류가
  // 발생했습니다." and what was stored, and leaves the database open. `concern` gets the
  // relation lists when they were built. A dry run writes nothing and shows the same summary.
  ConversionReport Convert(const ConversionOptions& options, ImportFront& front,
                           ConcernLists* concern = nullptr);

  // Undo, for both fronts. FindUndo opens the database and names the import an undo would
  // take back; a failure, or nothing to undo, is shown through `front` and nullopt returned
  // with the database closed. Undo takes the last import back (opening the database when
  // FindUndo did not), shows nothing, so it may run on a job thread while the front waits, and
  // closes the database.
  std::optional<UndoPlan> FindUndo(ImportFront& front);
  // With `plan` from FindUndo, only that import is taken back.
  UndoOutcome Undo(const UndoProgress& progress = nullptr, const UndoPlan* plan = nullptr);

  // Batches of the commits (tests and the benchmark change it).
  void SetCommitPolicy(CommitPolicy policy) { policy_ = policy; }

 private:
  // Opens the undo record of a real run; false (the run not to start) after saying why.
  bool OpenRecorder(ImportRecorder& recorder, ImportFront& front, ConversionReport& report);

  std::string programFolder_;
  const Clock& clock_;
  std::unique_ptr<DatabaseLink> link_;
  SheetGrid grid_;
  ColumnMapping mapping_;
  FieldList fields_;
  static constexpr int kKeyModulus = 1000000;
  CommitPolicy policy_;
};
