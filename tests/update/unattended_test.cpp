// update --unattended: the same sequence without a window; the exit code tells a scheduler
// whether the PC is up to date.

#include <gtest/gtest.h>

#include "tests/support/ftptestserver.h"
#include "tests/update/updatetesting.h"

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

}  // namespace
