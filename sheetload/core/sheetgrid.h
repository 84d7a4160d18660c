#pragma once
// The importer's one store of sheet data. Data cells are counted as on the sheet: cell (1, 1) is
// A1, rows 1..RowCount(), columns 1..ColumnCount() (at most kMaxColumns). Each data column also
// has its mapping: the target field name, or "..." while the column is unmapped. Texts are UTF-8
// holding only characters CP949 can carry. One flat vector rather than an object per cell, so
// 100,000 rows stay light and the window's table model reads it directly.

#include <cstddef>
#include <string>
#include <vector>

class SheetGrid final {
 public:
  static constexpr int kMaxColumns = 100;
  // The most text the grid holds, all cells together: a file whose cells would show more is
  // refused before the grid is built. Far above a real customer list (100,000 rows of 20
  // columns take some 15 MB) and far below what a few kilobytes of hostile workbook can ask for.
  static constexpr std::size_t kMaxTextBytes = 256u << 20;
  static constexpr const char* kUnmapped = "...";

  // Empties the grid and gives it `rows` x `columns` empty cells; every column unmapped.
  void Reset(int rows, int columns);

  [[nodiscard]] int RowCount() const { return rows_; }
  [[nodiscard]] int ColumnCount() const { return columns_; }

  // Outside the grid Cell() gives an empty text and SetCell() does nothing.
  [[nodiscard]] const std::string& Cell(int row, int column) const;
  void SetCell(int row, int column, std::string text);

  [[nodiscard]] const std::string& Mapping(int column) const;
  void SetMapping(int column, std::string field);

  // Drops sheet row 1 (an exported header that became the mapping); later rows move up.
  void RemoveFirstRow();

 private:
  [[nodiscard]] bool Inside(int row, int column) const {
    return row >= 1 && row <= rows_ && column >= 1 && column <= columns_;
  }

  int rows_ = 0;
  int columns_ = 0;
  std::vector<std::string> cells_;    // row-major, (row - 1) * columns_ + (column - 1)
  std::vector<std::string> mapping_;  // column - 1
};
