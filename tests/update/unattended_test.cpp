// update --unattended: the same sequence without a window; the exit code tells a scheduler
// whether the PC is up to date.

#include <signal.h>

#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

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
      {"failing script", "echo ran > installed.txt\nexit 4\n", false, "Ver:3.20_2008/06/15:0", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReleaseWorld world;
    world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", c.script}});
    if (c.breakSignature) WriteFileText(world.FtpRoot() + "/upgrade.inf.sig", std::string(86, 'A') + "==\n");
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
      {"endless version list", {.endlessFile = "upgrade.inf"}, installs, "TovelKrix", {}, 2, kTextListTooLarge},
      {"endless signature", {.endlessFile = "upgrade.inf.sig"}, installs, "TovelKrix", {}, 2, kTextListTooLarge},
      {"wrong password", {}, installs, "NotThePassword", {}, 1, kTextLoginDenied},
      // The window's floor as shipped: 30 s under 1 KiB/s.
      {"archive drips", {.dripFile = "a.zip"}, installs, "TovelKrix", {}, 1, kTextTooSlow},
      {"script never ends", {}, hangs, "TovelKrix", "script_timeout_sec=1\r\n", 3, "제한 시간(1초)"},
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
    for (int pid = 0; pids >> pid;) EXPECT_FALSE(ProcessLeft(pid)) << "process " << pid << " of the script";
  }
}

}  // namespace
