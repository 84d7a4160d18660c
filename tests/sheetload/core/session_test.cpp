#include "sheetload/core/importsession.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/database.h"
#include "common/removabledrive.h"
#include "sheetload/core/importcommand.h"
#include "sheetload/core/importmessages.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/support/addressini.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 15, 0));

class NoRemovableDrives final : public RemovableDriveCheck {
 public:
  bool IsRemovable(const std::string&) const override { return false; }
};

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
  FixedClock clock_{kNow};
  NoRemovableDrives removable_;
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
    EXPECT_EQ(front_.messages,
              (std::vector<std::string>{"connect failure: 127.0.0.1/3719\n/nowhere +dialog",
                                        msg::kFieldListNoDatabase,
                                        "connect failure: 127.0.0.1/3719\n/nowhere +dialog",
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

  // An error in the middle: the catch-all message, no completion; the first row stays.
  front_.messages.clear();
  report = session.Convert(ConversionOptions{}, front_);
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Failed);
  EXPECT_EQ(front_.messages, (std::vector<std::string>{msg::kConversionError}));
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

  int Run(const ImportCommand& command, const SheetGrid& sheet) {
    out_.str("");
    err_.str("");
    // Each run is a new program start, its key counter from 0: give each its own second.
    const FixedClock clock(clock_.Now().addSecs(runs_++));
    return RunImportCommand(command, *folder_, clock, removable_, out_, err_,
                            [&](const std::string&, SheetGrid& grid, const std::function<bool(int, int)>&,
                                std::string*) {
                              grid = sheet;
                              return true;
                            });
  }
  static std::string* folder_;
  int runs_ = 0;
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

}  // namespace
