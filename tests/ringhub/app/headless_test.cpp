// The program itself: started as a process in its own runtime folder, one instance per user,
// told to ring and to close through a second start.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <map>

#include "common/db/database.h"
#include "ringhub/core/calljournal.h"
#include "ringhub/core/callrecorder.h"
#include "ringhub/core/ringhubserver.h"
#include "tests/support/absentdisplay.h"
#include "tests/support/addressini.h"
#include "tests/support/firebirdserver.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"
#include "tests/support/ringhubtesting.h"

namespace {

using namespace ringhubtest;

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.IsValid() && runtime_.isValid());
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteSettings({{"autorun", "1"}, {"kt_pwd", "never-shown-pw"}});
  }

  void WriteSettings(const std::map<std::string, std::string>& keys) {
    folder_.WriteCtiSettings({keys.begin(), keys.end()});
  }

  void TearDown() override {
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished();
    }
  }

  void Prepare(QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.remove("SIVARO_PROGRAM_FOLDER");
    // No display: without --headless the program says so and runs headless.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    if (!display_.isEmpty()) env.insert("DISPLAY", display_);
    p.setProcessEnvironment(env);
  }

  // Starts the program on a free client port; should another process take the port before the
  // program binds it, again on another.
  void StartServer(QStringList extra = {}) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreeTcpPort();
      WriteSettings({{"main_port", std::to_string(port_)}});
      StartProcess(extra);
      if (!output_.contains("ERROR : 포트 열기 실패")) return;
      server_.kill();
      server_.waitForFinished();
    }
    FAIL() << "no client port could be opened";
  }

  void StartProcess(const QStringList& extra) {
    output_.clear();
    server_.disconnect();
    Prepare(server_);
    QObject::connect(&server_, &QProcess::readyReadStandardOutput,
                     [this] { output_ += QString::fromUtf8(server_.readAllStandardOutput()); });
    server_.start(RINGHUB_BINARY, QStringList{"--program-folder", folder_.QPath()} + extra);
    ASSERT_TRUE(server_.waitForStarted());
    // The extension list closes the start-up, after the client server opened.
    ASSERT_TRUE(WaitUntil([&] { return output_.contains("상담자별 내선 정보 리스트"); }))
        << output_.toStdString();
  }

  // Waits for the program's end; false when it is still running after `ms` (a hang).
  bool Ended(int ms = 30000) {
    if (!server_.waitForFinished(ms)) return false;
    output_ += QString::fromUtf8(server_.readAllStandardOutput());
    return server_.exitStatus() == QProcess::NormalExit;
  }

  // Runs a second start to its end; its exit code.
  int RunOnce(const QStringList& args) {
    QProcess p;
    Prepare(p);
    p.start(RINGHUB_BINARY, args);
    if (!p.waitForFinished(15000)) {
      p.kill();
      p.waitForFinished();
      return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  testsupport::TempProgramFolder folder_;
  QTemporaryDir runtime_;
  QString display_;  // DISPLAY for the program; empty: none
  quint16 port_ = 0;
  QProcess server_;
  QString output_;
};

TEST_F(HeadlessTest, RunsOnceRingsAndCloses) {
  StartServer({"--headless"});
  TestClient client(port_);
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("연결 되었습니다."); }))
      << output_.toStdString();
  EXPECT_TRUE(output_.contains("< 시작 >"));
  EXPECT_TRUE(output_.contains("[< CTI SERVER START >]"));
  EXPECT_FALSE(output_.contains("never-shown-pw"));

  // A second start hands over to the running one and ends.
  EXPECT_EQ(RunOnce({"--headless", "--program-folder", folder_.QPath()}), 0);
  EXPECT_EQ(server_.state(), QProcess::Running);

  EXPECT_EQ(RunOnce({"--ring", "0212345678"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return client.Received().size() >= 544; }));
  EXPECT_EQ(client.Received().size(), 544);
  EXPECT_EQ(client.Received().mid(11, 18), QByteArray("0212345678        "));
  EXPECT_EQ(client.Received()[543], '\0');
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("[02)1234-5678]"); }))
      << output_.toStdString();

  EXPECT_EQ(RunOnce({"--close"}), 0);
  ASSERT_TRUE(server_.waitForFinished(15000));
  EXPECT_EQ(server_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server_.exitCode(), 0);
  // Told after the end: nobody listens any more.
  EXPECT_EQ(RunOnce({"--ring", "0212345678"}), 1);
}

// The device's states the window shows in its top bar and status line reach the terminal too:
// a port that does not open, and the countdown to the next attempt (its first second only).
TEST_F(HeadlessTest, PrintsTheDevicesStateChanges) {
  WriteSettings({{"device_offset", "3"}, {"com_port", "/dev/ttyNOPE"}, {"start_time_sec", "3"}});
  StartServer({"--headless"});
  EXPECT_TRUE(output_.contains("[장치] " + QString::fromStdString(RinghubServer::kInitialTitle)));
  const QString failed = "[장치] 교환기<->Socket 또는 포트 열기에 실패했습니다. 환경 확인";
  ASSERT_TRUE(WaitUntil([&] { return output_.contains(failed); }, 20000)) << output_.toStdString();
  // The countdown to the next attempt: its first second only, once per attempt.
  const QRegularExpression countdown(R"(\[상태\] (\d+)초 후에 \(재\)연결합니다\.)");
  ASSERT_TRUE(WaitUntil(
      [&] { return countdown.match(output_.mid(output_.indexOf(failed))).hasMatch(); }, 20000))
      << output_.toStdString();
  EXPECT_TRUE(output_.contains("[상태] 2초 후에 (재)연결합니다.")) << output_.toStdString();
  EXPECT_FALSE(output_.contains("[상태] 1초 후에")) << output_.toStdString();
  QSet<QString> retrySeconds;
  for (auto it = countdown.globalMatch(output_.mid(output_.indexOf(failed))); it.hasNext();)
    retrySeconds.insert(it.next().captured(1));
  EXPECT_EQ(retrySeconds.size(), 1) << output_.toStdString();
}

TEST_F(HeadlessTest, TerminationSignalEndsItCleanly) {
  StartServer();  // without --headless it says so and runs headless
  TestClient client(port_);
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("연결 되었습니다."); }));
  server_.terminate();
  ASSERT_TRUE(server_.waitForFinished(15000));
  EXPECT_EQ(server_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server_.exitCode(), 0);
  EXPECT_TRUE(
      QString::fromUtf8(server_.readAllStandardError()).contains("no display; running headless"));
  // Shutting down dropped the client; the connections table was closed first, so no line per
  // client is logged on the way out.
  EXPECT_TRUE(WaitUntil([&] { return !client.Connected(); }));
  output_ += QString::fromUtf8(server_.readAllStandardOutput());
  EXPECT_FALSE(output_.contains("접속이 종료 되었습니다 !")) << output_.toStdString();
}

// DISPLAY names an X server that is gone (a closed remote session): the same as no display,
// never an abort inside the window system's start.
TEST_F(HeadlessTest, DisplayThatIsNotThereRunsHeadless) {
  display_ = AbsentXDisplay();
  StartServer();
  TestClient client(port_);
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("연결 되었습니다."); }))
      << output_.toStdString();
  server_.terminate();
  ASSERT_TRUE(Ended()) << output_.toStdString();
  EXPECT_EQ(server_.exitCode(), 0);
  const QString errors = QString::fromUtf8(server_.readAllStandardError());
  EXPECT_TRUE(errors.contains("no display; running headless (the X display " + display_))
      << errors.toStdString();
}

std::size_t WaitingCalls(const std::string& folder) {
  CallJournal journal(CallJournalPath(folder));
  EXPECT_TRUE(journal.Open());
  return journal.PendingCount();
}

// A database server that stops answering (its process held with SIGSTOP): the calls still reach
// the clients, and both --close and SIGTERM end the program within a few seconds, the calls it
// could not write kept in the journal. The next run with the server back writes them all.
TEST_F(HeadlessTest, HungDatabaseNeitherHoldsUpShutdownNorLosesCalls) {
  FirebirdServer firebird;
  ASSERT_TRUE(firebird.Start()) << firebird.LastError();
  const std::string file = firebird.CreateDevDatabase("calls.fdb");
  const auto rows = [&] {
    Database db;
    db.Attach(firebird.Params(file));
    return db.Query("SELECT OID FROM CTI").size();
  };
  const std::string folder = folder_.Path();
  testsupport::WriteAddressIni(folder, testsupport::ServerDatabaseKeys(firebird, file));
  WriteSettings({{"csadmin2save", "1"}});

  StartServer({"--headless"});
  auto client = std::make_unique<TestClient>(port_);
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("연결 되었습니다."); }))
      << output_.toStdString();
  EXPECT_EQ(RunOnce({"--ring", "0212345678"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return rows() == 1; }));

  firebird.Freeze();
  EXPECT_EQ(RunOnce({"--ring", "0311234567"}), 0);
  EXPECT_EQ(RunOnce({"--ring", "01012345678"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return client->Received().size() == 3 * 544; }));
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("[010)1234-5678]"); }));
  EXPECT_EQ(RunOnce({"--close"}), 0);
  ASSERT_TRUE(Ended()) << output_.toStdString();
  EXPECT_EQ(server_.exitCode(), 0);
  EXPECT_TRUE(output_.contains("ERROR : Database 응답 없음")) << output_.toStdString();
  EXPECT_EQ(WaitingCalls(folder), 2u);

  // Started again while the server still hangs: the journal's calls are tried at once and hang;
  // one more call comes in, then SIGTERM.
  StartServer({"--headless"});
  client = std::make_unique<TestClient>(port_);
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("연결 되었습니다."); }))
      << output_.toStdString();
  EXPECT_EQ(RunOnce({"--ring", "0519876543"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return client->Received().size() == 544; }));
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("[051) 987-6543]"); }));
  server_.terminate();
  ASSERT_TRUE(Ended()) << output_.toStdString();
  EXPECT_EQ(server_.exitCode(), 0);
  EXPECT_EQ(WaitingCalls(folder), 3u);

  // The server answers again: the next run writes the three calls and empties the journal.
  firebird.Resume();
  StartServer({"--headless"});
  ASSERT_TRUE(WaitUntil([&] { return rows() == 4; }, 60000));
  EXPECT_EQ(RunOnce({"--close"}), 0);
  ASSERT_TRUE(Ended()) << output_.toStdString();
  EXPECT_EQ(WaitingCalls(folder), 0u);
  EXPECT_EQ(rows(), 4u);
}

// Settings files that are not files: a folder, a FIFO nobody writes to, a link to an endless
// device. The program starts with the defaults, says so on standard error and in the log, ends
// on SIGTERM, and leaves each of them as it was.
TEST_F(HeadlessTest, SettingsFilesThatAreNotFilesGiveTheDefaults) {
  const QString system = folder_.QPath() + "/system";
  const QString cti = system + "/cti_cs.ini";
  const QString address = system + "/address.ini";
  struct Case {
    const char* what;
    std::function<bool(const QString&)> make;
    bool (*still)(const QString&);
  };
  const auto isDir = [](const QString& p) { return QFileInfo(p).isDir(); };
  const auto isFifo = [](const QString& p) {
    struct stat st {};
    return ::lstat(p.toLocal8Bit().constData(), &st) == 0 && S_ISFIFO(st.st_mode);
  };
  const auto isLink = [](const QString& p) { return QFileInfo(p).isSymLink(); };
  const Case cases[] = {
      {"folder", [](const QString& p) { return QDir().mkpath(p); }, isDir},
      {"FIFO", [](const QString& p) { return ::mkfifo(p.toLocal8Bit().constData(), 0600) == 0; },
       isFifo},
      {"link to /dev/zero", [](const QString& p) { return QFile::link("/dev/zero", p); }, isLink},
  };
  for (const Case& settingsCase : cases) {
    for (const Case& addressCase : cases) {
      QDir(system).removeRecursively();
      QDir().mkpath(system);
      ASSERT_TRUE(settingsCase.make(cti)) << settingsCase.what;
      ASSERT_TRUE(addressCase.make(address)) << addressCase.what;
      StartProcess({"--headless"});
      server_.terminate();
      ASSERT_TRUE(Ended()) << settingsCase.what << " / " << addressCase.what;
      EXPECT_EQ(server_.exitCode(), 0);
      const QString errors = QString::fromUtf8(server_.readAllStandardError());
      EXPECT_TRUE(errors.contains(cti + " is ")) << errors.toStdString();
      EXPECT_TRUE(errors.contains(address + " is ")) << errors.toStdString();
      EXPECT_EQ(output_.count("ERROR : 설정 파일"), 2) << output_.toStdString();
      EXPECT_TRUE(settingsCase.still(cti)) << settingsCase.what;
      EXPECT_TRUE(addressCase.still(address)) << addressCase.what;
    }
  }
}

}  // namespace
