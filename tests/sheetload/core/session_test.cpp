#include "sheetload/core/importsession.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sstream>
#include <thread>

#include "common/db/database.h"
#include "common/removabledrive.h"
#include "sheetload/core/importcommand.h"
#include "sheetload/core/importmessages.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/support/addressini.h"
#include "tests/support/fakeremovable.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 15, 0));

class RecordingFront final : public ImportFront {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool Progress(int, int) override { return true; }
  void ShowConnectFailure(const std::string& where, bool withDialog) override {
    messages.push_back("connect failure: " + where + (withDialog ? " +dialog" : ""));
  }
  std::vector<std::string> messages;
};

class SessionTest : public ::testing::Test {
 protected:
  FakeClock clock_{kNow};
  FakeRemovableDrive removable_;
  RecordingFront front_;
};

TEST_F(SessionTest, FailureMessagesFollowTheTable) {
  // No database: the connection failure with its dialog, then the importer's own line.
  const std::string nowhere = TestServer().FilePath("nowhere");
  testsupport::WriteAddressIni(nowhere, {{"clientserver_mode", "1"},
                                         {"database_server_ip", "127.0.0.1/3719"},
                                         {"databasecs_address_path", "/nowhere"}});
  {
    ImportSession session(nowhere, clock_, removable_);
    EXPECT_FALSE(session.LoadFields(front_));
    EXPECT_FALSE(session.Fields().IsOpen());
    session.Grid() = MakeGrid({"NAME"}, {{"가"}});
    const auto report = session.Convert(ConversionOptions{}, front_);
    EXPECT_NE(report.outcome, ConversionReport::Outcome::Completed);
    // Nothing listens on that port: the message says so, and the general advice is left out.
    const std::string failure =
        "connect failure: 127.0.0.1/3719\n/nowhere\n\n"
        "데이터베이스 서버 127.0.0.1 의 포트 3719 가 닫혀 있습니다: Firebird 서버가 멈춰 있거나 다른 포트를 "
        "쓰고 있습니다.";
    EXPECT_EQ(front_.messages, (std::vector<std::string>{failure, msg::kFieldListNoDatabase, failure,
                                                         msg::kConvertNoDatabase}));
  }

  const std::string folder = NewProgramFolder("failures");
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(folder)));
  ImportSession session(folder, clock_, removable_);
  session.Grid() = MakeGrid({"NAME", "OID"}, {{"가", "k1"}, {"나", "k1"}});

  // Deleting fails (a row elsewhere refers to one in ADDR): nothing changes.
  db.ExecuteAndCommit("INSERT INTO ADDR (OID, NAME) VALUES ('keep', '남김')");
  db.ExecuteAndCommit("CREATE TABLE CHILD (ADDROID VARCHAR(22) REFERENCES ADDR (OID))");
  db.ExecuteAndCommit("INSERT INTO CHILD VALUES ('keep')");
  front_.messages.clear();
  ConversionOptions deleteAll;
  deleteAll.deleteAll = true;
  auto report = session.Convert(deleteAll, front_);
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::DeleteFailed);
  EXPECT_EQ(front_.messages, (std::vector<std::string>{"DATA 파일 [ADDR] 삭제를 실패 했습니다",
                                                       msg::kConversionDone}));
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "1");

  // An error in the middle: the catch-all message and what was stored, no completion; the
  // first row stays.
  front_.messages.clear();
  report = session.Convert(ConversionOptions{}, front_);
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Failed);
  EXPECT_EQ(front_.messages, (std::vector<std::string>{msg::kConversionError, KoreanReportText(report)}));
  db.Commit();
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "2");
  session.Disconnect();

  // ADDR cannot be opened. (A fresh attachment drops it: one that used ADDR keeps it in use.)
  db.Detach();
  Database admin;
  admin.Attach(TestServer().Params(FolderDatabaseFile(folder)));
  admin.ExecuteAndCommit("DROP TABLE CHILD");
  admin.ExecuteAndCommit("DROP TABLE ADDR");
  front_.messages.clear();
  report = session.Convert(ConversionOptions{}, front_);
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::AddrNotOpened);
  EXPECT_EQ(front_.messages, (std::vector<std::string>{msg::kAddrNotOpened, msg::kConversionDone}));
}

TEST_F(SessionTest, StartWords) {
  EXPECT_FALSE(ParseStartWords({"sheetload"}).MayRun());
  EXPECT_FALSE(ParseStartWords({"sheetload", "recall"}).MayRun());  // case-sensitive
  const StartWords recall = ParseStartWords({"sheetload", "xRECALLx"});
  EXPECT_TRUE(recall.recall);
  EXPECT_TRUE(recall.MayRun());
  const StartWords debug = ParseStartWords({"sheetload", "DEBUGING"});
  EXPECT_TRUE(debug.MayRun());
  EXPECT_FALSE(debug.recall);
}

// The command-line import with a stand-in reader (the file readers have their own tests).
class ImportCommandTest : public SessionTest {
 protected:
  static void SetUpTestSuite() { folder_ = new std::string(NewProgramFolder("command")); }
  static void TearDownTestSuite() { delete folder_; }

  // Each run is a new program start.
  int Run(const ImportCommand& command, const SheetGrid& sheet) {
    out_.str("");
    err_.str("");
    return RunWith(command, sheet, clock_, out_, err_);
  }
  int RunWith(const ImportCommand& command, const SheetGrid& sheet, const Clock& clock, std::ostream& out,
              std::ostream& err) {
    return RunImportCommand(command, *folder_, clock, removable_, out, err,
                            [&](const std::string&, SheetGrid& grid, const std::function<bool(int, int)>&,
                                std::string*) {
                              grid = sheet;
                              return true;
                            });
  }
  static std::string* folder_;
  std::ostringstream out_, err_;
};
std::string* ImportCommandTest::folder_ = nullptr;

TEST_F(ImportCommandTest, MapsByLettersOrByHeaderAndSummarises) {
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));

  SheetGrid sheet = MakeGrid({"...", "...", "..."}, {{"홍길동", "메모", "1012345678"}, {"", "", ""}});
  ImportCommand command;
  command.file = "list.xlsx";
  ASSERT_TRUE(ParseColumnMap("A=NAME,C=HPHONE,B=EMAIL", command.map, nullptr));
  command.options.deleteAll = true;
  command.options.buildConcern = true;
  command.options.groupName = "엑셀";
  EXPECT_EQ(Run(command, sheet), 0) << err_.str();
  EXPECT_NE(out_.str().find("rows written: 1"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("rows skipped (no NAME and no INAME): 1"), std::string::npos);
  EXPECT_NE(out_.str().find("엑셀  1"), std::string::npos) << out_.str();  // the relation list
  db.Commit();
  auto row = db.QueryFirst("SELECT NAME, HPHONE, EMAIL FROM ADDR");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Text("HPHONE"), "010)1234-5678");
  EXPECT_EQ(row->Text("EMAIL"), "메모");

  // An export of the main program: row 1 names the columns, one of them no column.
  SheetGrid exported = MakeGrid({"...", "...", "..."}, {{"SELEC", "NAME", "BOGUS"}, {"T", "이순신", "x"}});
  ImportCommand header;
  header.file = "export.xls";
  header.header = true;
  EXPECT_EQ(Run(header, exported), 0) << err_.str();
  EXPECT_NE(out_.str().find("column C (BOGUS): not a column of ADDR"), std::string::npos) << out_.str();
  db.Commit();
  EXPECT_TRUE(db.QueryFirst("SELECT OID FROM ADDR WHERE NAME = ?", {"이순신"}));

  // Neither NAME nor INAME: the message and a failure exit, nothing written.
  ImportCommand noName;
  noName.file = "x.csv";
  noName.map = {{1, "EMAIL"}};
  EXPECT_EQ(Run(noName, sheet), 1);
  EXPECT_NE(err_.str().find("매도/임대자 이름과 매수/임차인 이름이 모두 빠져있습니다."), std::string::npos);

  std::string error;
  std::vector<std::pair<int, std::string>> map;
  EXPECT_FALSE(ParseColumnMap("A1=NAME", map, &error));
  ImportCommand badArea = command;
  badArea.options.defaultAreaCode = "099";
  EXPECT_FALSE(ValidateImportCommand(badArea, &error));
  ImportCommand both = command;
  both.header = true;
  EXPECT_FALSE(ValidateImportCommand(both, &error));
}

// Every row of ADDR, every column, in key order: the table as a whole.
std::vector<std::vector<DbValue>> WholeTable(Database& db) {
  db.Commit();
  std::vector<std::vector<DbValue>> table;
  for (const DbRow& row : db.Query("SELECT * FROM ADDR ORDER BY OID")) {
    std::vector<DbValue> values;
    for (std::size_t i = 0; i < row.Size(); ++i) values.push_back(row[i]);
    table.push_back(std::move(values));
  }
  return table;
}

std::string Line(const std::string& text, const std::string& start) {
  const auto at = text.find(start);
  return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

TEST_F(ImportCommandTest, RunsWithinOneSecondNeverShareKeys) {
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  db.ExecuteAndCommit("DELETE FROM ADDR");
  std::vector<std::vector<std::string>> cells;
  for (int i = 1; i <= 20; ++i) cells.push_back({"고객" + std::to_string(i)});
  const SheetGrid sheet = MakeGrid({"..."}, cells);
  ImportCommand command;
  command.file = "list.csv";
  command.map = {{1, "NAME"}};

  // One after the other, the clock standing still.
  for (int run = 0; run < 3; ++run) EXPECT_EQ(Run(command, sheet), 0) << out_.str() << err_.str();
  // Side by side in one process.
  std::ostringstream out[2], err[2];
  int codes[2] = {-1, -1};
  std::thread a([&] { codes[0] = RunWith(command, sheet, clock_, out[0], err[0]); });
  std::thread b([&] { codes[1] = RunWith(command, sheet, clock_, out[1], err[1]); });
  a.join();
  b.join();
  EXPECT_EQ(codes[0], 0) << out[0].str();
  EXPECT_EQ(codes[1], 0) << out[1].str();
  db.Commit();
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "100");

  // Side by side in two processes (the real clock: most likely the same second).
  QTemporaryDir dir;
  QFile csv(dir.filePath("list.csv"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  for (int i = 1; i <= 200; ++i) csv.write(QByteArray("손님") + QByteArray::number(i) + "\n");
  csv.close();
  QProcess p[2];
  for (QProcess& process : p)
    process.start(SHEETLOAD_BINARY, {"DEBUGING", "--import", csv.fileName(), "--map", "A=NAME",
                                     "--program-folder", QString::fromStdString(*folder_)});
  for (QProcess& process : p) {
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString()
                                     << process.readAllStandardError().toStdString();
  }
  db.Commit();
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "500");
}

TEST_F(ImportCommandTest, DryRunWritesNothingAndForeseesTheImport) {
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  db.ExecuteAndCommit("DELETE FROM ADDR");
  db.ExecuteAndCommit("INSERT INTO ADDR (OID, NAME, MEMO, FLOOR) VALUES ('a1', '기존1', 'x', 3)");
  db.ExecuteAndCommit("INSERT INTO ADDR (OID, NAME, PYUNG) VALUES ('a2', '기존2', 1.5)");
  const auto before = WholeTable(db);

  const SheetGrid sheet = MakeGrid({"...", "...", "...", "..."},
                                   {{"홍길동", "99999999999", "a,\"b\"", "1e400"},
                                    {"", "2", "이름 없음", ""},
                                    {"이순신", "7", "=1+1", "12"}});
  QTemporaryDir dir;
  ImportCommand command;
  command.file = "list.xlsx";
  command.map = {{1, "NAME"}, {2, "FLOOR"}, {3, "NOSUCH"}, {4, "PYUNG"}};
  command.options.deleteAll = true;
  command.options.dryRun = true;
  command.rejectReport = dir.filePath("dry.csv").toStdString();
  EXPECT_EQ(Run(command, sheet), 0) << err_.str();
  const std::string dry = out_.str();
  EXPECT_EQ(WholeTable(db), before);  // no delete, no insert

  command.options.dryRun = false;
  command.rejectReport = dir.filePath("real.csv").toStdString();
  EXPECT_EQ(Run(command, sheet), 0) << err_.str();
  const std::string real = out_.str();
  EXPECT_EQ(Line(dry, "rows written: "), "rows written: 2");
  for (const char* line : {"rows read: ", "rows written: ", "rows skipped", "column B (FLOOR)", "column C (NOSUCH)",
                           "column D (PYUNG)"})
    EXPECT_EQ(Line(dry, line), Line(real, line)) << line << "\n" << dry << real;
  const auto after = WholeTable(db);
  ASSERT_EQ(after.size(), 2u);  // --delete-all took the two before

  // The reject report: BOM, header, one line per row and per value left out; the same for both.
  auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  };
  const std::string csv = read(dir.filePath("real.csv"));
  EXPECT_EQ(read(dir.filePath("dry.csv")), csv);
  EXPECT_EQ(csv, "\xEF\xBB\xBFrow,column,field,value,reason\r\n"
                 "1,B,FLOOR,99999999999,out of the column's range\r\n"
                 "1,C,NOSUCH,\"a,\"\"b\"\"\",not a column of ADDR\r\n"
                 "1,D,PYUNG,1e400,not a number\r\n"
                 "2,,,,no NAME and no INAME\r\n"
                 "3,C,NOSUCH,'=1+1,not a column of ADDR\r\n");
}

}  // namespace
