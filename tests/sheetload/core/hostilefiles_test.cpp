// Files as careless or hostile writers make them, written here by the test: CSV line ends,
// quotes and encodings, NUL bytes, a cell longer than a cell may be, and workbooks that would
// take far more memory or time than their size suggests. Those are read in a child process
// held to 1.5 GB of address space and 60 s of CPU, so that an abort, a runaway allocation or
// an endless walk shows as the child's death instead of taking the test run down.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sheetload/core/cellstore.h"
#include "sheetload/core/readerror.h"
#include "sheetload/core/workbookreader.h"

namespace {

namespace fs = std::filesystem;
using Parts = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The smallest package each reader takes for a workbook.
Parts Xlsx(const std::string& sheetData, const std::string& sharedStrings) {
  return {
      {"xl/workbook.xml",
       "<workbook "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
       "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships>"
       "<Relationship Id=\"rId1\" Type=\"http://x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"http://x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
       "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"},
      {"xl/sharedStrings.xml", "<sst>" + sharedStrings + "</sst>"}};
}

Parts Ods(const std::string& rows) {
  return {
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
      {"content.xml",
       "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:"
       "spreadsheet>"
       "<table:table table:name=\"S\">" +
           rows + "</table:table></office:spreadsheet></office:body></office:document-content>"}};
}

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sheetload_hostile_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string WriteZip(const std::string& name, const Parts& parts) const {
    const std::string path = (folder_ / name).string();
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(archive, nullptr);
    if (!archive) return path;
    for (const auto& [part, bytes] : parts) {
      zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      const zip_int64_t index = zip_file_add(archive, part.c_str(), source, ZIP_FL_OVERWRITE);
      EXPECT_GE(index, 0) << part;
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    EXPECT_EQ(zip_close(archive), 0) << name;
    return path;
  }

  fs::path folder_;
};

long VmSizeBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::atol(line.c_str() + 7) * 1024L;
  }
  return 0;
}

// Reads `path` in a child process with at most 1.5 GB of address space (or, with `headroom`,
// only that much more than the child already has) and 60 s of CPU. Gives "read R x C, longest
// N" or "refused: message", or how the child died.
std::string ReadLimited(const std::string& path, std::size_t headroom = 0) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeEnds[0]);
    const rlim_t space = headroom ? static_cast<rlim_t>(VmSizeBytes()) + headroom : 1536ull << 20;
    const rlimit memory{space, space};
    const rlimit cpu{60, 60};
    ::setrlimit(RLIMIT_AS, &memory);
    ::setrlimit(RLIMIT_CPU, &cpu);
    // Nothing may leave the child: it would go on running the tests after this one.
    std::string report = "threw";
    try {
      SheetGrid grid;
      std::string error;
      if (ReadWorkbook(path, grid, nullptr, &error)) {
        std::size_t longest = 0;
        for (int r = 1; r <= grid.RowCount(); ++r) {
          for (int c = 1; c <= grid.ColumnCount(); ++c)
            longest = std::max(longest, grid.Cell(r, c).size());
        }
        report = "read " + std::to_string(grid.RowCount()) + " x " +
                 std::to_string(grid.ColumnCount()) + ", longest " + std::to_string(longest);
      } else {
        report = "refused: " + error;
      }
    } catch (...) {
    }
    const ssize_t written = ::write(pipeEnds[1], report.data(), report.size());
    ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
  return report;
}

TEST_F(HostileFiles, CsvRowsEndWhereTheirLinesEnd) {
  // CP949 bytes of "김철수" and "부산".
  const std::string kimCp949 = "\xB1\xE8\xC3\xB6\xBC\xF6";
  const std::string busanCp949 = "\xBA\xCE\xBB\xEA";
  const Rows customers = {{"name", "phone"},
                          {"Kim 5\" TV", "010-1111-2222"},
                          {"Lee", "010-2222-3333"},
                          {"Park", "010-3333-4444"},
                          {"Choi", "010-4444-5555"}};
  const auto lines = [](const std::string& end) {
    return "name,phone" + end + "Kim 5\" TV,010-1111-2222" + end + "Lee,010-2222-3333" + end +
           "Park,010-3333-4444" + end + "Choi,010-4444-5555" + end;
  };
  struct Case {
    const char* name;
    std::string bytes;
    Rows rows;
  };
  const Case cases[] = {
      // A quote inside an unquoted field is a character of the field, whatever ends the lines.
      {"quote in a field, CR", lines("\r"), customers},
      {"quote in a field, LF", lines("\n"), customers},
      {"quote in a field, CR LF", lines("\r\n"), customers},
      {"quote in the last field, CR", "a,5\"\rb,c\r", {{"a", "5\""}, {"b", "c"}}},
      // Inside quotes a CR is part of the cell, and doubled quotes are one.
      {"quoted CR, CR", "\"a\rb\",c\rd,e\r", {{"a b", "c"}, {"d", "e"}}},
      {"doubled quotes, CR", "\"say \"\"hi\"\"\",x\ry,z", {{"say \"hi\"", "x"}, {"y", "z"}}},
      // A file that is not UTF-8 as a whole is decided line by line.
      {"UTF-8 line, then CP949",
       "홍길동,서울\n" + kimCp949 + "," + busanCp949 + "\n",
       {{"홍길동", "서울"}, {"김철수", "부산"}}},
      {"CP949 line, then UTF-8",
       kimCp949 + "," + busanCp949 + "\r\n홍길동,서울\r\n",
       {{"김철수", "부산"}, {"홍길동", "서울"}}},
  };
  for (const Case& c : cases) {
    SheetGrid grid;
    std::string error;
    ASSERT_TRUE(ReadWorkbook(Write("case.csv", c.bytes), grid, nullptr, &error))
        << c.name << ": " << error;
    if (grid.RowCount() != static_cast<int>(c.rows.size())) {
      ADD_FAILURE() << c.name << ": " << grid.RowCount() << " rows";
      continue;
    }
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      for (std::size_t k = 0; k < c.rows[r].size(); ++k) {
        EXPECT_EQ(grid.Cell(static_cast<int>(r) + 1, static_cast<int>(k) + 1), c.rows[r][k])
            << c.name << " row " << r + 1 << " column " << k + 1;
      }
    }
  }
}

TEST_F(HostileFiles, ANulByteMakesATextFileNoSheetWhereverItIs) {
  const std::string head = "이름,전화\n";
  const std::string nul("x\0y,1\n", 6);
  std::string filler;
  while (filler.size() < 70'000) filler += "홍길동,010-1234-5678\n";
  for (const auto& [name, bytes] :
       {std::pair<const char*, std::string>{"early", head + nul + filler},
        std::pair<const char*, std::string>{"late", head + filler + nul}}) {
    SheetGrid grid;
    std::string error;
    EXPECT_FALSE(
        ReadWorkbook(Write(std::string(name) + ".csv", std::string(bytes)), grid, nullptr, &error))
        << name;
    EXPECT_EQ(error, readerror::kNotWorkbook) << name;
  }
}

// A cell past the longest one kept is cut between two characters, in every reader.
TEST_F(HostileFiles, AnOverlongCellIsCutBetweenCharacters) {
  // One ASCII letter first, so that three-byte characters do not end on the limit by chance.
  const std::size_t characters = CellStore::kMaxCellBytes / 3 + 100'000;
  const std::string text = "a" + Repeat("가", characters);
  const std::string kept = "a" + Repeat("가", (CellStore::kMaxCellBytes - 1) / 3);
  ASSERT_NE(kept.size(), CellStore::kMaxCellBytes);
  const std::pair<const char*, std::string> files[] = {
      {"csv", Write("long.csv", text + ",b\n")},
      {"xlsx",
       WriteZip("long.xlsx",
                Xlsx("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text +
                         "</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>b</t></is></c></row>",
                     ""))},
  };
  for (const auto& [kind, path] : files) {
    SheetGrid grid;
    std::string error;
    ASSERT_TRUE(ReadWorkbook(path, grid, nullptr, &error)) << kind << ": " << error;
    EXPECT_EQ(grid.Cell(1, 1).size(), kept.size()) << kind;
    EXPECT_TRUE(grid.Cell(1, 1) == kept)
        << kind << " ends in " << grid.Cell(1, 1).substr(grid.Cell(1, 1).size() - 4);
    EXPECT_EQ(grid.Cell(1, 2), "b") << kind;
  }
}

TEST_F(HostileFiles, WorkbooksThatWouldExplodeAreBoundedInMemoryAndTime) {
  const std::string megabyteOfBlanks = Repeat("<text:s text:c=\"1024\"/>", 1024);
  const std::string tooMuch = std::string("refused: ") + readerror::kTooMuchText;
  const std::string tooLarge = std::string("refused: ") + readerror::kTooLarge;
  const std::string longest = std::to_string(CellStore::kMaxCellBytes);

  // 50 million empty shared strings; the blanks between them vary so that the part deflates
  // no better than a real one and the container check lets it through.
  std::string emptyStrings;
  {
    std::mt19937 random(7);
    const std::string eight = Repeat("<si/>", 8);
    emptyStrings.reserve(6'250'000 * (eight.size() + 1));
    for (int i = 0; i < 6'250'000; ++i) emptyStrings += eight + ((random() & 1) ? " " : "\n");
  }
  struct Case {
    const char* name;
    std::string path;
    std::string outcome;
  };
  const Case cases[] = {
      // 2,000 cells showing one shared string of 1 MB: 2 GB as grid texts.
      {"one shared string of 1 MB in 2,000 cells",
       WriteZip("shared.xlsx",
                Xlsx(Repeat("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>", 1000),
                     "<si><t>" + std::string(1 << 20, 'x') + "</t></si>")),
       tooMuch},
      {"a cell of 1 MB in a row repeated 2,000 times",
       WriteZip(
           "rows.ods",
           Ods("<table:table-row table:number-rows-repeated=\"2000\"><table:table-cell><text:p>" +
               megabyteOfBlanks + "x</text:p></table:table-cell></table:table-row>")),
       tooMuch},
      // 1.6 GB of blanks in one cell: kept up to the longest cell.
      {"blanks repeated in one cell",
       WriteZip("blanks.ods",
                Ods("<table:table-row><table:table-cell><text:p>" + Repeat(megabyteOfBlanks, 1600) +
                    "x</text:p></table:table-cell></table:table-row>")),
       "read 1 x 1, longest " + longest},
      // Under the bound: 250 MB of text in 250 cells is read.
      {"250 cells of 1 MB",
       WriteZip("heavy.ods",
                Ods(Repeat("<table:table-row><table:table-cell><text:p>" + megabyteOfBlanks +
                               "x</text:p></table:table-cell>"
                               "</table:table-row>",
                           250))),
       "read 250 x 1, longest 1048577"},
      {"50 million empty shared strings",
       WriteZip("empty.xlsx", Xlsx("<row><c t=\"s\"><v>1</v></c></row>", emptyStrings)), tooLarge},
      // Repeats far beyond the columns that are read: nothing to keep, a million rows to walk.
      {"repeated cells beyond column 100",
       WriteZip("wide.ods", Ods("<table:table-row table:number-rows-repeated=\"1048576\">"
                                "<table:table-cell table:number-columns-repeated=\"100\"/>"
                                "<table:table-cell office:value-type=\"float\" office:value=\"1\" "
                                "table:number-columns-repeated=\"16284\"/></table:table-row>")),
       tooLarge},
  };
  emptyStrings = std::string();
  for (const Case& c : cases) {
    EXPECT_LT(fs::file_size(c.path), 16u << 20) << c.name;  // small files, all of them
    EXPECT_EQ(ReadLimited(c.path), c.outcome) << c.name;
  }
  // Memory that runs out while reading is a refusal too, wherever it runs out. (Memory that
  // earlier tests freed is still the process's and serves the read too; the 500 MB this file
  // needs is far more than that.)
  const std::string starved = ReadLimited(cases[3].path, 64u << 20);
  EXPECT_EQ(starved.rfind("refused: ", 0), 0u) << starved;
}

}  // namespace
