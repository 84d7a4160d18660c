/*
 * Writes rows with a prepared single-row insert or a prepared EXECUTE BLOCK of several inserts.
 * The constructor prepares both statements. Add queues each row's values in pending_ and its sheet
 * row in pendingRows_, and Flush sends them: in a block when the queue is full, otherwise one by
 * one. DryRunWriter sends nothing and only tracks keys to refuse duplicates.
 */
#include "sheetload/core/rowwriter.h"

#include <algorithm>

RowWriter::RowWriter(Database& db, const std::string& table,
                     const std::vector<const TableColumn*>& columns)
    : db_(db) {
  std::string names;
  std::string marks;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += (i ? ", " : "") + QuoteIdentifier(columns[i]->name);
    marks += i ? ", ?" : "?";
  }
  const std::string into = "INSERT INTO " + QuoteIdentifier(table) + " (" + names + ") VALUES (";
  single_.emplace(db_.Prepare(into + marks + ")"));

  // As many rows per block as keep the statement well under the server's 64 KB text limit.
  std::string perRow;
  for (std::size_t i = 0; i < columns.size(); ++i)
    perRow += "p0000 VARCHAR(0000) CHARACTER SET NONE = ?, :p0000, ";
  perRow += into + ");";
  int rows = std::clamp(48000 / static_cast<int>(perRow.size()), 1, 64);
  // The row count halves on each refused prepare: 64, 32, 16, 8, 4. If all fail, block_ stays
  // empty and blockRows_ stays 0.
  for (; rows >= 4; rows /= 2) {
    try {
      block_.emplace(db_.Prepare(BlockSql(into, columns, rows)));
      blockRows_ = rows;
      break;
    } catch (const DatabaseError& e) {
      if (e.IsLostLink()) throw;
      // Too large for this server: try fewer rows per block.
    }
  }
  width_ = columns.size();
}

void RowWriter::Add(const DbParams& values, int gridRow) {
  pending_.insert(pending_.end(), values.begin(), values.end());
  pendingRows_.push_back(gridRow);
  // With no block statement the threshold is 1, so each row is flushed as it comes.
  if (static_cast<int>(pendingRows_.size()) >= std::max(blockRows_, 1)) Flush();
}

void RowWriter::Flush() {
  if (pendingRows_.empty()) return;
  const std::size_t rows = pendingRows_.size();
  // The block is prepared for exactly blockRows_ rows, so a shorter queue (a final Flush) goes row
  // by row.
  if (block_ && static_cast<int>(rows) == blockRows_) {
    try {
      block_->Execute(pending_);
      posted_ += static_cast<int>(rows);
      Clear();
      return;
    } catch (const DatabaseError& e) {
      // After a lost link nothing can be retried, so the first queued row is named as the failed
      // one.
      if (e.IsLostLink()) {
        failedRow_ = pendingRows_.front();
        Clear();
        throw;
      }
      // One of the rows cannot go in: find it, posting the ones before.
    }
  }
  DbParams row(width_);
  for (std::size_t r = 0; r < rows; ++r) {
    // pending_ holds the rows one after another, width_ values each, so row r starts at r *
    // width_.
    std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(r * width_), width_, row.begin());
    try {
      single_->Execute(row);
    } catch (const DatabaseError&) {
      // The rows before r are posted. The queue is cleared so a later Flush does not resend them.
      failedRow_ = pendingRows_[r];
      Clear();
      throw;
    }
    ++posted_;
  }
  Clear();
}

void RowWriter::Commit() { db_.Commit(); }

void RowWriter::Rollback() {
  try {
    db_.Rollback();
  } catch (const DatabaseError&) {
    // A lost link has taken the open work with it already.
  }
}

std::string RowWriter::BlockSql(const std::string& into,
                                const std::vector<const TableColumn*>& columns, int rows) {
  std::string declare;
  std::string body;
  // p counts parameters across all rows so every name is unique. With 3 columns, row 2's first is
  // p6.
  int p = 0;
  for (int r = 0; r < rows; ++r) {
    body += into;
    for (std::size_t c = 0; c < columns.size(); ++c, ++p) {
      const TableColumn& column = *columns[c];
      const std::string name = "p" + std::to_string(p);
      // A text column is declared with its own length (at least 1). Other non-blob kinds are
      // declared as VARCHAR(64) texts for the server to convert.
      const int length = column.kind == TableColumn::Kind::Text ? std::max(column.length, 1) : 64;
      declare += (p ? ", " : "") + name +
                 (column.kind == TableColumn::Kind::Blob
                      ? std::string(" BLOB SUB_TYPE TEXT")
                      : " VARCHAR(" + std::to_string(length) + ") CHARACTER SET NONE") +
                 " = ?";
      body += (c ? ", :" : ":") + name;
    }
    body += ");\n";
  }
  return "EXECUTE BLOCK (" + declare + ") AS BEGIN\n" + body + "END";
}

void RowWriter::Clear() {
  pending_.clear();
  pendingRows_.clear();
}

void DryRunWriter::Add(const DbParams& values, int gridRow) {
  // A null or missing key counts as empty text, so a second row without a key is refused as taken.
  const std::string key =
      keyColumn_ < values.size() ? values[keyColumn_].value_or("") : std::string();
  // insert fails when the key came from existingKeys or from an earlier row of this run.
  if (!keys_.insert(key).second) {
    failedRow_ = gridRow;
    throw DatabaseError("violation of PRIMARY or UNIQUE KEY constraint on table \"ADDR\": key " +
                        key + " is taken (dry run)");
  }
  ++posted_;
}

void DryRunWriter::Rollback() {
  try {
    db_.Rollback();
  } catch (const DatabaseError&) {
  }
}
