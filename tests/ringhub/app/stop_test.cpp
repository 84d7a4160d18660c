// Stopping the program from outside, as a terminal's Ctrl-C, a service manager's SIGTERM or a
// closed session's SIGHUP do: many times in a row, with the caller-ID box (its simulator on a
// pseudo-terminal) ringing every second and the calls recorded in a real Firebird database,
// with and without the window, and in some runs with the reader of its output gone at the
// moment of the signal (Ctrl-C to "ringhub | sed": the shell's SIGINT ends the reader too).
// Every stop ends the program with exit 0, and every call a client got is in the database or
// waits in the journal for the next run.

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <string>

#include "common/db/database.h"
#include "ringhub/core/calljournal.h"
#include "ringhub/core/callrecorder.h"
#include "tests/support/addressini.h"
#include "tests/support/firebirdserver.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"
#include "tests/support/ringhubtesting.h"

namespace {

using namespace ringhubtest;

// The box simulator on a new pseudo-terminal, ringing every second; gone with the object.
class RingingBox {
 public:
  RingingBox() {
    process_.start(BOXSIM_BINARY, {"--ring-every", "1", "--numbers", "0212345678,01012345678"});
    if (!process_.waitForStarted() || !WaitUntil([&] { return process_.canReadLine(); }, 15000))
      return;
    port_ = QString::fromUtf8(process_.readLine()).trimmed().toStdString();
  }
  ~RingingBox() {
    process_.kill();
    process_.waitForFinished();
  }
  RingingBox(const RingingBox&) = delete;
  RingingBox& operator=(const RingingBox&) = delete;
  [[nodiscard]] const std::string& Port() const { return port_; }

 private:
  QProcess process_;
  std::string port_;
};

std::size_t WaitingCalls(const std::string& folder) {
  CallJournal journal(CallJournalPath(folder));
  EXPECT_TRUE(journal.Open());
  return journal.PendingCount();
}

TEST(StopTest, EverySignalEndsItCleanlyWhateverBecameOfItsOutput) {
  FirebirdServer firebird;
  ASSERT_TRUE(firebird.Start()) << firebird.LastError();
  const std::string file = firebird.CreateDevDatabase("stops.fdb");
  testsupport::TempProgramFolder folder;
  ASSERT_TRUE(folder.IsValid());
  testsupport::WriteAddressIni(folder.Path(), testsupport::ServerDatabaseKeys(firebird, file));
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  struct Stop {
    int signal;
    const char* name;
  };
  const Stop stops[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  constexpr int kRuns = 50;
  std::size_t callsToClients = 0;
  for (int run = 0; run < kRuns; ++run) {
    const Stop& stop = stops[run % 3];
    const bool window = run % 5 == 3;
    const bool readerGone = run % 4 == 1;
    SCOPED_TRACE(::testing::Message()
                 << "run " << run << ", " << stop.name << (window ? ", window" : ", headless")
                 << (readerGone ? ", output's reader gone" : ""));

    RingingBox box;
    ASSERT_FALSE(box.Port().empty()) << "the box simulator did not start";
    const quint16 port = FreeTcpPort();
    folder.WriteCtiSettings({{"autorun", "1"},
                             {"csadmin2save", "1"},
                             {"device_offset", "3"},
                             {"com_port", box.Port()},
                             {"start_time_sec", "1"},
                             {"main_port", std::to_string(port)}});

    QProcess ringhub;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.remove("SIVARO_PROGRAM_FOLDER");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    if (window) env.insert("QT_QPA_PLATFORM", "offscreen");
    ringhub.setProcessEnvironment(env);
    // Its output goes through a pipe to a reader of its own, as in "ringhub | tee log".
    QProcess reader;
    ringhub.setStandardOutputProcess(&reader);
    reader.start("cat", QStringList{});
    ASSERT_TRUE(reader.waitForStarted());
    QStringList args{"--program-folder", folder.QPath()};
    if (!window) args << "--headless";
    ringhub.start(RINGHUB_BINARY, args);
    ASSERT_TRUE(ringhub.waitForStarted());

    // A client PC; the stop comes once it got a call, so that the database is in use. It
    // connects from 127.0.0.2: tried from 127.0.0.1 before the program listens, a connect
    // could meet itself on the port (a TCP simultaneous open) and take it from the program.
    std::unique_ptr<TestClient> client;
    ASSERT_TRUE(WaitUntil(
        [&] {
          client =
              std::make_unique<TestClient>(port, TestClient::Reading::Continuously, "127.0.0.2");
          return client->Connected() || ringhub.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_EQ(ringhub.state(), QProcess::Running) << ringhub.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return client->Received().size() >= 544; }, 30000))
        << reader.readAllStandardOutput().toStdString();

    if (readerGone) {
      reader.kill();
      ASSERT_TRUE(reader.waitForFinished());
    }
    ::kill(static_cast<pid_t>(ringhub.processId()), stop.signal);
    ASSERT_TRUE(ringhub.waitForFinished(30000)) << "still running 30 s after " << stop.name;
    EXPECT_EQ(ringhub.exitStatus(), QProcess::NormalExit)
        << "ended by signal " << ringhub.exitCode();
    EXPECT_EQ(ringhub.exitCode(), 0);
    // The calls that reached the client until the end (the server closed it on the way out).
    client->WaitForEnd();
    callsToClients += static_cast<std::size_t>(client->Received().size()) / 544;
    reader.waitForFinished();
    if (::testing::Test::HasFailure()) break;
  }

  // Every call the clients got was recorded, or waits in the journal.
  Database db;
  db.Attach(firebird.Params(file));
  const std::size_t rows = db.Query("SELECT OID FROM CTI").size();
  EXPECT_GE(rows + WaitingCalls(folder.Path()), callsToClients) << rows << " rows";
}

}  // namespace
