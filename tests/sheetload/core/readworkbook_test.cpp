// Workbooks written by Debian's writer libraries and converters (see makebooks.py), read as the
// importer reads them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "sheetload/core/printcommand.h"
#include "sheetload/core/readerror.h"
#include "sheetload/core/workbookreader.h"

namespace {

namespace fs = std::filesystem;

class Books : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::string(
        (fs::temp_directory_path() / ("sheetload_books_" + std::to_string(::getpid()))).string());
    const std::string command =
        std::string("/usr/bin/python3 ") + SHEETLOAD_MAKEBOOKS + " '" + *folder_ + "'";
    made_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*folder_, ignored);
    delete folder_;
  }
  void SetUp() override { ASSERT_TRUE(made_) << "makebooks.py could not write the workbooks"; }

  static std::string Path(const std::string& name) { return *folder_ + "/" + name; }

  static std::string* folder_;
  static bool made_;
};
std::string* Books::folder_ = nullptr;
bool Books::made_ = false;

const std::string kLong = [] {
  std::string s;
  for (int i = 0; i < 1100; ++i) s += "가";
  return s;
}();

// The sheet "고객" as every format holds it: the active sheet, not the first; first used cell
// B2, last P7 (or further right in row 2 where the writer added cells). xlsxwriter's file
// counts its dates from 1904.
TEST_F(Books, EveryFormatGivesTheSameActiveSheet) {
  struct Cell {
    int row;
    int column;
    const char* text;
  };
  const Cell cells[] = {
      {1, 1, ""},
      {2, 1, ""},
      {2, 2, "홍길동"},
      {2, 3, "1012345678"},  // a phone typed as a number, formatted 000-0000-0000
      {2, 4, "0.5"},         // shown as 50%
      {2, 5, "2024-01-02"},
      {2, 6, "2024-01-02 13:04:05"},
      {2, 7, "첫줄  둘째줄"},  // CR LF: two blanks
      {2, 8, "3.14"},
      {2, 9, "TRUE"},
      {2, 10, "끝에 빈칸"},    // trailing blanks removed
      {2, 11, "01012345678"},  // typed as text: keeps its zero
      {2, 12, "1e+20"},
      {2, 13, "-12"},
      {2, 17, "x y"},        // a CR inside, and in xlsx kept as _x000D_
      {3, 2, "2023-12-31"},  // a custom date format with Korean words
      {3, 3, "45000"},       // a number that is no date
      {3, 4, "줄1 줄2"},     // LF made a blank, the trailing CR dropped
      {4, 2, "2022-05-06"},  // a built-in date format
      {4, 3, "13:04:05"},    // a built-in time format
      {7, 16, "마지막"},
  };
  struct Book {
    const char* file;
    const char* writer;
    int columns;
  };
  // The renamed ones carry another format's name: the content decides how they are read.
  const Book books[] = {{"openpyxl.xlsx", "openpyxl", 18}, {"xlsxwriter.xlsx", "xlsxwriter", 20},
                        {"gnumeric.xlsx", "gnumeric", 20}, {"xlwt.xls", "xlwt", 17},
                        {"gnumeric.xls", "gnumeric", 20},  {"odfpy.ods", "odfpy", 17},
                        {"gnumeric.ods", "gnumeric", 20},  {"renamed.xls", "openpyxl", 18},
                        {"renamed.ods", "xlwt", 17},       {"renamed.xlsx", "odfpy", 17}};
  for (const Book& book : books) {
    SheetGrid grid;
    std::string error;
    ASSERT_TRUE(ReadWorkbook(Path(book.file), grid, nullptr, &error)) << book.file << ": " << error;
    EXPECT_EQ(grid.RowCount(), 7) << book.file;
    EXPECT_EQ(grid.ColumnCount(), book.columns) << book.file;
    const std::string writer = book.writer;
    for (const Cell& c : cells) {
      std::string expected = c.text;
      // odfpy writes the two lines as two paragraphs, which join with one LF and no CR.
      if (writer == "odfpy" && c.row == 2 && c.column == 7) expected = "첫줄 둘째줄";
      // gnumeric writes the CR LF into its xlsx as it is, and XML reads a written line end as
      // one LF (so does Excel); Excel's own files keep the CR as _x000D_, as xlsxwriter does.
      if (std::string(book.file) == "gnumeric.xlsx" && c.row == 2 && c.column == 7)
        expected = "첫줄 둘째줄";
      // gnumeric reads xlsx escapes as plain text, so its xls and ods hold "_x000D_" itself:
      // an escape only xlsx knows.
      const std::string file = book.file;
      if ((file == "gnumeric.xls" || file == "gnumeric.ods") && c.column == 17)
        expected = "x_x000D_y";
      EXPECT_EQ(grid.Cell(c.row, c.column), expected)
          << book.file << " row " << c.row << " column " << c.column;
    }
    // Formulas give the result saved with them; openpyxl saves none, gnumeric computes them.
    const bool results = writer == "gnumeric" || writer == "xlsxwriter";
    EXPECT_EQ(grid.Cell(2, 19), results ? "3" : "") << book.file;
    EXPECT_EQ(grid.Cell(2, 20), results ? "#DIV/0!" : "") << book.file;
    // A TAB and a backslash, in xlsxwriter's file as rich text of three runs.
    const bool hasR2 = writer != "xlwt" && writer != "odfpy";
    EXPECT_EQ(grid.Cell(2, 18), hasR2 ? "a\tb\\c" : "") << book.file;
    for (int c = 1; c <= grid.ColumnCount(); ++c) EXPECT_EQ(grid.Mapping(c), SheetGrid::kUnmapped);
  }
}

TEST_F(Books, FormulaResultsInDateFormatsAreDates) {
  for (const char* file : {"formulas.xls", "formulas.xlsx", "formulas.ods"}) {
    SheetGrid grid;
    std::string error;
    ASSERT_TRUE(ReadWorkbook(Path(file), grid, nullptr, &error)) << file << ": " << error;
    EXPECT_EQ(grid.Cell(1, 1), "2024-03-15") << file;
    EXPECT_EQ(grid.Cell(1, 2), "2024-03-15 12:00:00") << file;
    EXPECT_EQ(grid.Cell(1, 3), "3") << file;
    EXPECT_EQ(grid.Cell(1, 4), "2024-03-15") << file;
  }
}

TEST_F(Books, LongCellsKeepLineBreaksAndCharactersBeyondCp949) {
  // gnumeric writes the CR as it is into its XML, where it reads as LF: one line end in its
  // xlsx, and in its ods a line end before the paragraph break.
  const std::pair<const char*, std::string> books[] = {{"openpyxl.xlsx", kLong + "\r\n끝"},
                                                       {"xlsxwriter.xlsx", kLong + "\r\n끝"},
                                                       {"gnumeric.xlsx", kLong + "\n끝"},
                                                       {"gnumeric.ods", kLong + "\n\n끝"}};
  for (const auto& [file, expected] : books) {
    SheetGrid grid;
    std::string error;
    ASSERT_TRUE(ReadWorkbook(Path(file), grid, nullptr, &error)) << file << ": " << error;
    // 2200 CP949 bytes: unchanged (compared without printing 2 kB on failure).
    EXPECT_TRUE(grid.Cell(2, 14) == expected)
        << file << " gave " << grid.Cell(2, 14).size() << " bytes";
    // An emoji has no CP949 form: the grid shows it as the sheet has it, and the conversion
    // reports the value it changes.
    EXPECT_EQ(grid.Cell(2, 15),
              "a\xF0\x9F\x98\x80"
              "b")
        << file;
  }
}

TEST_F(Books, OnlyTheFirstHundredColumnsAreRead) {
  SheetGrid grid;
  std::string error;
  ASSERT_TRUE(ReadWorkbook(Path("wide.xlsx"), grid, nullptr, &error)) << error;
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.ColumnCount(), SheetGrid::kMaxColumns);
  EXPECT_EQ(grid.Cell(1, 1), "c1");
  EXPECT_EQ(grid.Cell(1, 100), "c100");
}

TEST_F(Books, OdsRepeatedRowsAndCellsAreEachRead) {
  SheetGrid grid;
  std::string error;
  ASSERT_TRUE(ReadWorkbook(Path("repeats.ods"), grid, nullptr, &error)) << error;
  EXPECT_EQ(grid.RowCount(), 3);  // the folded empty rows after them are no used cells
  EXPECT_EQ(grid.ColumnCount(), 2);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(grid.Cell(r, c), "7") << r << "," << c;
  }
}

TEST_F(Books, CsvKeepsItsTextsInEveryEncoding) {
  for (const char* file : {"utf8.csv", "utf8bom.csv", "cp949.csv", "list.txt"}) {
    SheetGrid grid;
    std::string error;
    ASSERT_TRUE(ReadWorkbook(Path(file), grid, nullptr, &error)) << file << ": " << error;
    ASSERT_EQ(grid.RowCount(), 3) << file;
    ASSERT_EQ(grid.ColumnCount(), 3) << file;
    EXPECT_EQ(grid.Cell(1, 1), "이름") << file;  // no BOM left in front
    EXPECT_EQ(grid.Cell(2, 1), "홍길동") << file;
    EXPECT_EQ(grid.Cell(2, 2), "01012345678") << file;
    EXPECT_EQ(grid.Cell(2, 3), "여러  줄") << file;
    EXPECT_EQ(grid.Cell(3, 2), "007") << file;
    EXPECT_EQ(grid.Cell(3, 3), "끝") << file;
  }
}

TEST_F(Books, FilesThatCannotBeReadGiveTheirMessage) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"missing.xlsx", readerror::kCannotOpen},
      {"parts", readerror::kCannotOpen},  // a folder
      {"empty.xlsx", readerror::kEmpty},
      {"blank.xlsx", readerror::kEmptySheet},
      {"blank.csv", readerror::kEmptySheet},
      {"letter.docx", readerror::kNotWorkbook},
      {"truncated.xlsx", readerror::kDamaged},
      {"truncated.xls", readerror::kDamaged},
      {"noise.bin", readerror::kNotWorkbook},
      {"page.xls", readerror::kNotWorkbook},  // a web page named like a workbook
      {"notes.zip", readerror::kNotWorkbook},
      {"locked.xlsx", readerror::kEncrypted},
      {"bomb.xlsx", readerror::kBomb},
      {"liar.xlsx", readerror::kDamaged},  // inflates past the size it states
      {"far.xlsx", readerror::kTooLarge},  // one cell at row 1,048,576
  };
  for (const Case& c : cases) {
    SheetGrid grid;
    grid.Reset(2, 2);
    std::string error;
    EXPECT_FALSE(ReadWorkbook(Path(c.file), grid, nullptr, &error)) << c.file;
    EXPECT_EQ(error, c.message) << c.file;
    EXPECT_EQ(grid.RowCount(), 0) << c.file;
    EXPECT_EQ(grid.ColumnCount(), 0) << c.file;
  }
}

TEST_F(Books, ProgressIsReportedPerRowAndCanStopTheRead) {
  std::vector<int> seen;
  SheetGrid grid;
  std::string error;
  ASSERT_TRUE(ReadWorkbook(
      Path("xlwt.xls"), grid,
      [&](int row, int rows) {
        EXPECT_EQ(rows, 7);
        seen.push_back(row);
        return true;
      },
      &error));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

  EXPECT_FALSE(ReadWorkbook(
      Path("xlwt.xls"), grid, [](int row, int) { return row < 3; }, &error));
  EXPECT_EQ(error, readerror::kCancelled);
  EXPECT_EQ(grid.RowCount(), 0);
}

TEST_F(Books, PrintWritesOneEscapedLinePerRow) {
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(PrintWorkbookCommand(Path("openpyxl.xlsx"), out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "");  // row 1 is empty; trailing empty cells are left out
  EXPECT_EQ(lines[1].rfind("\t홍길동\t1012345678\t0.5\t2024-01-02\t", 0), 0u) << lines[1];
  EXPECT_TRUE(lines[1].find("\t" + kLong + "\\r\\n끝\t") != std::string::npos);
  EXPECT_TRUE(lines[1].ends_with("\tx y\ta\\tb\\\\c")) << lines[1];
  EXPECT_EQ(lines[2], "\t2023-12-31\t45000\t줄1 줄2");
  EXPECT_EQ(lines[6], std::string(15, '\t') + "마지막");

  std::ostringstream none;
  std::ostringstream message;
  EXPECT_NE(PrintWorkbookCommand(Path("bomb.xlsx"), none, message), 0);
  EXPECT_EQ(none.str(), "");
  EXPECT_EQ(message.str(), std::string(readerror::kBomb) + "\n");
}

}  // namespace
