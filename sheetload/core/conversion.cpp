#include "sheetload/core/conversion.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_set>

#include "common/codepage.h"
#include "common/db/database.h"
#include "common/text.h"
#include "sheetload/core/celltext.h"
#include "sheetload/core/fieldrules.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importundo.h"
#include "sheetload/core/rowwriter.h"
#include "sheetload/core/tablecolumns.h"

namespace {

// How a column of the grid is treated, decided once from its mapping name.
enum class Rule {
  Skip,  // "...", a name with OLD in it
  Zip,   // ZIP, MZIP: "abc-def", then as Generic
  Addr1,
  Addr2,
  Memo,
  Concern1,
  Jumin,
  Date,
  Decimal,  // the leading decimal number
  Integer,  // the leading integer
  Mobile,   // HPHONE
  Phone,    // FAX, TEL1, TEL2
  Generic,  // any other name: by the picked type letter and size; errors skip the column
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
      "OID",    "WDATE",  "EDATE",  "DM",     "JONCHING", "GROUP1", "GROUP2",   "GROUP3",
      "GROUP4", "GROUP5", "GROUP6", "GROUP7", "ADDR1",    "ADDR2",  "CONCERN1", "MEMO"};
  return kFixed;
}

bool IsNumber(const TableColumn& column) {
  return column.kind == TableColumn::Kind::Integer || column.kind == TableColumn::Kind::Decimal ||
         column.kind == TableColumn::Kind::Float;
}

DbValue Bound(const TableColumn& column, std::string text) {
  // An empty text means "no value" to every column that is not a text.
  if (text.empty() && column.kind != TableColumn::Kind::Text &&
      column.kind != TableColumn::Kind::Blob)
    return std::nullopt;
  return DbValue(std::move(text));
}

// Statements with quoted identifiers need dialect 3; everything else keeps dialect 1.
constexpr unsigned kQuotedDialect = 3;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

}  // namespace

NewCustomerRow InitNewCustomerRow(RowKeyCounter& oidCounter, const QDateTime& now) {
  const std::string today = now.date().toString("yyyy-MM-dd").toStdString();
  NewCustomerRow row;
  row.values = {{"OID", oidCounter.Next(now)},
                {"WDATE", today},
                {"EDATE", today},
                {"DM", "T"},
                {"JONCHING", "님께"}};
  for (int g = 1; g <= 7; ++g)
    row.values.emplace_back("GROUP" + std::to_string(g), g == 7 ? "T" : "F");
  return row;
}

namespace {

// "DELETE FROM <table>", left in the default transaction for the caller to commit with the rows
// that replace the deleted ones (or to roll back); false after showing the failure message.
// With a recorder the deleted rows are saved for undo before the delete can be committed; a
// delete that removed other rows than were saved must never be committed.
bool DeleteAllRows(Database& db, const std::string& table, ConversionSink& sink,
                   ImportRecorder* recorder) {
  try {
    const StatementModeScope dialect(db, kQuotedDialect);
    if (recorder) recorder->SaveRowsBeforeDelete(db);
    const std::uint64_t deleted = db.Execute("DELETE FROM " + QuoteIdentifier(table));
    if (recorder) recorder->CheckDeleted(deleted);
    return true;
  } catch (const DatabaseError&) {
    if (db.IsOpen()) {
      try {
        db.Rollback();
      } catch (const DatabaseError&) {
      }
    }
    sink.ShowMessage(FormatText(msg::kDeleteFailed, table.c_str()));
    return false;
  }
}

}  // namespace

ConversionReport ConvertRows(Database& db, SheetGrid& grid, const ColumnMapping& mapping,
                             const ConversionOptions& options, RowKeyCounter& oidCounter,
                             const Clock& clock, ConversionSink& sink) {
  return ConvertRowsJob(db, grid, mapping, oidCounter, clock, sink).Run(options);
}

// How a column of the grid is treated, decided once from its mapping name.
struct ConvertRowsJob::GridColumn {
  Rule rule = Rule::Skip;
  int target = -1;  // index into the insert's columns, -1 when the name is no ADDR column
};

ConvertRowsJob::ConvertRowsJob(Database& db, SheetGrid& grid, const ColumnMapping& mapping,
                               RowKeyCounter& oidCounter, const Clock& clock, ConversionSink& sink)
    : db_(db),
      grid_(grid),
      mapping_(mapping),
      oidCounter_(oidCounter),
      clock_(clock),
      sink_(sink) {}

ConvertRowsJob::~ConvertRowsJob() = default;

ConversionReport ConvertRowsJob::Run(const ConversionOptions& options) {
  ConversionReport report;
  report.dryRun = options.dryRun;
  if (!OpenInsert(options, report)) return report;

  const int total = grid_.RowCount() + 1;
  int start = options.startPosition == 1 ? options.currentRow : 1;
  if (start < 1) start = 1;
  report.startRow = start;
  uncommittedFrom_ = start;
  lastCommitMs_ = clock_.SteadyMilliseconds();

  int r = start;
  try {
    for (; r < total; ++r) {
      ++report.rowsRead;
      if (!ConvertRow(r, options, report)) continue;
      if (options.dryRun) sink_.RowConverted(r, targets_, values_);
      pendingKeys_.push_back(values_[0].value_or(std::string()));
      output_->Add(values_, r);
      ++queued_;
      if (queued_ >= policy_.rows ||
          clock_.SteadyMilliseconds() - lastCommitMs_ >= policy_.milliseconds)
        Commit(report, r + 1);
      if (!sink_.Progress(r, total)) {
        report.outcome = ConversionReport::Outcome::Stopped;
        report.error = "stopped before the end";
        ++r;
        break;
      }
    }
    Commit(report, r);
    if (report.outcome == ConversionReport::Outcome::Stopped) report.errorRow = std::to_string(r);
  } catch (const DatabaseError& e) {
    Recover(e, r, report);
  } catch (const UndoRecordError& e) {
    // Rows no undo record knows of are never committed.
    output_->Rollback();
    report.outcome = ConversionReport::Outcome::Failed;
    report.error = e.what();
    report.errorRow = std::to_string(uncommittedFrom_);
  }
  if (options.dryRun) output_->Rollback();
  if (!report.errorRow.empty()) KeepRowsBefore(report, std::atoi(report.errorRow.c_str()));
  return report;
}

bool ConvertRowsJob::OpenInsert(const ConversionOptions& options, ConversionReport& report) {
  // The delete stays open in the default transaction and is committed with the first rows;
  // the undo record keeps a copy of the deleted rows before anything is committed.
  deletePending_ = options.deleteAll;
  if (options.deleteAll && !options.dryRun &&
      !DeleteAllRows(db_, "ADDR", sink_, Recorder(options))) {
    report.outcome = ConversionReport::Outcome::DeleteFailed;
    return false;
  }

  // "Opening ADDR": its real columns, the insert's column list and the prepared statement.
  try {
    const bool keyMapped = MapInsertColumns(TableColumns::Read(db_, "ADDR"), report);
    OpenOutput(options, keyMapped);
    report.blockRows = output_->BlockRows();
  } catch (const DatabaseError& e) {
    // The delete must not outlive a conversion that never began.
    if (deletePending_ && !options.dryRun && db_.IsOpen()) {
      try {
        db_.Rollback();
      } catch (const DatabaseError&) {
      }
    }
    sink_.ShowMessage(msg::kAddrNotOpened);
    report.outcome = ConversionReport::Outcome::AddrNotOpened;
    report.error = e.what();
    return false;
  }
  values_.assign(targets_.size(), std::nullopt);
  return true;
}

bool ConvertRowsJob::MapInsertColumns(const TableColumns& columns, ConversionReport& report) {
  std::map<std::size_t, int> insertIndex;  // index in the table's columns -> in the insert's
  auto addInsertColumn = [&](std::size_t column) {
    auto [it, added] = insertIndex.emplace(column, static_cast<int>(targets_.size()));
    if (added) targets_.push_back(columns.All()[column]);
    return it->second;
  };
  targets_.clear();
  for (const std::string& name : FixedColumns()) {
    const auto at = columns.Find(name);
    if (!at) throw DatabaseError("ADDR has no column " + name);
    addInsertColumn(*at);
  }
  gridColumns_.assign(static_cast<std::size_t>(grid_.ColumnCount()) + 1, GridColumn{});
  bool keyMapped = false;
  for (int c = 1; c <= grid_.ColumnCount(); ++c) {
    GridColumn& g = gridColumns_[c];
    const std::string& name = grid_.Mapping(c);
    g.rule = RuleFor(name);
    if (g.rule == Rule::Skip) continue;
    if (const auto at = columns.Find(name)) {
      g.target = addInsertColumn(*at);
      keyMapped |= g.target == 0;
    } else if (g.rule != Rule::Addr1 && g.rule != Rule::Addr2 && g.rule != Rule::Memo &&
               g.rule != Rule::Concern1) {
      noted_.emplace_back(std::to_string(c) + "\n" + name,
                          static_cast<int>(report.failures.size()));
      report.failures.push_back({c, name, "not a column of ADDR; not written", {}});
    }
  }
  auto fixed = [&](const char* name) { return insertIndex[*columns.Find(name)]; };
  fixedAddr1_ = fixed("ADDR1");
  fixedAddr2_ = fixed("ADDR2");
  fixedConcern1_ = fixed("CONCERN1");
  fixedMemo_ = fixed("MEMO");
  fixedDm_ = fixed("DM");
  return keyMapped;
}

void ConvertRowsJob::OpenOutput(const ConversionOptions& options, bool keyMapped) {
  std::vector<const TableColumn*> targets;
  for (const TableColumn& t : targets_) targets.push_back(&t);
  const StatementModeScope dialect(db_, kQuotedDialect);
  if (!options.dryRun) {
    output_ = std::make_unique<RowWriter>(db_, "ADDR", targets);
    return;
  }
  // The insert is prepared as the import would prepare it (which writes nothing), so that
  // a table that cannot take it fails here as there.
  (void)RowWriter(db_, "ADDR", targets);
  // Generated keys are unique by construction; keys from the sheet may be taken already.
  std::unordered_set<std::string> existing;
  if (keyMapped && !options.deleteAll)
    for (const DbRow& row : db_.Query("SELECT OID FROM ADDR")) existing.insert(row.Text("OID"));
  output_ = std::make_unique<DryRunWriter>(db_, 0, std::move(existing));
}

void ConvertRowsJob::NoteValue(ConversionReport& report, int column, int row,
                               const std::string& field, const std::string& value,
                               RejectReason reason, Effect effect) {
  const bool cut = effect == Effect::Cut;
  const bool changed = effect == Effect::Changed;
  const std::string key = std::to_string(column) + "\n" + field +
                          (cut       ? "\ncut"
                           : changed ? "\nchanged"
                                     : "");
  auto it =
      std::find_if(noted_.begin(), noted_.end(), [&](const auto& n) { return n.first == key; });
  if (it == noted_.end()) {
    it = noted_.emplace(noted_.end(), key, static_cast<int>(report.failures.size()));
    report.failures.push_back(
        {column, field, cut ? "cut to fit the column" : reason.english, {}, cut, changed});
  }
  report.failures[static_cast<std::size_t>(it->second)].rows.push_back(row);
  report.rejected.push_back({row, column, field, value, std::move(reason)});
}

// Characters the database cannot hold become '?' as it stores them; the value is noted as
// changed, whole, as the sheet had it.
void ConvertRowsJob::Hold(ConversionReport& report, std::string& value, int row, int column,
                          const std::string& field) {
  if (cp949::IsAscii(value)) return;
  std::string held = value;
  if (!MakeCp949Only(held)) return;
  NoteValue(report, column, row, field, value, reject::Changed(), Effect::Changed);
  value = std::move(held);
}

// A number field takes a number and nothing else; anything more (a unit, a remark) would
// leave a wrong figure, so the field gets what an empty cell gives and the value is noted.
DbValue ConvertRowsJob::Number(ConversionReport& report, const TableColumn& target,
                               const std::string& value, bool whole, const DbValue& empty, int row,
                               int column) {
  if (value.empty()) return empty;
  const std::optional<std::string> number = NumberFromText(value);
  RejectReason problem = !number                         ? reject::NotANumber()
                         : whole && HasFraction(*number) ? reject::NotAWholeNumber()
                                                         : ValueProblem(target, *number);
  if (problem.empty()) return *number;
  NoteValue(report, column, row, target.name, value, std::move(problem), Effect::LeftOut);
  return empty;
}

std::string ConvertRowsJob::Fit(ConversionReport& report, int targetIndex, std::string text,
                                int row, int sourceColumn) {
  const TableColumn& column = targets_[static_cast<std::size_t>(targetIndex)];
  if (column.kind != TableColumn::Kind::Text || column.length <= 0) return text;
  const std::size_t size = Cp949Size(text);
  if (size <= static_cast<std::size_t>(column.length)) return text;
  std::string cut = cp949::TruncateUtf8(text, static_cast<std::size_t>(column.length));
  NoteValue(report, sourceColumn, row, column.name, text, reject::Cut(size, column.length),
            Effect::Cut);
  return cut;
}

// The texts of the fixed fields, gathered from a row's columns before they are fitted.
struct ConvertRowsJob::RowTexts {
  std::vector<std::string> memoLines;
  std::string addr1;
  std::string addr2;
  std::string concern1;
  int addr1Column = 0, addr2Column = 0, concernColumn = 0, memoColumn = 0;
};

bool ConvertRowsJob::ConvertRow(int r, const ConversionOptions& options, ConversionReport& report) {
  if (!HasName(r)) {
    ++report.rowsSkipped;
    report.rejected.push_back({r, 0, "", "", reject::NoName(), RejectedValue::Kind::RowSkipped});
    return false;
  }
  StartRow();
  RowTexts texts;
  texts.concern1 = options.groupName;
  for (int c = 1; c <= grid_.ColumnCount(); ++c) {
    const GridColumn& g = gridColumns_[c];
    if (g.rule == Rule::Skip) continue;
    std::string value(TrimBlanks(grid_.Cell(r, c)));
    const bool number =
        g.rule == Rule::Decimal || g.rule == Rule::Integer ||
        (g.rule == Rule::Generic && g.target >= 0 &&
         (mapping_.Type(c) == "N" || mapping_.Type(c) == "F" || IsNumber(targets_[g.target])));
    if (!number && g.rule != Rule::Date && g.target >= 0)
      Hold(report, value, r, c, targets_[static_cast<std::size_t>(g.target)].name);
    if (TakeFixedText(g, c, value, options, texts)) continue;
    ConvertValue(r, c, g, std::move(value), options, report);
  }
  SetFixedFields(r, texts, options, report);
  return true;
}

bool ConvertRowsJob::HasName(int r) const {
  bool name = false;
  bool iname = false;
  for (int c = 1; c <= grid_.ColumnCount(); ++c) {
    const std::string& m = grid_.Mapping(c);
    if (m == "NAME")
      name = !TrimBlanks(grid_.Cell(r, c)).empty();
    else if (m == "INAME")
      iname = !TrimBlanks(grid_.Cell(r, c)).empty();
  }
  return name || iname;
}

void ConvertRowsJob::StartRow() {
  std::fill(values_.begin(), values_.end(), std::nullopt);
  // The defaults come in the order of the fixed columns, which lead the insert's list.
  NewCustomerRow fresh = InitNewCustomerRow(oidCounter_, clock_.Now());
  for (std::size_t i = 0; i < fresh.values.size(); ++i)
    values_[i] = std::move(fresh.values[i].second);
}

bool ConvertRowsJob::TakeFixedText(const GridColumn& g, int c, std::string& value,
                                   const ConversionOptions& options, RowTexts& texts) {
  switch (g.rule) {
    case Rule::Addr1:
      texts.addr1 = std::move(value);
      texts.addr1Column = c;
      return true;
    case Rule::Addr2:
      texts.addr2 = std::move(value);
      texts.addr2Column = c;
      return true;
    case Rule::Memo:
      if (value.empty()) return true;
      texts.memoLines.emplace_back();
      texts.memoLines.push_back(ReplaceAll(std::move(value), options.lineFeedMarker, "\r\n"));
      texts.memoColumn = c;
      return true;
    case Rule::Concern1: {
      const int size = mapping_.Size(c);
      texts.concern1 =
          size >= 1 ? CutToBytes(value, static_cast<std::size_t>(2 * size - 2)) : value;
      texts.concernColumn = c;
      return true;
    }
    default:
      return false;
  }
}

void ConvertRowsJob::ConvertValue(int r, int c, const GridColumn& g, std::string value,
                                  const ConversionOptions& options, ConversionReport& report) {
  if (g.target < 0) {
    // No such column: noted once in the report, each value left out in the reject list.
    if (!value.empty())
      report.rejected.push_back({r, c, grid_.Mapping(c), value, reject::NotAColumn()});
    return;
  }
  const TableColumn& target = targets_[static_cast<std::size_t>(g.target)];
  switch (g.rule) {
    case Rule::Jumin:
      values_[g.target] = Bound(target, Fit(report, g.target, FormatJumin(value), r, c));
      return;
    case Rule::Date:
      values_[g.target] = Bound(target, NormalizeDate(value, clock_.Now().date()));
      return;
    case Rule::Decimal:
    case Rule::Integer:
      values_[g.target] = Number(report, target, value, g.rule == Rule::Integer, "0", r, c);
      return;
    case Rule::Mobile:
    case Rule::Phone:
      values_[g.target] = Bound(target, Fit(report, g.target,
                                            FormatSheetPhone(value, g.rule == Rule::Mobile ? 3 : 4,
                                                             options.defaultAreaCode),
                                            r, c));
      return;
    case Rule::Zip:
      if (Cp949Size(value) == 6) {
        value = FormatZip(value);
        if (!options.dryRun) grid_.SetCell(r, c, value);
      }
      break;
    default:
      break;
  }
  ConvertOtherValue(r, c, g.target, value, report);
}

// Any other name: a value this column cannot take leaves the column unset.
void ConvertRowsJob::ConvertOtherValue(int r, int c, int targetIndex, const std::string& value,
                                       ConversionReport& report) {
  const TableColumn& target = targets_[static_cast<std::size_t>(targetIndex)];
  std::string text;
  const std::string& type = mapping_.Type(c);
  const int size = mapping_.Size(c);
  if (type == "N" || type == "F") {
    // As the picked field's type says, an empty cell gives 0.
    values_[targetIndex] = Number(report, target, value, type == "N", "0", r, c);
    return;
  } else if (IsNumber(target)) {
    values_[targetIndex] = Number(report, target, value, false, std::nullopt, r, c);
    return;
  } else if (size <= 0) {
    text = value;
  } else {
    text = CutToBytes(value, static_cast<std::size_t>(2 * size - 2));
  }
  // An empty key cell would give the row an empty key (and the next such row a
  // duplicate one): the generated key stays.
  if (text.empty() && target.name == "OID") return;
  // A text longer than its column is cut to fit, as the fixed fields are.
  if (target.kind == TableColumn::Kind::Text)
    text = Fit(report, targetIndex, std::move(text), r, c);
  if (RejectReason problem = ValueProblem(target, text); !problem.empty()) {
    NoteValue(report, c, r, target.name, value, std::move(problem), Effect::LeftOut);
    return;
  }
  values_[targetIndex] = Bound(target, std::move(text));
}

void ConvertRowsJob::SetFixedFields(int r, RowTexts& texts, const ConversionOptions& options,
                                    ConversionReport& report) {
  if (Cp949Size(texts.addr1) > 40) SplitAddress(texts.addr1, texts.addr2, 40);
  if (Cp949Size(texts.addr2) > 40) CutAtWord(texts.addr2, 40);
  std::string memo;
  for (const std::string& line : texts.memoLines) memo += line + "\r\n";
  values_[fixedDm_] = options.labelFlag && !texts.addr1.empty() ? "T" : "F";
  values_[fixedAddr1_] = Fit(report, fixedAddr1_, std::move(texts.addr1), r, texts.addr1Column);
  values_[fixedAddr2_] = Fit(report, fixedAddr2_, std::move(texts.addr2), r,
                             texts.addr2Column ? texts.addr2Column : texts.addr1Column);
  values_[fixedConcern1_] =
      Fit(report, fixedConcern1_, std::move(texts.concern1), r, texts.concernColumn);
  values_[fixedMemo_] = Fit(report, fixedMemo_, std::move(memo), r, texts.memoColumn);
}

void ConvertRowsJob::Commit(ConversionReport& report, int nextRow) {
  output_->Flush();
  if (output_->Posted() != report.rowsWritten || deletePending_) {
    if (recorder_ && !report.dryRun) recorder_->BeforeCommit(db_, pendingKeys_);
    output_->Commit();
    ++report.commits;
    report.rowsWritten = output_->Posted();
    Committed(report);
  }
  uncommittedFrom_ = nextRow;
  queued_ = 0;
  lastCommitMs_ = clock_.SteadyMilliseconds();
}

ImportRecorder* ConvertRowsJob::Recorder(const ConversionOptions& options) const {
  return options.dryRun ? nullptr : recorder_;
}

// A commit is confirmed: the rows of pendingKeys_ (and a pending delete) are stored now, and
// the undo record learns of them. A dry run commits nothing and records nothing.
void ConvertRowsJob::Committed(const ConversionReport& report) {
  if (recorder_ && !report.dryRun) {
    if (deletePending_) recorder_->DeleteCommitted();
    if (!pendingKeys_.empty()) recorder_->RowsCommitted(db_, pendingKeys_);
  }
  deletePending_ = false;
  pendingKeys_.clear();
}

void ConvertRowsJob::Recover(const DatabaseError& error, int row, ConversionReport& report) {
  report.outcome = ConversionReport::Outcome::Failed;
  report.error = error.what();
  const int failedRow = output_->FailedRow() > 0 ? output_->FailedRow() : row;
  int firstNotStored = uncommittedFrom_;
  if (error.IsLostLink()) {
    // Nothing since the last commit survived; the server undoes it (a pending delete too).
    output_->Rollback();
  } else if (deletePending_ && output_->Posted() == 0) {
    // Not one row of this run is in: the table stays as it was, the delete included.
    output_->Rollback();
    deletePending_ = false;
  } else {
    // One row was refused: the rows posted before it are kept.
    const int before = report.rowsWritten;
    try {
      if (recorder_ && !report.dryRun) recorder_->BeforeCommit(db_, pendingKeys_);
      output_->Commit();
      ++report.commits;
      report.rowsWritten = output_->Posted();
      // Of pendingKeys_, the first (rowsWritten - before) are stored now, as after any commit.
      pendingKeys_.resize(static_cast<std::size_t>(report.rowsWritten - before));
      Committed(report);
      firstNotStored = failedRow;
    } catch (const DatabaseError& e) {
      // The link went too: the posted rows went with it.
      report.error = e.what();
    } catch (const UndoRecordError& e) {
      output_->Rollback();
      report.error = e.what();
    }
  }
  report.errorRow = std::to_string(firstNotStored);
  report.rejected.push_back({failedRow, 0, "", "", reject::RowNotWritten(report.error),
                             RejectedValue::Kind::RowNotWritten});
}
