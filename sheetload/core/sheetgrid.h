#pragma once
// The importer's one store of sheet data. Data cells are counted as on the sheet: cell (1, 1) is
// A1, rows 1..RowCount(), columns 1..ColumnCount() (at most kMaxColumns). Each data column also
// has its mapping: the target field name, or "..." while the column is unmapped. Texts are UTF-8
// holding only characters CP949 can carry.
//
// A customer list's cells hold a few bytes each, so an object per cell (a string of 32 bytes
// and more) would cost several times the text. A row's texts lie together instead, each behind
// its length, in large chunks of memory: 100,000 rows of 20 cells take little more than their
// text. A row that changes is written again where it fits (in place when it is the last one
// written, which is how a reader fills the grid); what it leaves behind is reclaimed once it
// outweighs the rows in use.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
  [[nodiscard]] std::string Cell(int row, int column) const;
  void SetCell(int row, int column, std::string text);

  [[nodiscard]] const std::string& Mapping(int column) const;
  void SetMapping(int column, std::string field);

 private:
  // Where a row's bytes start; kNoRow for a row whose cells are all empty and never set.
  struct RowRef {
    std::uint32_t chunk;
    std::uint32_t offset;
  };
  static constexpr std::uint32_t kNoRow = UINT32_MAX;

  [[nodiscard]] bool Inside(int row, int column) const {
    return row >= 1 && row <= rows_ && column >= 1 && column <= columns_;
  }
  // The row's bytes from its start to the end of its chunk (the row itself is a prefix).
  [[nodiscard]] std::string_view RowFrom(RowRef ref) const;
  // Puts an encoded row at the end of the chunks and returns where.
  RowRef Place(std::string_view bytes);
  // Writes the rows in use into fresh chunks, leaving out what changed rows left behind.
  void Compact();

  int rows_ = 0;
  int columns_ = 0;
  std::vector<RowRef> rowRefs_;  // row - 1
  // Each chunk holds whole rows: per column, the text's length (7 bits a byte, the high bit
  // saying more follow) and the text.
  std::vector<std::string> chunks_;
  std::size_t usedBytes_ = 0;         // bytes of the rows in use
  std::size_t leftBytes_ = 0;         // bytes of rows written again elsewhere or dropped
  std::vector<std::string> mapping_;  // column - 1
};
