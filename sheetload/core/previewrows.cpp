/*
 * Collects the first rows of a conversion as they will be inserted, and judges whether rejected
 * entries cost the user any data. The constructor records the names the grid maps to. The first
 * Add picks which insert columns to show from those names. Every Add then keeps one value per
 * shown column until the limit is reached. LeftOutWhatWasGiven stands apart and reads only the
 * report and the grid.
 */
#include "sheetload/core/previewrows.h"

#include <algorithm>

// Grid columns are numbered from 1. An unmapped column has an empty mapping and adds nothing, and
// a name mapped twice is kept once by the set.
PreviewCollector::PreviewCollector(const SheetGrid& grid, int limit) : limit_(limit) {
  for (int c = 1; c <= grid.ColumnCount(); ++c)
    if (!grid.Mapping(c).empty()) mapped_.insert(grid.Mapping(c));
}

void PreviewCollector::Add(int sheetRow, const std::vector<TableColumn>& columns,
                           const DbParams& values) {
  // A limit of 0 or less keeps no row at all.
  if (static_cast<int>(rows_.rows.size()) >= limit_) return;
  // The shown columns are fixed from the first row's column list, so later rows are read by the
  // same indexes.
  if (rows_.rows.empty()) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (mapped_.count(columns[i].name)) {
        shown_.push_back(i);
        rows_.fields.push_back(columns[i].name);
      }
  }
  PreviewRows::Row row;
  row.sheetRow = sheetRow;
  for (const std::size_t i : shown_)
    row.values.push_back(i < values.size() ? values[i].value_or("") : "");
  rows_.rows.push_back(std::move(row));
}

namespace {

bool RowIsEmpty(const SheetGrid& grid, int row) {
  // A row outside the grid counts as not empty, so a rejection pointing there is treated as a
  // loss.
  if (row < 1 || row > grid.RowCount()) return false;
  for (int c = 1; c <= grid.ColumnCount(); ++c) {
    const std::string& text = grid.Cell(row, c);
    if (std::any_of(text.begin(), text.end(),
                    [](char ch) { return ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n'; }))
      return false;
  }
  return true;
}

}  // namespace

bool LeftOutWhatWasGiven(const ConversionReport& report, const SheetGrid& grid) {
  return std::any_of(report.rejected.begin(), report.rejected.end(),
                     [&](const RejectedValue& entry) {
                       // A rejected value (column not 0) always counts. A rejected whole row
                       // (column 0) counts only if its sheet row holds text other than space, tab,
                       // CR or LF: {row 1, column 0} over a blank row 1 is no loss.
                       return entry.column != 0 || !RowIsEmpty(grid, entry.row);
                     });
}
