#include "sheetload/core/conversion.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "common/codepage.h"
#include "common/database.h"
#include "common/text.h"
#include "sheetload/core/fieldrules.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importundo.h"
#include "sheetload/core/tablecolumns.h"

namespace {

// How a column of the grid is treated, decided once from its mapping name.
enum class Rule {
  Skip,      // "...", a name with OLD in it
  Zip,       // ZIP, MZIP: "abc-def", then as Generic
  Addr1,
  Addr2,
  Memo,
  Concern1,
  Jumin,
  Date,
  Decimal,   // the leading decimal number
  Integer,   // the leading integer
  Mobile,    // HPHONE
  Phone,     // FAX, TEL1, TEL2
  Generic,   // any other name: by the picked type letter and size; errors skip the column
};

bool ContainsOld(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper.find("OLD") != std::string::npos;
}

Rule RuleFor(const std::string& name) {
  if (name == SheetGrid::kUnmapped || ContainsOld(name)) return Rule::Skip;
  if (name == "ZIP" || name == "MZIP") return Rule::Zip;
  if (name == "ADDR1") return Rule::Addr1;
  if (name == "ADDR2") return Rule::Addr2;
  if (name == "MEMO") return Rule::Memo;
  if (name == "CONCERN1") return Rule::Concern1;
  if (name == "JUMINNO") return Rule::Jumin;
  for (const char* d : {"WDATE", "EDATE", "PDATE", "JDATE", "LDATE", "MANGI", "EXTDATE"})
    if (name == d) return Rule::Date;
  for (const char* d : {"PYUNG", "TPYUNG", "MONEYMM", "MONEYBJ", "MONEYWS", "MONEYYJ", "MBUNYANG",
                        "MNABBU1", "MNABBU2", "MONEYGL"})
    if (name == d) return Rule::Decimal;
  if (name == "FLOOR" || name == "TFLOOR") return Rule::Integer;
  if (name == "HPHONE") return Rule::Mobile;
  if (name == "FAX" || name == "TEL1" || name == "TEL2") return Rule::Phone;
  return Rule::Generic;
}

// Columns every converted row writes, in this order.
const std::vector<std::string>& FixedColumns() {
  static const std::vector<std::string> kFixed = {
      "OID",    "WDATE",  "EDATE",  "DM",     "JONCHING", "GROUP1", "GROUP2", "GROUP3",
      "GROUP4", "GROUP5", "GROUP6", "GROUP7", "ADDR1",    "ADDR2",  "CONCERN1", "MEMO"};
  return kFixed;
}

struct GridColumn {
  Rule rule = Rule::Skip;
  int target = -1;  // index into the insert's columns, -1 when the name is no ADDR column
  int failure = -1;  // index into the report's failures for this column
};

// A text for a text column cut to what the column holds (never inside a character); the
// fixed rules write their results this way rather than failing the row.
std::string FitText(const TableColumn& column, std::string text) {
  if (column.kind != TableColumn::Kind::Text || column.length <= 0) return text;
  if (Cp949Size(text) <= static_cast<std::size_t>(column.length)) return text;
  return cp949::TruncateUtf8(text, static_cast<std::size_t>(column.length));
}

DbValue Bound(const TableColumn& column, std::string text) {
  // An empty text means "no value" to every column that is not a text.
  if (text.empty() && column.kind != TableColumn::Kind::Text && column.kind != TableColumn::Kind::Blob)
    return std::nullopt;
  return DbValue(std::move(text));
}

// Statements with quoted identifiers need dialect 3; everything else keeps dialect 1.
class QuotedDialect final {
 public:
  explicit QuotedDialect(Database& db) : db_(db), before_(db.GetStatementDialect()) {
    db_.SetStatementDialect(3);
  }
  ~QuotedDialect() { db_.SetStatementDialect(before_); }
  QuotedDialect(const QuotedDialect&) = delete;
  QuotedDialect& operator=(const QuotedDialect&) = delete;

 private:
  Database& db_;
  unsigned before_;
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Sends rows to the server in blocks: one EXECUTE BLOCK carries up to `blockRows` inserts, so
// one round trip carries many rows instead of one. Its parameters are texts of character set
// NONE, as the single insert's are; the server converts them to each column's type. A block
// that the server refuses to prepare (too large) is tried with fewer rows. The server undoes a
// failing block whole; its rows are then sent one by one, so that the rows before the failing
// one are posted and the error names its row.
class RowWriter final {
 public:
  RowWriter(Database& db, const std::string& table, const std::vector<const TableColumn*>& columns)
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
    for (std::size_t i = 0; i < columns.size(); ++i) perRow += "p0000 VARCHAR(0000) CHARACTER SET NONE = ?, :p0000, ";
    perRow += into + ");";
    int rows = std::clamp(48000 / static_cast<int>(perRow.size()), 1, 64);
    for (; rows >= 4; rows /= 2) {
      try {
        block_.emplace(db_.Prepare(BlockSql(into, columns, rows)));
        blockRows_ = rows;
        break;
      } catch (const DatabaseError&) {
        // Too large for this server: try fewer rows per block.
      }
    }
    width_ = columns.size();
  }

  // Queues one row; sends a block when one is full.
  void Add(const DbParams& values, int gridRow) {
    pending_.insert(pending_.end(), values.begin(), values.end());
    pendingRows_.push_back(gridRow);
    if (static_cast<int>(pendingRows_.size()) >= std::max(blockRows_, 1)) Flush();
  }

  // Sends what is queued. On failure throws with FailedRow() set; rows before it are posted.
  void Flush() {
    if (pendingRows_.empty()) return;
    const std::size_t rows = pendingRows_.size();
    if (block_ && static_cast<int>(rows) == blockRows_) {
      try {
        block_->Execute(pending_);
        posted_ += static_cast<int>(rows);
        Clear();
        return;
      } catch (const DatabaseError& e) {
        if (e.IsLostLink()) {
          failedRow_ = pendingRows_.front();
          throw;
        }
        // One of the rows cannot go in: find it, posting the ones before.
      }
    }
    DbParams row(width_);
    for (std::size_t r = 0; r < rows; ++r) {
      std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(r * width_), width_, row.begin());
      try {
        single_->Execute(row);
      } catch (const DatabaseError&) {
        failedRow_ = pendingRows_[r];
        Clear();
        throw;
      }
      ++posted_;
    }
    Clear();
  }

  [[nodiscard]] int Posted() const { return posted_; }
  [[nodiscard]] int BlockRows() const { return blockRows_; }
  [[nodiscard]] int FailedRow() const { return failedRow_; }

 private:
  static std::string BlockSql(const std::string& into, const std::vector<const TableColumn*>& columns,
                              int rows) {
    std::string declare;
    std::string body;
    int p = 0;
    for (int r = 0; r < rows; ++r) {
      body += into;
      for (std::size_t c = 0; c < columns.size(); ++c, ++p) {
        const TableColumn& column = *columns[c];
        const std::string name = "p" + std::to_string(p);
        const int length = column.kind == TableColumn::Kind::Text ? std::max(column.length, 1) : 64;
        declare += (p ? ", " : "") + name +
                   (column.kind == TableColumn::Kind::Blob ? std::string(" BLOB SUB_TYPE TEXT")
                                                           : " VARCHAR(" + std::to_string(length) +
                                                                 ") CHARACTER SET NONE") +
                   " = ?";
        body += (c ? ", :" : ":") + name;
      }
      body += ");\n";
    }
    return "EXECUTE BLOCK (" + declare + ") AS BEGIN\n" + body + "END";
  }

  void Clear() {
    pending_.clear();
    pendingRows_.clear();
  }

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

}  // namespace

NewCustomerRow InitNewCustomerRow(RowKeyCounter& oidCounter, const QDateTime& now) {
  const std::string today = now.date().toString("yyyy-MM-dd").toStdString();
  NewCustomerRow row;
  row.values = {{"OID", oidCounter.Next(now)}, {"WDATE", today}, {"EDATE", today}, {"DM", "T"},
                {"JONCHING", "님께"}};
  for (int g = 1; g <= 7; ++g) row.values.emplace_back("GROUP" + std::to_string(g), g == 7 ? "T" : "F");
  return row;
}

bool DeleteAllRows(Database& db, const std::string& table, ConversionSink& sink,
                   ImportRecorder* recorder) {
  try {
    const QuotedDialect dialect(db);
    DbTransaction transaction = db.StartTransaction();
    if (recorder) recorder->SaveRowsBeforeDelete(db, transaction);
    const std::uint64_t deleted = db.Execute("DELETE FROM " + QuoteIdentifier(table), {}, &transaction);
    if (recorder) recorder->CheckDeleted(deleted);
    transaction.Commit();
    if (recorder) recorder->DeleteCommitted();
    return true;
  } catch (const DatabaseError&) {
    char text[256];
    std::snprintf(text, sizeof text, msg::kDeleteFailed, table.c_str());
    sink.ShowMessage(text);
    return false;
  }
}

ConversionReport ConvertRows(Database& db, SheetGrid& grid, const ColumnMapping& mapping,
                             const ConversionOptions& options, RowKeyCounter& oidCounter,
                             const Clock& clock, ConversionSink& sink) {
  return ConvertRowsJob(db, grid, mapping, oidCounter, clock, sink).Run(options);
}

ConversionReport ConvertRowsJob::Run(const ConversionOptions& options) {
  ConversionReport report;
  if (options.deleteAll && !DeleteAllRows(db_, "ADDR", sink_, recorder_)) {
    report.outcome = ConversionReport::Outcome::DeleteFailed;
    return report;
  }

  // "Opening ADDR": its real columns, the insert's column list and the prepared statement.
  TableColumns columns;
  std::vector<std::size_t> insertColumns;  // indexes into columns.All()
  std::map<std::size_t, int> insertIndex;
  std::vector<GridColumn> gridColumns(static_cast<std::size_t>(grid_.ColumnCount()) + 1);
  std::optional<RowWriter> writer;
  auto addInsertColumn = [&](std::size_t column) {
    auto [it, added] = insertIndex.emplace(column, static_cast<int>(insertColumns.size()));
    if (added) insertColumns.push_back(column);
    return it->second;
  };
  try {
    columns = TableColumns::Read(db_, "ADDR");
    for (const std::string& name : FixedColumns()) {
      const auto at = columns.Find(name);
      if (!at) throw DatabaseError("ADDR has no column " + name);
      addInsertColumn(*at);
    }
    for (int c = 1; c <= grid_.ColumnCount(); ++c) {
      GridColumn& g = gridColumns[c];
      const std::string& name = grid_.Mapping(c);
      g.rule = RuleFor(name);
      if (g.rule == Rule::Skip) continue;
      if (const auto at = columns.Find(name)) {
        g.target = addInsertColumn(*at);
      } else if (g.rule != Rule::Addr1 && g.rule != Rule::Addr2 && g.rule != Rule::Memo &&
                 g.rule != Rule::Concern1) {
        g.failure = static_cast<int>(report.failures.size());
        report.failures.push_back({c, name, "not a column of ADDR; not written", {}});
      }
    }
    std::vector<const TableColumn*> targets;
    for (const std::size_t i : insertColumns) targets.push_back(&columns.All()[i]);
    const QuotedDialect dialect(db_);
    writer.emplace(db_, "ADDR", targets);
    report.blockRows = writer->BlockRows();
  } catch (const DatabaseError& e) {
    sink_.ShowMessage(msg::kAddrNotOpened);
    report.outcome = ConversionReport::Outcome::AddrNotOpened;
    report.error = e.what();
    return report;
  }

  auto column = [&](int index) -> const TableColumn& { return columns.All()[insertColumns[index]]; };
  const int fixedAddr1 = insertIndex[*columns.Find("ADDR1")];
  const int fixedAddr2 = insertIndex[*columns.Find("ADDR2")];
  const int fixedConcern1 = insertIndex[*columns.Find("CONCERN1")];
  const int fixedMemo = insertIndex[*columns.Find("MEMO")];
  const int fixedDm = insertIndex[*columns.Find("DM")];
  const int fixedOid = insertIndex[*columns.Find("OID")];

  const int total = grid_.RowCount() + 1;
  int start = options.startPosition == 1 ? options.currentRow : 1;
  if (start < 1) start = 1;
  report.startRow = start;

  int queued = 0;     // rows handed to the writer since the last commit
  std::vector<std::string> queuedKeys;  // their keys, for the undo record
  // The first `posted` queued rows are committed: their keys go to the undo record.
  auto recordCommitted = [&](int posted) {
    if (!recorder_) return;
    recorder_->RowsCommitted(db_, {queuedKeys.begin(), queuedKeys.begin() + posted});
    queuedKeys.erase(queuedKeys.begin(), queuedKeys.begin() + posted);
  };
  QElapsedTimer sinceCommit;
  sinceCommit.start();
  auto commit = [&] {
    writer->Flush();
    if (writer->Posted() == report.rowsWritten) return;
    db_.Commit();
    ++report.commits;
    recordCommitted(writer->Posted() - report.rowsWritten);
    report.rowsWritten = writer->Posted();
    queued = 0;
    sinceCommit.restart();
  };
  auto fail = [&](int column, int row, const std::string& field, const std::string& reason) {
    GridColumn& g = gridColumns[column];
    if (g.failure < 0) {
      g.failure = static_cast<int>(report.failures.size());
      report.failures.push_back({column, field, reason, {}});
    }
    report.failures[g.failure].rows.push_back(row);
  };

  DbParams values(insertColumns.size());
  std::vector<std::string> memoLines;
  int r = start;
  try {
    for (; r < total; ++r) {
      ++report.rowsRead;
      bool name = false;
      bool iname = false;
      for (int c = 1; c <= grid_.ColumnCount(); ++c) {
        const std::string& m = grid_.Mapping(c);
        if (m == "NAME") name = !TrimBlanks(grid_.Cell(r, c)).empty();
        else if (m == "INAME") iname = !TrimBlanks(grid_.Cell(r, c)).empty();
      }
      if (!name && !iname) {
        ++report.rowsSkipped;
        continue;
      }

      std::fill(values.begin(), values.end(), std::nullopt);
      // The defaults come in the order of the fixed columns, which lead the insert's list.
      NewCustomerRow fresh = InitNewCustomerRow(oidCounter_, clock_.Now());
      for (std::size_t i = 0; i < fresh.values.size(); ++i) values[i] = std::move(fresh.values[i].second);
      memoLines.clear();
      std::string addr1;
      std::string addr2;
      std::string concern1 = options.groupName;

      for (int c = 1; c <= grid_.ColumnCount(); ++c) {
        const GridColumn& g = gridColumns[c];
        if (g.rule == Rule::Skip) continue;
        std::string value(TrimBlanks(grid_.Cell(r, c)));
        switch (g.rule) {
          case Rule::Skip:
            continue;
          case Rule::Addr1:
            addr1 = std::move(value);
            continue;
          case Rule::Addr2:
            addr2 = std::move(value);
            continue;
          case Rule::Memo:
            if (value.empty()) continue;
            memoLines.emplace_back();
            memoLines.push_back(ReplaceAll(std::move(value), options.lineFeedMarker, "\r\n"));
            continue;
          case Rule::Concern1: {
            const int size = mapping_.Size(c);
            concern1 = size >= 1 ? CutToBytes(value, static_cast<std::size_t>(2 * size - 2)) : value;
            continue;
          }
          default:
            break;
        }
        if (g.target < 0) continue;  // no such column: noted once in the report
        const TableColumn& target = column(g.target);
        switch (g.rule) {
          case Rule::Jumin:
            values[g.target] = Bound(target, FitText(target, FormatJumin(value)));
            continue;
          case Rule::Date:
            values[g.target] = Bound(target, NormalizeDate(value, clock_.Now().date()));
            continue;
          case Rule::Decimal:
            values[g.target] = LeadingDecimal(value);
            continue;
          case Rule::Integer:
            values[g.target] = LeadingInteger(value);
            continue;
          case Rule::Mobile:
          case Rule::Phone:
            values[g.target] = Bound(
                target, FitText(target, FormatSheetPhone(value, g.rule == Rule::Mobile ? 3 : 4,
                                                         options.defaultAreaCode)));
            continue;
          case Rule::Zip:
            if (Cp949Size(value) == 6) {
              value = FormatZip(value);
              grid_.SetCell(r, c, value);
            }
            break;
          default:
            break;
        }
        // Any other name: a value this column cannot take leaves the column unset.
        std::string text;
        const std::string& type = mapping_.Type(c);
        const int size = mapping_.Size(c);
        if (type == "N") {
          text = ParseIntegerText(value);
        } else if (type == "F") {
          const auto decimal = ParseDecimalText(value);
          if (!decimal) {
            fail(c, r, target.name, "not a number");
            continue;
          }
          text = *decimal;
        } else if (size <= 0) {
          text = std::move(value);
        } else {
          text = CutToBytes(value, static_cast<std::size_t>(2 * size - 2));
        }
        // An empty key cell would give the row an empty key (and the next such row a
        // duplicate one): the generated key stays.
        if (text.empty() && target.name == "OID") continue;
        if (const std::string problem = ValueProblem(target, text); !problem.empty()) {
          fail(c, r, target.name, problem);
          continue;
        }
        values[g.target] = Bound(target, std::move(text));
      }

      if (Cp949Size(addr1) > 40) SplitAddress(addr1, addr2, 40);
      if (Cp949Size(addr2) > 40) CutAtWord(addr2, 40);
      std::string memo;
      for (const std::string& line : memoLines) memo += line + "\r\n";
      values[fixedDm] = options.labelFlag && !addr1.empty() ? "T" : "F";
      values[fixedAddr1] = FitText(column(fixedAddr1), std::move(addr1));
      values[fixedAddr2] = FitText(column(fixedAddr2), std::move(addr2));
      values[fixedConcern1] = FitText(column(fixedConcern1), std::move(concern1));
      values[fixedMemo] = FitText(column(fixedMemo), std::move(memo));

      if (recorder_) queuedKeys.push_back(values[fixedOid].value_or(""));
      writer->Add(values, r);
      ++queued;
      if (queued >= policy_.rows || sinceCommit.elapsed() >= policy_.milliseconds) commit();
      if (!sink_.Progress(r, total)) {
        report.outcome = ConversionReport::Outcome::Stopped;
        ++r;
        break;
      }
    }
    commit();
  } catch (const DatabaseError& e) {
    report.outcome = ConversionReport::Outcome::Failed;
    report.error = e.what();
    report.errorRow = std::to_string(writer->FailedRow() > 0 ? writer->FailedRow() : r);
    // What was posted before the error is kept. A lost link cannot commit any more; the rows
    // of the open batch are then gone, and rowsWritten says how many made it.
    try {
      if (writer->Posted() != report.rowsWritten) {
        db_.Commit();
        ++report.commits;
        recordCommitted(writer->Posted() - report.rowsWritten);
        report.rowsWritten = writer->Posted();
      }
    } catch (const DatabaseError&) {
    }
  }
  return report;
}

ConcernLists BuildConcernLists(Database& db) {
  ConcernLists lists;
  auto read = [&](const char* field, std::vector<std::pair<std::string, int>>& out) {
    const std::string sql = std::string("SELECT ") + field + " AS V, COUNT(*) AS N FROM ADDR WHERE " +
                            field + " IS NOT NULL AND " + field + " <> '' GROUP BY " + field +
                            " ORDER BY " + field;
    for (const DbRow& row : db.Query(sql))
      out.emplace_back(row.Text("V"), std::atoi(row.Text("N").c_str()));
  };
  read("CONCERN1", lists.concern1);
  read("CONCERN2", lists.concern2);
  return lists;
}

std::string ConcernListsText(const ConcernLists& lists) {
  std::string text;
  auto add = [&](const char* title, const std::vector<std::pair<std::string, int>>& list) {
    text += title;
    text += " (" + std::to_string(list.size()) + ")\n";
    for (const auto& [value, count] : list) text += "  " + value + "  " + std::to_string(count) + "\n";
  };
  add("관계1", lists.concern1);
  add("관계2", lists.concern2);
  return text;
}

std::string ReportText(const ConversionReport& report) {
  std::string text = "rows read: " + std::to_string(report.rowsRead) +
                     "\nrows written: " + std::to_string(report.rowsWritten) +
                     "\nrows skipped (no NAME and no INAME): " + std::to_string(report.rowsSkipped) + "\n";
  for (const ColumnFailure& f : report.failures) {
    text += "column " + ColumnLetters(f.column) + " (" + f.field + "): " + f.reason;
    if (!f.rows.empty()) {
      text += ", rows";
      const std::size_t shown = std::min<std::size_t>(f.rows.size(), 50);
      for (std::size_t i = 0; i < shown; ++i) text += " " + std::to_string(f.rows[i]);
      if (f.rows.size() > shown) text += " ... (" + std::to_string(f.rows.size()) + " rows)";
    }
    text += "\n";
  }
  if (report.outcome == ConversionReport::Outcome::Failed)
    text += "stopped at row " + report.errorRow + ": " + report.error + "\n";
  return text;
}
