#include "sheetload/core/importundo.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <cerrno>
#include <sys/stat.h>

#include "common/codepage.h"
#include "common/programfolder.h"
#include "sheetload/core/tablecolumns.h"
#include "sheetload/core/undofiles.h"

namespace {

// File kinds, each file starting with its own.
constexpr std::string_view kHeaderMagic = "SLUNDO-IMPORT-1\n";
constexpr std::string_view kKeysMagic = "SLUNDO-KEYS-1\n";
constexpr std::string_view kRowsMagic = "SLUNDO-ROWS-1\n";
constexpr std::string_view kUndoneMagic = "SLUNDO-UNDONE-1\n";

constexpr const char* kEntryPrefix = "import-";
constexpr int kEntriesKept = 10;
// Keys per "IN (...)" list: far below the server's limits, few round trips.
constexpr std::size_t kKeysPerQuery = 200;
// Longer values (only blobs can be) go in as pieces appended one after another: a statement
// parameter carries at most 32765 bytes.
constexpr std::size_t kPiece = 32000;

// Every statement here works on the bytes the database holds (no code-page conversion, so
// that what goes back is exactly what came out) and quotes its identifiers.
class RawAccess final {
 public:
  explicit RawAccess(Database& db)
      : db_(db), coding_(db.GetTextCoding()), dialect_(db.GetStatementDialect()) {
    db_.SetTextCoding(TextCoding::Raw);
    db_.SetStatementDialect(3);
  }
  ~RawAccess() {
    db_.SetTextCoding(coding_);
    db_.SetStatementDialect(dialect_);
  }
  RawAccess(const RawAccess&) = delete;
  RawAccess& operator=(const RawAccess&) = delete;

 private:
  Database& db_;
  TextCoding coding_;
  unsigned dialect_;
};

// What a row holds, column by column (names included, so a changed table never matches).
std::string RowDigest(const std::vector<std::string>& names, const std::vector<DbValue>& values) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  ByteWriter bytes;
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
    bytes.Text(names[i]);
    bytes.U8(values[i] ? 1 : 0);
    if (values[i]) bytes.Text(*values[i]);
  }
  hash.addData(QByteArrayView(bytes.Bytes().data(), static_cast<qsizetype>(bytes.Bytes().size())));
  const QByteArray d = hash.result();
  return std::string(d.constData(), static_cast<std::size_t>(d.size()));
}

std::vector<DbValue> RowValues(const DbRow& row) {
  std::vector<DbValue> values;
  for (std::size_t i = 0; i < row.Size(); ++i) values.push_back(row[i]);
  return values;
}

std::string RowDigest(const DbRow& row) { return RowDigest(row.Columns(), RowValues(row)); }

std::string Marks(std::size_t n) {
  std::string marks;
  for (std::size_t i = 0; i < n; ++i) marks += i ? ", ?" : "?";
  return marks;
}

// Runs "<statement> WHERE <key> IN (...)<tail>" over `keys` in chunks, handing every row a
// SELECT finds to `each`.
void ForKeys(Database& db, DbTransaction& transaction, const std::string& select,
             const std::string& keyColumn, const std::string& tail,
             const std::vector<std::string>& keys, const std::function<void(const DbRow&)>& each) {
  std::optional<DbStatement> full;
  for (std::size_t at = 0; at < keys.size(); at += kKeysPerQuery) {
    const std::size_t n = std::min(kKeysPerQuery, keys.size() - at);
    const std::string sql =
        select + " WHERE " + QuoteIdentifier(keyColumn) + " IN (" + Marks(n) + ")" + tail;
    std::optional<DbStatement> last;
    if (n == kKeysPerQuery && !full) full.emplace(db.Prepare(sql, &transaction));
    DbStatement& statement = n == kKeysPerQuery ? *full : last.emplace(db.Prepare(sql, &transaction));
    statement.Execute(DbParams(keys.begin() + static_cast<std::ptrdiff_t>(at),
                               keys.begin() + static_cast<std::ptrdiff_t>(at + n)));
    if (each)
      while (statement.Next()) each(statement.Row());
  }
}

std::string EntryName(std::uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%010u", kEntryPrefix, number);
  return name;
}

// The records of the folder, newest first.
std::vector<std::string> Entries(const std::string& folder) {
  QStringList names = QDir(QString::fromStdString(folder))
                          .entryList({QString(kEntryPrefix) + "*"}, QDir::Dirs | QDir::NoDotAndDotDot,
                                     QDir::Name | QDir::Reversed);
  std::vector<std::string> out;
  for (const QString& name : names)
    if (name.size() == static_cast<qsizetype>(std::strlen(kEntryPrefix)) + 10) out.push_back(name.toStdString());
  return out;
}

struct Header {
  std::string identity;
  std::string table;
  std::string keyColumn;
  std::string started;
};

std::string HeaderBytes(const Header& h) {
  ByteWriter w;
  w.Text(h.identity);
  w.Text(h.table);
  w.Text(h.keyColumn);
  w.Text(h.started);
  return w.Bytes();
}

Header ReadHeader(const std::string& entry) {
  const std::string bytes = ReadSealedFile(JoinPath(entry, "header"), kHeaderMagic);
  ByteReader r(bytes);
  Header h;
  h.identity = r.Text();
  h.table = r.Text();
  h.keyColumn = r.Text();
  h.started = r.Text();
  return h;
}

// One inserted row as recorded: its key (the database's bytes) and its digest, empty when the
// row could not be read back.
struct InsertedRow {
  std::string key;
  std::string digest;
};

std::vector<InsertedRow> ReadInserted(const std::string& entry) {
  QStringList names = QDir(QString::fromStdString(entry))
                          .entryList({"inserted-*"}, QDir::Files, QDir::Name);
  std::vector<InsertedRow> rows;
  for (const QString& name : names) {
    if (name.contains(".tmp-")) continue;  // a batch whose writing never finished
    const std::string bytes = ReadSealedFile(JoinPath(entry, name.toStdString()), kKeysMagic);
    ByteReader r(bytes);
    const std::uint32_t n = r.U32();
    for (std::uint32_t i = 0; i < n; ++i) {
      InsertedRow row;
      row.key = r.Text();
      if (r.U8()) row.digest = std::string(r.Raw(32));
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// Floating-point columns: the server turns them into text with 16 digits, which does not
// always name the stored number exactly. They are saved a second time exactly, as a whole
// number m = hi * 2^28 + lo (hi and lo plain integers, m below 2^56) and a power of two s, the
// value being m * 2^-s. s comes from the logarithm with room to spare, so that a result off by
// one still leaves m whole; the power of two is applied in two halves so that neither
// overflows. Every step is exact: scaling by powers of two, FLOOR, and sums of whole numbers
// that fit in 53 bits. (The suite's database is of dialect 1, which has no 64-bit integer.)
std::string ExactSelect(const std::string& column) {
  const std::string s = "CAST(54 - FLOOR(LOG(2e0, ABS(" + column + "))) AS INTEGER)";
  const std::string m = "(" + column + " * POWER(2e0, " + s + " / 2) * POWER(2e0, " + s + " - " + s + " / 2))";
  const std::string hi = "FLOOR(" + m + " / 268435456e0)";
  auto unlessZero = [&](const std::string& e) { return "CASE WHEN " + column + " = 0 THEN 0 ELSE " + e + " END"; };
  return unlessZero("CAST(" + hi + " AS INTEGER)") + ", " +
         unlessZero("CAST(" + m + " - " + hi + " * 268435456e0 AS INTEGER)") + ", " + unlessZero(s);
}
constexpr const char* kExactInsert =
    "(CAST(? AS INTEGER) * 268435456e0 + CAST(? AS INTEGER)) * POWER(2e0, ?) * POWER(2e0, ?)";
constexpr std::size_t kExactValues = 3;  // hi, lo, s

// The snapshot file: the column names and which of them are floating-point, then the rows
// (each column's value, then the exact form of each floating-point column), then their number.
struct SnapshotReader {
  SealedFileReader file;
  std::vector<std::string> columns;
  std::vector<std::uint32_t> exact;  // indexes of the floating-point columns
  explicit SnapshotReader(const std::string& path) : file(path, kRowsMagic) {
    const std::uint32_t n = file.U32();
    for (std::uint32_t i = 0; i < n; ++i) columns.push_back(file.Text());
    const std::uint32_t f = file.U32();
    for (std::uint32_t i = 0; i < f; ++i) {
      exact.push_back(file.U32());
      if (exact.back() >= n) throw UndoFileError("the saved rows name no such column");
    }
  }
  // The next row (columns, then the exact forms); false after the last.
  bool Next(std::vector<DbValue>& values) {
    if (file.U8() == 0) return false;
    values.assign(columns.size() + kExactValues * exact.size(), std::nullopt);
    for (auto& v : values)
      if (file.U8()) v = file.Text();
    return true;
  }
};

std::string Now() { return QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss").toStdString(); }

}  // namespace

std::string UndoFolder(const std::string& programFolder) {
  return JoinPath(programFolder, "Database/sheetload-undo");
}

namespace {

// Which database this is, whatever name it was reached by: its file on the server and the
// moment it was created. Read in a transaction of its own.
std::string DatabaseIdentity(Database& db) {
  const RawAccess raw(db);
  DbTransaction transaction = db.StartTransaction();
  const auto row =
      db.QueryFirst("SELECT MON$DATABASE_NAME, MON$CREATION_DATE FROM MON$DATABASE", {}, &transaction);
  transaction.Commit();
  if (!row) throw DatabaseError("the database does not say which it is");
  return (*row)[0].value_or("") + "|" + (*row)[1].value_or("");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Recording

ImportRecorder::ImportRecorder(std::string programFolder, std::string table, std::string keyColumn)
    : programFolder_(std::move(programFolder)), table_(std::move(table)), keyColumn_(std::move(keyColumn)) {}

ImportRecorder::~ImportRecorder() {
  try {
    Finish();
  } catch (...) {
  }
}

void ImportRecorder::EnsureEntry(Database& db) {
  if (!entry_.empty()) return;
  Header header;
  header.identity = DatabaseIdentity(db);
  header.table = table_;
  header.keyColumn = keyColumn_;
  header.started = Now();

  const std::string folder = UndoFolder(programFolder_);
  MakePrivateFolder(folder);
  const std::vector<std::string> existing = Entries(folder);
  std::uint32_t number = existing.empty() ? 1 : static_cast<std::uint32_t>(std::stoul(existing.front().substr(std::strlen(kEntryPrefix)))) + 1;
  // Another importer may take the same number at the same moment: the folder that exists wins.
  for (;; ++number) {
    const std::string entry = JoinPath(folder, EntryName(number));
    if (::mkdir(entry.c_str(), 0700) == 0) {
      entry_ = entry;
      break;
    }
    if (errno != EEXIST) throw UndoFileError("cannot create " + entry + ": " + std::strerror(errno));
  }
  WriteSealedFile(JoinPath(entry_, "header"), kHeaderMagic, HeaderBytes(header));

  // Only the last few imports can be wanted back; older records go.
  const std::vector<std::string> all = Entries(folder);
  for (std::size_t i = kEntriesKept; i < all.size(); ++i) RemoveFolder(JoinPath(folder, all[i]));
}

void ImportRecorder::SaveRowsBeforeDelete(Database& db) {
  try {
    EnsureEntry(db);
    const TableColumns columns = TableColumns::Read(db, table_);
    const RawAccess raw(db);
    std::string list;
    std::string exactList;
    ByteWriter head;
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
    if (columns.All().empty()) throw DatabaseError(table_ + " has no columns");
    head.U32(exactCount);
    head.Raw(exact.Bytes());
    DbStatement select = db.Prepare("SELECT " + list + exactList + " FROM " + QuoteIdentifier(table_) + " WITH LOCK");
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
    throw DatabaseError("rows were added to " + table_ + " while it was being saved; nothing was deleted");
}

void ImportRecorder::RowsCommitted(Database& db, const std::vector<std::string>& keys) {
  if (keys.empty() || !db.IsOpen()) return;
  std::vector<std::string> raw;
  raw.reserve(keys.size());
  for (const std::string& key : keys)
    raw.push_back(db.GetTextCoding() == TextCoding::Cp949 ? cp949::FromUtf8(key) : key);
  try {
    EnsureEntry(db);
    // The rows as the database holds them now: a later change shows as another digest.
    std::map<std::string, std::string> digests;
    bool read = false;
    try {
      const RawAccess access(db);
      DbTransaction transaction = db.StartTransaction();
      ForKeys(db, transaction, "SELECT * FROM " + QuoteIdentifier(table_), keyColumn_, "", raw,
              [&](const DbRow& row) { digests[row.Text(keyColumn_)] = RowDigest(row); });
      transaction.Commit();
      read = true;
    } catch (const DatabaseError& e) {
      // Committed but not read back (the link went in between): kept as unchecked, so that
      // an undo lists these rows instead of forgetting them.
      error_ = std::string("rows could not be read back: ") + e.what();
    }
    ByteWriter w;
    std::uint32_t n = 0;
    ByteWriter rows;
    for (const std::string& key : raw) {
      const auto it = digests.find(key);
      if (read && it == digests.end()) continue;  // not stored: nothing of ours
      rows.Text(key);
      rows.U8(read ? 1 : 0);
      if (read) rows.Raw(it->second);
      ++n;
    }
    if (n == 0) return;
    w.U32(n);
    w.Raw(rows.Bytes());
    char name[32];
    std::snprintf(name, sizeof name, "inserted-%010d", ++batches_);
    WriteSealedFile(JoinPath(entry_, name), kKeysMagic, w.Bytes());
    rowsRecorded_ += static_cast<int>(n);
  } catch (const std::exception& e) {
    error_ = e.what();
  }
}

void ImportRecorder::Finish() {
  if (finished_) return;
  finished_ = true;
  // A delete that did not commit and no rows: the record holds nothing to undo.
  if (!entry_.empty() && rowsRecorded_ == 0 && !deleteCommitted_) RemoveFolder(entry_);
}

// ---------------------------------------------------------------------------------------------
// Undoing

namespace {

// FindLastImport, handing out what it read on the way: the record's header and inserted rows.
UndoPlan FindLastImportOf(Database& db, const std::string& programFolder, Header* headerOut,
                          std::vector<InsertedRow>* insertedOut) {
  UndoPlan plan;
  const std::string identity = DatabaseIdentity(db);
  const std::string folder = UndoFolder(programFolder);
  for (const std::string& name : Entries(folder)) {
    const std::string entry = JoinPath(folder, name);
    if (!FileExists(JoinPath(entry, "header"))) continue;  // never got as far as recording
    const Header header = ReadHeader(entry);
    if (header.identity != identity) continue;  // another database's import
    if (FileExists(JoinPath(entry, "undone"))) continue;
    plan.found = true;
    plan.entry = entry;
    plan.started = header.started;
    std::vector<InsertedRow> inserted = ReadInserted(entry);
    plan.inserted = static_cast<int>(inserted.size());
    if (FileExists(JoinPath(entry, "deleted"))) {
      SnapshotReader snapshot(JoinPath(entry, "deleted"));
      std::vector<DbValue> values;
      while (snapshot.Next(values)) ++plan.deleted;
      plan.deleteAll = true;
    }
    if (headerOut) *headerOut = header;
    if (insertedOut) *insertedOut = std::move(inserted);
    return plan;
  }
  return plan;
}

}  // namespace

UndoPlan FindLastImport(Database& db, const std::string& programFolder) {
  return FindLastImportOf(db, programFolder, nullptr, nullptr);
}

UndoResult UndoLastImport(Database& db, const std::string& programFolder, const UndoProgress& progress) {
  UndoResult result;
  // Everything is read and checked before anything changes.
  Header header;
  std::vector<InsertedRow> inserted;
  const UndoPlan plan = FindLastImportOf(db, programFolder, &header, &inserted);
  if (!plan.found) {
    result.nothing = true;
    return result;
  }
  std::optional<SnapshotReader> snapshot;
  if (plan.deleteAll) snapshot.emplace(JoinPath(plan.entry, "deleted"));

  const RawAccess raw(db);
  const std::string table = QuoteIdentifier(header.table);
  const std::string key = QuoteIdentifier(header.keyColumn);
  const int total = static_cast<int>(inserted.size() + plan.deleted);
  int done = 0;
  auto step = [&] {
    if (progress && (++done % 200 == 0 || done == total)) progress(done, total);
  };

  DbTransaction transaction = db.StartTransaction();

  // The inserted rows, locked while they are compared, removed when still as stored.
  std::vector<std::string> keys;
  for (const InsertedRow& row : inserted) keys.push_back(row.key);
  std::map<std::string, std::string> now;
  ForKeys(db, transaction, "SELECT * FROM " + table, header.keyColumn, " WITH LOCK", keys,
          [&](const DbRow& row) { now[row.Text(header.keyColumn)] = RowDigest(row); });
  std::set<std::string> removed;
  for (const InsertedRow& row : inserted) {
    step();
    const auto it = now.find(row.key);
    if (it == now.end()) {
      result.gone.push_back(row.key);
    } else if (row.digest.empty()) {
      result.unchecked.push_back(row.key);
    } else if (it->second != row.digest) {
      result.kept.push_back(row.key);
    } else {
      removed.insert(row.key);
    }
  }
  // Locked above, so still as compared.
  ForKeys(db, transaction, "DELETE FROM " + table, header.keyColumn, "",
          std::vector<std::string>(removed.begin(), removed.end()), nullptr);

  // The deleted rows, back as they were.
  std::map<std::string, std::string> restored;  // key -> digest of the row put back
  std::vector<std::string> restoreColumns;
  if (snapshot) {
    restoreColumns = snapshot->columns;
    const std::size_t width = restoreColumns.size();
    std::vector<int> exactAt(width, -1);  // where a column's exact form is in a saved row
    for (std::size_t f = 0; f < snapshot->exact.size(); ++f)
      exactAt[snapshot->exact[f]] = static_cast<int>(width + kExactValues * f);
    std::size_t keyAt = width;
    std::string names;
    std::string marks;
    for (std::size_t i = 0; i < width; ++i) {
      names += (i ? ", " : "") + QuoteIdentifier(restoreColumns[i]);
      marks += std::string(i ? ", " : "") + (exactAt[i] >= 0 ? kExactInsert : "?");
      if (restoreColumns[i] == header.keyColumn) keyAt = i;
    }
    if (keyAt == width) throw UndoFileError("the saved rows have no " + header.keyColumn);
    DbStatement insert =
        db.Prepare("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", &transaction);
    DbStatement same = db.Prepare("SELECT " + names + " FROM " + table + " WHERE " + key + " = ?", &transaction);
    std::vector<DbValue> saved;
    while (snapshot->Next(saved)) {
      step();
      const std::vector<DbValue> values(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(width));
      const std::string rowKey = values[keyAt].value_or("");
      DbParams params;
      std::vector<std::pair<std::size_t, std::string>> rest;  // long values: what follows the first piece
      for (std::size_t i = 0; i < width; ++i) {
        if (exactAt[i] >= 0) {
          const auto at = static_cast<std::size_t>(exactAt[i]);
          const DbValue& hi = saved[at];
          const DbValue& lo = saved[at + 1];
          const DbValue& e = saved[at + 2];
          const bool set = hi && lo && e;
          const int s = set ? std::stoi(*e) : 0;
          params.push_back(set ? hi : std::nullopt);
          params.push_back(set ? lo : std::nullopt);
          params.push_back(set ? DbValue(std::to_string(-(s / 2))) : std::nullopt);
          params.push_back(set ? DbValue(std::to_string(-(s - s / 2))) : std::nullopt);
          continue;
        }
        params.push_back(values[i]);
        if (values[i] && values[i]->size() > kPiece) {
          rest.emplace_back(i, values[i]->substr(kPiece));
          params.back()->resize(kPiece);
        }
      }
      try {
        insert.Execute(params);
      } catch (const DatabaseError& e) {
        if (!e.IsDuplicateKey()) throw;
        same.Execute({rowKey});
        if (same.Next() && RowDigest(restoreColumns, RowValues(same.Row())) == RowDigest(restoreColumns, values))
          ++result.alreadyThere;
        else
          result.notRestored.push_back(rowKey);
        continue;
      }
      for (const auto& [column, tail] : rest) {
        DbStatement append = db.Prepare("UPDATE " + table + " SET " + QuoteIdentifier(restoreColumns[column]) +
                                            " = " + QuoteIdentifier(restoreColumns[column]) + " || ? WHERE " +
                                            key + " = ?",
                                        &transaction);
        for (std::size_t at = 0; at < tail.size(); at += kPiece) append.Execute({tail.substr(at, kPiece), rowKey});
      }
      restored[rowKey] = RowDigest(restoreColumns, values);
    }
  }
  transaction.Commit();

  // The counts as the database holds them after the commit.
  DbTransaction check = db.StartTransaction();
  std::vector<std::string> removedKeys(removed.begin(), removed.end());
  std::set<std::string> stillThere;
  ForKeys(db, check, "SELECT " + key + " FROM " + table, header.keyColumn, "", removedKeys,
          [&](const DbRow& row) { stillThere.insert(row.Text(header.keyColumn)); });
  for (const std::string& k : removedKeys)
    if (!stillThere.count(k) || restored.count(k)) ++result.removed;
  if (!restored.empty()) {
    std::string names;
    for (std::size_t i = 0; i < restoreColumns.size(); ++i) names += (i ? ", " : "") + QuoteIdentifier(restoreColumns[i]);
    std::vector<std::string> restoredKeys;
    for (const auto& [k, digest] : restored) restoredKeys.push_back(k);
    ForKeys(db, check, "SELECT " + names + " FROM " + table, header.keyColumn, "", restoredKeys,
            [&](const DbRow& row) {
              const auto it = restored.find(row.Text(header.keyColumn));
              if (it != restored.end() && it->second == RowDigest(restoreColumns, RowValues(row))) ++result.restored;
            });
  }
  check.Commit();

  ByteWriter marker;
  marker.Text(Now());
  marker.U32(static_cast<std::uint32_t>(result.removed));
  marker.U32(static_cast<std::uint32_t>(result.restored));
  try {
    WriteSealedFile(JoinPath(plan.entry, "undone"), kUndoneMagic, marker.Bytes());
  } catch (const UndoFileError& e) {
    // The undo stands; a second one would find the rows gone and the saved ones present.
    result.warning = std::string("the import could not be marked as undone: ") + e.what();
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Texts

namespace {

// Keys are the database's bytes; shown as text.
std::string Shown(const std::string& key) { return cp949::ToUtf8(key); }

void AddKeys(std::string& text, const std::vector<std::string>& keys, const std::string& line) {
  for (const std::string& k : keys) text += line + Shown(k) + "\n";
}

void AddKoreanKeys(std::string& text, const std::vector<std::string>& keys, const char* title) {
  if (keys.empty()) return;
  char head[256];
  std::snprintf(head, sizeof head, title, static_cast<int>(keys.size()));
  text += "\n\n";
  text += head;
  const std::size_t shown = std::min<std::size_t>(keys.size(), 10);
  for (std::size_t i = 0; i < shown; ++i) text += "\n  " + Shown(keys[i]);
  if (keys.size() > shown) {
    char more[64];
    std::snprintf(more, sizeof more, "\n  … 외 %d건", static_cast<int>(keys.size() - shown));
    text += more;
  }
}

}  // namespace

std::string UndoReportText(const UndoResult& result) {
  std::string text = "rows removed: " + std::to_string(result.removed) +
                     "\nrows restored: " + std::to_string(result.restored) + "\n";
  AddKeys(text, result.kept, "row kept, changed since the import: ");
  AddKeys(text, result.unchecked, "row kept, never read back after the import: ");
  AddKeys(text, result.gone, "row already gone: ");
  AddKeys(text, result.notRestored, "row not restored, its key is taken: ");
  if (result.alreadyThere > 0)
    text += "rows already in the table as saved: " + std::to_string(result.alreadyThere) + "\n";
  return text;
}

std::string UndoQuestion(const UndoPlan& plan) {
  char text[512];
  if (plan.deleteAll)
    std::snprintf(text, sizeof text,
                  "마지막 변환(%s)을 되돌립니다.\n\n변환으로 추가된 자료 %d건을 지우고,\n"
                  "변환 전에 삭제된 자료 %llu건을 되살립니다.\n\n되돌리시겠습니까 ?",
                  plan.started.c_str(), plan.inserted, static_cast<unsigned long long>(plan.deleted));
  else
    std::snprintf(text, sizeof text,
                  "마지막 변환(%s)을 되돌립니다.\n\n변환으로 추가된 자료 %d건을 지웁니다.\n\n되돌리시겠습니까 ?",
                  plan.started.c_str(), plan.inserted);
  return text;
}

std::string UndoResultMessage(const UndoResult& result) {
  char text[256];
  std::snprintf(text, sizeof text, "마지막 변환을 되돌렸습니다.\n\n지운 자료: %d건\n되살린 자료: %d건",
                result.removed, result.restored);
  std::string out = text;
  AddKoreanKeys(out, result.kept, "변환 후에 바뀐 자료 %d건은 지우지 않고 남겨 두었습니다:");
  AddKoreanKeys(out, result.unchecked, "변환 때 확인하지 못한 자료 %d건은 지우지 않고 남겨 두었습니다:");
  AddKoreanKeys(out, result.gone, "이미 지워진 자료 %d건:");
  AddKoreanKeys(out, result.notRestored, "같은 번호의 자료가 이미 있어 되살리지 못한 자료 %d건:");
  return out;
}
