// update --unattended: the same sequence without a window; the exit code tells a scheduler
// whether the PC is up to date.

#include <signal.h>

#include <gtest/gtest.h>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "tests/support/eventloop.h"
#include "tests/support/ftptestserver.h"
#include "tests/update/updatetesting.h"
#include "update/core/updatetexts.h"

namespace {

TEST(Unattended, ExitCodeSaysWhetherThePcIsUpToDate) {
  struct Case {
    const char* what;
    std::string script;
    bool breakSignature;
    std::string installed;
    bool expectZero;
    bool expectRun;
  };
  const std::vector<Case> cases = {
      {"installed", "echo ran > installed.txt\n", false, "Ver:3.20_2008/06/15:0", true, true},
      {"nothing newer", "echo ran > installed.txt\n", false, "Ver:3.21_x", true, false},
      {"bad signature", "echo ran > installed.txt\n", true, "Ver:3.20_2008/06/15:0", false, false},
      {"failing script", "echo ran > installed.txt\nexit 4\n", false, "Ver:3.20_2008/06/15:0",
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReleaseWorld world;
    world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", c.script}});
    if (c.breakSignature)
      WriteFileText(world.FtpRoot() + "/upgrade.inf.sig", std::string(86, 'A') + "==\n");
    FtpTestServer server(world.FtpRoot());
    ASSERT_TRUE(server.Start()) << server.LastError();
    world.WriteVersionIni(server.Port(), {}, c.installed);
    const UnattendedRun run = RunUnattended(world.ProgramFolder());
    EXPECT_EQ(run.exitCode == 0, c.expectZero) << run.output;
    EXPECT_EQ(Exists(world.TempFolder() + "/installed.txt"), c.expectRun) << run.output;
    EXPECT_EQ(run.output.find("TovelKrix"), std::string::npos) << "the password is never printed";
  }
}

// Gone, or a zombie that no longer runs.
bool ProcessLeft(int pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || stat.size() < close + 3 || stat[close + 2] != 'Z';
}

// A hostile server or script must end the run with a Korean reason and the right exit code,
// leaving nothing large in Temp and no process behind.
TEST(Unattended, HostileServersAndScriptsAreBounded) {
  const std::string installs = "echo ran > installed.txt\n";
  const std::string hangs =
      "sleep 100 &\necho $! > pids.txt\necho $$ >> pids.txt\nsleep 100\necho ran > installed.txt\n";
  struct Case {
    const char* what;
    FtpTestServer::Options server;
    std::string script;
    std::string password;
    std::string extraIni;
    int exitCode;
    const char* text;  // expected in the output
  };
  const std::vector<Case> cases = {
      {"server refuses SIZE", {.noSize = true}, installs, "TovelKrix", {}, 0, kTextCompleted},
      {"endless version list",
       {.endlessFile = "upgrade.inf"},
       installs,
       "TovelKrix",
       {},
       2,
       kTextListTooLarge},
      {"endless signature",
       {.endlessFile = "upgrade.inf.sig"},
       installs,
       "TovelKrix",
       {},
       2,
       kTextListTooLarge},
      {"wrong password", {}, installs, "NotThePassword", {}, 1, kTextLoginDenied},
      // The window's floor as shipped: 30 s under 1 KiB/s.
      {"archive drips", {.dripFile = "a.zip"}, installs, "TovelKrix", {}, 1, kTextTooSlow},
      {"script never ends",
       {},
       hangs,
       "TovelKrix",
       "script_timeout_sec=1\r\n",
       3,
       "제한 시간(1초)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReleaseWorld world;
    world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", c.script}});
    FtpTestServer server(world.FtpRoot(), c.server);
    ASSERT_TRUE(server.Start()) << server.LastError();
    world.WriteVersionIni(server.Port(), c.extraIni, "Ver:3.20_2008/06/15:0", c.password);
    const UnattendedRun run = RunUnattended(world.ProgramFolder());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    EXPECT_EQ(Exists(world.TempFolder() + "/installed.txt"), c.exitCode == 0) << run.output;
    EXPECT_EQ(run.output.find("530"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Access denied"), std::string::npos) << run.output;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(world.TempFolder(), ec)) {
      EXPECT_FALSE(e.path().string().ends_with(".part")) << e.path();
      if (e.is_regular_file()) {
        EXPECT_LE(e.file_size(), 1u << 20) << e.path();
      }
    }
    std::istringstream pids(ReadFileText(world.TempFolder() + "/pids.txt"));
    for (int pid = 0; pids >> pid;)
      EXPECT_FALSE(ProcessLeft(pid)) << "process " << pid << " of the script";
  }
}

// The install script's limit: the PC's own setting, read strictly, wins over the one the
// signed list carries, which wins over the default of 600 s. A script that needs two seconds
// shows which limit applied.
TEST(Unattended, ScriptTimeoutComesFromThePcThenTheListThenTheDefault) {
  const std::string twoSeconds = "sleep 2\necho ran > installed.txt\n";
  struct Case {
    const char* pcValue;    // script_timeout_sec, or nullptr for none
    const char* listValue;  // --script-timeout for the list, or nullptr for none
    bool installs;
    bool reported;  // the PC's value is named as not a whole number
  };
  const std::vector<Case> cases = {
      {"1e3", nullptr, true, true},   // not 1 s: the default
      {"2min", nullptr, true, true},  // not 2 s
      {"abc", "1", false, true},      // the list's limit
      {"-1", "1", false, true},      {nullptr, "1", false, false},
      {"0", "1", true, false},  // no limit, the PC's own choice
      {"5", "1", true, false},       {"1", "600", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("pc ") + (c.pcValue ? c.pcValue : "-") + ", list " +
                 (c.listValue ? c.listValue : "-"));
    ReleaseWorld world;
    std::vector<std::string> extra;
    if (c.listValue) extra = {"--script-timeout", c.listValue};
    world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", twoSeconds}}, extra);
    FtpTestServer server(world.FtpRoot());
    ASSERT_TRUE(server.Start()) << server.LastError();
    world.WriteVersionIni(server.Port(),
                          c.pcValue ? std::string("script_timeout_sec=") + c.pcValue + "\r\n" : "");
    const UnattendedRun run = RunUnattended(world.ProgramFolder());
    EXPECT_EQ(run.exitCode, c.installs ? 0 : 3) << run.output;
    EXPECT_EQ(Exists(world.TempFolder() + "/installed.txt"), c.installs) << run.output;
    EXPECT_EQ(run.output.find("script_timeout_sec 값 \"" + std::string(c.pcValue ? c.pcValue : "") +
                              "\"") != std::string::npos,
              c.reported)
        << run.output;
  }
}

// A script that hangs until the test lets it go: it and a child of it write their process ids.
const std::string kHangingScript =
    "sleep 100 &\necho $! > pids.txt\necho $$ >> pids.txt\nwhile [ -e ../hang ]; do sleep 0.1; "
    "done\n"
    "echo ran > installed.txt\n";

std::vector<int> ScriptPids(const ReleaseWorld& world) {
  std::istringstream text(ReadFileText(world.TempFolder() + "/pids.txt"));
  std::vector<int> pids;
  for (int pid = 0; text >> pid;) pids.push_back(pid);
  return pids;
}

// Starts update --unattended and waits until its script has written both process ids.
void StartHanging(QProcess& update, const ReleaseWorld& world) {
  update.start(QStringLiteral(UPDATE_BINARY),
               {"--unattended", "--program-folder", QString::fromStdString(world.ProgramFolder())});
  ASSERT_TRUE(update.waitForStarted());
  ASSERT_TRUE(WaitUntil([&] { return ScriptPids(world).size() == 2; }, 60000))
      << "the script never ran";
}

class ScriptLife : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", kHangingScript}});
    server_ = std::make_unique<FtpTestServer>(world_.FtpRoot());
    ASSERT_TRUE(server_->Start()) << server_->LastError();
    world_.WriteVersionIni(server_->Port());
    WriteFileText(world_.ProgramFolder() + "/hang", "");
  }
  void TearDown() override {
    for (int pid : ScriptPids(world_)) kill(pid, SIGKILL);
  }
  ReleaseWorld world_;
  std::unique_ptr<FtpTestServer> server_;
};

// INT, TERM and HUP end update while its script runs, and the script's process group with it;
// a second update meanwhile refuses instead of clearing Temp under the first.
TEST_F(ScriptLife, ASignalEndsTheScriptWithTheUpdater) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::remove((world_.TempFolder() + "/pids.txt").c_str());
    QProcess update;
    StartHanging(update, world_);
    const std::vector<int> pids = ScriptPids(world_);

    const UnattendedRun second = RunUnattended(world_.ProgramFolder());
    EXPECT_EQ(second.exitCode, 1) << second.output;
    EXPECT_NE(second.output.find(kTextOtherUpdateRunning), std::string::npos) << second.output;
    EXPECT_EQ(ScriptPids(world_), pids) << "Temp was left alone";

    kill(static_cast<pid_t>(update.processId()), signal);
    ASSERT_TRUE(update.waitForFinished(60000));
    EXPECT_EQ(update.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(update.exitCode(), 1);
    for (int pid : pids) EXPECT_FALSE(ProcessLeft(pid)) << "process " << pid << " of the script";
    EXPECT_FALSE(Exists(world_.TempFolder() + "/installed.txt"));
  }
}

// An update killed outright leaves its script running: the next one refuses while it lives,
// and goes on once it has ended.
TEST_F(ScriptLife, AScriptLeftRunningIsNeverStartedTwice) {
  QProcess update;
  StartHanging(update, world_);
  const std::vector<int> pids = ScriptPids(world_);
  update.kill();
  ASSERT_TRUE(update.waitForFinished(60000));
  ASSERT_TRUE(ProcessLeft(pids.back())) << "the script outlived its updater";

  UnattendedRun run = RunUnattended(world_.ProgramFolder());
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find(kTextScriptStillRunning), std::string::npos) << run.output;
  EXPECT_EQ(ScriptPids(world_), pids) << "Temp was left alone";

  std::remove((world_.ProgramFolder() + "/hang").c_str());
  ASSERT_TRUE(WaitUntil([&] { return !ProcessLeft(pids.back()); }, 60000));
  kill(pids.front(), SIGKILL);  // the script's own child, still in its group
  ASSERT_TRUE(WaitUntil([&] { return !ProcessLeft(pids.front()); }, 60000));
  run = RunUnattended(world_.ProgramFolder());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Exists(world_.TempFolder() + "/installed.txt")) << run.output;
}

// The script reads nothing from the updater's input and writes to a pipe of its own, relayed:
// a daemon it leaves behind (setsid) does not hold the updater's output open.
TEST(Unattended, TheScriptsOwnOutputEndsWithTheShell) {
  ReleaseWorld world;
  world.Publish("Ver:3.21_x", "a.zip",
                {{"upgrade.bat",
                  "readlink /proc/$$/fd/0 > stdin.txt\necho relayed-from-the-script\n"
                  "setsid sleep 59.9 &\necho $! > daemon.txt\necho ran > installed.txt\n"}});
  FtpTestServer server(world.FtpRoot());
  ASSERT_TRUE(server.Start()) << server.LastError();
  world.WriteVersionIni(server.Port());
  // Read as a pipe is read (update | cat): to its end, not merely to the process's exit.
  const std::string command = std::string(UPDATE_BINARY) + " --unattended --program-folder '" +
                              world.ProgramFolder() + "' 2>&1 < /dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int daemon = std::atoi(ReadFileText(world.TempFolder() + "/daemon.txt").c_str());
  ASSERT_GT(daemon, 0) << output;
  // This very daemon, not a process that took its id after it ended.
  EXPECT_TRUE(ProcessLeft(daemon) &&
              ReadFileText("/proc/" + std::to_string(daemon) + "/cmdline") == std::string("sleep\0"
                                                                                          "59.9\0",
                                                                                          11))
      << "the output ended only with the daemon";
  kill(daemon, SIGKILL);
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_NE(output.find("relayed-from-the-script"), std::string::npos) << output;
  EXPECT_EQ(ReadFileText(world.TempFolder() + "/stdin.txt"), "/dev/null\n");
}

}  // namespace
