/*
 * Reads a table's columns from the RDB$ system tables and checks, value by value, whether a
 * sheet's text fits one of them. Read runs one metadata query and turns each result row into a
 * TableColumn whose Kind comes from the field type, scale and subtype. Find resolves a header name
 * to an index in that list, and ValueProblem checks a text against the column's kind, byte length
 * and range. No state is shared between calls beyond the list Read fills.
 */
#include "sheetload/core/tablecolumns.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cmath>
#include <cstdlib>

#include "common/db/database.h"
#include "sheetload/core/fieldrules.h"

namespace {

// Only ASCII a to z are raised; every other byte, including those of multi-byte UTF-8 characters,
// is kept, so Find's second pass folds ASCII case alone.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

int IntOf(const DbRow& row, std::string_view column) {
  const std::string text = row.Text(column);
  // An empty text gives 0, as does any text atoi cannot read.
  return text.empty() ? 0 : std::atoi(text.c_str());
}

// A negative scale turns an integer type into Decimal; 261 is a Blob only with subtype 1, and any
// unlisted type is Other, which ValueProblem lets through.
TableColumn::Kind KindOf(int type, int scale, int subType) {
  switch (type) {
    case 14:
    case 37:
    case 40:
      return TableColumn::Kind::Text;  // CHAR, VARCHAR, CSTRING
    case 7:
    case 8:
    case 16:  // SMALLINT, INTEGER, BIGINT
      return scale < 0 ? TableColumn::Kind::Decimal : TableColumn::Kind::Integer;
    case 10:
    case 27:
      return TableColumn::Kind::Float;  // FLOAT, DOUBLE
    case 12:
      return TableColumn::Kind::Date;
    case 13:
      return TableColumn::Kind::Time;
    case 35:
      return TableColumn::Kind::Timestamp;
    case 261:
      return subType == 1 ? TableColumn::Kind::Blob : TableColumn::Kind::Other;
    default:
      return TableColumn::Kind::Other;
  }
}

// The whole text is a number as the server reads one: optional sign, digits with an optional
// point, an optional exponent; blanks around it allowed.
std::optional<long double> WholeNumber(std::string_view value) {
  const std::string text(value);
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  if (*begin == '\0') return std::nullopt;
  // Any character other than digits, point, signs, e, E and blanks refuses the text before strtold
  // sees it, so forms strtold would also take, such as inf or a hex number, never count.
  for (const char* p = begin; *p; ++p) {
    const char c = *p;
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E' ||
          c == ' '))
      return std::nullopt;
  }
  char* end = nullptr;
  const long double number = std::strtold(begin, &end);
  while (end && *end == ' ') ++end;
  // strtold must have read something and only blanks may follow: "1-2" stops at the minus and is
  // refused, " 1.5e3 " gives 1500; an overflow to infinity is refused too.
  if (end == begin || (end && *end != '\0') || !std::isfinite(number)) return std::nullopt;
  return number;
}

}  // namespace

TableColumns TableColumns::Read(Database& db, std::string_view table) {
  // TRIM strips the blanks around the stored name so Find's exact comparison can match a header;
  // ordering by field position keeps the table's column order.
  const std::vector<DbRow> rows = db.Query(
      "SELECT TRIM(rf.RDB$FIELD_NAME) AS FNAME, f.RDB$FIELD_TYPE AS FTYPE, "
      "f.RDB$FIELD_LENGTH AS FLENGTH, f.RDB$FIELD_SCALE AS FSCALE, "
      "f.RDB$FIELD_SUB_TYPE AS FSUBTYPE "
      "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
      "WHERE rf.RDB$RELATION_NAME = ? ORDER BY rf.RDB$FIELD_POSITION",
      {std::string(table)});
  TableColumns columns;
  for (const DbRow& row : rows) {
    TableColumn c;
    c.name = row.Text("FNAME");
    c.fieldType = IntOf(row, "FTYPE");
    c.scale = IntOf(row, "FSCALE");
    c.length = IntOf(row, "FLENGTH");
    c.kind = KindOf(c.fieldType, c.scale, IntOf(row, "FSUBTYPE"));
    columns.Add(std::move(c));
  }
  return columns;
}

std::optional<std::size_t> TableColumns::Find(std::string_view name) const {
  // An empty name matches nothing. The exact pass runs first, so of two names differing only in
  // case the exact one wins; otherwise the first in column order does.
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].name == name) return i;
  const std::string upper = Upper(name);
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (Upper(columns_[i].name) == upper) return i;
  return std::nullopt;
}

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

RejectReason ValueProblem(const TableColumn& column, std::string_view value) {
  using Kind = TableColumn::Kind;
  switch (column.kind) {
    case Kind::Text: {
      const std::size_t size = Cp949Size(value);
      // A length of 0 skips the check; otherwise the size Cp949Size gives is compared with the
      // column's byte length.
      if (column.length > 0 && size > static_cast<std::size_t>(column.length))
        return reject::TooLong(size, column.length);
      return {};
    }
    case Kind::Blob:
      return {};
    case Kind::Integer:
    case Kind::Decimal:
    case Kind::Float: {
      if (value.empty()) return {};  // stored as NULL
      const auto number = WholeNumber(value);
      if (!number) return reject::NotANumber();
      if (column.kind == Kind::Float) return {};
      // The server would round 1.5 to 2 without a word: a figure the sheet never had.
      if (column.kind == Kind::Integer && *number != std::trunc(*number))
        return reject::NotAWholeNumber();
      // The type's largest integer scaled down by its decimal places: an INTEGER with scale -2
      // allows 2147483647 / 100 = 21474836.47, so 21474836.48 gives OutOfRange.
      long double limit = column.fieldType == 7   ? 32767.0L
                          : column.fieldType == 8 ? 2147483647.0L
                                                  : 9223372036854775807.0L;
      limit /= std::pow(10.0L, -column.scale);
      if (std::fabs(*number) > limit) return reject::OutOfRange();
      return {};
    }
    case Kind::Date:
    case Kind::Timestamp: {
      if (value.empty()) return {};
      const QString text =
          QString::fromUtf8(value.data(), static_cast<int>(value.size())).trimmed();
      // After trimming, a date alone, or with a time to the second or to the minute, is accepted;
      // an impossible day such as February 30 is not valid.
      if (QDate::fromString(text, "yyyy-MM-dd").isValid() ||
          QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss").isValid() ||
          QDateTime::fromString(text, "yyyy-MM-dd hh:mm").isValid())
        return {};
      return reject::NotADate();
    }
    case Kind::Time:
    case Kind::Other:
      return {};
  }
  return {};
}
