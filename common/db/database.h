#pragma once
// A thin layer over the Firebird client library for the suite's database: attach in SQL
// dialect 1, run statements with "?" parameters, read rows by column name.
//
// Every parameter and every column travels as text (or NULL) and the server converts it to
// and from the column's type, so callers never deal with the wire formats. The suite's text
// columns are CHARACTER SET NONE holding CP949 bytes and the connection uses lc_ctype NONE:
// texts are UTF-8 on this side and CP949 on the wire, statement text included (TextCoding::Raw
// passes bytes through unchanged).
//
// Failures throw DatabaseError. A failure that means the link to the server is gone also
// closes the Database (its handles are dropped without a detach), calls the lost-link handler
// once and leaves IsOpen() false, so the owner's next use reconnects. Statements and
// transactions of a closed link throw when used.
//
// One Database is used by one thread at a time; there is no shared state between instances.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using DbValue = std::optional<std::string>;  // std::nullopt is SQL NULL
using DbParams = std::vector<DbValue>;

class DatabaseError : public std::runtime_error {
 public:
  // `codes` are the error codes of the status vector in order; Code() is the first of them
  // (0 for failures of this layer itself, such as a closed link or a bad column name).
  // `systemTexts` are the operating system's reasons the vector carries as text (the server's
  // "No such file or directory", say), in order.
  DatabaseError(std::vector<long> codes, const std::string& message,
                std::vector<std::string> systemTexts = {});
  explicit DatabaseError(const std::string& message);

  [[nodiscard]] long Code() const { return codes_.empty() ? 0 : codes_.front(); }
  [[nodiscard]] const std::vector<long>& Codes() const { return codes_; }
  [[nodiscard]] const std::vector<std::string>& SystemTexts() const { return systemTexts_; }
  // The network link to the server broke or the server shut the attachment down.
  [[nodiscard]] bool IsLostLink() const;
  [[nodiscard]] static bool IsLostLinkCode(long code);
  // A unique or primary key already holds the value.
  [[nodiscard]] bool IsDuplicateKey() const;

 private:
  std::vector<long> codes_;
  std::vector<std::string> systemTexts_;
};

enum class TextCoding {
  Cp949,  // UTF-8 here, CP949 bytes in the database
  Raw,    // bytes passed through unchanged
};

// One fetched row. Column names compare case-insensitively.
class DbRow {
 public:
  DbRow() = default;
  DbRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<DbValue> values);

  [[nodiscard]] std::size_t Size() const { return values_.size(); }
  [[nodiscard]] const std::vector<std::string>& Columns() const;
  [[nodiscard]] const DbValue& operator[](std::size_t index) const { return values_.at(index); }
  [[nodiscard]] bool Has(std::string_view column) const;
  // Throws DatabaseError when the row has no such column.
  [[nodiscard]] const DbValue& Value(std::string_view column) const;
  // The value, or "" for NULL.
  [[nodiscard]] std::string Text(std::string_view column) const;

 private:
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<DbValue> values_;
};

// Where and as whom to attach. The password is only handed to the client library; nothing
// here prints or logs it.
struct DbConnectParams {
  std::string database;  // "host:path", "host/port:path", or a plain path for embedded access
  std::string user = "sysdba";
  std::string password;
  std::string role;               // sql_role_name, left out when empty
  int connectTimeoutSeconds = 0;  // 0: the client library's default
};

class Database;

// An explicit transaction (read committed, no wait). Rolled back when destroyed while active.
class DbTransaction {
 public:
  DbTransaction(DbTransaction&&) noexcept;
  DbTransaction& operator=(DbTransaction&&) noexcept;
  ~DbTransaction();

  void Commit();
  void Rollback();
  [[nodiscard]] bool IsActive() const;

  struct State;

 private:
  friend class Database;
  friend class DbStatement;
  explicit DbTransaction(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// A prepared statement. Execute it any number of times with new parameters; a SELECT leaves a
// cursor open for Next()/FetchAll().
class DbStatement {
 public:
  DbStatement(DbStatement&&) noexcept;
  DbStatement& operator=(DbStatement&&) noexcept;
  ~DbStatement();

  // Binds `params` to the "?" placeholders in order (their number must match) and runs the
  // statement. Returns the number of rows inserted, updated or deleted (0 for a SELECT).
  std::uint64_t Execute(const DbParams& params = {});
  // Advances the open cursor; false at its end (the cursor is then closed).
  [[nodiscard]] bool Next();
  [[nodiscard]] const DbRow& Row() const;
  // The remaining rows of the open cursor.
  [[nodiscard]] std::vector<DbRow> FetchAll();
  [[nodiscard]] const std::vector<std::string>& Columns() const;

  struct State;

 private:
  friend class Database;
  explicit DbStatement(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

class Database {
 public:
  using LostLinkHandler = std::function<void(const DatabaseError&)>;

  Database();
  ~Database();  // detaches when open
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Attaches in SQL dialect 1 with lc_ctype NONE. Closes an open link first.
  void Attach(const DbConnectParams& params);
  // Creates a new database file (dialect 1, no default character set, so texts are NONE)
  // and stays attached to it. Without forced writes the server leaves flushing to the
  // operating system: much faster bulk loads, for scratch databases only.
  void Create(const DbConnectParams& params, int pageSize = 8192, bool forcedWrites = true);
  // Rolls back what is not committed and detaches. Errors are swallowed: the link is closed
  // afterwards in any case.
  void Detach();
  [[nodiscard]] bool IsOpen() const;

  // Called once when a lost link closes this Database. It must not destroy the Database.
  void SetLostLinkHandler(LostLinkHandler handler);

  // Applies to statements prepared after the call.
  void SetTextCoding(TextCoding coding);
  [[nodiscard]] TextCoding GetTextCoding() const;
  // The SQL dialect statements are prepared in (1 unless set; applies to statements prepared
  // after the call). Dialect 3 lets a statement quote identifiers ("NAME") on the suite's
  // dialect-1 database; the database itself stays what it is.
  void SetStatementDialect(unsigned dialect);
  [[nodiscard]] unsigned GetStatementDialect() const;

  [[nodiscard]] DbTransaction StartTransaction();
  // Statements without an explicit transaction run in the default transaction, which starts
  // with its first use and ends with Commit() or Rollback(). Commit() on a closed link throws
  // (what was not committed is gone); with nothing begun it does nothing.
  [[nodiscard]] DbStatement Prepare(std::string_view sql, DbTransaction* transaction = nullptr);
  void Commit();
  void Rollback();

  std::uint64_t Execute(std::string_view sql, const DbParams& params = {},
                        DbTransaction* transaction = nullptr);
  [[nodiscard]] std::vector<DbRow> Query(std::string_view sql, const DbParams& params = {},
                                         DbTransaction* transaction = nullptr);
  [[nodiscard]] std::optional<DbRow> QueryFirst(std::string_view sql, const DbParams& params = {},
                                                DbTransaction* transaction = nullptr);
  // Runs the statement in the default transaction and commits it; on failure the default
  // transaction is rolled back (when the link still stands) and the error rethrown.
  std::uint64_t ExecuteAndCommit(std::string_view sql, const DbParams& params = {});

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Sets the statement dialect, and the text coding when one is given, for the statements
// prepared while it lives, and puts back the ones set before: a statement that quotes
// identifiers (dialect 3) or works on the stored bytes (TextCoding::Raw) changes nothing for
// the link's other statements.
class StatementModeScope final {
 public:
  StatementModeScope(Database& db, unsigned dialect,
                     std::optional<TextCoding> coding = std::nullopt);
  ~StatementModeScope();
  StatementModeScope(const StatementModeScope&) = delete;
  StatementModeScope& operator=(const StatementModeScope&) = delete;

 private:
  Database& db_;
  unsigned dialect_;
  TextCoding coding_;
};
