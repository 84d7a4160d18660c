// The grid keeps a row's texts together and writes a changed row again elsewhere: every cell
// must read back what was set last, whatever the order of the edits, the lengths of the texts
// and the clean-ups in between.

#include "sheetload/core/sheetgrid.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The grid beside a plain table of the same cells.
class GridAndModel {
 public:
  GridAndModel(int rows, int columns)
      : columns_(columns),
        model_(static_cast<std::size_t>(rows),
               std::vector<std::string>(static_cast<std::size_t>(columns))) {
    grid_.Reset(rows, columns);
  }
  void Set(int row, int column, const std::string& text) {
    grid_.SetCell(row, column, text);
    model_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = text;
  }
  // Every cell agrees with the model; the first difference is reported.
  ::testing::AssertionResult Agrees() const {
    if (grid_.RowCount() != static_cast<int>(model_.size()) || grid_.ColumnCount() != columns_)
      return ::testing::AssertionFailure()
             << "size " << grid_.RowCount() << " x " << grid_.ColumnCount();
    for (int r = 1; r <= grid_.RowCount(); ++r) {
      for (int c = 1; c <= columns_; ++c) {
        const std::string& want =
            model_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
        if (grid_.Cell(r, c) != want)
          return ::testing::AssertionFailure()
                 << "cell " << r << "," << c << " holds " << grid_.Cell(r, c).size()
                 << " bytes, not " << want.size();
      }
    }
    return ::testing::AssertionSuccess();
  }
  SheetGrid& Grid() { return grid_; }

 private:
  int columns_;
  SheetGrid grid_;
  std::vector<std::vector<std::string>> model_;
};

std::string Text(std::size_t length, char fill) { return std::string(length, fill); }

TEST(SheetGridTest, EveryCellReadsBackWhatWasSetLast) {
  // Lengths across the one-, two- and three-byte length marks and past a whole chunk.
  const std::size_t lengths[] = {0, 1, 7, 127, 128, 300, 16383, 16384, (1u << 20) + 5};
  struct Step {
    int row, column;
    std::size_t length;
    char fill;
  };
  // Row by row as a reader fills it, then edits of earlier rows (which move them), a cell
  // emptied, the same text again, the last column, and cells that outgrow and shrink.
  const std::vector<Step> steps = {
      {1, 1, 7, 'a'},     {1, 3, 128, 'b'},   {1, 2, 1, 'c'},       {2, 1, 300, 'd'},
      {2, 4, 16384, 'e'}, {1, 2, 16383, 'f'}, {1, 1, 0, 'g'},       {2, 4, 16384, 'e'},
      {3, 4, 127, 'h'},   {3, 4, 1, 'i'},     {2, 1, 1048581, 'j'}, {1, 4, 7, 'k'},
      {3, 1, 0, 'l'},     {2, 1, 0, 'm'},     {1, 3, 0, 'n'},
  };
  GridAndModel grid(4, 4);
  for (const Step& s : steps) {
    grid.Set(s.row, s.column, Text(s.length, s.fill));
    ASSERT_TRUE(grid.Agrees()) << "after setting " << s.row << "," << s.column;
  }

  // Many edits all over: the rows they leave behind are reclaimed on the way.
  std::mt19937 random(7);
  GridAndModel busy(50, 6);
  for (int i = 0; i < 6000; ++i) {
    const int row = 1 + static_cast<int>(random() % 50);
    const int column = 1 + static_cast<int>(random() % 6);
    const std::size_t length = lengths[random() % 8];
    busy.Set(row, column, Text(length, static_cast<char>('a' + i % 26)));
    if (i % 499 == 0) {
      ASSERT_TRUE(busy.Agrees()) << "after edit " << i;
    }
  }
  EXPECT_TRUE(busy.Agrees());
}

TEST(SheetGridTest, OutsideTheGridNothingIsReadOrWritten) {
  GridAndModel grid(2, 3);
  grid.Set(2, 3, "x");
  for (const auto& [row, column] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 4}, {-1, -1}}) {
    grid.Grid().SetCell(row, column, "outside");
    EXPECT_EQ(grid.Grid().Cell(row, column), "") << row << "," << column;
  }
  EXPECT_TRUE(grid.Agrees());
  grid.Grid().Reset(1, 1);
  EXPECT_EQ(grid.Grid().Cell(1, 1), "");
}

}  // namespace
