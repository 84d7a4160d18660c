// The program's command line as other tools use it, and the restart of the main program.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include "sheetload/core/importsession.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/support/addressini.h"
#include "tests/support/eventloop.h"
#include "tests/support/freeport.h"

namespace {

// Holds one run's exit code and standard error; the defaults of code -1 and empty text come back
// when the run does not finish in time.
struct ProgramRun {
  int code = -1;
  QString err;
};

ProgramRun RunSheetload(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the binary create its Qt application without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.start(SHEETLOAD_BINARY, arguments);
  // After 60000 ms without an exit, the run returns the defaults, so a hung process counts as a
  // nonzero code.
  if (!process.waitForFinished(60000)) return {};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

TEST(Program, WordsAndCommandLineErrors) {
  QTemporaryDir folder;
  // Neither RECALL nor DEBUGING: ends at once, the window never opens.
  ProgramRun run = RunSheetload({"--program-folder", folder.path()});
  EXPECT_NE(run.code, 0);
  EXPECT_TRUE(run.err.contains("DEBUGING")) << run.err.toStdString();
  run = RunSheetload({"recall", "--program-folder", folder.path()});
  EXPECT_NE(run.code, 0);

  // --import needs a mapping; --print a readable file. Neither needs a display.
  run = RunSheetload({"DEBUGING", "--import", "x.csv", "--program-folder", folder.path()});
  // Exit code 2 marks a command-line error, here an import given neither a header nor a mapping.
  EXPECT_EQ(run.code, 2);
  EXPECT_TRUE(run.err.contains("--header or --map")) << run.err.toStdString();
  // With a mapping but no --program-folder, the run still ends with code 2.
  run = RunSheetload({"DEBUGING", "--import", "x.csv", "--map", "A1=NAME"});
  EXPECT_EQ(run.code, 2);
  // --print is tried without DEBUGING and on a file that does not exist.
  run = RunSheetload({"--print", folder.filePath("missing.xlsx")});
  EXPECT_NE(run.code, 0);
  EXPECT_FALSE(run.err.isEmpty());
}

// The command-line import names why the database could not be opened; the general advice
// (firewall, the Firebird service) is printed only when nobody can tell.
TEST(Program, ConnectFailuresNameTheirCause) {
  // Both files sit in the test server's "causes" folder: a one-row sheet, and a file with the
  // database's name that holds only text.
  const std::string base = TestServer().FilePath("causes");
  QDir().mkpath(QString::fromStdString(base));
  QFile sheet(QString::fromStdString(base + "/list.csv"));
  ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
  sheet.write("홍길동,0212345678\n");
  sheet.close();
  QFile notADatabase(QString::fromStdString(base + "/sivarodb.fdb"));
  ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
  notADatabase.write("this is not a database");
  notADatabase.close();
  // The server is given as host/port, here the test server's own port.
  const std::string server = "127.0.0.1/" + std::to_string(TestServer().Port());
  // This port stands in for the closed-port case, where the expected message quotes its number.
  const std::string closedPort = std::to_string(FreeTcpPort());
  // The general advice is recognised by this one word it contains.
  const QString advice = "방화벽";

  const struct {
    const char* name;
    testsupport::IniEntries ini;
    QString says;  // empty: no cause can be told, the general advice follows
  } cases[] = {
      {"wrong password",
       {{"database_server_ip", server}, {"database_password", "wrong"}},
       "비밀번호가 틀렸습니다"},
      {"closed port",
       {{"database_server_ip", "127.0.0.1/" + closedPort}},
       QString::fromStdString("포트 " + closedPort + " 가 닫혀 있습니다")},
      {"missing file",
       {{"database_server_ip", server}, {"databasecs_address_path", base + "/gone"}},
       QString::fromStdString("데이터베이스 파일이 없습니다: " + base + "/gone/sivarodb.fdb")},
      {"not a database", {{"database_server_ip", server}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    // Each case starts from client-server mode, the "causes" folder and the right password.
    testsupport::IniEntries ini = {{"clientserver_mode", "1"},
                                   {"databasecs_address_path", base},
                                   {"database_password", TestServer().Password()}};
    // Each case entry replaces the base entry with the same key, or is appended when there is
    // none. For example, "wrong password" replaces database_password and appends
    // database_server_ip.
    for (const auto& entry : c.ini) {
      auto same = std::find_if(ini.begin(), ini.end(),
                               [&](const auto& e) { return e.first == entry.first; });
      if (same != ini.end())
        same->second = entry.second;
      else
        ini.push_back(entry);
    }
    // Each case gets a fresh temporary program folder, so no address file carries over between
    // cases.
    testsupport::WriteAddressIni(folder.path().toStdString(), ini);
    const ProgramRun run =
        RunSheetload({"DEBUGING", "--import", QString::fromStdString(base + "/list.csv"), "--map",
                      "A=NAME", "--program-folder", folder.path()});
    EXPECT_NE(run.code, 0);
    if (c.says.isEmpty()) {
      EXPECT_TRUE(run.err.contains(advice)) << run.err.toStdString();
    } else {
      EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
      EXPECT_FALSE(run.err.contains(advice)) << run.err.toStdString();
    }
    // No case may show the wrong password's value on standard error.
    EXPECT_FALSE(run.err.contains("wrong")) << "the password is never shown";
  }
}

TEST(Program, MainProgramStartsAgainWithRecall) {
  QTemporaryDir folder;
  // A folder without the main program starts nothing and returns false.
  EXPECT_FALSE(StartMainProgram(folder.path().toStdString()));  // not there: nothing started

  const QString marker = folder.filePath("started");
  QFile script(folder.filePath("Sivaro"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(("#!/bin/sh\necho \"$@\" > '" + marker + "'\n").toUtf8());
  script.close();
  script.setPermissions(script.permissions() | QFile::ExeOwner);
  ASSERT_TRUE(StartMainProgram(folder.path().toStdString()));
  // The marker must hold exactly "RECALL", so the main program was started with that single
  // argument.
  ASSERT_TRUE(WaitUntil([&] {
    QFile f(marker);
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "RECALL";
  }));
}

}  // namespace
