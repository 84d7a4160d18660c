// The program's command line as other tools use it, and the restart of the main program.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sheetload/core/importsession.h"
#include "tests/support/eventloop.h"

namespace {

struct ProgramRun {
  int code = -1;
  QString err;
};

ProgramRun RunSheetload(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.start(SHEETLOAD_BINARY, arguments);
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
  EXPECT_EQ(run.code, 2);
  EXPECT_TRUE(run.err.contains("--header or --map")) << run.err.toStdString();
  run = RunSheetload({"DEBUGING", "--import", "x.csv", "--map", "A1=NAME"});
  EXPECT_EQ(run.code, 2);
  run = RunSheetload({"--print", folder.filePath("missing.xlsx")});
  EXPECT_NE(run.code, 0);
  EXPECT_FALSE(run.err.isEmpty());
}

TEST(Program, MainProgramStartsAgainWithRecall) {
  QTemporaryDir folder;
  EXPECT_FALSE(StartMainProgram(folder.path().toStdString()));  // not there: nothing started

  const QString marker = folder.filePath("started");
  QFile script(folder.filePath("Sivaro"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(("#!/bin/sh\necho \"$@\" > '" + marker + "'\n").toUtf8());
  script.close();
  script.setPermissions(script.permissions() | QFile::ExeOwner);
  ASSERT_TRUE(StartMainProgram(folder.path().toStdString()));
  ASSERT_TRUE(WaitUntil([&] {
    QFile f(marker);
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "RECALL";
  }));
}

}  // namespace
