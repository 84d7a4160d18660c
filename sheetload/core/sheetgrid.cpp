#include "sheetload/core/sheetgrid.h"

#include <algorithm>

namespace {
const std::string kEmpty;
}

void SheetGrid::Reset(int rows, int columns) {
  rows_ = std::max(rows, 0);
  columns_ = std::clamp(columns, 0, kMaxColumns);
  cells_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), std::string());
  cells_.shrink_to_fit();
  mapping_.assign(static_cast<std::size_t>(columns_), kUnmapped);
}

const std::string& SheetGrid::Cell(int row, int column) const {
  if (!Inside(row, column)) return kEmpty;
  return cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
}

void SheetGrid::SetCell(int row, int column, std::string text) {
  if (!Inside(row, column)) return;
  cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)] = std::move(text);
}

const std::string& SheetGrid::Mapping(int column) const {
  if (column < 1 || column > columns_) return kEmpty;
  return mapping_[column - 1];
}

void SheetGrid::SetMapping(int column, std::string field) {
  if (column < 1 || column > columns_) return;
  mapping_[column - 1] = std::move(field);
}

void SheetGrid::RemoveFirstRow() {
  if (rows_ == 0) return;
  cells_.erase(cells_.begin(), cells_.begin() + columns_);
  --rows_;
}
