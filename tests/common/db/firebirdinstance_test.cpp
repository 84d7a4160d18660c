// The private-server script: it never takes a port someone else holds (a foreign server would
// silently be used), wants the password in the environment only, and keeps its files to the
// owner.

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include "tests/support/sharedfirebird.h"

namespace {

// Holds one run's result. Code stays -1 when the run timed out or the process did not exit
// normally, so any test expecting a real exit code fails. Output is stdout and stderr merged.
struct ScriptRun {
  int code = -1;
  QString output;
};

// Runs the instance script under bash and passes the shared server's password only through
// ISC_PASSWORD in the environment. It waits up to 120000 ms for the script to end.
ScriptRun RunScript(const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ISC_PASSWORD", QString::fromStdString(TestServer().Password()));
  p.setProcessEnvironment(env);
  p.start("/bin/bash", QStringList{RINGHUB_SOURCE_DIR "/scripts/firebird-instance.sh"} + args);
  ScriptRun run;
  // On timeout the process is killed and reaped before returning, so the result keeps code -1 and
  // empty output.
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return run;
  }
  // A crash maps to -1 rather than to whatever exitCode would report for it.
  run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.output = QString::fromUtf8(p.readAll());
  return run;
}

TEST(FirebirdInstance, RefusesAPortThatIsHeld) {
  QTcpServer foreign;
  // Port 0 lets the system choose a free port. The listener keeps holding it until the test ends.
  ASSERT_TRUE(foreign.listen(QHostAddress::LocalHost, 0));
  QTemporaryDir dir;
  // Both ports must be refused with exit code 3 and no pid file: one held by a plain listener, and
  // one held by the running shared server.
  for (const int port : {static_cast<int>(foreign.serverPort()), TestServer().Port()}) {
    const QString instance = dir.filePath("fb" + QString::number(port));
    const ScriptRun run = RunScript({"start", instance, QString::number(port)});
    EXPECT_EQ(run.code, 3) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("already in use")) << run.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(instance + "/server.pid"));
  }
}

TEST(FirebirdInstance, TakesNoPasswordOnTheCommandLineAndKeepsItsFilesPrivate) {
  QTemporaryDir dir;
  // A fourth argument carrying a password is a usage error, which the script reports with exit
  // code 2.
  const ScriptRun run = RunScript({"start", dir.filePath("fb"), "1", "secret"});
  EXPECT_EQ(run.code, 2) << run.output.toStdString();

  // The shared server's folder must grant nothing to group or others. Its password digest must be
  // neither readable nor writable by them.
  const QFileInfo folder(QString::fromStdString(TestServer().Dir()));
  EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
            QFile::Permissions());
  const QFileInfo digest(QString::fromStdString(TestServer().Dir() + "/password.sha256"));
  ASSERT_TRUE(digest.exists());
  EXPECT_EQ(digest.permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
}

}  // namespace
