#include "sheetload/core/importsession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sstream>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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
        "데이터베이스 서버 127.0.0.1 의 포트 3719 가 닫혀 있습니다: Firebird 서버가 멈춰 있거나 "
        "다른 포트를 "
        "쓰고 있습니다.";
    EXPECT_EQ(front_.messages, (std::vector<std::string>{failure, msg::kFieldListNoDatabase,
                                                         failure, msg::kConvertNoDatabase}));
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
  EXPECT_EQ(front_.messages,
            (std::vector<std::string>{msg::kConversionError, KoreanReportText(report)}));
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
  int RunWith(const ImportCommand& command, const SheetGrid& sheet, const Clock& clock,
              std::ostream& out, std::ostream& err) {
    return RunImportCommand(command, *folder_, clock, removable_, out, err,
                            [&](const std::string&, SheetGrid& grid,
                                const std::function<bool(int, int)>&, std::string*) {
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

  SheetGrid sheet =
      MakeGrid({"...", "...", "..."}, {{"홍길동", "메모", "1012345678"}, {"", "", ""}});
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
  SheetGrid exported =
      MakeGrid({"...", "...", "..."}, {{"SELEC", "NAME", "BOGUS"}, {"T", "이순신", "x"}});
  ImportCommand header;
  header.file = "export.xls";
  header.header = true;
  EXPECT_EQ(Run(header, exported), 0) << err_.str();
  EXPECT_NE(out_.str().find("column C (BOGUS): not a column of ADDR"), std::string::npos)
      << out_.str();
  db.Commit();
  EXPECT_TRUE(db.QueryFirst("SELECT OID FROM ADDR WHERE NAME = ?", {"이순신"}));

  // Neither NAME nor INAME: the message and a failure exit, nothing written.
  ImportCommand noName;
  noName.file = "x.csv";
  noName.map = {{1, "EMAIL"}};
  EXPECT_EQ(Run(noName, sheet), 1);
  EXPECT_NE(err_.str().find("매도/임대자 이름과 매수/임차인 이름이 모두 빠져있습니다."),
            std::string::npos);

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

// Another program folder (another PC) whose address.ini names the same database as `folder`.
std::string FolderForTheSameDatabase(const std::string& folder, const std::string& name) {
  const std::string other = TestServer().FilePath(name);
  QDir().mkpath(QString::fromStdString(other));
  testsupport::WriteAddressIni(
      other, {{"clientserver_mode", "1"},
              {"database_server_ip", "127.0.0.1/" + std::to_string(TestServer().Port())},
              {"databasecs_address_path", folder},
              {"database_password", TestServer().Password()}});
  return other;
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
  // From another program folder (another PC), in the same second: the database, not a folder,
  // hands out the counters.
  const std::string other = FolderForTheSameDatabase(*folder_, "command-other-pc");
  EXPECT_EQ(RunImportCommand(command, other, clock_, removable_, out_, err_,
                             [&](const std::string&, SheetGrid& grid,
                                 const std::function<bool(int, int)>&, std::string*) {
                               grid = sheet;
                               return true;
                             }),
            0)
      << out_.str() << err_.str();
  db.Commit();
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "120");
}

// Two PCs import into one database at the same moment, again and again (the real clock: most
// runs fall in the same second): every row of both is there and both end with 0.
TEST_F(ImportCommandTest, TwoProgramFoldersImportingAtOnce) {
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  db.ExecuteAndCommit("DELETE FROM ADDR");
  const std::string folders[2] = {*folder_,
                                  FolderForTheSameDatabase(*folder_, "command-second-pc")};
  QTemporaryDir dir;
  QFile csv(dir.filePath("list.csv"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  for (int i = 1; i <= 200; ++i) csv.write(QByteArray("손님") + QByteArray::number(i) + "\n");
  csv.close();
  constexpr int kRounds = 4;
  for (int round = 1; round <= kRounds; ++round) {
    QProcess p[2];
    for (int i = 0; i < 2; ++i)
      p[i].start(SHEETLOAD_BINARY, {"DEBUGING", "--import", csv.fileName(), "--map", "A=NAME",
                                    "--program-folder", QString::fromStdString(folders[i])});
    for (QProcess& process : p) {
      ASSERT_TRUE(process.waitForFinished(120000));
      EXPECT_EQ(process.exitCode(), 0) << "round " << round << "\n"
                                       << process.readAllStandardOutput().toStdString()
                                       << process.readAllStandardError().toStdString();
    }
    db.Commit();
    EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"),
              std::to_string(round * 400));
  }
}

// Every file and folder below `root` with its size, for "nothing was written there".
QStringList Contents(const QString& root) {
  QStringList all;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    all << it.filePath() + " " + QString::number(it.fileInfo().size());
  }
  all.sort();
  return all;
}

// A program folder the user cannot write (an ordinary user's view of an installed or shared
// folder) still imports: the keys come from the database and the import writes nothing there.
// The test runs the program as nobody, since root writes where it likes.
TEST_F(ImportCommandTest, AReadOnlyProgramFolderImportsAsAnOrdinaryUser) {
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  db.ExecuteAndCommit("DELETE FROM ADDR");
  QTemporaryDir dir("/tmp/sheetload-readonly-XXXXXX");  // where nobody may look
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath("pc");
  for (const char* sub : {"system", "Database", "Temp"})
    ASSERT_TRUE(QDir().mkpath(folder + "/" + sub));
  testsupport::WriteAddressIni(
      folder.toStdString(),
      {{"clientserver_mode", "1"},
       {"database_server_ip", "127.0.0.1/" + std::to_string(TestServer().Port())},
       {"databasecs_address_path", *folder_},
       {"database_password", TestServer().Password()}});
  QFile csv(dir.filePath("list.csv"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  for (int i = 1; i <= 50; ++i) csv.write(QByteArray("손님") + QByteArray::number(i) + "\n");
  csv.close();
  const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
  const auto enter = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
  QFile::setPermissions(dir.path(), readOnly | enter | QFile::WriteOwner);
  QFile::setPermissions(csv.fileName(), readOnly);
  QFile::setPermissions(folder + "/system/address.ini", readOnly);
  for (const char* sub : {"/system", "/Database", "/Temp", ""})
    QFile::setPermissions(folder + sub, readOnly | enter);
  const QStringList before = Contents(folder);

  QStringList arguments = {"DEBUGING", "--import",         csv.fileName(), "--map",
                           "A=NAME",   "--program-folder", folder};
  QString program = SHEETLOAD_BINARY;
  if (geteuid() == 0) {
    arguments = QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program} +
                arguments;
    program = "setpriv";
  }
  QProcess process;
  process.start(program, arguments);
  ASSERT_TRUE(process.waitForFinished(120000));
  const std::string output =
      process.readAllStandardOutput().toStdString() + process.readAllStandardError().toStdString();
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output;
  EXPECT_EQ(process.exitCode(), 0) << output;
  EXPECT_NE(output.find("rows written: 50"), std::string::npos) << output;
  db.Commit();
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "50");
  EXPECT_EQ(Contents(folder), before);
  for (const char* sub : {"", "/system", "/Database", "/Temp"})
    QFile::setPermissions(folder + sub, readOnly | enter | QFile::WriteOwner);
}

TEST_F(ImportCommandTest, DryRunWritesNothingAndForeseesTheImport) {
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  db.ExecuteAndCommit("DELETE FROM ADDR");
  db.ExecuteAndCommit("INSERT INTO ADDR (OID, NAME, MEMO, FLOOR) VALUES ('a1', '기존1', 'x', 3)");
  db.ExecuteAndCommit("INSERT INTO ADDR (OID, NAME, PYUNG) VALUES ('a2', '기존2', 1.5)");
  const auto before = WholeTable(db);

  const SheetGrid sheet =
      MakeGrid({"...", "...", "...", "..."}, {{"홍길동", "99999999999", "a,\"b\"", "1e400"},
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
  for (const char* line : {"rows read: ", "rows written: ", "rows skipped", "column B (FLOOR)",
                           "column C (NOSUCH)", "column D (PYUNG)"})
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
  EXPECT_EQ(csv,
            "\xEF\xBB\xBFrow,column,field,value,reason\r\n"
            "1,B,FLOOR,99999999999,항목에 넣을 수 있는 범위를 벗어나 저장하지 않음\r\n"
            "1,C,NOSUCH,\"a,\"\"b\"\"\",고객 자료에 없는 항목이라 저장하지 않음\r\n"
            "1,D,PYUNG,1e400,숫자만으로 된 값이 아니라 저장하지 않음\r\n"
            "2,,,,매도/임대자 이름과 매수/임차인 이름이 모두 비어 있어 제외\r\n"
            "3,C,NOSUCH,'=1+1,고객 자료에 없는 항목이라 저장하지 않음\r\n");
  // The summary on the command line stays in English.
  EXPECT_EQ(Line(real, "column D"), "column D (PYUNG): not a number, rows 1");
}

// An import that stops mid-file (row 4 repeats a key) tells only of the rows before the stop,
// line by line as the dry run does, although rows travel in blocks and rows after the refused
// one were converted already: a row skipped and a value left out after it are not counted.
TEST_F(ImportCommandTest, AStopMidFileSaysWhatTheDryRunSays) {
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  db.ExecuteAndCommit("DELETE FROM ADDR");
  const SheetGrid sheet = MakeGrid({"...", "...", "..."}, {{"가", "k1", "1"},
                                                           {"나", "k2", "2층"},
                                                           {"다", "k3", "3"},
                                                           {"라", "k2", "4"},
                                                           {"", "k5", "5"},
                                                           {"바", "k6", "6층"},
                                                           {"사", "k7", "7"}});
  QTemporaryDir dir;
  ImportCommand command;
  command.file = "list.csv";
  command.map = {{1, "NAME"}, {2, "OID"}, {3, "FLOOR"}};
  command.options.dryRun = true;
  command.rejectReport = dir.filePath("dry.csv").toStdString();
  EXPECT_EQ(Run(command, sheet), 1) << err_.str();
  const std::string dry = out_.str();
  command.options.dryRun = false;
  command.rejectReport = dir.filePath("real.csv").toStdString();
  EXPECT_EQ(Run(command, sheet), 1) << err_.str();
  const std::string real = out_.str();

  // The reason after "stopped at row 4:" (the last line) is the server's own text in the one,
  // the dry run's in the other; everything else is the same, line by line.
  const auto lines = [](const std::string& text, const std::string& stopAt) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      out.push_back(line.starts_with(stopAt) ? stopAt : line);
      if (line.starts_with(stopAt)) break;
    }
    return out;
  };
  const std::vector<std::string> realLines = lines(real, "stopped at row 4:");
  EXPECT_EQ(realLines,
            (std::vector<std::string>{
                "rows read: 3", "rows written: 3", "rows skipped (no NAME and no INAME): 0",
                "column C (FLOOR): not a number, rows 2", "stopped at row 4:"}))
      << real;
  std::vector<std::string> dryLines = lines(dry, "stopped at row 4:");
  ASSERT_FALSE(dryLines.empty());
  EXPECT_EQ(dryLines.front(), "dry run: nothing was written; the import would do this");
  dryLines.erase(dryLines.begin());
  EXPECT_EQ(dryLines, realLines) << dry;
  auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  };
  // The reject reports alike up to the stop row's reason: the header, row 2's FLOOR, row 4.
  const auto upToTheStop = [](const std::string& csv) {
    return csv.substr(0, csv.find("\r\n4,,,,") + 7);
  };
  const std::string realCsv = read(dir.filePath("real.csv"));
  EXPECT_EQ(upToTheStop(realCsv), upToTheStop(read(dir.filePath("dry.csv"))));
  EXPECT_EQ(std::count(realCsv.begin(), realCsv.end(), '\r'), 3)
      << "no line for a row after the stop";
  EXPECT_EQ(upToTheStop(realCsv).substr(upToTheStop(realCsv).find("\r\n") + 2),
            "2,C,FLOOR,2층,숫자만으로 된 값이 아니라 저장하지 않음\r\n4,,,,");
  db.Commit();
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "3");
}

// A report that cannot be written is refused before the first row, not after the rows are
// in (a rerun would import them twice); the report is its owner's alone, as it holds resident
// numbers.
TEST_F(ImportCommandTest, TheRejectReportIsCheckedFirstAndKeptPrivate) {
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  db.ExecuteAndCommit("DELETE FROM ADDR");
  const SheetGrid sheet =
      MakeGrid({"...", "..."}, {{"홍길동", "8001011234567"}, {"", "9001011234567"}});
  QTemporaryDir dir;
  ImportCommand command;
  command.file = "list.csv";
  command.map = {{1, "NAME"}, {2, "JUMINNO"}};
  for (const QString& path : {dir.filePath("gone/report.csv"), dir.path()}) {
    command.rejectReport = path.toStdString();
    EXPECT_EQ(Run(command, sheet), 2) << path.toStdString();
    EXPECT_NE(err_.str().find("--reject-report: " + path.toStdString()), std::string::npos)
        << err_.str();
    EXPECT_EQ(err_.str().find("reading"), std::string::npos) << "refused before the file is read";
    db.Commit();
    EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "0");
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));

  // A new report and one that was there, readable by all, both end up owner-only.
  QFile old(dir.filePath("old.csv"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();
  ASSERT_TRUE(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                 QFile::ReadOther));
  for (const QString& path : {dir.filePath("new.csv"), dir.filePath("old.csv")}) {
    command.rejectReport = path.toStdString();
    EXPECT_EQ(Run(command, sheet), 0) << err_.str();
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner)
        << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
            (QStringList{"new.csv", "old.csv"}));  // no leftovers

  // A disk with no room left is found before the first row too (root only: a small tmpfs).
  if (geteuid() != 0) return;
  const std::string full = dir.filePath("full").toStdString();
  ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << std::strerror(errno);
  QFile filler(QString::fromStdString(full + "/filler"));
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  while (filler.write(std::string(4096, 'x').c_str(), 4096) == 4096) {
  }
  filler.close();
  command.rejectReport = full + "/report.csv";
  EXPECT_EQ(Run(command, sheet), 2) << err_.str();
  db.Commit();
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "2")
      << "the two runs above only";
  EXPECT_EQ(QDir(QString::fromStdString(full)).entryList(QDir::Files), QStringList{"filler"});
  EXPECT_EQ(umount2(full.c_str(), MNT_DETACH), 0) << std::strerror(errno);
}

}  // namespace
