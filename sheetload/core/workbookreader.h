#pragma once
// Reading a workbook's active sheet, behind one small interface so that another platform's
// reader (a spreadsheet program's automation) can slot in beside the file readers of this one.

#include <functional>
#include <memory>
#include <string>

#include "sheetload/core/sheetgrid.h"

class WorkbookReader {
 public:
  virtual ~WorkbookReader() = default;

  // The active sheet's used size counted from A1: the last used row and column, so a sheet
  // whose first used cell is not A1 is read whole.
  [[nodiscard]] virtual int RowCount() const = 0;
  [[nodiscard]] virtual int ColumnCount() const = 0;
  // The cell's text from its value (not its displayed format), rows and columns from 1. The
  // file readers keep no cells past column SheetGrid::kMaxColumns.
  [[nodiscard]] virtual std::string CellText(int row, int column) const = 0;
};

// Opens `path` with the reader its content calls for. On failure returns null and puts a
// Korean message for the user into `error`.
[[nodiscard]] std::unique_ptr<WorkbookReader> OpenWorkbook(const std::string& path,
                                                           std::string* error);

// Reads the active sheet into `grid` (at most SheetGrid::kMaxColumns columns), applying the
// importer's cell rules (line breaks and trailing blanks). `progress(row, rows)` is called after
// each row; returning false stops the read (false, "자료 읽기를 취소했습니다."). False with a
// Korean message in `error` when the file cannot be read or its sheet holds nothing; the grid
// is then left empty.
[[nodiscard]] bool ReadWorkbook(const std::string& path, SheetGrid& grid,
                                const std::function<bool(int row, int rows)>& progress,
                                std::string* error);
