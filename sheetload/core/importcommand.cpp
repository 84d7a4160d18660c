/*
 * Runs a sheet import from the terminal with no window. ValidateImportCommand checks the options
 * on their own. RunImportCommand then opens the reject report and reads the workbook into an
 * ImportSession's grid through a replaceable reader. It maps the columns from an exported header
 * row or from --map entries looked up in the field catalogue, then hands the conversion to the
 * session. TerminalFront plays the window's part on the error stream and never asks a question.
 * Exit code 2 means bad arguments, 1 a failed or incomplete run, and 0 a completed one.
 */
#include "sheetload/core/importcommand.h"

#include <QElapsedTimer>
#include <algorithm>
#include <optional>

#include "sheetload/core/celltext.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importsession.h"
#include "sheetload/core/workbookreader.h"

namespace {

// Counts UTF-8 code points by counting every byte that is not a continuation byte (10xxxxxx); "ab"
// followed by one three-byte Hangul syllable is 5 bytes but 3 characters.
std::size_t Characters(const std::string& utf8) {
  std::size_t n = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Answers the session as a window would, without asking anyone: progress never cancels and going
// on without undo is always accepted.
class TerminalFront final : public ImportFront {
 public:
  explicit TerminalFront(std::ostream& err) : err_(err) { shown_.start(); }

  void ShowMessage(const std::string& text) override { err_ << text << "\n"; }
  // Prints at the last row (row + 1 >= rows) or once 500 ms have passed since the last line,
  // restarting the timer after each; returning true lets the conversion go on.
  bool Progress(int row, int rows) override {
    // A line now and then, not one per row: a terminal is slower than the conversion.
    if (row + 1 >= rows || shown_.elapsed() >= 500) {
      err_ << row << " / " << rows << "\n";
      shown_.restart();
    }
    return true;
  }
  // Prints where the connection failed, and adds the general connection advice only when the
  // session judged it may help.
  void ShowConnectFailure(const std::string& where, bool withDialog) override {
    err_ << where << "\n";
    if (withDialog) err_ << msg::kConnectErrorText << "\n";
  }
  bool GoOnWithoutUndo(const std::string& why) override {
    err_ << "note: no undo record can be kept (" << why << "); importing without undo\n";
    return true;
  }

 private:
  std::ostream& err_;
  // Time since the last progress line; started in the constructor, so the first line also waits
  // 500 ms unless it is the last row.
  QElapsedTimer shown_;
};

}  // namespace

WorkbookReadFunction DefaultWorkbookReader() {
  return [](const std::string& path, SheetGrid& grid, const std::function<bool(int, int)>& progress,
            std::string* error) { return ReadWorkbook(path, grid, progress, error); };
}

const std::vector<std::string>& AreaCodes() {
  // The empty code comes first, so a default area code left unset passes validation.
  static const std::vector<std::string> kCodes = {"",    "02",  "031", "032", "033", "041",
                                                  "042", "043", "051", "052", "053", "054",
                                                  "055", "061", "062", "063", "064"};
  return kCodes;
}

bool ParseColumnMap(const std::string& text, std::vector<std::pair<int, std::string>>& map,
                    std::string* error) {
  std::size_t at = 0;
  while (at <= text.size()) {
    // Taking the end of the text as a final comma lets the last entry through. For
    // "A=NAME,C=HPHONE" the first entry ends at 6 and `at` becomes 7; the second ends at 15 and
    // `at` becomes 16, which ends the loop. Empty entries, as from ",," or a trailing comma, are
    // skipped.
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string entry = text.substr(at, comma - at);
    at = comma + 1;
    if (entry.empty()) continue;
    const auto equals = entry.find('=');
    // An entry without '=' gets column 0, so it fails the range check below.
    const int column = equals == std::string::npos ? 0 : ColumnFromLetters(entry.substr(0, equals));
    const std::string field = equals == std::string::npos ? "" : entry.substr(equals + 1);
    if (column < 1 || column > SheetGrid::kMaxColumns || field.empty()) {
      if (error)
        *error = "--map: \"" + entry + "\" is not COLUMN=FIELD (a column A..CV and a field name)";
      return false;
    }
    // Entries are appended to whatever `map` already holds, and a repeated column is not merged.
    map.emplace_back(column, field);
  }
  // Empty text, or commas only, leaves nothing mapped and is refused.
  if (map.empty()) {
    if (error) *error = "--map: no COLUMN=FIELD entries";
    return false;
  }
  return true;
}

bool ValidateImportCommand(const ImportCommand& command, std::string* error) {
  auto no = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (command.file.empty()) return no("--import needs a FILE");
  // Exactly one of the two must be given: both (true == true) and neither (false == false) are
  // refused.
  if (command.header == !command.map.empty()) return no("--import needs either --header or --map");
  const auto& codes = AreaCodes();
  if (std::find(codes.begin(), codes.end(), command.options.defaultAreaCode) == codes.end())
    return no(
        "--area-code: one of 02, 031, 032, 033, 041, 042, 043, 051, 052, 053, 054, 055, 061, 062, "
        "063, 064");
  if (Characters(command.options.groupName) > 40) return no("--group: at most 40 characters");
  // Checked on a copy because the call may change the text it is given; a true result refuses the
  // group name.
  std::string held = command.options.groupName;
  if (MakeCp949Only(held)) return no("--group: a character the database cannot hold");
  if (Characters(command.options.lineFeedMarker) > 4) return no("--linefeed: at most 4 characters");
  // Only a start from a chosen row (position 1) needs a row number, and it must be at least 1.
  if (command.options.startPosition == 1 && command.options.currentRow < 1)
    return no("--from-row: a row number from 1");
  return true;
}

int RunImportCommand(const ImportCommand& command, const std::string& programFolder,
                     const Clock& clock, const RemovableDriveCheck& removable, std::ostream& out,
                     std::ostream& err, const WorkbookReadFunction& read) {
  std::string error;
  if (!ValidateImportCommand(command, &error)) {
    err << "sheetload: " << error << "\n";
    // 2 marks a command refused before any work; the 1s below mark a run that failed or did not
    // complete.
    return 2;
  }
  // The report is opened before anything else, so that a path it cannot be written to stops
  // the run before the first row is stored (a run that ends with the rows in but no report
  // would be run again, and import them twice).
  std::optional<RejectReportFile> rejectReport;
  if (!command.rejectReport.empty()) {
    rejectReport.emplace(command.rejectReport);
    if (!rejectReport->Open(&error)) {
      err << "sheetload: --reject-report: " << error << "\n";
      return 2;
    }
  }
  ImportSession session(programFolder, clock, removable);
  TerminalFront front(err);

  err << "reading " << command.file << "\n";
  // No progress callback, so reading prints only the lines before and after it.
  if (!read(command.file, session.Grid(), nullptr, &error)) {
    err << error << "\n";
    return 1;
  }
  SheetGrid& grid = session.Grid();
  err << "read " << grid.RowCount() << " rows, " << grid.ColumnCount() << " columns\n";

  if (command.header) {
    // Only a note: the header row is applied even when the sheet does not look exported.
    if (!LooksExported(grid))
      err << "note: A1 is not \"SELEC\"; row 1 is taken as the header all the same\n";
    ApplyExportedHeader(grid);
  } else {
    // Sizes and type letters as the picker would give them, from the field catalogue.
    if (!session.LoadFields(front)) return 1;
    for (const auto& [column, field] : command.map) {
      // Checked against the columns actually read, since ParseColumnMap only knows the most the
      // grid can hold.
      if (column > grid.ColumnCount()) {
        err << "sheetload: --map: column " << ColumnLetters(column) << " is beyond the sheet's "
            << grid.ColumnCount() << " columns\n";
        return 2;
      }
      const FieldEntry* entry = session.Fields().Find(field);
      if (!entry)
        err << "note: " << field << " is not in the field catalogue; written as plain text\n";
      // A field missing from the catalogue still gets its column, with an entry whose other parts
      // are empty.
      PickField(grid, session.Mapping(), column, entry ? *entry : FieldEntry{field, "", 0, ""});
    }
  }
  if (!HasNameColumn(grid)) {
    err << msg::kNoNameColumn << "\n";
    return 1;
  }

  ConcernLists concern;
  const ConversionReport report = session.Convert(command.options, front, &concern);
  out << ReportText(report);
  // Concern lists are printed only when they were built: asked for, not a dry run, and completed.
  if (command.options.buildConcern && !command.options.dryRun &&
      report.outcome == ConversionReport::Outcome::Completed)
    out << ConcernListsText(concern);
  // Written for stopped runs too; a write failure makes even a completed run exit with 1.
  if (rejectReport && !rejectReport->Write(report, &error)) {
    err << "sheetload: --reject-report: " << error << "\n";
    return 1;
  }
  return report.outcome == ConversionReport::Outcome::Completed ? 0 : 1;
}
