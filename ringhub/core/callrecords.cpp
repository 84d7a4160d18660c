#include "ringhub/core/callrecords.h"

#include <array>
#include <cctype>
#include <utility>

#include "common/clock.h"
#include "common/codepage.h"
#include "common/db/database.h"
#include "common/text.h"
#include "ringhub/core/texts.h"

namespace {

// Table and field names are spliced into the statement, so they must be plain names.
void RequireIdentifier(std::string_view name) {
  bool ok = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
  for (char c : name)
    ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$');
  if (!ok) throw DatabaseError("not a plain table or field name: " + std::string(name));
}

// Blanks and control characters off both ends, as the suite's own trimming does.
std::string Trim(std::string_view s) { return std::string(TrimBlanks(s)); }

// The fields both searches fill from the first row.
void FillCommon(const DbRow& row, CallerInfo& info) {
  info.OID = Trim(row.Text("OID"));
  info.USERID = row.Text("USERID");  // kept as stored
  info.MULGUN = Trim(row.Text("MULGUN"));
  info.GUBUN2 = Trim(row.Text("GUBUN2"));
  info.NAME = Trim(row.Text("NAME"));
  info.OFFICE = Trim(row.Text("OFFICE"));
  info.HPHONE = Trim(row.Text("HPHONE"));
  info.TEL1 = Trim(row.Text("TEL1"));
  info.TEL2 = Trim(row.Text("TEL2"));
  info.FAX = Trim(row.Text("FAX"));
  info.INAME = Trim(row.Text("INAME"));
  info.IOFFICE = Trim(row.Text("IOFFICE"));
  info.IHPHONE = Trim(row.Text("IHPHONE"));
  info.ITEL1 = Trim(row.Text("ITEL1"));
  info.ITEL2 = Trim(row.Text("ITEL2"));
  info.IFAX = Trim(row.Text("IFAX"));
}

// A lookup reads in a short transaction of its own, so no read stays open between calls.
std::optional<DbRow> FirstRow(Database& db, const std::string& sql, const DbParams& params) {
  DbTransaction transaction = db.StartTransaction();
  std::optional<DbRow> row = db.QueryFirst(sql, params, &transaction);
  transaction.Commit();
  return row;
}

}  // namespace

// A bound value compared with a column would otherwise take the column's width, so a pattern
// or value longer than the column fails with a truncation error where the statement with the
// text written into it simply found nothing.
constexpr const char* kBoundText = "CAST(? AS VARCHAR(1024))";

// A LIKE pattern whose value part matches only itself: "%" and "_" (and the escape character)
// are escaped, so a caller number with a "%" cannot match an unrelated customer.
constexpr const char* kLikeEscape = " ESCAPE '\\'";

std::string EscapeLike(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

namespace {

// The nine phone columns in the order the design compares them: an exact match in an earlier
// column wins over one in a later column, and any exact match over a number found only
// inside a longer value.
constexpr const char* kPhoneColumns[] = {"HPHONE", "TEL1", "TEL2",    "FAX", "IHPHONE",
                                         "ITEL1",  "IFAX", "RHPHONE", "RTEL"};

// An extension or a short code would be found inside many longer numbers ("2003" inside
// "02)2234-2003"); a number this short is looked up only as it stands.
constexpr int kMinDigitsForPartialMatch = 7;

int CountDigits(std::string_view text) {
  int digits = 0;
  for (char c : text) digits += std::isdigit(static_cast<unsigned char>(c)) ? 1 : 0;
  return digits;
}

// SELECT FIRST 1 ... WHERE <any column matches> ORDER BY <first column equal to the number>.
// Parameters: the nine WHERE values, then the nine exact values for the ordering.
std::string CallerQuery(std::string_view table, bool partial) {
  std::string sql = "SELECT FIRST 1 * FROM " + std::string(table) + " \nWHERE ";
  for (const char* column : kPhoneColumns) {
    if (column != kPhoneColumns[0]) sql += " OR ";
    if (partial)
      sql += std::string(column) + " LIKE " + kBoundText + kLikeEscape;
    else
      sql += "TRIM(" + std::string(column) + ") = " + kBoundText;
  }
  sql += " \nORDER BY CASE";
  int rank = 0;
  for (const char* column : kPhoneColumns)
    sql += " WHEN TRIM(" + std::string(column) + ") = " + kBoundText + " THEN " +
           std::to_string(rank++);
  sql += " ELSE " + std::to_string(rank) + " END";
  return sql;
}

}  // namespace

bool FindCaller(Database& db, std::string_view table, CallerInfo& info, std::string_view phone) {
  info = CallerInfo{};
  info.NAME = text::kNameUnknown;
  info.role = 1;
  RequireIdentifier(table);

  const bool partial = CountDigits(phone) >= kMinDigitsForPartialMatch;
  const std::string exact(phone);
  DbParams params(9, partial ? "%" + EscapeLike(phone) + "%" : exact);
  params.insert(params.end(), 9, exact);
  const auto row = FirstRow(db, CallerQuery(table, partial), params);
  if (!row) return false;

  FillCommon(*row, info);
  info.RNAME = Trim(row->Text("RNAME"));
  info.RHPHONE = Trim(row->Text("RHPHONE"));
  info.RTEL = Trim(row->Text("RTEL"));

  if (phone == info.HPHONE || phone == info.TEL1 || phone == info.TEL2 || phone == info.FAX) {
    info.role = 1;
    info.roleText = text::kRoleSeller;
  } else if (phone == info.RHPHONE || phone == info.RTEL) {
    info.role = 3;
    info.roleText = text::kRoleTenant;
  } else {
    // IHPHONE, ITEL1, IFAX, or a number found only inside a longer value.
    info.role = 2;
    info.roleText = text::kRoleBuyer;
  }
  return true;
}

bool SearchTable(Database& db, std::string_view table, int matchType, CallerInfo& info,
                 std::string_view value, std::string_view field) {
  info = CallerInfo{};
  info.USERID = "ringhub";
  if (value.empty()) return false;
  info.NAME = text::kNameUnknown;
  RequireIdentifier(table);
  RequireIdentifier(field);

  std::string condition;
  std::string bound(value);
  switch (matchType) {
    case -1:  // prefix
      condition = std::string("LIKE ") + kBoundText + kLikeEscape;
      bound = EscapeLike(value) + "%";
      break;
    case 1:  // suffix
      condition = std::string("LIKE ") + kBoundText + kLikeEscape;
      bound = "%" + EscapeLike(value);
      break;
    case 0:
      condition = std::string("= ") + kBoundText;
      break;
    default:
      throw DatabaseError("unsupported match type " + std::to_string(matchType));
  }
  const std::string sql = "SELECT * FROM " + std::string(table) + " \nWHERE " + std::string(field) +
                          " " + condition + " ";
  const auto row = FirstRow(db, sql, {bound});
  if (!row) return false;
  FillCommon(*row, info);
  return true;
}

std::string ChannelKey(std::string_view channel) {
  return cp949::TruncateUtf8(channel, kChannelBytes);
}

void InsertCallRecord(Database& db, CallRecord& record, const QDateTime& now) {
  record.CSTIME = DbTime(now);
  record.CETIME = record.CSTIME;
  record.CTIMES = 0;

  // Texts keep to the widths of the stored record (terminator included), cut in CP949 bytes
  // without splitting a character.
  auto text = [](const std::string& value, std::size_t width) -> DbValue {
    return cp949::TruncateUtf8(value, width - 1);
  };
  auto channel = [](const std::string& value) -> DbValue {
    if (value.empty()) return std::nullopt;
    return ChannelKey(value);
  };
  const std::array<std::pair<const char*, DbValue>, 28> columns = {{
      {"OID", text(record.OID, 22)},
      {"CIDOID", std::string()},
      {"USERID", text(record.USERID, 66)},
      {"OFFICEID", std::nullopt},
      {"SUBAL", text(record.SUBAL, 10)},
      {"NAME", text(record.NAME, 54)},
      {"GUBUN", text(record.GUBUN, 22)},
      {"OFFICE", text(record.OFFICE, 42)},
      {"GUBUN2", text(record.GUBUN2, 124)},
      {"NAMEMODE", text(record.NAMEMODE, 13)},
      {"MULGUN", text(record.MULGUN, 22)},
      {"DOC", text(record.DOC, 166)},
      {"TELNO", text(record.TELNO, 36)},
      {"ADDROID", text(record.ADDROID, 22)},
      {"CSTIME", text(record.CSTIME, 20)},
      {"CETIME", text(record.CETIME, 20)},
      {"CTIMES", std::to_string(record.CTIMES)},
      {"CALLER", text(record.CALLER, 22)},
      {"CALLEE", text(record.CALLEE, 22)},
      {"CALLERSID", text(record.CALLERSID, 71)},
      {"CALLEESID", text(record.CALLEESID, 234)},
      {"TRUNKNUM", text(record.TRUNKNUM, 140)},
      {"RSTIME", text(record.RSTIME, 20)},
      {"RETIME", text(record.RETIME, 24)},
      {"RTIMES", std::to_string(record.RTIMES)},
      {"RFSIZE", std::to_string(record.RFSIZE)},
      // Only calls that carry a channel pair fill them; the others leave them NULL.
      {"CALLERCHANNEL", channel(record.CALLERCHANNEL)},
      {"CALLEECHANNEL", channel(record.CALLEECHANNEL)},
  }};

  std::string names;
  std::string marks;
  DbParams params;
  for (const auto& [name, value] : columns) {
    names += names.empty() ? name : std::string(", ") + name;
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(value);
  }
  db.ExecuteAndCommit("INSERT INTO CTI (" + names + ") VALUES (" + marks + ")", params);
}

bool HoldsCallRecord(Database& db, const CallRecord& record) {
  const auto row =
      FirstRow(db, "SELECT TELNO, CSTIME, SUBAL, CALLER, CALLEE FROM CTI WHERE OID = ?",
               {cp949::TruncateUtf8(record.OID, 21)});
  if (!row) return false;
  const auto same = [&](const char* column, const std::string& value, std::size_t width) {
    return Trim(row->Text(column)) == Trim(cp949::TruncateUtf8(value, width - 1));
  };
  return same("TELNO", record.TELNO, 36) && same("CSTIME", record.CSTIME, 20) &&
         same("SUBAL", record.SUBAL, 10) && same("CALLER", record.CALLER, 22) &&
         same("CALLEE", record.CALLEE, 22);
}
