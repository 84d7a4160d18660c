#pragma once
// The layout of an import's undo record, shared by the recorder, the finder and the undo.
//
// <programFolder>/Database/sheetload-undo/ (owner-only) holds one folder per import,
// "import-NNNNNNNNNN", numbered upwards, and the importers' lock file "lock". An import holds
// the lock shared for its whole run, an undo holds it exclusively: the two never overlap.
//
// In a record, every file is sealed (sheetload/core/undofiles.h) and starts with the import's
// identity, a random text written into its header, so that a file copied in from another
// import is refused:
//   header          identity, the database's identity, table, key column, start time
//   deleted         the rows a --delete-all removed, saved before the delete commits
//   inserted-N      keys and digests of the rows of commit N, written before that commit
//   stored-N        written once commit N is confirmed
//   undoing         what an undo is about to do, written before the undo commits
//   undone          the undo is committed
// A record folder without a header is an import that kept no record (or was killed before it
// could write one): undo refuses it, since it cannot know what that import stored.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/db/database.h"
#include "sheetload/core/undofiles.h"

namespace undorecord {

inline constexpr std::string_view kHeaderMagic = "SLUNDO-IMPORT-2\n";
inline constexpr std::string_view kKeysMagic = "SLUNDO-KEYS-2\n";
inline constexpr std::string_view kStoredMagic = "SLUNDO-STORED-2\n";
inline constexpr std::string_view kRowsMagic = "SLUNDO-ROWS-2\n";
inline constexpr std::string_view kUndoingMagic = "SLUNDO-UNDOING-2\n";
inline constexpr std::string_view kUndoneMagic = "SLUNDO-UNDONE-2\n";

inline constexpr const char* kEntryPrefix = "import-";
inline constexpr std::size_t kDigestSize = 32;

// Record folders of `folder`, newest first.
[[nodiscard]] std::vector<std::string> Entries(const std::string& folder);
[[nodiscard]] std::string EntryName(std::uint32_t number);
// A leftover of one of the import's writes a kill interrupted ("<name>.tmp-<random>").
[[nodiscard]] bool HasUnfinishedFile(const std::string& entry);

struct Header {
  std::string importId;
  std::string database;
  std::string table;
  std::string keyColumn;
  std::string started;
};
void WriteHeader(const std::string& entry, const Header& header);
// Throws UndoFileError.
[[nodiscard]] Header ReadHeader(const std::string& entry);

// A sealed file of the record: its identity first, then `content`.
void WriteRecordFile(const std::string& path, std::string_view magic, const std::string& importId,
                     std::string_view content);
// The content after the identity; throws UndoFileError when it is damaged or belongs to
// another import.
[[nodiscard]] std::string ReadRecordFile(const std::string& path, std::string_view magic,
                                         const std::string& importId);

// One inserted row as recorded: its key (the database's bytes) and its digest.
struct InsertedRow {
  std::string key;
  std::string digest;
  bool confirmed = false;  // its commit is known to have gone through
};
[[nodiscard]] std::string KeysContent(const std::vector<InsertedRow>& rows);
[[nodiscard]] std::vector<InsertedRow> ReadInserted(const std::string& entry,
                                                    const std::string& importId);

// Every statement on the record's rows works on the bytes the database holds (no code-page
// conversion, so that what goes back is exactly what came out) and quotes its identifiers.
class RawAccess final {
 public:
  explicit RawAccess(Database& db) : mode_(db, 3, TextCoding::Raw) {}

 private:
  StatementModeScope mode_;
};

// What a row holds, column by column (names included, so a changed table never matches).
[[nodiscard]] std::string RowDigest(const std::vector<std::string>& names,
                                    const std::vector<DbValue>& values);
[[nodiscard]] std::string RowDigest(const DbRow& row);
[[nodiscard]] std::vector<DbValue> RowValues(const DbRow& row);

// Runs "<select> WHERE <key> IN (...)<tail>" over `keys` in chunks (in `transaction`, or the
// default one), handing every row a SELECT finds to `each`.
void ForKeys(Database& db, DbTransaction* transaction, const std::string& select,
             const std::string& keyColumn, const std::string& tail,
             const std::vector<std::string>& keys, const std::function<void(const DbRow&)>& each);

// Which database this is, whatever name it was reached by.
[[nodiscard]] std::string DatabaseIdentity(Database& db);

// Floating-point columns are saved a second time exactly (see the .cpp).
[[nodiscard]] std::string ExactSelect(const std::string& column);
inline constexpr const char* kExactInsert =
    "(CAST(? AS INTEGER) * 268435456e0 + CAST(? AS INTEGER)) * POWER(2e0, ?) * POWER(2e0, ?)";
inline constexpr std::size_t kExactValues = 3;  // hi, lo, s

// The saved rows of a --delete-all: the column names and which of them are floating-point,
// then the rows (each column's value, then the exact form of each floating-point column).
class SnapshotReader {
 public:
  SnapshotReader(const std::string& path, const std::string& importId);
  // The next row (columns, then the exact forms); false after the last.
  bool Next(std::vector<DbValue>& values);

  std::vector<std::string> columns;
  std::vector<std::uint32_t> exact;  // indexes of the floating-point columns

 private:
  SealedFileReader file_;
};

}  // namespace undorecord

// The importers' lock of a program folder's undo records (flock on "lock"): shared for an
// import, exclusive for an undo. Never waits.
class ImportersLock final {
 public:
  enum class Kind { Import, Undo };
  ImportersLock() = default;
  ~ImportersLock();
  ImportersLock(ImportersLock&& other) noexcept;
  ImportersLock& operator=(ImportersLock&& other) noexcept;

  // True when taken. False with `busy` set when the other kind holds it; false with `busy`
  // unset (and `error` saying why) when the lock file cannot be opened at all.
  bool Take(const std::string& undoFolder, Kind kind, bool* busy, std::string* error);
  [[nodiscard]] bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Fault points for tests: a test program sets a hook that may end the process (or throw) at a
// named point. Unset in the program.
namespace undotesthook {
using Hook = void (*)(const char* point);
void Set(Hook hook);
void At(const char* point);
}  // namespace undotesthook
