/*
 * Tests DatabaseLink against real servers; the link reads the connection settings from a program
 * folder's address.ini and opens the database. The fixture points that ini at a fresh development
 * database, on the shared server or on one the test owns when it must stop or restart it. It
 * collects every log line through Sink and opens a separate Database through Inspect to see what
 * the link wrote. Two kinds of link are used. kRecorderLink goes with ConnectDatabase, a log sink
 * and a keep-alive timer. kImporterLink goes with ConnectLocalOrServer, which reports failures in
 * a message string instead.
 */
#include "common/db/databaselink.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <fstream>
#include <tuple>

#include "common/db/database.h"
#include "tests/common/db/linkoptions.h"
#include "tests/support/addressini.h"
#include "tests/support/fakeremovable.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"
#include "tests/support/sharedfirebird.h"
#include "tools/devdb/devdb.h"

namespace {

using LogLine = std::tuple<std::string, std::string, std::string>;

// A program folder whose address.ini points at a fresh database on the test server.
class DatabaseLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { UseServer(TestServer()); }

  // The server the program folder points at: the shared one, or one that the test stops.
  void UseServer(FirebirdServer& server) {
    // Tests that switch to their own server call this again. It repoints server_, makes a folder
    // named after the current test, creates the database there and rewrites the ini, so no two
    // tests share a database file.
    server_ = &server;
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    serverFolder_ = server.FilePath("link-" + name);
    QDir().mkpath(QString::fromStdString(serverFolder_));
    databaseFile_ = serverFolder_ + "/sivarodb.fdb";
    server.CreateDevDatabase(databaseFile_);
    WriteIni({});
  }

  // Starts from the three keys that point at the current server folder and merges changes over
  // them. A key already present takes the new value; any other key is appended. Example:
  // {{"clientserver_mode", "0"}} replaces the "1".
  void WriteIni(const testsupport::IniEntries& changes) {
    testsupport::IniEntries keys = {
        {"clientserver_mode", "1"},
        {"database_server_ip", "127.0.0.1/" + std::to_string(server_->Port())},
        {"databasecs_address_path", serverFolder_},
    };
    for (const auto& change : changes) {
      auto same = std::find_if(keys.begin(), keys.end(),
                               [&](const auto& k) { return k.first == change.first; });
      if (same != keys.end())
        same->second = change.second;
      else
        keys.push_back(change);
    }
    testsupport::WriteAddressIni(folder_, keys);
  }

  // Every log call is stored as a triple of its three views. Tests compare the triple whole, as
  // with kLostLink, or element by element.
  LogSink Sink() {
    return [this](std::string_view s, std::string_view k, std::string_view d) {
      log_.emplace_back(std::string(s), std::string(k), std::string(d));
    };
  }

  // A second, independent link to the same database, to look at what the link wrote.
  Database& Inspect() {
    // Attaches on first use and reuses the link afterwards; it is independent of the link under
    // test.
    if (!inspect_.IsOpen()) inspect_.Attach(server_->Params(databaseFile_));
    return inspect_;
  }

  FirebirdServer* server_ = nullptr;
  testsupport::TempProgramFolder programDir_;
  // Initialized from programDir_, which is declared just before it; moving these members apart
  // would read an unconstructed folder.
  std::string folder_ = programDir_.Path();
  std::string serverFolder_;
  std::string databaseFile_;
  FakeRemovableDrive fixedDrive_;
  std::vector<LogLine> log_;
  Database inspect_;
};

// Only the first element is compared against real log lines, since the detail varies with the
// cause.
const LogLine kConnectFailed{"ERROR : DATABASE 서버 연결에 실패", "E", ""};
const LogLine kLostLink{"ERROR : Lost Connect  > ", "E", "OnLostConnect event"};

// While open, the keep-alive timer is active with a 60000 ms interval and nothing is logged.
// Disconnecting closes the link and stops the timer.
TEST_F(DatabaseLinkTest, ConnectsToTheServerAndRunsTheKeepAliveWhileOpen) {
  DatabaseLink link(folder_, kRecorderLink, Sink(), fixedDrive_);
  // With 0 as the argument the call returns RecordingOff instead of connecting.
  ASSERT_EQ(link.ConnectDatabase(1), ConnectResult::Connected);
  EXPECT_TRUE(link.IsOpen());
  EXPECT_TRUE(link.KeepAliveTimer().isActive());
  EXPECT_EQ(link.KeepAliveTimer().interval(), 60000);
  EXPECT_TRUE(log_.empty());

  link.DisconnectDatabase();
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.KeepAliveTimer().isActive());
}

// Each failed connect logs exactly one line with the connect-failed heading and the cause in its
// detail. Rewriting the ini without the wrong password proves the settings are read on each
// connect. With the server stopped, the detail names its closed port, and once the server is
// started again the same link connects.
TEST_F(DatabaseLinkTest, WrongPasswordOrStoppedServerFailsWithTheLogLine) {
  const auto own = OwnServer();
  ASSERT_TRUE(own->IsRunning());
  UseServer(*own);
  WriteIni({{"database_password", "wrong"}});
  DatabaseLink link(folder_, kRecorderLink, Sink(), fixedDrive_);
  EXPECT_EQ(link.ConnectDatabase(1), ConnectResult::Failed);
  EXPECT_FALSE(link.KeepAliveTimer().isActive());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(std::get<0>(log_[0]), std::get<0>(kConnectFailed));
  EXPECT_NE(std::get<2>(log_[0]).find("비밀번호가 틀렸습니다"), std::string::npos)
      << std::get<2>(log_[0]);

  WriteIni({});  // read again on every connect
  own->Stop();
  EXPECT_EQ(link.ConnectDatabase(1), ConnectResult::Failed);
  ASSERT_TRUE(own->Start()) << own->LastError();
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(std::get<0>(log_[1]), std::get<0>(kConnectFailed));
  EXPECT_NE(std::get<2>(log_[1]).find("포트 " + std::to_string(own->Port()) + " 가 닫혀 있습니다"),
            std::string::npos)
      << std::get<2>(log_[1]);
  EXPECT_EQ(link.ConnectDatabase(1), ConnectResult::Connected);
}

// Each cause the client library tells apart is named, in ringhub's log line and in sheetload's
// message; only a cause nobody can tell leaves ringhub's detail to the library's own words and
// sheetload's message without a cause (its window then adds the general advice).
TEST_F(DatabaseLinkTest, AFailedOpenNamesItsCause) {
  // A port with no listener, used as the closed-port case.
  const std::string closedPort = std::to_string(FreeTcpPort());
  const std::string notADatabase = serverFolder_ + "/notadb.fdb";
  { std::ofstream(notADatabase) << "this is not a database"; }
  const struct {
    const char* name;
    testsupport::IniEntries ini;
    DbFailureCause cause;
    std::string says;  // in the log line's detail and after the blank line of sheetload's message
  } cases[] = {
      {"wrong password",
       {{"database_password", "wrong"}},
       DbFailureCause::WrongLogin,
       "비밀번호가 틀렸습니다"},
      {"closed port",
       {{"database_server_ip", "127.0.0.1/" + closedPort}},
       DbFailureCause::PortClosed,
       "데이터베이스 서버 127.0.0.1 의 포트 " + closedPort + " 가 닫혀 있습니다"},
      {"missing file",
       {{"databasecs_address_path", serverFolder_ + "/gone"}},
       DbFailureCause::FileMissing,
       "데이터베이스 파일이 없습니다: " + serverFolder_ + "/gone/sivarodb.fdb"},
      {"not a database",
       {{"database_subid", ":" + notADatabase}, {"databasecs_subid", ":" + notADatabase}},
       DbFailureCause::Unknown,
       ""},
  };
  // Each case rewrites the ini and builds fresh links of both kinds, so nothing carries over from
  // the previous case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    // Cleared per case so the size check counts only this case's line.
    log_.clear();
    DatabaseLink ringhub(folder_, kRecorderLink, Sink(), fixedDrive_);
    EXPECT_EQ(ringhub.ConnectDatabase(1), ConnectResult::Failed);
    EXPECT_EQ(ringhub.LastFailure().cause, c.cause);
    ASSERT_EQ(log_.size(), 1u);
    const std::string& detail = std::get<2>(log_[0]);
    EXPECT_FALSE(detail.empty());
    if (!c.says.empty()) {
      EXPECT_NE(detail.find(c.says), std::string::npos) << detail;
    }
    EXPECT_EQ(detail.find("wrong"), std::string::npos) << "the password is never shown: " << detail;

    // A null sink: this kind reports through its message argument rather than a log.
    DatabaseLink sheetload(folder_, kImporterLink, nullptr, fixedDrive_);
    std::string message;
    EXPECT_FALSE(sheetload.ConnectLocalOrServer(&message));
    EXPECT_EQ(sheetload.LastFailure().cause, c.cause);
    if (c.says.empty()) {
      EXPECT_EQ(message.find("\n\n"), std::string::npos) << message;
    } else {
      const auto cause = message.find("\n\n");
      EXPECT_TRUE(cause != std::string::npos && message.find(c.says, cause) != std::string::npos)
          << message;
    }
  }
}

// Argument 0 returns RecordingOff and clientserver_mode 0 returns NotClientServer. Neither
// connects or logs anything.
TEST_F(DatabaseLinkTest, NoServerModeOrRecordingOffOpensNothing) {
  DatabaseLink link(folder_, kRecorderLink, Sink(), fixedDrive_);
  ASSERT_EQ(link.ConnectDatabase(1), ConnectResult::Connected);
  EXPECT_EQ(link.ConnectDatabase(0), ConnectResult::RecordingOff);
  EXPECT_FALSE(link.IsOpen());  // an open link is closed before every attempt

  WriteIni({{"clientserver_mode", "0"}});
  EXPECT_EQ(link.ConnectDatabase(1), ConnectResult::NotClientServer);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_TRUE(log_.empty());
}

// A row with an unusual FTYPE is seeded and every FTYPE is recorded. After two keep-alive ticks,
// each OID must keep its FTYPE, no row may appear or vanish, and nothing may be logged.
TEST_F(DatabaseLinkTest, KeepAliveChangesNoRow) {
  Inspect().ExecuteAndCommit(
      "INSERT INTO ADDRINFO (OID, FNAME, FTYPE) VALUES ('keepalive', 'X', '_')");
  const auto before = Inspect().Query("SELECT OID, FTYPE FROM ADDRINFO ORDER BY OID");
  Inspect().Commit();

  DatabaseLink link(folder_, kRecorderLink, Sink(), fixedDrive_);
  ASSERT_EQ(link.ConnectDatabase(1), ConnectResult::Connected);
  link.KeepAliveTick();
  link.KeepAliveTick();

  const auto after = Inspect().Query("SELECT OID, FTYPE FROM ADDRINFO ORDER BY OID");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(after[i].Text("FTYPE"), before[i].Text("FTYPE")) << after[i].Text("OID");
  EXPECT_TRUE(log_.empty());
}

// The value is stored as data even when it looks like SQL: the hostile text lands verbatim in
// FTITLE and the CTI row survives. A field argument that is not a plain name, or an unknown table,
// makes the call return false.
TEST_F(DatabaseLinkTest, UpdateTableFieldStoresSqlLookingValuesLiterally) {
  Inspect().ExecuteAndCommit("INSERT INTO CTI (OID, NAME) VALUES ('call1', '미확인')");
  DatabaseLink link(folder_, kRecorderLink, Sink(), fixedDrive_);
  ASSERT_EQ(link.ConnectDatabase(1), ConnectResult::Connected);

  const std::string hostile = "x'; DELETE FROM CTI; --";
  EXPECT_TRUE(link.UpdateTableField("ADDRINFO", hostile, "FTITLE", "WHERE FNAME = 'NAME'"));
  EXPECT_TRUE(link.UpdateTableField("CTI", "부재", "GUBUN", "WHERE OID = 'call1'"));
  EXPECT_FALSE(link.UpdateTableField("CTI", "x", "GUBUN = 'y' --", ""));  // not a field name
  EXPECT_FALSE(link.UpdateTableField("NO_SUCH_TABLE", "x", "GUBUN", ""));

  EXPECT_EQ(
      Inspect().QueryFirst("SELECT FTITLE FROM ADDRINFO WHERE FNAME = 'NAME'")->Text("FTITLE"),
      hostile);
  const auto call = Inspect().QueryFirst("SELECT GUBUN FROM CTI WHERE OID = 'call1'");
  ASSERT_TRUE(call) << "the CTI row was deleted";
  EXPECT_EQ(call->Text("GUBUN"), "부재");
}

// The restart is noticed only on the next use of the link. The first tick closes the link, stops
// the timer and logs kLostLink once. A second tick on the closed link does nothing, and a new
// ConnectDatabase starts the timer again.
TEST_F(DatabaseLinkTest, RestartedServerIsReportedAndTheNextConnectSucceeds) {
  const auto own = OwnServer();
  ASSERT_TRUE(own->IsRunning());
  UseServer(*own);
  DatabaseLink link(folder_, kRecorderLink, Sink(), fixedDrive_);
  ASSERT_EQ(link.ConnectDatabase(1), ConnectResult::Connected);
  ASSERT_TRUE(own->Restart()) << own->LastError();

  link.KeepAliveTick();  // the first use of the dead link
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.KeepAliveTimer().isActive());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0], kLostLink);

  link.KeepAliveTick();  // closed: nothing happens, nothing more is logged
  EXPECT_EQ(log_.size(), 1u);
  EXPECT_EQ(link.ConnectDatabase(1), ConnectResult::Connected);
  EXPECT_TRUE(link.KeepAliveTimer().isActive());
}

// The link is moved to a worker thread, and every call on it runs there, deletion included. That
// way its timer is started and stopped by the thread that owns it. result and timerRunning are
// read only after the worker has finished.
TEST_F(DatabaseLinkTest, WorksOnAWorkerThread) {
  auto* link = new DatabaseLink(folder_, kRecorderLink, Sink(), fixedDrive_);
  QThread worker;
  link->moveToThread(&worker);
  worker.start();
  ConnectResult result = ConnectResult::Failed;
  bool timerRunning = false;
  QMetaObject::invokeMethod(
      link,
      [&] {
        result = link->ConnectDatabase(1);
        timerRunning = link->KeepAliveTimer().isActive();
        link->DisconnectDatabase();
        // Deleted on the worker thread, which owns the object after moveToThread.
        delete link;
      },
      Qt::BlockingQueuedConnection);
  worker.quit();
  worker.wait();
  EXPECT_EQ(result, ConnectResult::Connected);
  EXPECT_TRUE(timerRunning);
}

// Without server mode, sheetload opens the local file embedded, sees its 113 ADDRINFO rows and
// starts no keep-alive. While open, a connect returns true without rereading the ini. After a
// disconnect it reads the new server settings and fails.
TEST_F(DatabaseLinkTest, SheetloadOpensTheLocalFileEmbeddedAndKeepsAnOpenLink) {
  QTemporaryDir localDir;
  const std::string local = localDir.path().toStdString();
  devdb::CreateDevDatabase(local + "/sivarodb.fdb", "sysdba", "");
  WriteIni({{"clientserver_mode", "0"}, {"database_address_path", local}});

  DatabaseLink link(folder_, kImporterLink, nullptr, fixedDrive_);
  std::string message;
  ASSERT_TRUE(link.ConnectLocalOrServer(&message)) << message;
  EXPECT_EQ(link.Db().Query("SELECT FNAME FROM ADDRINFO").size(), 113u);
  EXPECT_FALSE(link.KeepAliveTimer().isActive());  // ringhub's alone

  WriteIni({{"clientserver_mode", "1"}, {"databasecs_address_path", "/nowhere"}});
  EXPECT_TRUE(link.ConnectLocalOrServer(&message));  // already open: settings not read again
  link.DisconnectDatabase();
  EXPECT_FALSE(link.ConnectLocalOrServer(&message));
  // Message layout: the server address, the folder, a blank line, then the cause.
  EXPECT_EQ(message, "127.0.0.1/" + std::to_string(TestServer().Port()) +
                         "\n/nowhere\n\n데이터베이스 파일이 없습니다: /nowhere/sivarodb.fdb");
}

}  // namespace
