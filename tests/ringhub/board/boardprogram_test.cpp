// The program's side of the board: `ringhub --board-key` prints a new key and the address once
// and stores only its hash; a running ringhub serves the board from its settings and takes a
// key made meanwhile by another process without a restart.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "common/inifile.h"
#include "ringhub/board/boardkey.h"
#include "ringhub/core/ctisettings.h"
#include "tests/support/eventloop.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"

namespace {

// The code stays -1 when the run timed out or ended by a signal; the outputs are then empty.
struct Outcome {
  int code = -1;
  QString out, err;
};

class BoardProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.IsValid() && runtime_.isValid());
    // The private runtime directory is made owner-only, mode 0700, before any run uses it.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(boardkey::Init());
  }

  // Each child sees the private runtime directory, no SIVARO_PROGRAM_FOLDER (so only
  // --program-folder picks the folder) and no display variables.
  void Prepare(QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.remove("SIVARO_PROGRAM_FOLDER");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    p.setProcessEnvironment(env);
  }

  Outcome RunOnce(const QStringList& args) {
    QProcess p;
    Prepare(p);
    p.start(RINGHUB_BINARY, args);
    Outcome run;
    // After 60 s without an end the child is killed and an Outcome with code -1 is returned.
    if (!p.waitForFinished(60000)) {
      p.kill();
      p.waitForFinished();
      return run;
    }
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
  }

  void SetBoardPort(int port) {
    IniFile ini(CtiSettingsPath(folder_.Path()));
    ini.WriteInteger("BOARD", "port", port);
    ini.WriteString("BOARD", "allow", "127.0.0.1");
    ASSERT_TRUE(ini.Save());
  }

  // Returns the captured key, e.g. "abcd-efgh-jkmn-pqrs": four groups of four from a-z and 2-9,
  // joined by dashes. It returns an empty string when that line is absent.
  static QString KeyIn(const QString& out) {
    const auto match =
        QRegularExpression("호출판 접속 키: ([a-z2-9]{4}(-[a-z2-9]{4}){3})\\n").match(out);
    return match.hasMatch() ? match.captured(1) : QString();
  }

  testsupport::TempProgramFolder folder_;
  QTemporaryDir runtime_;
};

// Sends one GET carrying the key and reads until the first CRLF. Characters 9–11 of "HTTP/1.1 303
// …" give 303. A timeout gives 0.
int LoginStatus(quint16 port, const QString& key) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  socket.write("GET /?key=" + key.toUtf8() + " HTTP/1.1\r\nHost: h\r\n\r\n");
  QByteArray data;
  if (!WaitUntil(
          [&] {
            data += socket.readAll();
            return data.contains("\r\n");
          },
          30000))
    return 0;
  return data.mid(9, 3).toInt();
}

TEST_F(BoardProgram, BoardKeyPrintsTheKeyOnceAndStoresOnlyItsHash) {
  folder_.WriteCtiSettings({{"main_port", "3060"}});
  SetBoardPort(8090);
  // The first run must print a key and an address with port 8090, and the settings file must hold
  // a hash that verifies it. The key text itself must not appear in the file.
  const Outcome first = RunOnce({"--board-key", "--program-folder", folder_.QPath()});
  ASSERT_EQ(first.code, 0) << first.err.toStdString();
  const QString key = KeyIn(first.out);
  ASSERT_FALSE(key.isEmpty()) << first.out.toStdString();
  EXPECT_TRUE(
      first.out.contains(QRegularExpression("주소: http://[^ ]+:8090/\\?key=" + key + "\\n")))
      << first.out.toStdString();
  const std::string hash = ReadBoardKeyHash(folder_.Path());
  EXPECT_TRUE(boardkey::Verify(key.toStdString(), hash));
  QFile ini(QString::fromStdString(CtiSettingsPath(folder_.Path())));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_FALSE(ini.readAll().contains(key.toUtf8()));

  // A second run replaces the hash, so the first key stops verifying.
  const Outcome second = RunOnce({"--board-key", "--program-folder", folder_.QPath()});
  ASSERT_EQ(second.code, 0);
  EXPECT_NE(KeyIn(second.out), key);
  EXPECT_FALSE(boardkey::Verify(key.toStdString(), ReadBoardKeyHash(folder_.Path())));

  // With port 0 the board is off: a key is still made, but no address line is printed.
  SetBoardPort(0);
  const Outcome off = RunOnce({"--board-key", "--program-folder", folder_.QPath()});
  ASSERT_EQ(off.code, 0);
  EXPECT_TRUE(off.out.contains("호출판은 꺼져 있습니다")) << off.out.toStdString();
  EXPECT_FALSE(off.out.contains("주소:"));

  // A folder whose settings cannot be written: said, exit 1, no key shown.
  QTemporaryDir broken;
  // The folder does not exist, so the settings cannot be written. The run must exit 1 with an
  // error and print no key.
  const Outcome failed = RunOnce({"--board-key", "--program-folder", broken.path() + "/missing"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_TRUE(failed.err.contains("호출판 접속 키를 만들지 못했습니다"))
      << failed.err.toStdString();
  EXPECT_TRUE(KeyIn(failed.out).isEmpty());
}

TEST_F(BoardProgram, RunningRinghubServesTheBoardAndTakesANewKeyAtOnce) {
  // Autorun 0 keeps the box port closed; the main port is free, so only the board matters here.
  folder_.WriteCtiSettings({{"autorun", "0"}, {"main_port", std::to_string(FreeTcpPort())}});
  const quint16 port = FreeTcpPort();
  SetBoardPort(port);
  const Outcome made = RunOnce({"--board-key", "--program-folder", folder_.QPath()});
  const QString oldKey = KeyIn(made.out);
  ASSERT_FALSE(oldKey.isEmpty());

  QProcess ringhub;
  Prepare(ringhub);
  QString output;
  QObject::connect(&ringhub, &QProcess::readyReadStandardOutput,
                   [&] { output += QString::fromUtf8(ringhub.readAllStandardOutput()); });
  ringhub.start(RINGHUB_BINARY, {"--headless", "--program-folder", folder_.QPath()});
  ASSERT_TRUE(ringhub.waitForStarted());
  const QString line = QString(":%1/").arg(port);
  // The board's announcement, with its port, on standard output shows it is listening before any
  // login is tried.
  ASSERT_TRUE(
      WaitUntil([&] { return output.contains("호출판: ") && output.contains(line); }, 30000))
      << output.toStdString();
  EXPECT_EQ(LoginStatus(port, oldKey), 303);

  // A key made by a separate run must take effect in the running process. The new key is accepted
  // (303) and the old one refused (403) without a restart.
  const QString newKey = KeyIn(RunOnce({"--board-key", "--program-folder", folder_.QPath()}).out);
  ASSERT_FALSE(newKey.isEmpty());
  EXPECT_EQ(LoginStatus(port, newKey), 303);
  EXPECT_EQ(LoginStatus(port, oldKey), 403);

  // terminate sends SIGTERM here, and a clean stop must still exit 0.
  ringhub.terminate();
  EXPECT_TRUE(ringhub.waitForFinished(30000));
  EXPECT_EQ(ringhub.exitCode(), 0);
}

}  // namespace
