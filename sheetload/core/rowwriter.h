#pragma once
// Where the conversion's rows go: into ADDR through the database (RowWriter), or nowhere, for a
// dry run that checks everything the database would check without writing (DryRunWriter).

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/db/database.h"
#include "sheetload/core/tablecolumns.h"

class RowOutput {
 public:
  virtual ~RowOutput() = default;
  // Queues one row; may send a block. On failure throws DatabaseError with FailedRow() set;
  // the rows before it are posted.
  virtual void Add(const DbParams& values, int gridRow) = 0;
  // Sends what is queued, with the same failure rule as Add.
  virtual void Flush() = 0;
  // Makes what was posted permanent. Throws when that fails (a lost link included).
  virtual void Commit() = 0;
  // Undoes what was posted since the last commit (the link may be gone: nothing is thrown).
  virtual void Rollback() = 0;
  [[nodiscard]] virtual int Posted() const = 0;
  [[nodiscard]] virtual int FailedRow() const = 0;
  [[nodiscard]] virtual int BlockRows() const = 0;
};

// Sends rows to the server in blocks: one EXECUTE BLOCK carries up to `blockRows` inserts, so
// one round trip carries many rows instead of one. Its parameters are texts of character set
// NONE, as the single insert's are; the server converts them to each column's type. A block
// that the server refuses to prepare (too large) is tried with fewer rows. The server undoes a
// failing block whole; its rows are then sent one by one, so that the rows before the failing
// one are posted and the error names its row. Everything runs in the database's default
// transaction, which Commit() ends.
class RowWriter final : public RowOutput {
 public:
  RowWriter(Database& db, const std::string& table, const std::vector<const TableColumn*>& columns);

  void Add(const DbParams& values, int gridRow) override;
  void Flush() override;
  void Commit() override;
  void Rollback() override;
  [[nodiscard]] int Posted() const override { return posted_; }
  [[nodiscard]] int BlockRows() const override { return blockRows_; }
  [[nodiscard]] int FailedRow() const override { return failedRow_; }

 private:
  static std::string BlockSql(const std::string& into,
                              const std::vector<const TableColumn*>& columns, int rows);
  void Clear();

  Database& db_;
  std::optional<DbStatement> single_;
  std::optional<DbStatement> block_;
  int blockRows_ = 0;
  std::size_t width_ = 0;
  DbParams pending_;
  std::vector<int> pendingRows_;
  int posted_ = 0;
  int failedRow_ = 0;
};

// Writes nothing. What the server would refuse on its own, beyond the values the conversion
// checks itself, is a key that is already taken: by a row converted before in this run, or
// by a row of ADDR (`existingKeys`, left empty when the real import deletes every row first).
// A taken key fails the row as the insert would.
class DryRunWriter final : public RowOutput {
 public:
  // Rollback() ends the transaction the checks read in.
  DryRunWriter(Database& db, std::size_t keyColumn, std::unordered_set<std::string> existingKeys)
      : db_(db), keyColumn_(keyColumn), keys_(std::move(existingKeys)) {}

  void Add(const DbParams& values, int gridRow) override;
  void Flush() override {}
  void Commit() override {}
  void Rollback() override;
  [[nodiscard]] int Posted() const override { return posted_; }
  [[nodiscard]] int BlockRows() const override { return 0; }
  [[nodiscard]] int FailedRow() const override { return failedRow_; }

 private:
  Database& db_;
  std::size_t keyColumn_;
  std::unordered_set<std::string> keys_;
  int posted_ = 0;
  int failedRow_ = 0;
};
