#pragma once
// What a preview (a dry run) shows beside its counts: the first rows as they would be stored,
// each with its sheet row and the values of the fields the office mapped, so that a title row
// about to become a customer, or a column landing in the wrong field, is seen before anything
// is written.

#include <set>
#include <string>
#include <vector>

#include "common/db/database.h"
#include "sheetload/core/conversionreport.h"
#include "sheetload/core/sheetgrid.h"
#include "sheetload/core/tablecolumns.h"

struct PreviewRows {
  std::vector<std::string> fields;  // the mapped fields, in the insert's order
  struct Row {
    int sheetRow = 0;
    std::vector<std::string> values;  // one per field; empty for no value
  };
  std::vector<Row> rows;
};

class PreviewCollector final {
 public:
  static constexpr int kRows = 20;
  // The fields named in the grid's mapping row.
  explicit PreviewCollector(const SheetGrid& grid, int limit = kRows);

  // A converted row (the conversion's sink passes it on); rows past the limit are ignored.
  void Add(int sheetRow, const std::vector<TableColumn>& columns, const DbParams& values);
  [[nodiscard]] const PreviewRows& Rows() const { return rows_; }

 private:
  std::set<std::string> mapped_;
  std::vector<std::size_t> shown_;  // indexes into the insert's columns
  int limit_;
  PreviewRows rows_;
};

// Whether the conversion left out a row or value the office gave: a sheet row with no text
// at all (an exported sheet's empty first row) is no loss.
[[nodiscard]] bool LeftOutWhatWasGiven(const ConversionReport& report, const SheetGrid& grid);
