#pragma once
// The real columns of a table, read from the database's own metadata. Names that reach a
// statement from a sheet's header row are checked against these and quoted, so a header can
// only ever name a column, never change what the statement does.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheetload/core/rejectreason.h"

class Database;  // common/database.h

struct TableColumn {
  enum class Kind { Text, Integer, Decimal, Float, Date, Time, Timestamp, Blob, Other };
  std::string name;
  Kind kind = Kind::Other;
  int length = 0;  // bytes, for Text
  int scale = 0;   // for Integer/Decimal: RDB$FIELD_SCALE (negative for decimals)
  int fieldType = 0;
};

class TableColumns final {
 public:
  // Reads RDB$RELATION_FIELDS and RDB$FIELDS of `table` in column order. Database errors
  // propagate; an unknown table gives no columns.
  static TableColumns Read(Database& db, std::string_view table);

  [[nodiscard]] const std::vector<TableColumn>& All() const { return columns_; }
  // Index of the column named `name`: the exact name first, else the one that matches
  // ignoring case (as the suite's data components looked fields up). nullopt when none.
  [[nodiscard]] std::optional<std::size_t> Find(std::string_view name) const;

  void Add(TableColumn column) { columns_.push_back(std::move(column)); }

 private:
  std::vector<TableColumn> columns_;
};

// "NAME" -> "\"NAME\"", inner quotes doubled.
[[nodiscard]] std::string QuoteIdentifier(std::string_view name);

// Whether `value` (UTF-8) can be stored in `column` as the database would convert it: texts
// within the column's byte length, numbers that parse and fit (whole numbers for an integer
// column), dates that parse. Empty means yes; otherwise the reason, for the report.
[[nodiscard]] RejectReason ValueProblem(const TableColumn& column, std::string_view value);
