/*
 * Tests ConvertRows and ConvertRowsJob, which write a SheetGrid's rows into the ADDR table of one
 * database shared by the suite. Each test builds a grid with MakeGrid and may pick field sizes and
 * types into a ColumnMapping with PickField. It then converts with ConversionOptions and checks
 * the ConversionReport: outcome, counts, failures per column and rejected values. Rows are read
 * back, sometimes through a second Database connection to see what was committed. The fixture's
 * fake clock, row-key counter and recording sink go into every conversion, so generated keys and
 * dates do not depend on when the test runs.
 */
#include "sheetload/core/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "common/codepage.h"
#include "common/db/database.h"
#include "sheetload/core/fieldmapping.h"
#include "sheetload/core/fieldrules.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/support/fakeclock.h"

namespace {

// The fixed moment of every conversion. Generated OIDs start "261213:101500", its date and time,
// and EDATE reads 2026-12-13.
const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 15, 0));

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Compares by numeric value, whatever text form the database returns for a number.
double Number(const DbRow& row, const char* column) { return std::stod(row.Text(column)); }

// One development database for the suite; each test starts from an empty ADDR.
class ConversionTest : public ::testing::Test {
 protected:
  // The program folder, and so the database, is made once for the whole suite.
  static void SetUpTestSuite() { folder_ = new std::string(NewProgramFolder("conversion")); }
  static void TearDownTestSuite() { delete folder_; }

  // Each test attaches its own connection and empties ADDR, so rows from an earlier test never
  // count.
  void SetUp() override {
    db_.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
    db_.ExecuteAndCommit("DELETE FROM ADDR");
  }

  ConversionReport Convert(SheetGrid& grid, const ColumnMapping& mapping,
                           const ConversionOptions& options) {
    return ConvertRows(db_, grid, mapping, options, counter_, clock_, sink_);
  }
  // Commits first, then reads in OID order. With generated keys this is the sheet's row order.
  std::vector<DbRow> Rows() {
    db_.Commit();
    return db_.Query("SELECT * FROM ADDR ORDER BY OID");
  }

  static std::string* folder_;
  Database db_;
  FakeClock clock_{kNow};
  // Counter start. The first two generated keys in a test end in 000000 and 000001.
  RowKeyCounter counter_{1000000};
  RecordingSink sink_;
};
std::string* ConversionTest::folder_ = nullptr;

TEST_F(ConversionTest, EachColumnRuleWritesItsField) {
  // "..." names no field, so its cell is ignored. MEMO appears twice, and both cells end up in the
  // one MEMO field.
  const std::vector<std::string> names = {
      "NAME",     "INAME",    "ZIP",    "MZIP",  "ADDR1",   "ADDR2", "MEMO",   "MEMO",
      "CONCERN1", "JUMINNO",  "WDATE",  "PDATE", "MONEYMM", "FLOOR", "HPHONE", "TEL1",
      "FAX",      "PYUNGOLD", "USERLV", "EXT1M", "EMAIL",   "MEMO1", "DM",     "..."};
  const std::string email50 = Repeat("e", 50);
  const std::string memo1 = Repeat("m", 120);
  // Row 2 is blank apart from spaces and is skipped. Row 3's ADDR1 is 1 + 30×2 = 61 bytes in CP949
  // and must be split.
  SheetGrid grid = MakeGrid(names, {{"홍길동",
                                     "",
                                     "123456",
                                     "12345",
                                     "서울시 강남구 역삼동",
                                     "101호",
                                     "a",
                                     "b",
                                     "",
                                     "8001011234567",
                                     "2008.06.15",
                                     "abc",
                                     "1,500",
                                     "12",
                                     "1012345678",
                                     "12345678",
                                     "031-123-4567",
                                     "33",
                                     "1,500",
                                     "1,234.5",
                                     email50,
                                     memo1,
                                     "T",
                                     "ignored"},
                                    {"   ", "", "", "", "", "", "", "", "", "", "", "",
                                     "",    "", "", "", "", "", "", "", "", "", "", ""},
                                    {"", "이매수", "",  "",     "a" + Repeat("가", 30),
                                     "", "",       "x", "친구", "80010112345678",
                                     "", "",       "",  "",     "",
                                     "", "",       "",  "",     "",
                                     "", "",       "",  ""}});
  ColumnMapping mapping;
  // Field name to the size and type letter picked for its column. PickField takes 1-based columns,
  // hence c + 1.
  const std::map<std::string, std::pair<int, std::string>> picked = {{"USERLV", {10, "N"}},
                                                                     {"EXT1M", {15, "F"}},
                                                                     {"EMAIL", {20, "C"}},
                                                                     {"MEMO1", {200, "C"}},
                                                                     {"CONCERN1", {31, "C"}}};
  for (std::size_t c = 0; c < names.size(); ++c)
    if (auto it = picked.find(names[c]); it != picked.end())
      PickField(grid, mapping, static_cast<int>(c) + 1,
                {names[c], "", it->second.first, it->second.second});

  ConversionOptions options;
  // The default area code is put in front of the eight-digit TEL1 below. The group name fills
  // CONCERN1 only where that column is not mapped.
  options.defaultAreaCode = "02";
  options.groupName = "그룹A";
  const ConversionReport report = Convert(grid, mapping, options);
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Completed);
  EXPECT_EQ(report.rowsRead, 3);
  EXPECT_EQ(report.rowsWritten, 2);
  EXPECT_EQ(report.rowsSkipped, 1);
  EXPECT_TRUE(report.failures.empty()) << ReportText(report);

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  const DbRow& a = rows[0];
  EXPECT_EQ(a.Text("OID"), "261213:101500:000000");
  EXPECT_EQ(a.Text("NAME"), "홍길동");
  EXPECT_EQ(a.Text("ZIP"), "123-456");
  // Row 1, column 3 of the grid now holds the formatted ZIP too.
  EXPECT_EQ(grid.Cell(1, 3), "123-456");  // written back into the grid
  EXPECT_EQ(a.Text("MZIP"), "12345");
  EXPECT_EQ(a.Text("ADDR1"), "서울시 강남구 역삼동");
  EXPECT_EQ(a.Text("ADDR2"), "101호");
  // Each MEMO cell is wrapped in CR LF pairs and the two are joined.
  EXPECT_EQ(a.Text("MEMO"), "\r\na\r\n\r\nb\r\n");
  EXPECT_EQ(a.Text("CONCERN1"), "");  // an empty mapped cell replaces the group name
  // A 13-digit number gets a dash after six digits. Row 3's 14-digit one is kept as typed.
  EXPECT_EQ(a.Text("JUMINNO"), "800101-1234567");
  EXPECT_EQ(a.Text("WDATE"), "2008-06-15");
  EXPECT_EQ(a.Text("EDATE"), "2026-12-13");
  EXPECT_EQ(a.Text("PDATE"), "");
  EXPECT_EQ(Number(a, "MONEYMM"), 1500);  // digits grouped by commas are one number
  EXPECT_EQ(Number(a, "FLOOR"), 12);
  EXPECT_EQ(a.Text("HPHONE"), "010)1234-5678");
  // Area codes sit right-aligned before ')': "  02)", " 031)". FAX's three-digit middle part also
  // gets a leading blank.
  EXPECT_EQ(a.Text("TEL1"), "  02)1234-5678");
  EXPECT_EQ(a.Text("FAX"), " 031) 123-4567");
  EXPECT_FALSE(a.Value("PYUNGOLD").has_value());
  EXPECT_EQ(Number(a, "USERLV"), 1500);  // type N skips commas
  EXPECT_EQ(Number(a, "EXT1M"), 1234.5);
  EXPECT_EQ(a.Text("EMAIL"), Repeat("e", 38));  // size 20: 38 bytes
  EXPECT_EQ(a.Text("MEMO1"), memo1);            // size 200 is -56: no cut
  EXPECT_EQ(a.Text("DM"), "F");                 // set after the columns
  EXPECT_EQ(a.Text("JONCHING"), "님께");
  EXPECT_EQ(a.Text("GROUP1"), "F");
  EXPECT_EQ(a.Text("GROUP6"), "F");
  EXPECT_EQ(a.Text("GROUP7"), "T");
  EXPECT_FALSE(a.Value("GROUP8").has_value());

  const DbRow& b = rows[1];
  EXPECT_EQ(b.Text("OID"), "261213:101500:000001");
  EXPECT_EQ(b.Text("INAME"), "이매수");
  EXPECT_EQ(b.Text("CONCERN1"), "친구");
  EXPECT_EQ(b.Text("JUMINNO"), "80010112345678");
  EXPECT_EQ(b.Text("MEMO"), "\r\nx\r\n");
  EXPECT_EQ(b.Text("WDATE"), "");  // a mapped date column replaces today's date, empty or not
  // No blank within 40 bytes: cut at 39 (byte 40 would split a character), rest to ADDR2.
  EXPECT_EQ(b.Text("ADDR1"), "a" + Repeat("가", 19));
  EXPECT_EQ(b.Text("ADDR2"), Repeat("가", 11));
}

TEST_F(ConversionTest, LabelsStartRowGroupAndKeys) {
  // Column 4 is mapped to "...", so its CONCERN1 values are ignored and the group name is used.
  SheetGrid grid =
      MakeGrid({"NAME", "ADDR1", "OID", "CONCERN1"},
               {{"가", "주소1", "", ""}, {"나", "", "my-key", "x"}, {"다", "주소3", "", "y"}});
  grid.SetMapping(4, "...");
  ColumnMapping mapping;
  ConversionOptions options;
  // With labels on, start position 1 and current row 2, conversion starts at sheet row 2, so "가"
  // is never written.
  options.labelFlag = true;
  options.startPosition = 1;
  options.currentRow = 2;
  options.groupName = "그룹B";
  options.lineFeedMarker = "//";
  const ConversionReport report = Convert(grid, mapping, options);
  EXPECT_EQ(report.startRow, 2);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  std::map<std::string, DbRow> byName;
  for (const auto& r : rows) byName[r.Text("NAME")] = r;
  ASSERT_EQ(byName.count("가"), 0u);              // before the start row
  EXPECT_EQ(byName["나"].Text("OID"), "my-key");  // a mapped OID replaces the key
  EXPECT_EQ(byName["나"].Text("DM"), "F");        // no address
  EXPECT_EQ(byName["다"].Text("DM"), "T");
  EXPECT_EQ(byName["다"].Text("CONCERN1"), "그룹B");
  // An empty key cell keeps the generated key; the counter went on.
  EXPECT_EQ(byName["다"].Text("OID"), "261213:101500:000001");
}

TEST_F(ConversionTest, MemoMarkerBecomesLineBreak) {
  SheetGrid grid = MakeGrid({"NAME", "MEMO"}, {{"가", "첫줄//둘째줄"}});
  ColumnMapping mapping;
  ConversionOptions options;
  options.lineFeedMarker = "//";
  Convert(grid, mapping, options);
  // The marker splits the text into lines, and each line is wrapped in CR LF.
  EXPECT_EQ(Rows().at(0).Text("MEMO"), "\r\n첫줄\r\n둘째줄\r\n");
}

TEST_F(ConversionTest, HeadersThatAreNoColumnsAreSkippedAndReported) {
  // Header names come from the sheet: only real ADDR columns reach the statement.
  SheetGrid grid = MakeGrid({"NAME", "NOSUCH", "NAME) VALUES ('x'); DROP TABLE ADDR; --", "hphone",
                             "", "USERLV", "EMAIL"},
                            {{"가", "1", "2", "1012345678", "z", "abc", Repeat("e", 70)},
                             {"나", "1", "2", "3", "z", "7", "ok"}});
  ColumnMapping mapping;
  const ConversionReport report = Convert(grid, mapping, ConversionOptions{});
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Completed);
  EXPECT_EQ(report.rowsWritten, 2);
  std::map<std::string, const ColumnFailure*> failures;
  for (const auto& f : report.failures) failures[f.field] = &f;
  ASSERT_EQ(failures.size(), 5u) << ReportText(report);
  // Headers that name no column fail with no rows listed. Only value failures carry row numbers.
  EXPECT_TRUE(failures.at("NOSUCH")->rows.empty());
  EXPECT_TRUE(failures.at("")->rows.empty());
  EXPECT_EQ(failures.at("USERLV")->rows, std::vector<int>{1});  // "abc" is no number
  EXPECT_EQ(failures.at("EMAIL")->rows, std::vector<int>{1});   // 70 bytes in a 60-byte column
  EXPECT_TRUE(failures.at("EMAIL")->cut);
  // The report names the column by its sheet letter, B.
  EXPECT_NE(ReportText(report).find("column B (NOSUCH)"), std::string::npos);

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].Value("USERLV").has_value());  // as for an empty cell; the row still posted
  EXPECT_EQ(rows[0].Text("EMAIL"), Repeat("e", 60));  // cut to what the column holds
  EXPECT_EQ(rows[1].Text("USERLV"), "7");
  EXPECT_EQ(rows[1].Text("EMAIL"), "ok");
  // A header in another case names the column; its rule is the plain one (no phone form).
  EXPECT_EQ(rows[0].Text("HPHONE"), "1012345678");
}

TEST_F(ConversionTest, CommitsInBatchesAndKeepsWhatWasPostedWhenStopped) {
  std::vector<std::vector<std::string>> cells;
  for (int i = 1; i <= 1300; ++i) cells.push_back({"고객" + std::to_string(i)});
  SheetGrid grid = MakeGrid({"NAME"}, cells);
  ColumnMapping mapping;
  // Runs the job directly so its commit policy can be set. It uses the fixture's counter, clock
  // and sink.
  ConvertRowsJob batched(db_, grid, mapping, counter_, clock_, sink_);
  batched.SetCommitPolicy({500, 600000});
  ConversionReport report = batched.Run(ConversionOptions{});
  EXPECT_EQ(report.rowsWritten, 1300);
  // A 500-row limit gives commits after rows 500 and 1000, then one at the end for the last 300.
  EXPECT_EQ(report.commits, 3);
  EXPECT_EQ(Rows().size(), 1300u);

  db_.ExecuteAndCommit("DELETE FROM ADDR");
  sink_.stopAfter = 700;  // the user closes the window at row 700
  // Uses the default policy. The recording sink stops the run after 700 rows.
  report = Convert(grid, mapping, ConversionOptions{});
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Stopped);
  EXPECT_EQ(report.rowsWritten, 700);
  // A second connection sees only committed rows, so 700 here shows the stop committed what was
  // posted.
  Database other;
  other.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  EXPECT_EQ(other.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "700");
}

TEST_F(ConversionTest, AnErrorMidwayKeepsTheRowsPostedBefore) {
  // The third row repeats the key of the second: the insert fails there.
  SheetGrid grid =
      MakeGrid({"NAME", "OID"}, {{"가", "k1"}, {"나", "k2"}, {"다", "k2"}, {"라", "k4"}});
  ColumnMapping mapping;
  const ConversionReport report = Convert(grid, mapping, ConversionOptions{});
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Failed);
  // errorRow is text, here the sheet row whose insert failed.
  EXPECT_EQ(report.errorRow, "3");
  EXPECT_EQ(report.rowsWritten, 2);
  Database other;
  other.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  EXPECT_EQ(other.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "2");
}

TEST_F(ConversionTest, AFailingRowInsideABlockKeepsTheRowsBeforeIt) {
  // Rows travel many to a round trip; row 60 repeats the key of row 10, inside a block.
  std::vector<std::vector<std::string>> cells;
  for (int i = 1; i <= 100; ++i)
    cells.push_back({"고객" + std::to_string(i), "k" + std::to_string(i == 60 ? 10 : i)});
  SheetGrid grid = MakeGrid({"NAME", "OID"}, cells);
  ColumnMapping mapping;
  const ConversionReport report = Convert(grid, mapping, ConversionOptions{});
  // More than one row per round trip, so row 60 falls inside a block with rows before it.
  ASSERT_GT(report.blockRows, 1);
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Failed);
  EXPECT_EQ(report.errorRow, "60");
  EXPECT_EQ(report.rowsWritten, 59);
  Database other;
  other.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  EXPECT_EQ(other.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "59");
  // Row 59 is present, so rows that shared the failing block and came before row 60 were still
  // written.
  EXPECT_TRUE(other.QueryFirst("SELECT NAME FROM ADDR WHERE OID = 'k59'"));
}

TEST_F(ConversionTest, NumbersTheirColumnCannotHoldAreLeftAsAnEmptyCell) {
  // FLOOR is an INTEGER, PYUNG a DOUBLE PRECISION: 99999999999 does not fit the one, 1e400 is
  // no finite number for the other. The row lands with them as an empty cell leaves them; the
  // rest of the sheet too.
  db_.ExecuteAndCommit("INSERT INTO ADDR (OID, NAME) VALUES ('old', '기존')");
  SheetGrid grid =
      MakeGrid({"NAME", "FLOOR", "PYUNG", "TFLOOR"},
               {{"가", "99999999999", "1e400", "-99999999999층"}, {"나", "3", "12.5", "5"}});
  ColumnMapping mapping;
  ConversionOptions options;
  options.deleteAll = true;
  const ConversionReport report = Convert(grid, mapping, options);
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Completed) << ReportText(report);
  EXPECT_EQ(report.rowsWritten, 2);
  std::map<std::string, std::vector<int>> failed;
  for (const auto& f : report.failures) failed[f.field] = f.rows;
  // Each bad number is counted under its field for sheet row 1. Row 2's values all go in.
  EXPECT_EQ(failed, (std::map<std::string, std::vector<int>>{
                        {"FLOOR", {1}}, {"PYUNG", {1}}, {"TFLOOR", {1}}}));
  std::vector<std::string> rejected;
  for (const auto& r : report.rejected)
    rejected.push_back(std::to_string(r.row) + " " + r.field + " " + r.value);
  // Rejected values keep the original cell text, unit suffix included.
  EXPECT_EQ(rejected, (std::vector<std::string>{"1 FLOOR 99999999999", "1 PYUNG 1e400",
                                                "1 TFLOOR -99999999999층"}));

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // The refused fields get what an empty cell gives, 0 for FLOOR and PYUNG.
  EXPECT_EQ(rows[0].Text("FLOOR"), "0");
  EXPECT_EQ(Number(rows[0], "PYUNG"), 0);
  EXPECT_EQ(rows[1].Text("FLOOR"), "3");
  EXPECT_EQ(Number(rows[1], "PYUNG"), 12.5);
}

TEST_F(ConversionTest, DeleteAllKeepsTheTableWhenTheFirstRowIsRefused) {
  // The server refuses the first row (a check forbids its key here): with
  // --delete-all nothing may be gone.
  const std::string folder = NewProgramFolder("refused");
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(folder)));
  db.ExecuteAndCommit("ALTER TABLE ADDR ADD CONSTRAINT NO_BLANK_KEY CHECK (OID <> 'bad')");
  db.ExecuteAndCommit("INSERT INTO ADDR (OID, NAME) VALUES ('keep1', '남김1')");
  db.ExecuteAndCommit("INSERT INTO ADDR (OID, NAME) VALUES ('keep2', '남김2')");
  SheetGrid grid = MakeGrid({"NAME", "OID"}, {{"가", "bad"}, {"나", "k2"}});
  ColumnMapping mapping;
  ConversionOptions options;
  options.deleteAll = true;
  // Calls ConvertRows on this database, not through the fixture's Convert.
  const ConversionReport report = ConvertRows(db, grid, mapping, options, counter_, clock_, sink_);
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Failed);
  EXPECT_EQ(report.rowsWritten, 0);
  // The first sheet row fails with nothing written. The two rows inserted before must survive the
  // delete that deleteAll asks for.
  EXPECT_EQ(report.errorRow, "1");
  Database other;
  other.Attach(TestServer().Params(FolderDatabaseFile(folder)));
  EXPECT_EQ(other.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "2");
}

TEST_F(ConversionTest, LongTextsAreCutAtACharacterAndReported) {
  // NAME holds 40 bytes: 41 Korean characters are cut to 20 (never half of one). An address
  // with no blank in its first 40 bytes and one just after them: ADDR2 gets no leading blank.
  const std::string name = Repeat("김", 41);
  // 20 "가" take exactly 40 bytes, and the blank comes right after them. The cut lands on the
  // blank, and "101동" goes in front of the sheet's ADDR2.
  const std::string addr1 = Repeat("가", 20) + " 101동";
  SheetGrid grid =
      MakeGrid({"NAME", "ADDR1", "ADDR2", "EMAIL"}, {{name, addr1, "5층", Repeat("메", 40)}});
  ColumnMapping mapping;
  const ConversionReport report = Convert(grid, mapping, ConversionOptions{});
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Completed);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  // 41 × 2 = 82 bytes cut to 40, i.e. 20 characters. The reason text quotes 82.
  EXPECT_EQ(rows[0].Text("NAME"), Repeat("김", 20));
  // 40 "메" are 80 bytes. EMAIL holds 60, so 30 characters remain.
  EXPECT_EQ(rows[0].Text("EMAIL"), Repeat("메", 30));
  EXPECT_EQ(rows[0].Text("ADDR1"), Repeat("가", 20));
  EXPECT_EQ(rows[0].Text("ADDR2"), "101동 5층");
  std::map<std::string, bool> cut;
  for (const auto& f : report.failures) cut[f.field] = f.cut;
  EXPECT_EQ(cut, (std::map<std::string, bool>{{"EMAIL", true}, {"NAME", true}}));
  ASSERT_EQ(report.rejected.size(), 2u);
  EXPECT_EQ(report.rejected[0].value, name);  // the whole text as the sheet had it
  EXPECT_NE(report.rejected[0].reason.english.find("82"), std::string::npos)
      << report.rejected[0].reason.english;
}

// Price and floor texts as offices type them, into the fixed number fields, into fields
// picked with the type letters "N" and "F" and into a number column named by a header alone:
// a figure only when the whole text is one; anything else leaves the field as an empty cell
// does (0, or NULL where an empty cell gives NULL), lands the row, and is listed and counted.
TEST_F(ConversionTest, PriceTextsAreWholeNumbersOrReported) {
  // A value no case stores; it marks the cases that expect NULL in the column.
  constexpr double kNull = -12345;
  const struct {
    const char* field;
    const char* text;
    double stored;
    bool reported;
  } cases[] = {
      {"MONEYMM", "1,500", 1500, false},
      {"MONEYMM", "150,000,000", 150000000, false},
      {"MONEYMM", "1.5E+08", 150000000, false},
      {"MONEYMM", "35,000만원", 0, true},
      {"MONEYMM", "3억 5천", 0, true},
      {"MONEYMM", "1.5억", 0, true},
      {"MONEYMM", "약 2억", 0, true},
      {"MONEYMM", "", 0, false},
      {"MONEYBJ", "2,000.5", 2000.5, false},
      {"PYUNG", "33평", 0, true},
      {"FLOOR", "12", 12, false},
      {"FLOOR", "-1", -1, false},
      {"FLOOR", "12층", 0, true},
      {"FLOOR", "1.5", 0, true},  // an integer field: never rounded to 2
      {"USERLV", "1,500", 1500, false},
      {"USERLV", "35,000만원", 0, true},
      {"USERLV", "2.5", 0, true},
      {"EXT1M", "1,234.5", 1234.5, false},
      {"EXT1M", "1.5억", 0, true},
      {"ROOMS", "1,500", 1500, false},
      {"ROOMS", "3개", kNull, true},
      {"ROOMS", "2.5", kNull, true},
      {"ROOMS", "", kNull, false},
  };
  std::vector<std::string> names = {"NAME"};
  // Field names are collected once each, in first-seen order, after NAME.
  for (const auto& c : cases)
    if (std::find(names.begin(), names.end(), c.field) == names.end()) names.push_back(c.field);
  std::vector<std::vector<std::string>> cells;
  // Each case gets its own row, with only its field filled and named 고객N, N being the 1-based case
  // index. The row number therefore maps back to the case.
  for (const auto& c : cases) {
    std::vector<std::string> row(names.size());
    row[0] = "고객" + std::to_string(cells.size() + 1);
    row[std::find(names.begin(), names.end(), c.field) - names.begin()] = c.text;
    cells.push_back(row);
  }
  SheetGrid grid = MakeGrid(names, cells);
  ColumnMapping mapping;
  for (std::size_t c = 0; c < names.size(); ++c) {
    // USERLV and EXT1M are picked with type letters N and F. The other fields keep the rules their
    // names give.
    if (names[c] == "USERLV")
      PickField(grid, mapping, static_cast<int>(c) + 1, {"USERLV", "", 10, "N"});
    if (names[c] == "EXT1M")
      PickField(grid, mapping, static_cast<int>(c) + 1, {"EXT1M", "", 15, "F"});
  }
  const ConversionReport report = Convert(grid, mapping, ConversionOptions{});
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Completed) << ReportText(report);
  EXPECT_EQ(report.rowsWritten, static_cast<int>(std::size(cases)));

  std::map<std::string, DbRow> byName;
  for (const DbRow& row : Rows()) byName[row.Text("NAME")] = row;
  std::map<int, std::string> rejected;  // row -> value
  for (const RejectedValue& r : report.rejected) rejected[r.row] = r.value;
  std::map<std::string, int> counted;  // field -> rows in its summary line
  for (const ColumnFailure& f : report.failures) counted[f.field] = static_cast<int>(f.rows.size());
  // Holds per field only the cases marked reported; this must match the row counts in the report's
  // failures.
  std::map<std::string, int> expectedCounts;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string what = std::string(c.field) + " \"" + c.text + "\"";
    const int row = static_cast<int>(i) + 1;
    const std::string name = "고객" + std::to_string(row);
    ASSERT_EQ(byName.count(name), 1u) << what;
    if (c.stored == kNull)
      EXPECT_FALSE(byName[name].Value(c.field).has_value()) << what;
    else
      EXPECT_EQ(Number(byName[name], c.field), c.stored) << what;
    EXPECT_EQ(rejected.count(row), c.reported ? 1u : 0u) << what;
    if (c.reported) {
      EXPECT_EQ(rejected[row], c.text) << what;
      ++expectedCounts[c.field];
    }
  }
  EXPECT_EQ(counted, expectedCounts) << ReportText(report);
}

// Characters CP949 cannot hold are stored as '?' by the database: the row lands with the text
// as stored, and the value is listed as changed, in the list and in both summaries.
TEST_F(ConversionTest, CharactersTheDatabaseCannotHoldAreReported) {
  // Row 1 has Latin letters outside CP949, and row 2 an emoji and é. Row 3 is pure Korean and must
  // raise nothing.
  SheetGrid grid = MakeGrid(
      {"NAME", "MEMO", "EMAIL"},
      {{"José Müller", "", "a@b.kr"}, {"\xF0\x9F\x98\x80김", "메모 é", "ok"}, {"홍길동", "", ""}});
  ColumnMapping mapping;
  const ConversionReport report = Convert(grid, mapping, ConversionOptions{});
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Completed);
  EXPECT_EQ(report.rowsWritten, 3);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  // Each character that cannot be held becomes one '?', the four-byte emoji included.
  EXPECT_EQ(rows[0].Text("NAME"), "Jos? M?ller");
  EXPECT_EQ(rows[1].Text("NAME"), "?김");
  EXPECT_EQ(rows[1].Text("MEMO"), "\r\n메모 ?\r\n");
  EXPECT_EQ(rows[2].Text("NAME"), "홍길동");

  std::vector<std::string> listed;
  for (const RejectedValue& r : report.rejected)
    listed.push_back(std::to_string(r.row) + " " + r.field + " " + r.value + " " + r.reason.korean);
  const std::string changed = "저장할 수 없는 글자를 '?'로 바꿔 저장함";
  EXPECT_EQ(listed, (std::vector<std::string>{"1 NAME José Müller " + changed,
                                              "2 NAME \xF0\x9F\x98\x80김 " + changed,
                                              "2 MEMO 메모 é " + changed}));
  // Two summaries: NAME for rows 1 and 2, and MEMO for row 2. Each is marked changed rather than
  // cut.
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_TRUE(report.failures[0].changed);
  EXPECT_EQ(report.failures[0].rows, (std::vector<int>{1, 2}));
  EXPECT_NE(ReportText(report).find(
                "column A (NAME): characters the database cannot hold stored as '?', rows 1 2"),
            std::string::npos)
      << ReportText(report);
  EXPECT_NE(KoreanReportText(report).find(
                "A열 (NAME): 값 2개에 저장할 수 없는 글자가 있어 '?'로 바꿔 저장했습니다."),
            std::string::npos)
      << KoreanReportText(report);
}

// Moves the clock 100 ms on for every converted row.
class TickingSink final : public ConversionSink {
 public:
  // The job calls Progress once per row. This one moves the clock 100 ms and always returns true.
  explicit TickingSink(FakeClock& clock) : clock_(clock) {}
  void ShowMessage(const std::string&) override {}
  bool Progress(int, int) override {
    clock_.AdvanceMs(100);
    return true;
  }

 private:
  FakeClock& clock_;
};

TEST_F(ConversionTest, CommitsWhenTheClockSaysTheBatchIsOldEnough) {
  std::vector<std::vector<std::string>> cells;
  for (int i = 1; i <= 35; ++i) cells.push_back({"고객" + std::to_string(i)});
  SheetGrid grid = MakeGrid({"NAME"}, cells);
  ColumnMapping mapping;
  // A separate clock that only the sink advances. The row limit of 1000000 is never reached, so
  // only the 1000 ms age triggers commits.
  FakeClock clock;
  TickingSink sink(clock);
  ConvertRowsJob job(db_, grid, mapping, counter_, clock, sink);
  job.SetCommitPolicy({1000000, 1000});
  const ConversionReport report = job.Run(ConversionOptions{});
  // A second of rows each time (rows 1-10, 11-20, 21-30), then the rest at the end.
  EXPECT_EQ(report.commits, 4);
  EXPECT_EQ(report.rowsWritten, 35);
}

TEST_F(ConversionTest, RelationListsCountTheValues) {
  SheetGrid grid = MakeGrid({"NAME", "CONCERN1", "CONCERN2"},
                            {{"가", "친구", "동창"}, {"나", "친구", ""}, {"다", "가족", ""}});
  ColumnMapping mapping;
  Convert(grid, mapping, ConversionOptions{});
  db_.Commit();
  // Counts each distinct value per column in value order. CONCERN2's empty cells add no entry.
  const ConcernLists lists = BuildConcernLists(db_);
  using List = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(lists.concern1, (List{{"가족", 1}, {"친구", 2}}));
  EXPECT_EQ(lists.concern2, (List{{"동창", 1}}));
}

TEST_F(ConversionTest, FieldListComesFromTheCatalogue) {
  FieldList list;
  LoadFieldList(db_, list);
  ASSERT_GT(list.Entries().size(), 100u);
  EXPECT_EQ(list.Entries()[0].rmFname, "...");
  EXPECT_EQ(list.Entries()[0].rmFdoc, "어떤곳에도 사용되지 않음");
  // Starts at 2, so entry 0, "...", is left out. From entry 1 on, descriptions rise in CP949 byte
  // order.
  for (std::size_t i = 2; i < list.Entries().size(); ++i)
    EXPECT_LE(cp949::FromUtf8(list.Entries()[i - 1].rmFdoc),
              cp949::FromUtf8(list.Entries()[i].rmFdoc));
  ASSERT_NE(list.Find("MEMO"), nullptr);
  // The catalogue's own size and type for a field, as used when a column is not picked.
  EXPECT_EQ(list.Find("MEMO")->rmFsize, 200);
  EXPECT_EQ(list.Find("USERLV")->rmFtype, "N");
}

}  // namespace
