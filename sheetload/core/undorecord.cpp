/*
 * Reads and writes the files of an import's undo record and runs the database lookups an undo
 * relies on. Each record file is sealed and begins with the import's identity. WriteRecordFile and
 * ReadRecordFile write and check that identity, and the header, the inserted-N key lists and the
 * saved rows are built on top of them. Row digests hash column names together with values, ForKeys
 * looks rows up by key in batches, and ExactSelect pairs with kExactInsert to carry floating-point
 * values exactly. ImportersLock guards the record folder with flock, shared for an import and
 * exclusive for an undo.
 */
#include "sheetload/core/undorecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/durablefile.h"
#include "common/programfolder.h"
#include "sheetload/core/tablecolumns.h"

namespace undorecord {

namespace {

// Keys per "IN (...)" list: far below the server's limits, few round trips.
constexpr std::size_t kKeysPerQuery = 200;

// Placeholder list for n keys: n = 3 gives "?, ?, ?", and n = 0 gives an empty string.
std::string Marks(std::size_t n) {
  std::string marks;
  for (std::size_t i = 0; i < n; ++i) marks += i ? ", ?" : "?";
  return marks;
}

}  // namespace

std::string EntryName(std::uint32_t number) {
  char name[32];
  // The number is zero-padded to ten digits so that name order matches numeric order. For example,
  // 42 becomes the prefix followed by "0000000042".
  std::snprintf(name, sizeof name, "%s%010u", kEntryPrefix, number);
  return name;
}

std::vector<std::string> Entries(const std::string& folder) {
  // Sorting the names in reverse gives newest first, which holds only because EntryName pads every
  // number to the same width.
  const QStringList names =
      QDir(QString::fromStdString(folder))
          .entryList({QString(kEntryPrefix) + "*"}, QDir::Dirs | QDir::NoDotAndDotDot,
                     QDir::Name | QDir::Reversed);
  std::vector<std::string> out;
  // Names whose suffix is not exactly ten characters are dropped. The characters themselves are
  // not checked.
  for (const QString& name : names)
    if (name.size() == static_cast<qsizetype>(std::strlen(kEntryPrefix)) + 10)
      out.push_back(name.toStdString());
  return out;
}

bool HasUnfinishedFile(const std::string& entry) {
  // What the import wrote; a torn confirmation or undo mark is told apart by the files beside
  // it ("stored-N" is not needed, "undoing" and "undone" are checked on their own).
  const QStringList names =
      QDir(QString::fromStdString(entry))
          .entryList({"header.tmp-*", "deleted.tmp-*", "inserted-*.tmp-*"}, QDir::Files);
  return !names.isEmpty();
}

void WriteRecordFile(const std::string& path, std::string_view magic, const std::string& importId,
                     std::string_view content) {
  ByteWriter w;
  w.Text(importId);
  w.Raw(content);
  WriteSealedFile(path, magic, w.Bytes());
}

std::string ReadRecordFile(const std::string& path, std::string_view magic,
                           const std::string& importId) {
  const std::string bytes = ReadSealedFile(path, magic);
  ByteReader r(bytes);
  if (r.Text() != importId) throw UndoFileError(path + " belongs to another import");
  // Returns what follows the identity. The offset counts 4 bytes in front of the identity's own
  // bytes.
  return bytes.substr(4 + importId.size());
}

void WriteHeader(const std::string& entry, const Header& h) {
  ByteWriter w;
  w.Text(h.database);
  w.Text(h.table);
  w.Text(h.keyColumn);
  w.Text(h.started);
  WriteRecordFile(JoinPath(entry, "header"), kHeaderMagic, h.importId, w.Bytes());
}

Header ReadHeader(const std::string& entry) {
  // This reads the sealed file directly, not through ReadRecordFile, because the header is where
  // the identity comes from.
  const std::string bytes = ReadSealedFile(JoinPath(entry, "header"), kHeaderMagic);
  ByteReader r(bytes);
  Header h;
  h.importId = r.Text();
  h.database = r.Text();
  h.table = r.Text();
  h.keyColumn = r.Text();
  h.started = r.Text();
  if (h.importId.empty()) throw UndoFileError(entry + "/header names no import");
  return h;
}

// Layout: a row count, then each key followed by its raw digest. ReadInserted reads exactly
// kDigestSize bytes per digest, so every digest must be that long.
std::string KeysContent(const std::vector<InsertedRow>& rows) {
  ByteWriter w;
  w.U32(static_cast<std::uint32_t>(rows.size()));
  for (const InsertedRow& row : rows) {
    w.Text(row.key);
    w.Raw(row.digest);
  }
  return w.Bytes();
}

std::vector<InsertedRow> ReadInserted(const std::string& entry, const std::string& importId) {
  const QStringList names =
      QDir(QString::fromStdString(entry)).entryList({"inserted-*"}, QDir::Files, QDir::Name);
  std::vector<InsertedRow> rows;
  for (const QString& name : names) {
    // Skips the temporary leftovers "inserted-N.tmp-*" of interrupted writes.
    if (name.contains(".tmp-")) continue;
    const std::string batch =
        name.mid(static_cast<qsizetype>(std::strlen("inserted-"))).toStdString();
    const std::string bytes =
        ReadRecordFile(JoinPath(entry, name.toStdString()), kKeysMagic, importId);
    const bool confirmed = files::FileExists(JoinPath(entry, "stored-" + batch));
    // The stored-N file is read only to check its seal and identity. A damaged or foreign file
    // throws, so it is never taken as confirmation.
    if (confirmed) (void)ReadRecordFile(JoinPath(entry, "stored-" + batch), kStoredMagic, importId);
    ByteReader r(bytes);
    const std::uint32_t n = r.U32();
    for (std::uint32_t i = 0; i < n; ++i) {
      InsertedRow row;
      row.key = r.Text();
      row.digest = std::string(r.Raw(kDigestSize));
      row.confirmed = confirmed;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::string RowDigest(const std::vector<std::string>& names, const std::vector<DbValue>& values) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  ByteWriter bytes;
  // Only as many columns as the shorter vector holds are hashed.
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
    bytes.Text(names[i]);
    // The presence byte keeps a null apart from an empty text.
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

void ForKeys(Database& db, DbTransaction* transaction, const std::string& select,
             const std::string& keyColumn, const std::string& tail,
             const std::vector<std::string>& keys, const std::function<void(const DbRow&)>& each) {
  // One statement is prepared for full chunks and reused for each of them, while a shorter last
  // chunk gets its own. For example, 450 keys run as 200, 200 and 50: the shared statement
  // executes twice, then one more is prepared for the 50.
  std::optional<DbStatement> full;
  for (std::size_t at = 0; at < keys.size(); at += kKeysPerQuery) {
    const std::size_t n = std::min(kKeysPerQuery, keys.size() - at);
    const std::string sql =
        select + " WHERE " + QuoteIdentifier(keyColumn) + " IN (" + Marks(n) + ")" + tail;
    std::optional<DbStatement> last;
    if (n == kKeysPerQuery && !full) full.emplace(db.Prepare(sql, transaction));
    DbStatement& statement =
        n == kKeysPerQuery ? *full : last.emplace(db.Prepare(sql, transaction));
    statement.Execute(DbParams(keys.begin() + static_cast<std::ptrdiff_t>(at),
                               keys.begin() + static_cast<std::ptrdiff_t>(at + n)));
    // With no callback, the statements are only executed and no rows are fetched.
    if (each)
      while (statement.Next()) each(statement.Row());
  }
}

std::string DatabaseIdentity(Database& db) {
  // Raw access lasts until the end of the function, so the name comes back as the bytes the server
  // holds.
  const RawAccess raw(db);
  DbTransaction transaction = db.StartTransaction();
  const auto row = db.QueryFirst("SELECT MON$DATABASE_NAME, MON$CREATION_DATE FROM MON$DATABASE",
                                 {}, &transaction);
  transaction.Commit();
  if (!row) throw DatabaseError("the database does not say which it is");
  // A missing name or date becomes empty text, and the two are joined by "|".
  return (*row)[0].value_or("") + "|" + (*row)[1].value_or("");
}

// Floating-point columns: the server turns them into text with 16 digits, which does not
// always name the stored number exactly. They are saved a second time exactly, as a whole
// number m = hi * 2^28 + lo (hi and lo plain integers, m below 2^56) and a power of two s, the
// value being m * 2^-s. s comes from the logarithm with room to spare, so that a result off by
// one still leaves m whole; the power of two is applied in two halves so that neither
// overflows. Every step is exact: scaling by powers of two, FLOOR, and sums of whole numbers
// that fit in 53 bits. (The suite's database is of dialect 1, which has no 64-bit integer.)
std::string ExactSelect(const std::string& column) {
  // Worked example: for 1.0, LOG gives 0, so s = 54. Then m = 2^54, hi = 2^26 and lo = 0, which
  // keeps m below 2^56.
  const std::string s = "CAST(54 - FLOOR(LOG(2e0, ABS(" + column + "))) AS INTEGER)";
  const std::string m =
      "(" + column + " * POWER(2e0, " + s + " / 2) * POWER(2e0, " + s + " - " + s + " / 2))";
  const std::string hi = "FLOOR(" + m + " / 268435456e0)";
  // LOG has no value at zero, so a zero column gives 0 for hi, lo and s alike.
  auto unlessZero = [&](const std::string& e) {
    return "CASE WHEN " + column + " = 0 THEN 0 ELSE " + e + " END";
  };
  return unlessZero("CAST(" + hi + " AS INTEGER)") + ", " +
         unlessZero("CAST(" + m + " - " + hi + " * 268435456e0 AS INTEGER)") + ", " + unlessZero(s);
}

SnapshotReader::SnapshotReader(const std::string& path, const std::string& importId)
    : file_(path, kRowsMagic) {
  // The identity is checked before anything else is read. Every floating-point index must name one
  // of the listed columns.
  if (file_.Text() != importId) throw UndoFileError(path + " belongs to another import");
  const std::uint32_t n = file_.U32();
  for (std::uint32_t i = 0; i < n; ++i) columns.push_back(file_.Text());
  const std::uint32_t f = file_.U32();
  for (std::uint32_t i = 0; i < f; ++i) {
    exact.push_back(file_.U32());
    if (exact.back() >= n) throw UndoFileError("the saved rows name no such column");
  }
}

bool SnapshotReader::Next(std::vector<DbValue>& values) {
  // A row starts with a flag byte, and 0 marks the end of the rows.
  if (file_.U8() == 0) return false;
  // Each row holds every column plus kExactValues slots per floating-point column. Each slot has a
  // presence byte, and 0 leaves it null.
  values.assign(columns.size() + kExactValues * exact.size(), std::nullopt);
  for (auto& v : values)
    if (file_.U8()) v = file_.Text();
  return true;
}

}  // namespace undorecord

// ---------------------------------------------------------------------------------------------

ImportersLock::~ImportersLock() {
  if (fd_ >= 0) ::close(fd_);
}

// The source gives up its descriptor, so only one object ever closes it.
ImportersLock::ImportersLock(ImportersLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ImportersLock& ImportersLock::operator=(ImportersLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool ImportersLock::Take(const std::string& undoFolder, Kind kind, bool* busy, std::string* error) {
  if (busy) *busy = false;
  const std::string path = JoinPath(undoFolder, "lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A folder the user may only read: the lock is still a lock when the file is there.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // LOCK_NB makes a held lock fail at once instead of waiting. An interrupted call is retried.
  const int how = (kind == Kind::Import ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (::flock(fd, how) != 0) {
    if (errno == EINTR) continue;
    const int saved = errno;
    ::close(fd);
    // EWOULDBLOCK means the other kind holds the lock, so the message names what is running.
    if (saved == EWOULDBLOCK) {
      if (busy) *busy = true;
      if (error) *error = kind == Kind::Import ? "an undo is running" : "an import is running";
    } else if (error) {
      *error = "cannot lock " + path + ": " + std::strerror(saved);
    }
    return false;
  }
  // A lock this object already held is released only after the new one is taken.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

namespace undotesthook {
namespace {
// Null unless a test calls Set, in which case At does nothing.
Hook gHook = nullptr;
}
void Set(Hook hook) { gHook = hook; }
void At(const char* point) {
  if (gHook) gHook(point);
}
}  // namespace undotesthook
