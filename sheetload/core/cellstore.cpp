#include "sheetload/core/cellstore.h"

#include <algorithm>

#include "sheetload/core/readerror.h"
#include "sheetload/core/sheetgrid.h"

namespace {

constexpr std::size_t kChunk = 1u << 20;

// `text` cut to at most `maxBytes` bytes, before the character the cut would split.
std::string_view CutBetweenCharacters(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // text[end] is the first byte left out; while it continues a character, that character
  // started before the cut and goes too (at most three steps in UTF-8).
  for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
       ++step)
    --end;
  return text.substr(0, end);
}

}  // namespace

void CellStore::AppendToCell(std::string& text, std::string_view piece) {
  // A few bytes past the longest cell, so that the cut can still see where a character ends.
  constexpr std::size_t kRoom = kMaxCellBytes + 4;
  if (text.size() >= kRoom) return;
  text.append(piece.substr(0, kRoom - text.size()));
}

void CellStore::Refuse(const char* message) {
  if (!refusal_) refusal_ = message;
}

bool CellStore::Keep(int row, int column) {
  if (row < 0 || column < 0 || refusal_) return false;
  if (cells_.size() >= kMaxCells) {
    Refuse(readerror::kTooLarge);
    return false;
  }
  lastRow_ = std::max(lastRow_, row);
  lastColumn_ = std::max(lastColumn_, column);
  return column < SheetGrid::kMaxColumns;
}

void CellStore::NoteUsed(int row, int column) {
  if (row < 0 || column < 0 || refusal_) return;
  lastRow_ = std::max(lastRow_, row);
  lastColumn_ = std::max(lastColumn_, column);
}

void CellStore::Reserve(std::size_t cells) {
  // Only a hint: a file may claim more than it holds, so the room asked for stays bounded.
  if (!cells_.empty()) return;
  cells_.reserve(std::min<std::size_t>(cells, 8'000'000));
}

bool CellStore::StoreText(std::string_view text, TextRef* ref) {
  text = CutBetweenCharacters(text, kMaxCellBytes);
  if (textBytes_ + text.size() > SheetGrid::kMaxTextBytes) {
    Refuse(readerror::kTooMuchText);
    return false;
  }
  if (texts_.empty() || texts_.back().size() + text.size() > kChunk) {
    texts_.emplace_back();
    texts_.back().reserve(std::max(kChunk, text.size()));
  }
  std::string& chunk = texts_.back();
  *ref = (static_cast<std::uint64_t>(texts_.size() - 1) << 44) |
         (static_cast<std::uint64_t>(chunk.size()) << 24) | text.size();
  chunk.append(text);
  textBytes_ += text.size();
  return true;
}

std::string CellStore::TextOf(TextRef ref) const {
  if (Length(ref) == 0) return {};
  return texts_[static_cast<std::size_t>(ref >> 44)].substr(
      static_cast<std::size_t>((ref >> 24) & 0xFFFFF), Length(ref));
}

void CellStore::AddText(int row, int column, std::string_view text) {
  // An empty text is no value: a spreadsheet program keeps no such cell either.
  if (text.empty() || !Keep(row, column)) return;
  Cell cell{static_cast<std::uint32_t>(row), static_cast<std::uint8_t>(column), Kind::Text, 0, {}};
  if (!StoreText(text, &cell.ref)) return;
  cells_.push_back(cell);
}

void CellStore::AddSharedString(std::string_view text) {
  if (refusal_) return;
  if (shared_.size() >= kMaxSharedStrings) {
    Refuse(readerror::kTooLarge);
    return;
  }
  TextRef ref = 0;
  if (!text.empty() && !StoreText(text, &ref)) return;
  shared_.push_back(ref);
}

void CellStore::AddShared(int row, int column, std::size_t index) {
  if (index < shared_.size() && Length(shared_[index]) == 0) return;
  if (!Keep(row, column)) return;
  Cell cell{
      static_cast<std::uint32_t>(row), static_cast<std::uint8_t>(column), Kind::Shared, 0, {}};
  cell.ref = index;
  cells_.push_back(cell);
}

void CellStore::AddNumber(int row, int column, double value, std::uint32_t style) {
  if (!Keep(row, column)) return;
  Cell cell{static_cast<std::uint32_t>(row),
            static_cast<std::uint8_t>(column),
            Kind::Number,
            static_cast<std::uint16_t>(std::min<std::uint32_t>(style, kNoStyle)),
            {}};
  cell.number = value;
  cells_.push_back(cell);
}

void CellStore::AddBool(int row, int column, bool value) {
  if (!Keep(row, column)) return;
  Cell cell{static_cast<std::uint32_t>(row), static_cast<std::uint8_t>(column), Kind::Bool, 0, {}};
  cell.ref = value ? 1 : 0;
  cells_.push_back(cell);
}

bool CellStore::Finish() {
  if (refusal_) return false;
  const auto before = [](const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  };
  if (!std::is_sorted(cells_.begin(), cells_.end(), before)) {
    std::stable_sort(cells_.begin(), cells_.end(), before);
  }
  // Of two values for one cell the later wins.
  auto out = cells_.begin();
  for (auto it = cells_.begin(); it != cells_.end(); ++it) {
    if (out != cells_.begin() && (out - 1)->row == it->row && (out - 1)->column == it->column) {
      *(out - 1) = *it;
    } else {
      *out++ = *it;
    }
  }
  // No shrinking: the room reserved and never written was never given memory either, while a
  // shrink would copy every cell.
  cells_.erase(out, cells_.end());

  // What the grid would hold: a text stored once may be shown by thousands of cells.
  std::uint64_t shown = 0;
  for (const Cell& cell : cells_) {
    if (cell.kind == Kind::Text) {
      shown += Length(cell.ref);
    } else if (cell.kind == Kind::Shared && cell.ref < shared_.size()) {
      shown += Length(shared_[static_cast<std::size_t>(cell.ref)]);
    }
  }
  if (shown > SheetGrid::kMaxTextBytes) {
    Refuse(readerror::kTooMuchText);
    return false;
  }

  rowStart_.assign(static_cast<std::size_t>(lastRow_ + 2), 0);
  std::size_t i = 0;
  for (int r = 0; r <= lastRow_ + 1; ++r) {
    while (i < cells_.size() && cells_[i].row < static_cast<std::uint32_t>(r)) ++i;
    rowStart_[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(i);
  }
  return true;
}

std::string CellStore::CellText(int row, int column) const {
  --row;
  --column;
  if (row < 0 || row > lastRow_ || column < 0 || rowStart_.empty()) return {};
  const auto first = cells_.begin() + rowStart_[static_cast<std::size_t>(row)];
  const auto last = cells_.begin() + rowStart_[static_cast<std::size_t>(row) + 1];
  const auto it = std::lower_bound(first, last, static_cast<std::uint32_t>(column),
                                   [](const Cell& c, std::uint32_t col) { return c.column < col; });
  if (it == last || it->column != static_cast<std::uint32_t>(column)) return {};
  switch (it->kind) {
    case Kind::Text:
      return TextOf(it->ref);
    case Kind::Shared:
      return it->ref < shared_.size() ? TextOf(shared_[static_cast<std::size_t>(it->ref)])
                                      : std::string();
    case Kind::Bool:
      return it->ref ? "TRUE" : "FALSE";
    case Kind::Number: {
      const DateKind kind =
          it->style < styleDates_.size() ? styleDates_[it->style] : DateKind::None;
      return kind == DateKind::None ? NumberText(it->number)
                                    : DateSerialText(it->number, kind, date1904_);
    }
  }
  return {};
}
