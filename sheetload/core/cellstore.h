#pragma once
// The cells of one sheet as a file reader collects them, before they become grid texts: a flat
// list of 16-byte records (row, column, kind, style, value) sorted once the file is read, and
// one buffer holding all their texts, so that 100,000 rows of 20 cells stay small next to the
// grid built from them. Shared strings stay shared; numbers stay numbers until asked for,
// because the style that may make one a date can come after the cell. Only cells holding a
// value count towards the used size; columns past SheetGrid::kMaxColumns are counted but not
// kept.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sheetload/core/celltext.h"
#include "sheetload/core/workbookreader.h"

class CellStore final : public WorkbookReader {
 public:
  // More cells than this make the file "too large" (Excel's own sheets hold far fewer values
  // than a hostile file can declare by repeating one row).
  static constexpr std::size_t kMaxCells = 10'000'000;

  // Rows and columns from 0 here, as the file formats count them.
  void AddText(int row, int column, std::string_view text);
  void AddShared(int row, int column, std::size_t index);
  void AddNumber(int row, int column, double value, std::uint32_t style);
  void AddBool(int row, int column, bool value);
  // The style of a number cell, given just before or just after its value.
  void SetStyle(int row, int column, std::uint32_t style);

  std::vector<std::string>& SharedStrings() { return shared_; }
  // Date kind of each style index; a style past the end is no date.
  std::vector<DateKind>& StyleDateKinds() { return styleDates_; }
  void SetDate1904(bool on) { date1904_ = on; }

  // True once kMaxCells cells are held; further cells are dropped.
  [[nodiscard]] bool Full() const { return cells_.size() >= kMaxCells; }

  // Room for about this many cells, when the file says how many it holds (spares the copies
  // and the slack of a growing list).
  void Reserve(std::size_t cells);

  // Sorts the cells (a later value of the same cell wins) and builds the row index. Call once,
  // after the file is read and before the cells are asked for.
  void Finish();

  [[nodiscard]] std::size_t CellCount() const { return cells_.size(); }

  [[nodiscard]] int RowCount() const override { return lastRow_ + 1; }
  [[nodiscard]] int ColumnCount() const override { return lastColumn_ + 1; }
  [[nodiscard]] std::string CellText(int row, int column) const override;

 private:
  enum class Kind : std::uint8_t { Text, Shared, Number, Bool };
  struct Cell {
    std::uint32_t row;
    std::uint8_t column;  // below SheetGrid::kMaxColumns
    Kind kind;
    std::uint16_t style;
    union {
      double number;
      std::uint64_t ref;  // Text: chunk << 44 | offset << 24 | length; Shared: index; Bool: 0 or 1
    };
  };
  static_assert(sizeof(Cell) == 16);

  bool Keep(int row, int column);

  std::vector<Cell> cells_;
  // Texts in chunks of 1 MB that never move (a text longer than a chunk gets one of its own),
  // rather than one buffer that copies itself and leaves up to half its size unused as it grows.
  std::vector<std::string> texts_;
  std::vector<std::string> shared_;
  std::vector<DateKind> styleDates_;
  std::vector<std::uint32_t> rowStart_;  // row r's cells are cells_[rowStart_[r], rowStart_[r + 1])
  bool pendingStyle_ = false;
  int pendingRow_ = 0;
  int pendingColumn_ = 0;
  std::uint32_t pendingStyleIndex_ = 0;
  bool date1904_ = false;
  int lastRow_ = -1;
  int lastColumn_ = -1;
};
