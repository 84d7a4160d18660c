// Every program and tool, run as its own process the way a person at a terminal runs it,
// without a display: help and version on standard output with 0; an unknown option, or an
// option where a value belongs, refused on standard error with 2 and never acted on; the
// window programs without a display say so instead of aborting.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "common/version.h"
#include "tests/support/absentdisplay.h"

namespace {

struct Program {
  const char* name;
  const char* binary;
};

const Program kPrograms[] = {
    {"ringhub", RINGHUB_BINARY},
    {"sheetload", SHEETLOAD_BINARY},
    {"update", UPDATE_BINARY},
    {"devdb", DEVDB_BINARY},
    {"ringlisten", RINGLISTEN_BINARY},
    {"boxsim", BOXSIM_BINARY},
    {"ktsim", KTSIM_BINARY},
    {"lgsim", LGSIM_BINARY},
    {"mcidsim", MCIDSIM_BINARY},
    {"releasesign", RELEASESIGN_BINARY},
    {"screenshots", SCREENSHOTS_BINARY},
#ifdef RINGHUB_BENCH_BINARY
    {"ringhub_bench", RINGHUB_BENCH_BINARY},
    {"bench_boxframe", BENCH_BOXFRAME_BINARY},
    {"bench_fanout", BENCH_FANOUT_BINARY},
    {"bench_sheetload_read", BENCH_SHEETLOAD_READ_BINARY},
    {"bench_sheetload_convert", BENCH_SHEETLOAD_CONVERT_BINARY},
    {"bench_sheetload_undo", BENCH_SHEETLOAD_UNDO_BINARY},
    {"update_bench", UPDATE_BENCH_BINARY},
    {"board_bench", BOARD_BENCH_BINARY},
    {"board_fleet", BOARD_FLEET_BINARY},
#endif
};

const char* BinaryOf(const QString& name) {
  for (const Program& p : kPrograms)
    if (name == p.name) return p.binary;
  return nullptr;
}

struct Finished {
  int code = -1;  // -1: crashed, or still running after the time allowed (then killed)
  QString out;
  QString err;
};

// One case of the table. `out` is a text standard output must contain, `err` texts standard
// error must contain; empty means the stream must be empty. `{}` in an argument is the case's
// scratch folder.
struct Case {
  QString program;
  QStringList args;
  int code;
  QString out;
  QStringList err;
  bool absentDisplay = false;  // DISPLAY names an X server that is not there (else none at all)
};

class CommandLineTest : public ::testing::Test {
 protected:
  Finished Start(const Case& c) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SIVARO_PROGRAM_FOLDER"})
      env.remove(name);
    if (c.absentDisplay) env.insert("DISPLAY", AbsentXDisplay());
    // A ringhub that wrongly starts must not meet a real one, nor leave files anywhere else.
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work_.path());
    QStringList args;
    for (const QString& a : c.args) args << QString(a).replace("{}", scratch_.path());
    p.start(BinaryOf(c.program), args);
    p.closeWriteChannel();
    Finished run;
    // Generous: every case ends at once when it behaves; a program that wrongly starts to
    // serve is stopped here and fails its case.
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit) {
      run.code = p.exitCode();
    }
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
  }

  void Check(const std::vector<Case>& cases) {
    ASSERT_TRUE(work_.isValid() && scratch_.isValid() && runtime_.isValid());
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const Case& c : cases) {
      const Finished run = Start(c);
      const std::string what =
          (c.program + " " + c.args.join(' ') + (c.absentDisplay ? " (absent display)" : ""))
              .toStdString();
      const std::string got =
          "\nstdout: " + run.out.toStdString() + "\nstderr: " + run.err.toStdString();
      EXPECT_EQ(run.code, c.code) << what << got;
      if (c.out.isEmpty()) {
        EXPECT_TRUE(run.out.isEmpty()) << what << got;
      } else {
        EXPECT_TRUE(run.out.contains(c.out))
            << what << " wants on stdout: " << c.out.toStdString() << got;
      }
      if (c.err.isEmpty()) {
        EXPECT_TRUE(run.err.isEmpty()) << what << got;
      }
      for (const QString& text : c.err) {
        EXPECT_TRUE(run.err.contains(text))
            << what << " wants on stderr: " << text.toStdString() << got;
      }
      // Never acted on: nothing named after an option appeared (a database, a key, a folder).
      EXPECT_TRUE(
          QDir(work_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
          << what << " left "
          << QDir(work_.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                 .join(' ')
                 .toStdString();
      QDir(work_.path()).removeRecursively();
      QDir().mkpath(work_.path());
    }
  }

  QTemporaryDir work_;     // each program's working directory
  QTemporaryDir scratch_;  // a folder for arguments that name one
  QTemporaryDir runtime_;
};

TEST_F(CommandLineTest, HelpVersionAndUnknownOptionsEverywhere) {
  std::vector<Case> cases;
  for (const Program& p : kPrograms) {
    const QString usage = QStringLiteral("usage: ") + p.name;
    cases.push_back({p.name, {"--help"}, 0, usage, {}});
    cases.push_back({p.name, {"-h"}, 0, usage, {}});
    cases.push_back(
        {p.name, {"--version"}, 0, QStringLiteral("%1 %2\n").arg(p.name, kSuiteVersion), {}});
    cases.push_back({p.name, {"--no-such-option"}, 2, "", {"--no-such-option", usage}});
  }
  // Help wins wherever it stands, before a command or a name would be acted on.
  cases.push_back({"devdb", {"create", "--help"}, 0, "usage: devdb", {}});
  cases.push_back({"releasesign", {"keygen", "-h"}, 0, "usage: releasesign", {}});
  cases.push_back({"sheetload", {"DEBUGING", "--help"}, 0, "usage: sheetload", {}});
  Check(cases);
}

TEST_F(CommandLineTest, AnOptionWhereAValueBelongsIsRefused) {
  Check({
      {"ringhub", {"--program-folder", "--help"}, 2, "", {"--program-folder needs a value"}},
      {"ringhub", {"--ring", "--close"}, 2, "", {"--ring needs a value"}},
      {"sheetload", {"--print", "--help"}, 2, "", {"--print needs a value"}},
      {"sheetload",
       {"DEBUGING", "--import", "x.csv", "--from-row", "-2", "--header"},
       2,
       "",
       {"--from-row needs a value"}},
      {"update", {"--program-folder", "--help"}, 2, "", {"--program-folder needs a value"}},
      {"devdb",
       {"create", "db.fdb", "--password-file", "--force"},
       2,
       "",
       {"--password-file needs a value"}},
      {"ringlisten", {"--host", "--help"}, 2, "", {"--host needs a value"}},
      {"boxsim", {"--model", "--help"}, 2, "", {"--model needs a value"}},
      {"ktsim", {"--port", "--help"}, 2, "", {"--port needs a value"}},
      {"lgsim", {"--port", "--help"}, 2, "", {"--port needs a value"}},
      {"mcidsim", {"--port", "--help"}, 2, "", {"--port needs a value"}},
      {"releasesign", {"add", "{}", "1.0", "a.zip", "--key", "--force"}, 2, "", {"--key"}},
      // A value the option cannot take is refused too, not read as 0 (a random port).
      {"ktsim", {"--port", "http"}, 2, "", {"--port"}},
      {"mcidsim", {"--ports", "12"}, 2, "", {"--ports"}},
  });
}

// An empty value is a missing one in every program: "--program-folder=$UNSET --delete-all" must
// never run on the default folder's database.
TEST_F(CommandLineTest, AnEmptyValueIsRefusedEverywhere) {
  const QString empty = "needs a value";
  Check({
      {"ringhub", {"--program-folder="}, 2, "", {"--program-folder " + empty}},
      {"ringhub", {"--ring", ""}, 2, "", {"--ring " + empty}},
      {"sheetload",
       {"DEBUGING", "--import", "x.csv", "--header", "--delete-all", "--program-folder="},
       2,
       "",
       {"--program-folder " + empty}},
      {"sheetload", {"DEBUGING", "--import="}, 2, "", {"--import " + empty}},
      {"sheetload", {"--print", ""}, 2, "", {"--print " + empty}},
      {"sheetload",
       {"DEBUGING", "--undo-last", "--program-folder="},
       2,
       "",
       {"--program-folder " + empty}},
      {"update", {"--unattended", "--program-folder="}, 2, "", {"--program-folder " + empty}},
      {"devdb", {"create", "db.fdb", "--password-file="}, 2, "", {"--password-file " + empty}},
      {"ringlisten", {"--host="}, 2, "", {"--host " + empty}},
      {"boxsim", {"--numbers="}, 2, "", {"--numbers " + empty}},
      {"ktsim", {"--account="}, 2, "", {"--account " + empty}},
      {"lgsim", {"--line="}, 2, "", {"--line " + empty}},
      {"mcidsim", {"--numbers="}, 2, "", {"--numbers " + empty}},
      {"releasesign", {"add", "{}", "1.0", "a.zip", "--key="}, 2, "", {"--key " + empty}},
  });
}

// sheetload takes one command at a time, each option once, the import's options only with an
// import, and no words but its start words: none of these is acted on.
TEST_F(CommandLineTest, SheetloadRefusesWhatItCannotTellApart) {
  Check({
      {"sheetload", {"--print", "a.csv", "--import", "b.csv"}, 2, "", {"one of them at a time"}},
      {"sheetload",
       {"DEBUGING", "--undo-last", "--import", "b.csv", "--header"},
       2,
       "",
       {"one of them at a time"}},
      {"sheetload",
       {"DEBUGING", "--undo-last", "--dry-run"},
       2,
       "",
       {"--dry-run goes only with --import"}},
      {"sheetload", {"DEBUGING", "--delete-all"}, 2, "", {"--delete-all goes only with --import"}},
      {"sheetload",
       {"DEBUGING", "--import", "a.csv", "--import", "b.csv", "--header"},
       2,
       "",
       {"--import is given more than once"}},
      {"sheetload",
       {"DEBUGING", "--import", "a.csv", "--header", "b.csv"},
       2,
       "",
       {"unexpected argument 'b.csv'"}},
      {"ringhub",
       {"--program-folder", "{}", "--program-folder", "{}"},
       2,
       "",
       {"--program-folder is given more than once"}},
  });
}

TEST_F(CommandLineTest, WindowProgramsWithoutADisplaySaySo) {
  Check({
      {"sheetload",
       {"DEBUGING", "--program-folder", "{}"},
       1,
       "",
       {"needs a display (DISPLAY is not set"}},
      {"sheetload", {"DEBUGING", "--program-folder", "{}"}, 1, "", {"the X display :"}, true},
      {"screenshots", {"sheetload", "{}"}, 1, "", {"needs a display"}, true},
      {"update", {"--program-folder", "{}"}, 1, "", {"needs a display (DISPLAY is not set"}},
      {"update", {"--program-folder", "{}"}, 1, "", {"the X display :"}, true},
      {"screenshots", {"ringhub", "{}"}, 1, "", {"needs a display"}},
      // The programs an office installs hold no picture mode.
      {"ringhub", {"--screenshots", "{}"}, 2, "", {"--screenshots"}},
      {"update", {"--screenshots", "{}"}, 2, "", {"--screenshots"}},
      // Help needs no display even where one is named but gone.
      {"sheetload", {"--help"}, 0, "usage: sheetload", {}, true},
      {"update", {"-h"}, 0, "usage: update", {}, true},
      {"ringhub", {"--help"}, 0, "usage: ringhub", {}, true},
  });
}

// After "--" every word is a word: help, a command option or a switch there is never acted on.
TEST_F(CommandLineTest, AfterTwoDashesEveryWordIsAWord) {
  Check({
      {"ringhub", {"--", "--help"}, 2, "", {"unexpected argument '--help'"}},
      {"sheetload",
       {"DEBUGING", "--", "--print", "a.csv"},
       2,
       "",
       {"unexpected argument '--print'"}},
      {"releasesign", {"--", "--version"}, 2, "", {"unknown command '--version'"}},
      {"releasesign",
       {"keygen", "{}/k", "--", "--force"},
       2,
       "",
       {"unexpected argument '--force' (keygen takes SECRET_FILE)"}},
      {"releasesign", {"keygen", "--key", "{}/k"}, 2, "", {"--key goes only with add and refresh"}},
      {"ktsim", {"--", "-x"}, 2, "", {"unexpected argument '-x'"}},
  });
}

// --close and --ring with nothing running: a plain reason, not the socket library's words.
TEST_F(CommandLineTest, TellingARinghubThatIsNotRunning) {
  Check({
      {"ringhub", {"--close"}, 1, "", {"no ringhub is running"}},
      {"ringhub", {"--ring", "0212345678"}, 1, "", {"no ringhub is running"}},
  });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
