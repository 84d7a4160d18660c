// The importer's window stopped from outside (Ctrl-C in its terminal, a logout's SIGTERM or
// SIGHUP) once it has used the database: it ends with exit 0, no connection left behind, and
// a stop that is no close by the user does not start the main program again.

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>

#include <csignal>

#include "common/db/database.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/support/eventloop.h"

namespace {

// Connections to the database other than the asking one.
std::size_t OtherAttachments(Database& db) {
  const auto rows = db.Query(
      "SELECT MON$ATTACHMENT_ID FROM MON$ATTACHMENTS "
      "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
  return rows.size();
}

// Whether process `pid` has a handler for `signal` (SigCgt of /proc/PID/status).
bool CatchesSignal(qint64 pid, int signal) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("SigCgt:")) continue;
    bool ok = false;
    const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
    return ok && ((mask >> (signal - 1)) & 1) != 0;
  }
  return false;
}

TEST(StopTest, EverySignalEndsTheWindowCleanly) {
  const std::string folder = NewProgramFolder("stops");
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(folder)));
  // The main program, were it started: it leaves a mark.
  const QString marker = QString::fromStdString(folder + "/main-program-started");
  QFile mainProgram(QString::fromStdString(folder + "/Sivaro"));
  ASSERT_TRUE(mainProgram.open(QIODevice::WriteOnly));
  mainProgram.write(("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
  mainProgram.close();
  mainProgram.setPermissions(mainProgram.permissions() | QFile::ExeOwner);

  const struct {
    int signal;
    const char* name;
  } stops[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.name);
    QProcess sheetload;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    sheetload.setProcessEnvironment(env);
    sheetload.start(SHEETLOAD_BINARY,
                    {"RECALL", "--program-folder", QString::fromStdString(folder)});
    ASSERT_TRUE(sheetload.waitForStarted());
    // The window reads the field list as it opens, through the database client. That client
    // installs its own SIGINT handler on its first connection (the one that shut every
    // connection down behind the program's back): once it is there the client is in use.
    ASSERT_TRUE(WaitUntil(
        [&] {
          return CatchesSignal(sheetload.processId(), SIGINT) ||
                 sheetload.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_EQ(sheetload.state(), QProcess::Running)
        << sheetload.readAllStandardError().toStdString();

    ::kill(static_cast<pid_t>(sheetload.processId()), stop.signal);
    ASSERT_TRUE(sheetload.waitForFinished(30000)) << "still running 30 s after " << stop.name;
    EXPECT_EQ(sheetload.exitStatus(), QProcess::NormalExit)
        << "ended by signal " << sheetload.exitCode();
    EXPECT_EQ(sheetload.exitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return OtherAttachments(db) == 0; }));
    EXPECT_FALSE(QFile::exists(marker));
  }
}

}  // namespace
