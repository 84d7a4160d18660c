#include "sheetload/core/sheetgrid.h"

#include <algorithm>
#include <cstring>

namespace {

const std::string kEmpty;

// Rows are gathered in chunks of this size (a longer row gets one of its own): no chunk is
// ever copied to grow, and a chunk's room not written yet costs no memory.
constexpr std::size_t kChunk = 1u << 20;

// A length in 7-bit groups, lowest first; all but the last byte carry the high bit.
struct LengthBytes {
  explicit LengthBytes(std::size_t n) {
    while (n >= 0x80) {
      bytes[size++] = static_cast<char>((n & 0x7F) | 0x80);
      n >>= 7;
    }
    bytes[size++] = static_cast<char>(n);
  }
  [[nodiscard]] std::string_view View() const { return {bytes, size}; }
  char bytes[10];
  std::size_t size = 0;
};

std::size_t ReadLength(std::string_view bytes, std::size_t& pos) {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[pos++]);
    n |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return n;
  }
}

// Where `count` cells starting at `pos` end.
std::size_t SkipCells(std::string_view row, std::size_t pos, int count) {
  for (int c = 0; c < count; ++c) {
    const std::size_t length = ReadLength(row, pos);
    pos += length;
  }
  return pos;
}

}  // namespace

void SheetGrid::Reset(int rows, int columns) {
  rows_ = std::max(rows, 0);
  columns_ = std::clamp(columns, 0, kMaxColumns);
  rowRefs_.assign(static_cast<std::size_t>(rows_), RowRef{kNoRow, 0});
  rowRefs_.shrink_to_fit();
  chunks_.clear();
  chunks_.shrink_to_fit();
  usedBytes_ = 0;
  leftBytes_ = 0;
  mapping_.assign(static_cast<std::size_t>(columns_), kUnmapped);
}

std::string_view SheetGrid::RowFrom(RowRef ref) const {
  return std::string_view(chunks_[ref.chunk]).substr(ref.offset);
}

std::string SheetGrid::Cell(int row, int column) const {
  if (!Inside(row, column)) return {};
  const RowRef ref = rowRefs_[static_cast<std::size_t>(row - 1)];
  if (ref.chunk == kNoRow) return {};
  const std::string_view bytes = RowFrom(ref);
  std::size_t pos = SkipCells(bytes, 0, column - 1);
  const std::size_t length = ReadLength(bytes, pos);
  return std::string(bytes.substr(pos, length));
}

void SheetGrid::SetCell(int row, int column, std::string text) {
  if (!Inside(row, column)) return;
  RowRef& ref = rowRefs_[static_cast<std::size_t>(row - 1)];
  const LengthBytes length(text.size());
  const std::size_t cellSize = length.size + text.size();
  if (ref.chunk == kNoRow) {
    if (text.empty()) return;
    std::string bytes(static_cast<std::size_t>(column - 1), '\0');
    bytes += length.View();
    bytes += text;
    bytes.append(static_cast<std::size_t>(columns_ - column), '\0');
    ref = Place(bytes);
    usedBytes_ += bytes.size();
    return;
  }

  // The cell's place in its row, and the row's end.
  const std::string_view bytes = RowFrom(ref);
  const std::size_t cellStart = SkipCells(bytes, 0, column - 1);
  const std::size_t cellEnd = SkipCells(bytes, cellStart, 1);
  const std::size_t rowEnd = SkipCells(bytes, cellEnd, columns_ - column);
  // Equal sizes mean equal length bytes: only the texts are compared.
  if (cellEnd - cellStart == cellSize && bytes.substr(cellStart + length.size, text.size()) == text)
    return;
  const std::size_t newSize = rowEnd - (cellEnd - cellStart) + cellSize;
  usedBytes_ = usedBytes_ - rowEnd + newSize;

  std::string& chunk = chunks_[ref.chunk];
  const bool last = ref.chunk + 1 == chunks_.size() && ref.offset + rowEnd == chunk.size();
  if (last && ref.offset + newSize <= chunk.capacity()) {
    // The row written last (a reader filling the grid row by row): changed where it lies. The
    // chunk has the room, so it does not move.
    const std::size_t at = ref.offset + cellStart;
    if (newSize > rowEnd) chunk.resize(ref.offset + newSize);
    std::memmove(chunk.data() + at + cellSize, chunk.data() + ref.offset + cellEnd,
                 rowEnd - cellEnd);
    std::memcpy(chunk.data() + at, length.bytes, length.size);
    std::memcpy(chunk.data() + at + length.size, text.data(), text.size());
    chunk.resize(ref.offset + newSize);
    return;
  }

  std::string changed;
  changed.reserve(newSize);
  changed.append(bytes.substr(0, cellStart));
  changed += length.View();
  changed += text;
  changed.append(bytes.substr(cellEnd, rowEnd - cellEnd));
  if (last) {
    chunk.resize(ref.offset);  // the old row gives its place back at once
  } else {
    leftBytes_ += rowEnd;
  }
  ref = Place(changed);
  if (leftBytes_ > usedBytes_ && leftBytes_ > kChunk) Compact();
}

SheetGrid::RowRef SheetGrid::Place(std::string_view bytes) {
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes.size()) {
    chunks_.emplace_back();
    chunks_.back().reserve(std::max(kChunk, bytes.size()));
  }
  std::string& chunk = chunks_.back();
  const RowRef ref{static_cast<std::uint32_t>(chunks_.size() - 1),
                   static_cast<std::uint32_t>(chunk.size())};
  chunk.append(bytes);
  return ref;
}

void SheetGrid::Compact() {
  std::vector<std::string> old;
  old.swap(chunks_);
  for (RowRef& ref : rowRefs_) {
    if (ref.chunk == kNoRow) continue;
    const std::string_view bytes = std::string_view(old[ref.chunk]).substr(ref.offset);
    ref = Place(bytes.substr(0, SkipCells(bytes, 0, columns_)));
  }
  leftBytes_ = 0;
}

const std::string& SheetGrid::Mapping(int column) const {
  if (column < 1 || column > columns_) return kEmpty;
  return mapping_[column - 1];
}

void SheetGrid::SetMapping(int column, std::string field) {
  if (column < 1 || column > columns_) return;
  mapping_[column - 1] = std::move(field);
}
