// The program itself: started as a process in its own runtime folder, one instance per user,
// told to ring and to close through a second start.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "tests/ringhub/ringhubtesting.h"
#include "tests/ringhub/serverfixture.h"

namespace {

using namespace ringhubtest;

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid() && runtime_.isValid());
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    port_ = NextTestPort();
    QDir().mkpath(folder_.path() + "/system");
    IniFile ini(folder_.path().toStdString() + "/system/cti_cs.ini");
    ini.WriteInteger("CTI_INFO", "autorun", 1);
    ini.WriteInteger("CTI_INFO", "main_port", port_);
    ini.WriteString("CTI_INFO", "kt_pwd", "never-shown-pw");
    ASSERT_TRUE(ini.Save());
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
    p.setProcessEnvironment(env);
  }

  void StartServer(QStringList extra = {}) {
    Prepare(server_);
    QObject::connect(&server_, &QProcess::readyReadStandardOutput,
                     [this] { output_ += QString::fromUtf8(server_.readAllStandardOutput()); });
    server_.start(RINGHUB_BINARY, QStringList{"--program-folder", folder_.path()} + extra);
    ASSERT_TRUE(server_.waitForStarted());
    // The extension list closes the start-up, after the client server opened.
    ASSERT_TRUE(WaitUntil([&] { return output_.contains("상담자별 내선 정보 리스트"); })) << output_.toStdString();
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

  QTemporaryDir folder_;
  QTemporaryDir runtime_;
  quint16 port_ = 0;
  QProcess server_;
  QString output_;
};

TEST_F(HeadlessTest, RunsOnceRingsAndCloses) {
  StartServer({"--headless"});
  TestClient client(port_);
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("연결 되었습니다."); })) << output_.toStdString();
  EXPECT_TRUE(output_.contains("< 시작 >"));
  EXPECT_TRUE(output_.contains("[< CTI SERVER START >]"));
  EXPECT_FALSE(output_.contains("never-shown-pw"));

  // A second start hands over to the running one and ends.
  EXPECT_EQ(RunOnce({"--headless", "--program-folder", folder_.path()}), 0);
  EXPECT_EQ(server_.state(), QProcess::Running);

  EXPECT_EQ(RunOnce({"--ring", "0212345678"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return client.Received().size() >= 544; }));
  EXPECT_EQ(client.Received().size(), 544);
  EXPECT_EQ(client.Received().mid(11, 18), QByteArray("0212345678        "));
  EXPECT_EQ(client.Received()[543], '\0');
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("[02)1234-5678]"); })) << output_.toStdString();

  EXPECT_EQ(RunOnce({"--close"}), 0);
  ASSERT_TRUE(server_.waitForFinished(15000));
  EXPECT_EQ(server_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server_.exitCode(), 0);
  // Told after the end: nobody listens any more.
  EXPECT_EQ(RunOnce({"--ring", "0212345678"}), 1);
}

TEST_F(HeadlessTest, TerminationSignalEndsItCleanly) {
  StartServer();  // without --headless it says so and runs headless
  TestClient client(port_);
  ASSERT_TRUE(WaitUntil([&] { return output_.contains("연결 되었습니다."); }));
  server_.terminate();
  ASSERT_TRUE(server_.waitForFinished(15000));
  EXPECT_EQ(server_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server_.exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(server_.readAllStandardError()).contains("no display; running headless"));
  // Shutting down dropped the client; the connections table was closed first, so no line per
  // client is logged on the way out.
  EXPECT_TRUE(WaitUntil([&] { return !client.Connected(); }));
  output_ += QString::fromUtf8(server_.readAllStandardOutput());
  EXPECT_FALSE(output_.contains("접속이 종료 되었습니다 !")) << output_.toStdString();
}

}  // namespace
