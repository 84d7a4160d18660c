// Recording an import so that it can be undone, and the records' retention.
#include <sys/stat.h>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/clock.h"
#include "common/codepage.h"
#include "common/durablefile.h"
#include "common/inifile.h"
#include "common/programfolder.h"
#include "sheetload/core/importundo.h"
#include "sheetload/core/tablecolumns.h"

using namespace undorecord;

std::string UndoFolder(const std::string& programFolder) {
  return JoinPath(programFolder, "Database/sheetload-undo");
}

UndoRetention ReadUndoRetention(const std::string& programFolder) {
  UndoRetention retention;
  const IniFile ini(JoinPath(programFolder, "system/sheetload.ini"));
  const int kept = ini.ReadInteger("undo", "imports_kept", retention.importsKept);
  if (kept >= 1) retention.importsKept = kept;
  return retention;
}

namespace {

// When the record was written: its header's time, or the folder's for one without a header.
QDateTime RecordTime(const std::string& entry) {
  const QFileInfo header(QString::fromStdString(JoinPath(entry, "header")));
  if (header.exists()) return header.lastModified();
  return QFileInfo(QString::fromStdString(entry)).lastModified();
}

// Removes every record but the newest `kept`, and those older than `oldest` when given.
void Prune(const std::string& folder, int kept, const QDateTime* oldest = nullptr) {
  const std::vector<std::string> all = Entries(folder);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string entry = JoinPath(folder, all[i]);
    if (i >= static_cast<std::size_t>(kept) || (oldest && RecordTime(entry) < *oldest))
      RemoveFolder(entry);
  }
}

}  // namespace

void PruneUndoRecords(const std::string& programFolder, const Clock& clock) {
  const std::string folder = UndoFolder(programFolder);
  if (!QFileInfo(QString::fromStdString(folder)).isDir()) return;
  ImportersLock lock;
  if (!lock.Take(folder, ImportersLock::Kind::Import, nullptr, nullptr)) return;
  const UndoRetention retention = ReadUndoRetention(programFolder);
  const QDateTime oldest = clock.Now().addDays(-retention.maxAgeDays);
  Prune(folder, retention.importsKept, &oldest);
}

const Clock& UndoSystemClock() {
  static const SystemClock clock;
  return clock;
}

ImportRecorder::ImportRecorder(std::string programFolder, std::string table, std::string keyColumn)
    : programFolder_(std::move(programFolder)),
      clock_(UndoSystemClock()),
      table_(std::move(table)),
      keyColumn_(std::move(keyColumn)) {}

ImportRecorder::ImportRecorder(std::string programFolder, const Clock& clock)
    : programFolder_(std::move(programFolder)), clock_(clock), table_("ADDR"), keyColumn_("OID") {}

ImportRecorder::~ImportRecorder() {
  try {
    Finish();
  } catch (...) {
  }
}

bool ImportRecorder::Open(Database& db, bool* undoRunning) {
  if (undoRunning) *undoRunning = false;
  const std::string folder = UndoFolder(programFolder_);
  try {
    MakePrivateFolder(folder);
  } catch (const UndoFileError& e) {
    error_ = e.what();
  }
  // Taken even when nothing can be recorded: an undo must not run beside this import.
  bool busy = false;
  std::string lockError;
  if (!lock_.Take(folder, ImportersLock::Kind::Import, &busy, &lockError)) {
    if (busy && undoRunning) *undoRunning = true;
    if (busy || error_.empty()) error_ = lockError;
    return false;
  }
  if (!error_.empty()) return false;
  try {
    CreateEntry(db);
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
  recording_ = true;
  // The new record counts: only the last few imports can be wanted back.
  Prune(folder, ReadUndoRetention(programFolder_).importsKept);
  return true;
}

void ImportRecorder::CreateEntry(Database& db) {
  Header header;
  header.importId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  header.database = DatabaseIdentity(db);
  header.table = table_;
  header.keyColumn = keyColumn_;
  header.started = DbTime(clock_.Now());
  importId_ = header.importId;

  const std::string folder = UndoFolder(programFolder_);
  const std::vector<std::string> existing = Entries(folder);
  std::uint32_t number = existing.empty()
                             ? 1
                             : static_cast<std::uint32_t>(
                                   std::stoul(existing.front().substr(std::strlen(kEntryPrefix)))) +
                                   1;
  // Another importer may take the same number at the same moment: the folder that exists wins.
  for (;; ++number) {
    const std::string entry = JoinPath(folder, EntryName(number));
    if (::mkdir(entry.c_str(), 0700) == 0) {
      entry_ = entry;
      break;
    }
    if (errno != EEXIST)
      throw UndoFileError("cannot create " + entry + ": " + std::strerror(errno));
  }
  // A folder without its header is what undo refuses on: left as it is when the header cannot
  // be written, it marks an import that may store rows no record knows of.
  undotesthook::At("record-header");
  WriteHeader(entry_, header);
}

void ImportRecorder::SaveRowsBeforeDelete(Database& db) {
  if (!recording_) return;
  try {
    const TableColumns columns = TableColumns::Read(db, table_);
    if (columns.All().empty()) throw DatabaseError(table_ + " has no columns");
    const RawAccess raw(db);
    std::string list;
    std::string exactList;
    ByteWriter head;
    head.Text(importId_);
    head.U32(static_cast<std::uint32_t>(columns.All().size()));
    ByteWriter exact;
    std::uint32_t exactCount = 0;
    for (std::size_t i = 0; i < columns.All().size(); ++i) {
      const TableColumn& column = columns.All()[i];
      const std::string name = QuoteIdentifier(column.name);
      head.Text(column.name);
      list += (i ? ", " : "") + name;
      if (column.kind == TableColumn::Kind::Float) {
        exactList += ", " + ExactSelect(name);
        exact.U32(static_cast<std::uint32_t>(i));
        ++exactCount;
      }
    }
    head.U32(exactCount);
    head.Raw(exact.Bytes());
    DbStatement select = db.Prepare("SELECT " + list + exactList + " FROM " +
                                    QuoteIdentifier(table_) + " WITH LOCK");
    select.Execute();
    SealedFileWriter file(JoinPath(entry_, "deleted"), kRowsMagic);
    file.Write(head.Bytes());
    std::uint64_t rows = 0;
    while (select.Next()) {
      ByteWriter w;
      w.U8(1);
      const DbRow& row = select.Row();
      for (std::size_t i = 0; i < row.Size(); ++i) {
        w.U8(row[i] ? 1 : 0);
        if (row[i]) w.Text(*row[i]);
      }
      file.Write(w.Bytes());
      ++rows;
    }
    ByteWriter tail;
    tail.U8(0);
    tail.U64(rows);
    file.Write(tail.Bytes());
    file.Commit();
    savedRows_ = rows;
    saved_ = true;
  } catch (const UndoFileError& e) {
    throw DatabaseError(std::string("the rows to delete could not be saved for undo: ") + e.what());
  }
}

void ImportRecorder::CheckDeleted(std::uint64_t deleted) const {
  if (saved_ && deleted != savedRows_)
    throw DatabaseError("rows were added to " + table_ +
                        " while it was being saved; nothing was deleted");
}

void ImportRecorder::BeforeCommit(Database& db, const std::vector<std::string>& keys) {
  if (!recording_) {
    if (!keys.empty()) ++unrecordedCommits_;
    return;
  }
  if (keys.empty()) return;
  std::vector<std::string> raw;
  raw.reserve(keys.size());
  for (const std::string& key : keys)
    raw.push_back(db.GetTextCoding() == TextCoding::Cp949 ? cp949::FromUtf8(key) : key);
  try {
    // An undo that ran in between (it cannot while the lock is held) would make this record a lie.
    if (files::FileExists(JoinPath(entry_, "undoing")) ||
        files::FileExists(JoinPath(entry_, "undone")))
      throw UndoFileError("the import's record is marked undone");
    // The rows as this commit will store them; a later change shows as another digest.
    std::map<std::string, std::string> digests;
    {
      const RawAccess access(db);
      ForKeys(db, nullptr, "SELECT * FROM " + QuoteIdentifier(table_), keyColumn_, "", raw,
              [&](const DbRow& row) { digests[row.Text(keyColumn_)] = RowDigest(row); });
    }
    std::vector<InsertedRow> rows;
    for (const std::string& key : raw) {
      const auto it = digests.find(key);
      if (it != digests.end()) rows.push_back({key, it->second, false});  // else not posted
    }
    if (rows.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "inserted-%010d", batches_ + 1);
    undotesthook::At("record-keys");
    WriteRecordFile(JoinPath(entry_, name), kKeysMagic, importId_, KeysContent(rows));
    ++batches_;
  } catch (const DatabaseError&) {
    throw;  // the link went, or the rows could not be read: the conversion recovers as from any
  } catch (const std::exception& e) {
    error_ = e.what();
    throw UndoRecordError(std::string("the undo record could not be written: ") + e.what());
  }
  undotesthook::At("import-before-commit");
}

void ImportRecorder::RowsCommitted(Database& /*db*/, const std::vector<std::string>& keys) {
  undotesthook::At("import-after-commit");
  if (!recording_ || keys.empty() || batches_ == 0) return;
  char name[32];
  std::snprintf(name, sizeof name, "stored-%010d", batches_);
  try {
    WriteRecordFile(JoinPath(entry_, name), kStoredMagic, importId_, {});
  } catch (const std::exception& e) {
    error_ = e.what();  // the rows are still known by their keys and digests
  }
}

void ImportRecorder::Finish() {
  if (finished_) return;
  finished_ = true;
  // Nothing committed (or ever about to be): the record holds nothing to undo.
  const bool empty = !deleteCommitted_ && (recording_ ? batches_ == 0 : unrecordedCommits_ == 0);
  if (!entry_.empty() && empty) RemoveFolder(entry_);
  lock_ = ImportersLock();
}
