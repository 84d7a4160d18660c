// Undoing the last import: one transaction that removes the rows the import stored (as long as
// they are as it stored them) and puts back the rows its --delete-all removed, with its intent
// written before it commits and its mark after.
#include "sheetload/core/importundo.h"

#include <map>
#include <set>

#include "common/clock.h"
#include "common/programfolder.h"
#include "sheetload/core/tablecolumns.h"
#include "sheetload/core/undofind.h"

using namespace undorecord;

namespace {

// Longer values (only blobs can be) go in as pieces appended one after another: a statement
// parameter carries at most 32765 bytes.
constexpr std::size_t kPiece = 32000;

// What an undo does, as written before its commit: the rows it removes (key, digest) and the
// rows it puts back (key, digest).
struct Intent {
  std::vector<InsertedRow> removed;
  std::vector<InsertedRow> restored;
};

std::string IntentContent(const Intent& intent) {
  return KeysContent(intent.removed) + KeysContent(intent.restored);
}

Intent ReadIntent(const std::string& entry, const std::string& importId) {
  const std::string bytes = ReadRecordFile(JoinPath(entry, "undoing"), kUndoingMagic, importId);
  ByteReader r(bytes);
  Intent intent;
  for (auto* rows : {&intent.removed, &intent.restored}) {
    const std::uint32_t n = r.U32();
    for (std::uint32_t i = 0; i < n; ++i) {
      InsertedRow row;
      row.key = r.Text();
      row.digest = std::string(r.Raw(kDigestSize));
      rows->push_back(std::move(row));
    }
  }
  return intent;
}

void MarkUndone(const std::string& entry, const std::string& importId, const UndoResult& result,
                const Clock& clock) {
  ByteWriter marker;
  marker.Text(DbTime(clock.Now()));
  marker.U32(static_cast<std::uint32_t>(result.removed));
  marker.U32(static_cast<std::uint32_t>(result.restored));
  WriteRecordFile(JoinPath(entry, "undone"), kUndoneMagic, importId, marker.Bytes());
}

// Digests of the rows of `keys` as the table holds them now, read in a transaction of its own.
std::map<std::string, std::string> Digests(Database& db, const Header& header,
                                           const std::vector<InsertedRow>& rows,
                                           const std::vector<std::string>* columns = nullptr) {
  std::vector<std::string> keys;
  for (const InsertedRow& row : rows) keys.push_back(row.key);
  std::string select = "*";
  if (columns) {
    select.clear();
    for (std::size_t i = 0; i < columns->size(); ++i)
      select += (i ? ", " : "") + QuoteIdentifier((*columns)[i]);
  }
  std::map<std::string, std::string> now;
  const RawAccess raw(db);
  DbTransaction transaction = db.StartTransaction();
  ForKeys(db, &transaction, "SELECT " + select + " FROM " + QuoteIdentifier(header.table),
          header.keyColumn, "", keys, [&](const DbRow& row) {
            now[row.Text(header.keyColumn)] =
                columns ? RowDigest(*columns, RowValues(row)) : RowDigest(row);
          });
  transaction.Commit();
  return now;
}

std::size_t CountSame(const std::vector<InsertedRow>& rows,
                      const std::map<std::string, std::string>& now) {
  std::size_t same = 0;
  for (const InsertedRow& row : rows) {
    const auto it = now.find(row.key);
    if (it != now.end() && it->second == row.digest) ++same;
  }
  return same;
}

// An undo was cut off after writing its intent. Its transaction went through when a row it
// restored is there, or when it restored none and no row it removed is left as it was; it did
// not when a row it removed is still there as it was. Otherwise it cannot be told (every row
// it put back was deleted since) and nothing is done. Nullopt when the undo is to run again.
std::optional<UndoResult> FinishInterruptedUndo(Database& db, const FoundImport& found,
                                                const std::vector<std::string>& restoreColumns,
                                                const Clock& clock) {
  const Intent intent = ReadIntent(found.plan.entry, found.header.importId);
  if (CountSame(intent.removed, Digests(db, found.header, intent.removed)) > 0) return std::nullopt;
  const std::size_t back =
      CountSame(intent.restored, Digests(db, found.header, intent.restored, &restoreColumns));
  if (back == 0 && !intent.restored.empty())
    throw UndoRefused(
        "an earlier undo of this import was cut off, and none of the rows it put back is in the "
        "table: "
        "whether it went through cannot be told, so nothing was changed (" +
        found.plan.entry + ")");
  UndoResult result;
  result.finishedEarlier = true;
  result.removed = static_cast<int>(intent.removed.size());
  result.restored = static_cast<int>(back);
  try {
    MarkUndone(found.plan.entry, found.header.importId, result, clock);
  } catch (const UndoFileError& e) {
    result.warning = std::string("the import could not be marked as undone: ") + e.what();
  }
  return result;
}

// One undo's transaction, step by step.
class UndoRun final {
 public:
  UndoRun(Database& db, const FoundImport& found, const UndoProgress& progress, const Clock& clock)
      : db_(db),
        found_(found),
        progress_(progress),
        clock_(clock),
        table_(QuoteIdentifier(found.header.table)),
        key_(QuoteIdentifier(found.header.keyColumn)) {
    if (found.plan.deleteAll)
      snapshot_.emplace(JoinPath(found.plan.entry, "deleted"), found.header.importId);
    total_ = static_cast<int>(found.inserted.size() + found.plan.deleted);
  }

  [[nodiscard]] std::vector<std::string> RestoreColumns() const {
    return snapshot_ ? snapshot_->columns : std::vector<std::string>{};
  }

  UndoResult Run() {
    const RawAccess raw(db_);
    DbTransaction transaction = db_.StartTransaction();
    RemoveUnchanged(transaction);
    if (snapshot_) Restore(transaction);
    WriteIntent();
    undotesthook::At("undo-before-commit");
    transaction.Commit();
    undotesthook::At("undo-after-commit");
    CountAfterCommit();
    try {
      MarkUndone(found_.plan.entry, found_.header.importId, result_, clock_);
    } catch (const UndoFileError& e) {
      // The undo stands; its intent tells a second undo that it went through.
      result_.warning = std::string("the import could not be marked as undone: ") + e.what();
    }
    return result_;
  }

 private:
  void Step() {
    if (progress_ && (++done_ % 200 == 0 || done_ == total_)) progress_(done_, total_);
  }

  // The inserted rows, locked while they are compared, removed when still as stored. A row of
  // a commit never confirmed that is not there was never stored.
  void RemoveUnchanged(DbTransaction& transaction) {
    std::vector<std::string> keys;
    for (const InsertedRow& row : found_.inserted) keys.push_back(row.key);
    std::map<std::string, std::string> now;
    ForKeys(db_, &transaction, "SELECT * FROM " + table_, found_.header.keyColumn, " WITH LOCK",
            keys,
            [&](const DbRow& row) { now[row.Text(found_.header.keyColumn)] = RowDigest(row); });
    for (const InsertedRow& row : found_.inserted) {
      Step();
      const auto it = now.find(row.key);
      if (it == now.end()) {
        if (row.confirmed) result_.gone.push_back(row.key);
      } else if (it->second != row.digest) {
        result_.kept.push_back(row.key);
      } else if (removed_.insert(row.key).second) {
        intent_.removed.push_back(row);
      }
    }
    ForKeys(db_, &transaction, "DELETE FROM " + table_, found_.header.keyColumn, "",
            std::vector<std::string>(removed_.begin(), removed_.end()), nullptr);
  }

  // The statement parameters of one saved row: exact forms for floating-point columns, long
  // values cut to their first piece (the rest into `rest`).
  DbParams RowParams(const std::vector<DbValue>& saved,
                     std::vector<std::pair<std::size_t, std::string>>& rest) const {
    const std::size_t width = snapshot_->columns.size();
    DbParams params;
    for (std::size_t i = 0; i < width; ++i) {
      if (exactAt_[i] >= 0) {
        const auto at = static_cast<std::size_t>(exactAt_[i]);
        const bool set = saved[at] && saved[at + 1] && saved[at + 2];
        const int s = set ? std::stoi(*saved[at + 2]) : 0;
        params.push_back(set ? saved[at] : std::nullopt);
        params.push_back(set ? saved[at + 1] : std::nullopt);
        params.push_back(set ? DbValue(std::to_string(-(s / 2))) : std::nullopt);
        params.push_back(set ? DbValue(std::to_string(-(s - s / 2))) : std::nullopt);
        continue;
      }
      params.push_back(saved[i]);
      if (saved[i] && saved[i]->size() > kPiece) {
        rest.emplace_back(i, saved[i]->substr(kPiece));
        params.back()->resize(kPiece);
      }
    }
    return params;
  }

  // Prepares the insert of saved rows and the look-up of a row holding a saved key.
  std::size_t PrepareRestore(DbTransaction& transaction) {
    const std::vector<std::string>& columns = snapshot_->columns;
    const std::size_t width = columns.size();
    exactAt_.assign(width, -1);
    for (std::size_t f = 0; f < snapshot_->exact.size(); ++f)
      exactAt_[snapshot_->exact[f]] = static_cast<int>(width + kExactValues * f);
    std::size_t keyAt = width;
    for (std::size_t i = 0; i < width; ++i) {
      names_ += (i ? ", " : "") + QuoteIdentifier(columns[i]);
      marks_ += std::string(i ? ", " : "") + (exactAt_[i] >= 0 ? kExactInsert : "?");
      if (columns[i] == found_.header.keyColumn) keyAt = i;
    }
    if (keyAt == width) throw UndoFileError("the saved rows have no " + found_.header.keyColumn);
    insert_.emplace(db_.Prepare(
        "INSERT INTO " + table_ + " (" + names_ + ") VALUES (" + marks_ + ")", &transaction));
    same_.emplace(db_.Prepare("SELECT " + names_ + " FROM " + table_ + " WHERE " + key_ + " = ?",
                              &transaction));
    return keyAt;
  }

  // The deleted rows, back as they were; a key another row holds now is listed instead.
  void Restore(DbTransaction& transaction) {
    const std::size_t keyAt = PrepareRestore(transaction);
    const std::vector<std::string>& columns = snapshot_->columns;
    std::vector<DbValue> saved;
    while (snapshot_->Next(saved)) {
      Step();
      const std::vector<DbValue> values(
          saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(columns.size()));
      const std::string rowKey = values[keyAt].value_or("");
      std::vector<std::pair<std::size_t, std::string>> rest;
      try {
        insert_->Execute(RowParams(saved, rest));
      } catch (const DatabaseError& e) {
        if (!e.IsDuplicateKey()) throw;
        same_->Execute({rowKey});
        if (same_->Next() &&
            RowDigest(columns, RowValues(same_->Row())) == RowDigest(columns, values))
          ++result_.alreadyThere;
        else
          result_.notRestored.push_back(rowKey);
        continue;
      }
      for (const auto& [column, tail] : rest) {
        const std::string name = QuoteIdentifier(columns[column]);
        DbStatement append = db_.Prepare(
            "UPDATE " + table_ + " SET " + name + " = " + name + " || ? WHERE " + key_ + " = ?",
            &transaction);
        for (std::size_t at = 0; at < tail.size(); at += kPiece)
          append.Execute({tail.substr(at, kPiece), rowKey});
      }
      restored_[rowKey] = RowDigest(columns, values);
      intent_.restored.push_back({rowKey, restored_[rowKey], false});
    }
  }

  // Before the commit: what this undo does, so that a run cut off after the commit is known
  // for what it did. Cannot be written: the transaction is rolled back, nothing changes.
  void WriteIntent() {
    undotesthook::At("undo-intent");
    WriteRecordFile(JoinPath(found_.plan.entry, "undoing"), kUndoingMagic, found_.header.importId,
                    IntentContent(intent_));
  }

  // The counts as the database holds them after the commit.
  void CountAfterCommit() {
    const std::map<std::string, std::string> left = Digests(db_, found_.header, intent_.removed);
    for (const std::string& k : removed_)
      if (!left.count(k) || restored_.count(k)) ++result_.removed;
    if (!restored_.empty())
      result_.restored = static_cast<int>(CountSame(
          intent_.restored, Digests(db_, found_.header, intent_.restored, &snapshot_->columns)));
  }

  Database& db_;
  const FoundImport& found_;
  const UndoProgress& progress_;
  const Clock& clock_;
  const std::string table_;
  const std::string key_;
  std::optional<SnapshotReader> snapshot_;
  std::vector<int> exactAt_;  // where a column's exact form is in a saved row
  std::string names_;
  std::string marks_;
  std::optional<DbStatement> insert_;
  std::optional<DbStatement> same_;
  std::set<std::string> removed_;
  std::map<std::string, std::string> restored_;  // key -> digest of the row put back
  Intent intent_;
  UndoResult result_;
  int total_ = 0;
  int done_ = 0;
};

}  // namespace

UndoResult UndoLastImport(Database& db, const std::string& programFolder,
                          const UndoProgress& progress, const std::string& expectedEntry) {
  return UndoLastImport(db, programFolder, UndoSystemClock(), progress, expectedEntry);
}

UndoResult UndoLastImport(Database& db, const std::string& programFolder, const Clock& clock,
                          const UndoProgress& progress, const std::string& expectedEntry) {
  const ImportersLock lock = TakeUndoLock(programFolder);
  // Everything is read and checked before anything changes.
  const FoundImport found = FindLastRecord(db, programFolder);
  if (!found.plan.found) {
    UndoResult result;
    result.nothing = true;
    return result;
  }
  if (!expectedEntry.empty() && found.plan.entry != expectedEntry)
    throw UndoRefused("another import became the last one since the question was asked: ask again");
  UndoRun run(db, found, progress, clock);
  if (found.plan.interrupted)
    if (auto finished = FinishInterruptedUndo(db, found, run.RestoreColumns(), clock))
      return *finished;
  return run.Run();
}
