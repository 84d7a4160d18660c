#pragma once
// The cells of one sheet as a file reader collects them, before they become grid texts: a flat
// list of 16-byte records (row, column, kind, style, value) sorted once the file is read, and
// chunks of text holding all their texts, so that 100,000 rows of 20 cells stay small next to
// the grid built from them. Shared strings stay shared; numbers stay numbers until asked for,
// because the style that may make one a date can come after the cell. Only cells holding a
// value count towards the used size; columns past SheetGrid::kMaxColumns are counted but not
// kept.
//
// A hostile file can declare far more than it holds: one long text shown by thousands of cells,
// millions of empty shared strings, a cell of blanks repeated without end. The store refuses
// such a file (Refusal() says why) as soon as it would hold more than a sheet needs, and
// Finish() refuses it before any grid is built when the texts its cells show would make the
// grid hold more than SheetGrid::kMaxTextBytes.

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
  // The longest text one cell keeps; a longer one is cut between two characters.
  static constexpr std::size_t kMaxCellBytes = (1u << 24) - 1;
  // A workbook shares no more strings than its cells could show.
  static constexpr std::size_t kMaxSharedStrings = kMaxCells;
  // The style of a number that has none (freexl gives its dates as texts already).
  static constexpr std::uint32_t kNoStyle = 0xFFFF;

  // Appends `piece` to a cell's text being read, but not much beyond what AddText keeps, so
  // that a cell of endless pieces costs no more than the longest cell.
  static void AppendToCell(std::string& text, std::string_view piece);

  // Rows and columns from 0 here, as the file formats count them. UTF-8 texts.
  void AddText(int row, int column, std::string_view text);
  void AddShared(int row, int column, std::size_t index);
  void AddNumber(int row, int column, double value, std::uint32_t style);
  void AddBool(int row, int column, bool value);
  // A cell holding a value that is not kept (past the columns read): it still counts towards
  // the used size.
  void NoteUsed(int row, int column);

  // A shared string: an xlsx file's, or a text that many cells of a repeat show. Its index is
  // for AddShared.
  void AddSharedString(std::string_view text);
  [[nodiscard]] std::size_t SharedStringCount() const { return shared_.size(); }

  void SetStyleDateKinds(std::vector<DateKind> kinds) { styleDates_ = std::move(kinds); }
  void SetDate1904(bool on) { date1904_ = on; }

  // The Korean message why the file is refused, once it is; null until then. Nothing is
  // added after a refusal.
  [[nodiscard]] const char* Refusal() const { return refusal_; }
  [[nodiscard]] bool Refused() const { return refusal_ != nullptr; }

  // Room for about this many cells, when the file says how many it holds (spares the copies
  // and the slack of a growing list).
  void Reserve(std::size_t cells);

  // Sorts the cells (a later value of the same cell wins) and builds the row index. Call once,
  // after the file is read and before the cells are asked for. False when the file is refused
  // (before or here).
  [[nodiscard]] bool Finish();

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
      std::uint64_t ref;  // Text: a TextRef; Shared: index; Bool: 0 or 1
    };
  };
  static_assert(sizeof(Cell) == 16);

  // Where a text lies in the chunks: chunk << 44 | offset << 24 | length.
  using TextRef = std::uint64_t;
  [[nodiscard]] static std::size_t Length(TextRef ref) {
    return static_cast<std::size_t>(ref & kMaxCellBytes);
  }
  [[nodiscard]] std::string TextOf(TextRef ref) const;
  bool StoreText(std::string_view text, TextRef* ref);

  bool Keep(int row, int column);
  void Refuse(const char* message);

  std::vector<Cell> cells_;
  // Texts in chunks of 1 MB that never move (a text longer than a chunk gets one of its own),
  // rather than one buffer that copies itself and leaves up to half its size unused as it grows.
  std::vector<std::string> texts_;
  std::size_t textBytes_ = 0;
  std::vector<TextRef> shared_;
  std::vector<DateKind> styleDates_;
  std::vector<std::uint32_t> rowStart_;  // row r's cells are cells_[rowStart_[r], rowStart_[r + 1])
  bool date1904_ = false;
  int lastRow_ = -1;
  int lastColumn_ = -1;
  const char* refusal_ = nullptr;
};
