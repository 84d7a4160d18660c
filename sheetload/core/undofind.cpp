// Finding the import to undo: the newest complete record of this database's imports.
#include "sheetload/core/undofind.h"

#include <QFileInfo>

#include "common/durablefile.h"
#include "common/programfolder.h"

using namespace undorecord;

namespace {

// The message names the entry folder so the user can remove it, which lets FindLastRecord reach
// the older records.
[[noreturn]] void RefuseIncomplete(const std::string& entry, const std::string& why) {
  throw UndoRefused("the newest import's undo record " + entry + " is incomplete (" + why +
                    "): undo cannot know what that import stored. Remove that folder to undo the "
                    "imports before it");
}

// Counts the rows a --delete-all saved, reading the whole file (its seal is checked first).
std::uint64_t SavedRows(const std::string& entry, const std::string& importId) {
  SnapshotReader snapshot(JoinPath(entry, "deleted"), importId);
  std::vector<DbValue> values;
  std::uint64_t rows = 0;
  while (snapshot.Next(values)) ++rows;
  return rows;
}

// Whether `entry`'s import is undone; a mark copied from another import is refused.
bool IsUndone(const std::string& entry, const std::string& importId) {
  const std::string path = JoinPath(entry, "undone");
  if (!files::FileExists(path)) return false;
  (void)ReadRecordFile(path, kUndoneMagic, importId);
  return true;
}

}  // namespace

ImportersLock TakeUndoLock(const std::string& programFolder) {
  ImportersLock lock;
  const std::string folder = UndoFolder(programFolder);
  // No record folder means no import was recorded, so nothing is locked.
  if (!QFileInfo(QString::fromStdString(folder)).isDir()) return lock;
  bool busy = false;
  std::string error;
  // A lock held by a running import sets busy and gives ImportRunning; any other failure becomes
  // UndoRefused with the lock's error.
  if (!lock.Take(folder, ImportersLock::Kind::Undo, &busy, &error)) {
    if (busy)
      throw ImportRunning("an import into this program folder is running; undo once it has ended");
    throw UndoRefused(error);
  }
  return lock;
}

FoundImport FindLastRecord(Database& db, const std::string& programFolder) {
  FoundImport found;
  const std::string identity = DatabaseIdentity(db);
  const std::string folder = UndoFolder(programFolder);
  for (const std::string& name : Entries(folder)) {
    const std::string entry = JoinPath(folder, name);
    // Checked before the database filter: without a header the record's database cannot be known,
    // so even another database's record stops the search.
    if (!files::FileExists(JoinPath(entry, "header"))) RefuseIncomplete(entry, "it has no header");
    const Header header = ReadHeader(entry);
    if (header.database != identity) continue;  // another database's import
    if (IsUndone(entry, header.importId)) continue;
    // Only a record of this database that is not undone is checked for cut-off writes.
    if (HasUnfinishedFile(entry)) RefuseIncomplete(entry, "a write in it was cut off");
    found.header = header;
    found.inserted = ReadInserted(entry, header.importId);
    found.plan.found = true;
    found.plan.entry = entry;
    found.plan.started = header.started;
    found.plan.inserted = static_cast<int>(found.inserted.size());
    found.plan.interrupted = files::FileExists(JoinPath(entry, "undoing"));
    if (files::FileExists(JoinPath(entry, "deleted"))) {
      found.plan.deleteAll = true;
      found.plan.deleted = SavedRows(entry, header.importId);
    }
    // The first entry Entries lists that passes these checks is taken; when none does, found is
    // returned with its plan untouched.
    return found;
  }
  return found;
}

UndoPlan FindLastImport(Database& db, const std::string& programFolder) {
  // The lock is held while the records are read and released when the function returns.
  const ImportersLock lock = TakeUndoLock(programFolder);
  return FindLastRecord(db, programFolder).plan;
}
