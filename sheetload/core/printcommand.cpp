/*
 * Prints a workbook's grid as tab-separated lines, escaping in each cell the characters that would
 * break the line and cell layout.
 */
#include "sheetload/core/printcommand.h"

#include "sheetload/core/workbookreader.h"

namespace {

// Escaping the backslash keeps the text unambiguous: a cell holding a backslash and "t" prints as
// three characters, a tab as two.
void WriteEscaped(std::ostream& out, const std::string& text) {
  for (const char c : text) {
    switch (c) {
      case '\t':
        out << "\\t";
        break;
      case '\n':
        out << "\\n";
        break;
      case '\r':
        out << "\\r";
        break;
      case '\\':
        out << "\\\\";
        break;
      default:
        out << c;
    }
  }
}

}  // namespace

int PrintWorkbookCommand(const std::string& path, std::ostream& out, std::ostream& err) {
  SheetGrid grid;
  std::string error;
  if (!ReadWorkbook(path, grid, nullptr, &error)) {
    err << error << "\n";
    return 1;
  }
  for (int r = 1; r <= grid.RowCount(); ++r) {
    int last = grid.ColumnCount();
    while (last > 0 && grid.Cell(r, last).empty()) --last;  // trailing empty cells are left out
    for (int c = 1; c <= last; ++c) {
      if (c > 1) out << '\t';
      WriteEscaped(out, grid.Cell(r, c));
    }
    out << '\n';
  }
  out.flush();
  // A failed write leaves the stream in a failed state, which turns into exit code 1.
  return out ? 0 : 1;
}
