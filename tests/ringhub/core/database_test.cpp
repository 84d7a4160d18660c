// Incoming calls against a real client server and a private Firebird server holding the
// development database.

#include <gtest/gtest.h>

#include <QFile>

#include "common/db/database.h"
#include "ringhub/core/calljournal.h"
#include "ringhub/core/callpipeline.h"
#include "tests/support/addressini.h"
#include "tests/support/serverfixture.h"
#include "tests/support/sharedfirebird.h"
#include "tools/devdb/devdb.h"

namespace {

using namespace ringhubtest;

std::size_t CountLines(const ActivityLog& log, std::string_view text) {
  std::size_t n = 0;
  for (const std::string& line : log.LogLines()) n += line.find(text) != std::string::npos;
  return n;
}

class DatabaseTest : public ServerFixture {
 protected:
  // A fresh database file for each test on `server` (the shared one unless given); `withSchema`
  // false leaves it without tables.
  void MakeDatabase(bool withSchema = true, FirebirdServer* server = nullptr) {
    static int n = 0;
    fb_ = server ? server : &TestServer();
    FirebirdServer& fb = *fb_;
    ASSERT_TRUE(fb.IsRunning()) << fb.LastError();
    file_ = fb.FilePath("calls" + std::to_string(++n) + ".fdb");
    const DbConnectParams params = fb.Params(file_);
    if (withSchema) {
      devdb::CreateDevDatabase(params);
    } else {
      Database db;
      db.Create(params);
      db.Detach();
    }
    testsupport::WriteAddressIni(Folder(), testsupport::ServerDatabaseKeys(fb, file_));
  }

  std::unique_ptr<Database> Open() {
    auto db = std::make_unique<Database>();
    db->Attach(fb_->Params(file_));
    return db;
  }

  std::vector<DbRow> Rows() {
    return Open()->Query("SELECT OID, TELNO, NAME, CSTIME FROM CTI ORDER BY OID");
  }

  FirebirdServer* fb_ = nullptr;
  std::string file_;
};

TEST_F(DatabaseTest, CallFromAnUnknownNumberIsSentAndRecorded) {
  MakeDatabase();
  WriteSettings(RunningSettings());
  Start();
  auto client = Connect();

  server_->InjectRing("0212345678");
  ASSERT_TRUE(WaitUntil([&] { return client->Received().size() >= 544; }));
  EXPECT_EQ(client->Received().size(), 544);
  server_->FormDestroy();  // the recorder finishes first

  const auto rows = Open()->Query(
      "SELECT OID, CIDOID, USERID, SUBAL, NAME, NAMEMODE, TELNO, ADDROID, CSTIME, CETIME, CTIMES, "
      "RFSIZE, OFFICEID FROM CTI");
  ASSERT_EQ(rows.size(), 1u);
  const DbRow& row = rows[0];
  EXPECT_EQ(row.Text("OID"), "251215:142355:000000");
  EXPECT_EQ(row.Text("NAME"), "미확인");
  EXPECT_EQ(row.Text("TELNO"), "02)1234-5678");
  EXPECT_EQ(row.Text("USERID"), "");
  EXPECT_EQ(row.Text("NAMEMODE"), "");
  EXPECT_EQ(row.Text("ADDROID"), "");
  EXPECT_EQ(row.Text("SUBAL"), "수신");
  EXPECT_EQ(row.Text("CSTIME"), "2025-12-15 14:23:55");
  EXPECT_EQ(row.Text("CETIME"), "2025-12-15 14:23:55");
  EXPECT_EQ(row.Text("CTIMES"), "0");
  EXPECT_EQ(row.Text("RFSIZE"), "0");
  EXPECT_FALSE(row.Value("OFFICEID").has_value());
  EXPECT_EQ(CountLines(server_->Log(), "ERROR"), 0u) << "no error lines expected";
}

TEST_F(DatabaseTest, CallFromACustomerRecordsWhoCalled) {
  MakeDatabase();
  {
    auto db = Open();
    const char* insert =
        "INSERT INTO ADDR (OID, USERID, NAME, OFFICE, MULGUN, GUBUN2, HPHONE, RTEL) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    db->ExecuteAndCommit(insert, {"C1", "lee ", "이영희", "역삼점", "아파트", "매매",
                                  "010)5555-6666", std::nullopt});
    db->ExecuteAndCommit(
        insert, {"C2", "park", "최세입", "", "상가", "임대", std::nullopt, "02) 777-8888"});
  }
  WriteSettings(RunningSettings());
  Start();
  server_->InjectRing("01055556666");
  server_->InjectRing("027778888");
  server_->FormDestroy();

  const auto rows = Open()->Query(
      "SELECT OID, TELNO, NAME, NAMEMODE, ADDROID, USERID, OFFICE, MULGUN, GUBUN2 FROM CTI ORDER "
      "BY OID");
  ASSERT_EQ(rows.size(), 2u);
  struct Expected {
    const char *telno, *name, *role, *addroid, *userid, *mulgun;
  };
  const Expected expected[] = {
      {"010)5555-6666", "이영희", "매도.임대인", "C1", "lee ", "아파트"},
      {"02) 777-8888", "최세입", "세입자", "C2", "park", "상가"},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(rows[i].Text("TELNO"), e.telno);
    EXPECT_EQ(rows[i].Text("NAME"), e.name) << e.telno;
    EXPECT_EQ(rows[i].Text("NAMEMODE"), e.role) << e.telno;
    EXPECT_EQ(rows[i].Text("ADDROID"), e.addroid) << e.telno;
    EXPECT_EQ(rows[i].Text("USERID"), e.userid) << e.telno;
    EXPECT_EQ(rows[i].Text("MULGUN"), e.mulgun) << e.telno;
  }
  EXPECT_EQ(rows[0].Text("OFFICE"), "역삼점");
}

TEST_F(DatabaseTest, LocalDatabaseSaysNotConnectedOnceAndStopsRecording) {
  testsupport::WriteAddressIni(Folder(), {{"clientserver_mode", "0"}});
  WriteSettings(RunningSettings());
  Start();
  auto client = Connect();
  for (const char* number : {"0212345678", "0311234567", "01012345678"})
    server_->InjectRing(number);
  ASSERT_TRUE(WaitUntil([&] { return server_->Settings().csadmin2save == 0; }));
  server_->FormDestroy();
  EXPECT_EQ(CountLines(server_->Log(),
                       "ERROR : 자료 검색 실패 ( Database not connected )> . E. from Ring data"),
            1u);
  EXPECT_EQ(client->Received().size(), 3 * 544);
  EXPECT_EQ(server_->Log().ReceiveLines().size(), 4u);
}

TEST_F(DatabaseTest, LookupErrorIsLoggedAndTheCallStillAcknowledgedAndShown) {
  MakeDatabase(false);  // no customer table: the lookup fails
  WriteSettings(RunningSettings());
  Start();
  auto client = Connect();
  server_->InjectRing("0212345678");
  server_->InjectRing("0311234567");
  ASSERT_TRUE(WaitUntil([&] { return client->Received().size() >= 2 * 544; }));
  server_->FormDestroy();

  EXPECT_EQ(CountLines(server_->Log(), "ERROR : 자료 검색 실패 > . E. "), 2u);
  ASSERT_EQ(device_->commands.size(), 2u);
  EXPECT_EQ(device_->commands[1].letter, 'I');
  const auto& shown = server_->Log().ReceiveLines();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1], "2025/15/12  02:23:55 PM [02)1234-5678]");
  EXPECT_EQ(shown[2], "2025/15/12  02:23:55 PM [031) 123-4567]");
}

// Firebird stopped while calls come in: the calls wait in the journal, the failure is said once
// for the whole outage, and every call is written in order once the server is back, without a
// new call to push it.
TEST_F(DatabaseTest, CallsDuringAnOutageAreWrittenWhenTheServerIsBack) {
  FirebirdServer own;
  ASSERT_TRUE(own.Start()) << own.LastError();
  MakeDatabase(true, &own);
  WriteSettings(RunningSettings());
  Start();
  server_->Recorder().SetRetryInterval(200);
  auto client = Connect();
  server_->InjectRing("0212345678");
  ASSERT_TRUE(WaitUntil([&] { return Rows().size() == 1; }));

  own.Stop();
  const char* const outage[] = {"0311234567", "01012345678", "0519876543"};
  for (const char* number : outage) {
    clock_.Set(clock_.Now().addSecs(1));
    server_->InjectRing(number);
  }
  ASSERT_TRUE(WaitUntil([&] { return client->Received().size() == 4 * 544; }));
  ASSERT_TRUE(WaitUntil([&] { return CountLines(server_->Log(), "ERROR") >= 1; }));
  // The journal's writer thread files the calls behind the broadcast: wait for all three.
  EXPECT_TRUE(WaitUntil([&] { return server_->Recorder().PendingCount() == 3u; }))
      << server_->Recorder().PendingCount();

  ASSERT_TRUE(own.Start()) << own.LastError();
  ASSERT_TRUE(WaitUntil([&] { return server_->Recorder().PendingCount() == 0; }, 60000));
  server_->FormDestroy();

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  const char* const expected[][3] = {
      {"251215:142355:000000", "02)1234-5678", "2025-12-15 14:23:55"},
      {"251215:142356:000001", "031) 123-4567", "2025-12-15 14:23:56"},
      {"251215:142357:000002", "010)1234-5678", "2025-12-15 14:23:57"},
      {"251215:142358:000003", "051) 987-6543", "2025-12-15 14:23:58"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Text("OID"), expected[i][0]);
    EXPECT_EQ(rows[i].Text("TELNO"), expected[i][1]);
    EXPECT_EQ(rows[i].Text("CSTIME"), expected[i][2]);
  }
  // The link's loss and the failed call, once each, for three calls and many retries.
  std::string errors;
  for (const std::string& line : server_->Log().LogLines())
    if (line.find("ERROR") != std::string::npos) errors += line + "\n";
  EXPECT_EQ(CountLines(server_->Log(), "ERROR"), 2u) << errors;
  EXPECT_EQ(CountLines(server_->Log(), "ERROR : Lost Connect"), 1u) << errors;
}

// Runs that end and start within the same second: the keys go on counting through the journal;
// without it (a fresh program folder on the same database) a taken key moves to the next
// counter value. No call is lost either way.
TEST_F(DatabaseTest, RestartInsideOneSecondLosesNoRecord) {
  MakeDatabase();
  WriteSettings(RunningSettings());
  const auto run = [&](const char* number) {
    Start();
    server_->InjectRing(number);
    server_->FormDestroy();
    server_.reset();
  };
  run("0212345678");
  run("0311234567");
  QFile::remove(QString::fromStdString(CallJournalPath(Folder())));
  run("01012345678");
  run("0519876543");

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  const char* const expected[][2] = {
      {"251215:142355:000000", "02)1234-5678"},
      {"251215:142355:000001", "031) 123-4567"},
      {"251215:142355:000002", "010)1234-5678"},  // 000000 and 000001 were taken
      {"251215:142355:000003", "051) 987-6543"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Text("OID"), expected[i][0]);
    EXPECT_EQ(rows[i].Text("TELNO"), expected[i][1]);
  }
}

// A call whose row was committed but which is still in the journal (the program ended between
// the commit and the journal's note) leaves the journal without a second row.
TEST_F(DatabaseTest, CallAlreadyWrittenLeavesTheJournalWithoutASecondRow) {
  MakeDatabase();
  const QDateTime time = clock_.Now();
  const CallPacket packet = MakeRingPacket("0212345678", time);
  std::string key;
  {
    CallJournal journal(CallJournalPath(Folder()));
    ASSERT_TRUE(journal.Open());
    key = journal.Submit(time, packet);
    journal.Flush();
  }
  {
    CallRecord record;
    NewCallRecord(record, "수신", time, key);
    FillRecordFromPacket(record, packet);
    InsertCallRecord(*Open(), record, time);
  }
  WriteSettings(RunningSettings());
  Start();
  ASSERT_TRUE(WaitUntil([&] { return server_->Recorder().PendingCount() == 0; }));
  server_->FormDestroy();
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text("OID"), key);
  EXPECT_EQ(CountLines(server_->Log(), "ERROR"), 0u);
}

// A row that is not this call under its key is a different call: this one takes the next key,
// and an insert that fails for another reason says the database's reason.
TEST_F(DatabaseTest, InsertFailureCarriesTheDatabasesReason) {
  MakeDatabase();
  Open()->ExecuteAndCommit(
      "ALTER TABLE CTI ADD CONSTRAINT NO_SEOUL CHECK (TELNO NOT STARTING WITH '02)')");
  WriteSettings(RunningSettings());
  Start();
  server_->InjectRing("0212345678");
  server_->InjectRing("0311234567");
  server_->FormDestroy();
  std::string line;
  for (const std::string& l : server_->Log().LogLines())
    if (l.find("ERROR : Database 기록 실패") != std::string::npos) line = l;
  EXPECT_NE(line.find("02)1234-5678 : "), std::string::npos) << line;
  EXPECT_NE(line.find("NO_SEOUL"), std::string::npos) << line;
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(server_->Recorder().PendingCount(), 0u);
}

}  // namespace
