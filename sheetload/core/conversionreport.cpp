/*
 * Turns a ConversionReport into text: an English summary, a Korean one built from message
 * templates, and a CSV file of the rejected values. KeepRowsBefore trims a report to the rows
 * before a given grid row, so its counts and failures match what was stored. The reject file is
 * opened first, with its header flushed, and is made final under its name only by a successful
 * Write; WriteRejectReport does both steps in that order.
 */
#include "sheetload/core/conversionreport.h"

#include <QFile>
#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "sheetload/core/fieldmapping.h"
#include "sheetload/core/importmessages.h"

namespace {

// Failed and Stopped both count here; either way both texts add the row and the error.
bool Stopped(const ConversionReport& report) {
  return report.outcome == ConversionReport::Outcome::Failed ||
         report.outcome == ConversionReport::Outcome::Stopped;
}

// A CSV field: quoted when it holds a separator, a quote or a line break; a leading character
// a spreadsheet would take for a formula is kept as text by a leading apostrophe.
std::string CsvField(std::string text) {
  // Example: "-5" becomes "'-5". The apostrophe is added before the quoting check, so it ends up
  // inside any quotes.
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
    text.insert(text.begin(), '\'');
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // Embedded quotes are doubled: a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string ReportText(const ConversionReport& report) {
  std::string text;
  if (report.dryRun) text += "dry run: nothing was written; the import would do this\n";
  text += "rows read: " + std::to_string(report.rowsRead) +
          "\nrows written: " + std::to_string(report.rowsWritten) +
          "\nrows skipped (no NAME and no INAME): " + std::to_string(report.rowsSkipped) + "\n";
  for (const ColumnFailure& f : report.failures) {
    // A column of 0 means the failure is tied to no grid column, so only the field name is shown.
    text += (f.column > 0 ? "column " + ColumnLetters(f.column) + " (" + f.field + ")" : f.field) +
            ": " + f.reason;
    if (!f.rows.empty()) {
      text += ", rows";
      // At most 50 row numbers are listed; for 120 rows, the first 50 are shown, then "... (120
      // rows)".
      const std::size_t shown = std::min<std::size_t>(f.rows.size(), 50);
      for (std::size_t i = 0; i < shown; ++i) text += " " + std::to_string(f.rows[i]);
      if (f.rows.size() > shown) text += " ... (" + std::to_string(f.rows.size()) + " rows)";
    }
    text += "\n";
  }
  if (Stopped(report)) text += "stopped at row " + report.errorRow + ": " + report.error + "\n";
  return text;
}

std::string KoreanReportText(const ConversionReport& report) {
  std::string text;
  if (report.dryRun)
    text += std::string(msg::kDryRunTitle) + "\n\n";
  else
    text +=
        std::string(Stopped(report) ? msg::kConversionStoppedTitle : msg::kConversionDone) + "\n\n";
  text += FormatText(report.dryRun ? msg::kDryRunCounts : msg::kConversionCounts, report.rowsRead,
                     report.rowsWritten, report.rowsSkipped);
  for (const ColumnFailure& f : report.failures) {
    const std::string letters = ColumnLetters(f.column);
    const int n = static_cast<int>(f.rows.size());
    const char* field = f.field.c_str();
    // An empty row list is tested first, so the cut and changed flags never apply to such an
    // entry.
    if (f.rows.empty())
      text += "\n" + FormatText(msg::kNoSuchColumn, letters.c_str(), field);
    else if (f.cut && f.column == 0)
      text += "\n" + FormatText(msg::kFieldValuesCut, field, n);
    else if (f.cut)
      text += "\n" + FormatText(msg::kValuesCut, letters.c_str(), field, n);
    else if (f.changed && f.column == 0)
      text += "\n" + FormatText(msg::kFieldValuesChanged, field, n);
    else if (f.changed)
      text += "\n" + FormatText(msg::kValuesChanged, letters.c_str(), field, n);
    else
      text += "\n" + FormatText(msg::kValuesNotWritten, letters.c_str(), field, n);
  }
  if (Stopped(report)) {
    // errorRow is held as text; atoi gives 0 if it is not a number. The template takes the row
    // twice.
    const int row = std::atoi(report.errorRow.c_str());
    text += "\n\n" + FormatText(msg::kStoppedAtRow, row, report.error.c_str(), row);
  }
  return text;
}

void KeepRowsBefore(ConversionReport& report, int row) {
  // Example: startRow 1, row 40, rowsRead 100 gives 39; the clamp keeps the result between 0 and
  // the old count.
  report.rowsRead = std::clamp(row - report.startRow, 0, report.rowsRead);
  std::erase_if(report.rejected, [&](const RejectedValue& r) {
    // RowNotWritten entries stay whatever their row; a dropped RowSkipped entry also lowers
    // rowsSkipped.
    if (r.row < row || r.kind == RejectedValue::Kind::RowNotWritten) return false;
    if (r.kind == RejectedValue::Kind::RowSkipped) --report.rowsSkipped;
    return true;
  });
  std::erase_if(report.failures, [&](ColumnFailure& f) {
    if (f.rows.empty()) return false;  // a column that is no ADDR column: not a row's
    // Rows at or after `row` are dropped, and a failure left with no rows is removed too.
    std::erase_if(f.rows, [&](int r) { return r >= row; });
    return f.rows.empty();
  });
}

RejectReportFile::RejectReportFile(const std::string& path)
    : path_(path), file_(QString::fromStdString(path)) {}

bool RejectReportFile::Open(std::string* error) {
  // Made owner-only before a byte is written; the final name takes these permissions. The
  // header goes to the disk at once, so that a disk with no room left is found now too.
  static constexpr char kHeader[] =
      "\xEF\xBB\xBF"
      "row,column,field,value,reason\r\n";
  // The steps short-circuit, so any failure falls to the error path, which cancels the write so
  // that no partial file is kept.
  if (file_.open(QIODevice::WriteOnly) &&
      file_.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
      file_.write(kHeader, sizeof kHeader - 1) == static_cast<qint64>(sizeof kHeader - 1) &&
      file_.flush())
    return true;
  if (error) *error = path_ + ": " + file_.errorString().toStdString();
  file_.cancelWriting();
  return false;
}

bool RejectReportFile::Write(const ConversionReport& report, std::string* error) {
  std::string csv;
  for (const RejectedValue& r : report.rejected) {
    // Column 0 leaves the column cell empty; the reason is written as its Korean text.
    csv += std::to_string(r.row) + "," + (r.column > 0 ? ColumnLetters(r.column) : std::string()) +
           "," + CsvField(r.field) + "," + CsvField(r.value) + "," + CsvField(r.reason.korean) +
           "\r\n";
  }
  // Write fails on a file that is not open; commit is what makes the file final, so a short write
  // leaves none.
  if (!file_.isOpen() ||
      file_.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
      !file_.commit()) {
    if (error) *error = path_ + ": " + file_.errorString().toStdString();
    return false;
  }
  return true;
}

bool WriteRejectReport(const ConversionReport& report, const std::string& path,
                       std::string* error) {
  RejectReportFile file(path);
  // Write runs only after Open succeeds; either one's error goes to `error`.
  return file.Open(error) && file.Write(report, error);
}
