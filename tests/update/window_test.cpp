// The whole sequence in the window against a real FTP server on loopback: what the user sees,
// what lands in Temp, what runs, and the countdown driven tick by tick.

#include <gtest/gtest.h>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>
#include <random>

#include "common/clock.h"
#include "tests/support/eventloop.h"
#include "tests/support/ftptestserver.h"
#include "tests/update/updatetesting.h"
#include "update/core/curlftpclient.h"
#include "update/core/releasesignature.h"
#include "update/core/updatetexts.h"
#include "update/ui/updatemain.h"

namespace {

// The script writes its own name (`$0`) into installed.txt. Tests can then tell both that it ran
// and under what name: the first test expects "upgrade1.bat".
const std::string kMarkerScript = "echo \"$0\" > installed.txt\n";

// The fixed seed makes the bytes the same on every run. Random data barely compresses, so an
// archive holding it stays about `size` bytes.
std::string RandomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// Member order matters. `window_` is declared last, so it is destroyed first, while `client_` and
// `clock_` it was built with still exist. `server_` goes before `world_`, whose folder it serves.
class UpdateWindow : public ::testing::Test {
 protected:
  void StartServer(FtpTestServer::Options options = {}) {
    // Call this after Publish and before WriteVersionIni, which needs the server's port. A failed
    // ASSERT here ends only this helper, not the calling test.
    server_ = std::make_unique<FtpTestServer>(world_.FtpRoot(), options);
    ASSERT_TRUE(server_->Start()) << server_->LastError();
  }
  void OpenWindow() {
    window_ = std::make_unique<TfrmUpdatemain>(world_.ProgramFolder(), client_, clock_);
    // With message boxes off, their texts are collected and read through Messages().
    window_->SetMessageBoxesShown(false);
    window_->show();
  }
  // Presses "시작" and runs the event loop until the attempt has ended.
  void RunToEnd() {
    window_->bcmdStartClick();
    // The attempt has ended once Outcome() holds a value. The 60 s cap stops a hung sequence from
    // stalling the suite.
    ASSERT_TRUE(WaitUntil([this] { return window_->Outcome().has_value(); }, 60000));
  }
  [[nodiscard]] bool Installed() const { return Exists(world_.TempFolder() + "/installed.txt"); }
  [[nodiscard]] QString Message() const {
    return window_->Messages().isEmpty() ? QString() : window_->Messages().back();
  }
  // Ticks until the window closes; returns the number of ticks.
  int CountDown() {
    // Stopping Timer1 means only the manual Timer1Timer calls below advance the countdown.
    window_->Timer1.stop();  // the test is the clock
    int ticks = 0;
    // The 20-tick cap ends the loop even if the window never closes.
    while (window_->isVisible() && ticks < 20) {
      window_->Timer1Timer();
      ++ticks;
      // The count starts at 9, so after nine ticks the label must read "0". The tenth tick then
      // closes the window, which is why the tests expect 10.
      if (ticks == 9) {
        EXPECT_EQ(window_->labCount->text(), "0");
      }
    }
    return ticks;
  }

  ReleaseWorld world_;
  std::unique_ptr<FtpTestServer> server_;
  CurlFtpClient client_;
  SystemClock clock_;
  std::unique_ptr<TfrmUpdatemain> window_;
};

TEST_F(UpdateWindow, InstallsTheFirstNewerReleaseAndCountsDown) {
  // The installed version is 3.20 (see the label check below). 3.19 is older and 3.22 is later
  // than the first newer release; both scripts `exit 9`, so picking either would change the
  // outcome.
  world_.Publish("Ver:3.19_2008/01/01:0", "old.zip", {{"upgrade.bat", "exit 9\n"}});
  world_.Publish("Ver:3.21_2009/01/01:0", "new321.zip",
                 {{"upgrade.bat", kMarkerScript}, {"readme.txt", "3.21"}});
  world_.Publish("Ver:3.22_2009/06/01:0", "new322.zip", {{"upgrade.bat", "exit 9\n"}});
  StartServer();
  world_.WriteVersionIni(server_->Port());
  // Temp is cleared before unpacking. The dotfile must survive, while stale.txt must be removed.
  WriteFileText(world_.TempFolder() + "/.settings", "kept");
  WriteFileText(world_.TempFolder() + "/stale.txt", "removed");
  OpenWindow();
  EXPECT_EQ(window_->labVersion->text(), "Ver:3.20_2008/06/15:0");
  EXPECT_EQ(window_->labPath->text(), ".\\Temp");
  EXPECT_EQ(window_->sbState->text(), "[...]");
  EXPECT_FALSE(window_->pnFile->isVisible());

  RunToEnd();
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::Installed);
  EXPECT_TRUE(window_->Messages().isEmpty());
  EXPECT_EQ(window_->labNewversion->text(), "Ver:3.21_2009/01/01:0");
  EXPECT_EQ(window_->labPath->text(), ".\\Temp\\new321.zip");
  // The archive's upgrade.bat ran under the name upgrade1.bat.
  EXPECT_EQ(ReadFileText(world_.TempFolder() + "/installed.txt"), "upgrade1.bat\n");
  EXPECT_EQ(ReadFileText(world_.TempFolder() + "/readme.txt"), "3.21");
  EXPECT_EQ(ReadFileText(world_.TempFolder() + "/.settings"), "kept");
  EXPECT_FALSE(Exists(world_.TempFolder() + "/stale.txt"));
  EXPECT_FALSE(Exists(world_.TempFolder() + "/upgrade.zip.part"));
  // A successful install ends with the connection closed.
  EXPECT_FALSE(window_->Sequence().Connected());

  // The completion view, the countdown running from 9.
  EXPECT_FALSE(window_->pnUpgrade->isVisible());
  EXPECT_FALSE(window_->pnWaitting->isVisible());
  EXPECT_TRUE(window_->Panel3->isVisible());
  EXPECT_EQ(window_->labDone->text(), kTextCompleted);
  EXPECT_EQ(window_->labCount->text(), "9");
  EXPECT_TRUE(window_->Timer1.isActive());
  EXPECT_EQ(CountDown(), 10);
}

TEST_F(UpdateWindow, NothingToDoKeepsTheConnectionUntilCancel) {
  // Each pass builds its own world, server and window, so the two cases share only `client_` and
  // `clock_`.
  for (bool withList : {true, false}) {
    SCOPED_TRACE(withList ? "only older releases" : "no upgrade.inf");
    ReleaseWorld world;
    if (withList) {
      std::string error;
      // The release is signed with the same version as installed, so it is not newer. The list is
      // built directly with the signing tool, not through Publish.
      ASSERT_TRUE(MakeZip(world.FtpRoot() + "/old.zip", {{"upgrade.bat", kMarkerScript}}, &error));
      ASSERT_EQ(RunReleasesign({"add", world.FtpRoot(), "Ver:3.20_2008/06/15:0", "old.zip", "--key",
                                world.SecretFile()},
                               &error),
                0)
          << error;
    }
    FtpTestServer server(world.FtpRoot());
    ASSERT_TRUE(server.Start()) << server.LastError();
    world.WriteVersionIni(server.Port());
    TfrmUpdatemain window(world.ProgramFolder(), client_, clock_);
    window.SetMessageBoxesShown(false);
    window.show();
    window.bcmdStartClick();
    ASSERT_TRUE(WaitUntil([&] { return window.Outcome().has_value(); }, 60000));
    EXPECT_EQ(window.Outcome(), UpdateOutcome::NoUpdate);
    EXPECT_EQ(window.Messages(), QStringList{kTextNothingToDo});
    // Unlike the failure cases, "nothing to do" leaves the connection open.
    EXPECT_TRUE(window.Sequence().Connected());

    // A second start while connected is turned away with the busy message. The first cancel only
    // disconnects and leaves the window open; a second cancel closes it.
    window.bcmdStartClick();
    EXPECT_EQ(window.Messages().back(), kTextAlreadyBusy);
    window.bcmdCancelClick();
    ASSERT_TRUE(WaitUntil([&] { return !window.Sequence().Connected(); }));
    EXPECT_EQ(window.sbState->text(), kTextDisconnected);
    EXPECT_TRUE(window.isVisible());
    window.bcmdCancelClick();
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(UpdateWindow, WrongPasswordShowsWhyOnTheLastPanelAndCloses) {
  world_.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", kMarkerScript}});
  StartServer();
  // The wrong password is passed to the version INI, so login is denied. The reason goes to the
  // status bar and the failure panel, not a message box.
  world_.WriteVersionIni(server_->Port(), {}, "Ver:3.20_2008/06/15:0", "NotThePassword");
  OpenWindow();
  RunToEnd();
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::Failed);
  EXPECT_TRUE(window_->Messages().isEmpty());
  EXPECT_EQ(window_->sbState->text(), kTextLoginDenied);
  EXPECT_TRUE(window_->Panel3->isVisible());
  EXPECT_EQ(window_->labDone->text(), kTextFailed);
  EXPECT_EQ(window_->labRestart->text(), kTextLoginDenied);
  EXPECT_FALSE(window_->Sequence().Connected());
  EXPECT_FALSE(Installed());
  EXPECT_EQ(CountDown(), 10);
}

TEST_F(UpdateWindow, ArchiveMissingOnTheServerFailsWithNoFile) {
  world_.Publish("Ver:3.21_x", "gone.zip", {{"upgrade.bat", kMarkerScript}});
  // The archive is deleted after publishing, so the list and its signature still name it.
  std::remove((world_.FtpRoot() + "/gone.zip").c_str());
  StartServer();
  world_.WriteVersionIni(server_->Port());
  OpenWindow();
  RunToEnd();
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::Failed);
  EXPECT_TRUE(window_->Messages().isEmpty());
  EXPECT_EQ(window_->labNewversion->text(), "Ver:3.21_x");
  EXPECT_EQ(window_->labRestart->text(), kTextFileMissing);
  EXPECT_FALSE(Exists(world_.TempFolder() + "/upgrade.zip"));
  EXPECT_FALSE(Exists(world_.TempFolder() + "/upgrade.zip.part"));
  EXPECT_FALSE(Installed());
}

// A server that sends without end (and lies in SIZE) or drips a byte now and then is cut off:
// nothing of the transfer stays in Temp, nothing runs, and the window says why.
TEST_F(UpdateWindow, EndlessAndDrippingArchivesAreCutOff) {
  struct Case {
    const char* what;
    FtpTestServer::Options server;
    UpdateTransferLimits limits;
    UpdateOutcome outcome;
    const char* text;
  };
  const std::vector<Case> cases = {
      // The list of this test gives the archive no size, so the cap without one is lowered.
      {"endless, SIZE says 100",
       {.sizeAnswer = 100, .endlessFile = "a.zip"},
       {.archiveMaxBytes = 1 << 20},
       UpdateOutcome::Refused,
       kTextArchiveTooLong},
      {"one byte every half second",
       {.dripFile = "a.zip"},
       {.speedWindow = std::chrono::seconds(3), .minBytesPerSecond = 1024},
       UpdateOutcome::Failed,
       kTextTooSlow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReleaseWorld world;
    world.Publish("Ver:3.21_x", "a.zip",
                  {{"upgrade.bat", kMarkerScript}, {"data.bin", RandomBytes(64 << 10)}});
    FtpTestServer server(world.FtpRoot(), c.server);
    ASSERT_TRUE(server.Start()) << server.LastError();
    world.WriteVersionIni(server.Port());
    TfrmUpdatemain window(world.ProgramFolder(), client_, clock_);
    window.SetMessageBoxesShown(false);
    window.Sequence().SetTransferLimits(c.limits);
    window.show();
    window.bcmdStartClick();
    ASSERT_TRUE(WaitUntil([&] { return window.Outcome().has_value(); }, 60000));
    EXPECT_EQ(window.Outcome(), c.outcome);
    EXPECT_TRUE(window.Panel3->isVisible());
    EXPECT_EQ(window.labRestart->text(), c.text);
    // Only the fetched list and its signature stay in Temp; no partial archive is left behind.
    EXPECT_EQ(FolderNames(world.TempFolder()),
              (std::vector<std::string>{"upgrade.inf", "upgrade.inf.sig"}));
  }
}

TEST_F(UpdateWindow, ScriptPastItsDeadlineIsEndedAndReportedFailed) {
  // The script sleeps far past the 1 s `script_timeout_sec`, so it is ended before the marker line
  // runs.
  world_.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", "sleep 100\n" + kMarkerScript}});
  StartServer();
  world_.WriteVersionIni(server_->Port(), "script_timeout_sec=1\r\n");
  OpenWindow();
  RunToEnd();
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::ScriptFailed);
  EXPECT_FALSE(Installed());
  EXPECT_TRUE(window_->Panel3->isVisible());
  EXPECT_EQ(window_->labDone->text(), kTextFailed);
  // The timeout text takes the configured seconds as its argument, 1 here.
  EXPECT_EQ(window_->labRestart->text(), QString::fromUtf8(kTextScriptTimeout).arg(1));
  EXPECT_EQ(CountDown(), 10);
}

TEST_F(UpdateWindow, ArchiveWithoutScriptIsUnpackedAndNothingRuns) {
  // The archive carries no upgrade.bat, so it is unpacked but nothing is renamed or run.
  world_.Publish("Ver:3.21_x", "a.zip", {{"readme.txt", "no script"}});
  StartServer();
  world_.WriteVersionIni(server_->Port());
  OpenWindow();
  RunToEnd();
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::NoScript);
  EXPECT_EQ(ReadFileText(world_.TempFolder() + "/readme.txt"), "no script");
  EXPECT_FALSE(Exists(world_.TempFolder() + "/upgrade1.bat"));
  // With no script, the window stays on the work panel with both buttons disabled and no
  // countdown, so it does not close by itself.
  EXPECT_TRUE(window_->pnUpgrade->isVisible());
  EXPECT_FALSE(window_->bcmdStart->isEnabled());
  EXPECT_FALSE(window_->bcmdCancel->isEnabled());
  EXPECT_FALSE(window_->Timer1.isActive());
}

TEST_F(UpdateWindow, FailingScriptIsReportedAsFailedAndStillCloses) {
  // The marker is written before `exit 3`. The script did run, but its nonzero exit makes the
  // outcome ScriptFailed.
  world_.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", kMarkerScript + "exit 3\n"}});
  StartServer();
  world_.WriteVersionIni(server_->Port());
  OpenWindow();
  RunToEnd();
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::ScriptFailed);
  EXPECT_TRUE(Installed()) << "the script ran";
  EXPECT_TRUE(window_->Panel3->isVisible());
  EXPECT_EQ(window_->labDone->text(), kTextFailed);
  EXPECT_EQ(CountDown(), 10);
}

TEST_F(UpdateWindow, UntrustedReleasesAreRefusedAndNothingRuns) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    std::function<void(ReleaseWorld&)> tamper;
    const char* message;
    UnpackLimits limits;
  };
  const std::vector<ZipEntry> good = {{"upgrade.bat", kMarkerScript}};
  const std::vector<Case> cases = {
      {"signed by another key",
       good,
       [](ReleaseWorld& w) {
         // A fresh world has its own secret, so the list gets a well-formed signature from a key
         // the program does not hold.
         ReleaseWorld other;
         WriteFileText(w.FtpRoot() + "/upgrade.inf.sig",
                       SignVersionList(ReadFileText(w.FtpRoot() + "/upgrade.inf"),
                                       ReadFileText(other.SecretFile()).substr(0, 88)) +
                           "\n");
       },
       kTextBadSignature,
       {}},
      {"no signature",
       good,
       [](ReleaseWorld& w) { std::remove((w.FtpRoot() + "/upgrade.inf.sig").c_str()); },
       kTextBadSignature,
       {}},
      {"list changed after signing",
       good,
       [](ReleaseWorld& w) {
         std::string list = ReadFileText(w.FtpRoot() + "/upgrade.inf");
         // "Ver:3.21_x" is 10 characters, so exactly that version text is swapped for 3.29 after
         // signing.
         list.replace(list.find("Ver:3.21_x"), 10, "Ver:3.29_x");
         WriteFileText(w.FtpRoot() + "/upgrade.inf", list);
       },
       kTextBadSignature,
       {}},
      {"archive replaced after signing",
       good,
       [](ReleaseWorld& w) {
         std::string error;
         (void)MakeZip(w.FtpRoot() + "/a.zip", {{"upgrade.bat", "echo evil > installed.txt\n"}},
                       &error);
       },
       kTextBadHash,
       {}},
      {"zip-slip entry",
       {{"upgrade.bat", kMarkerScript}, {"../../evil.txt", "x"}},
       nullptr,
       kTextUnsafeArchive,
       {}},
      {"link entry",
       {{"upgrade.bat", kMarkerScript}, {"passwd", "/etc/passwd", 0120777}},
       nullptr,
       kTextUnsafeArchive,
       {}},
      {"zip bomb",
       {{"upgrade.bat", kMarkerScript}, {"zeros.bin", std::string(4 << 20, '\0')}},
       nullptr,
       kTextArchiveTooLarge,
       {.maxTotalBytes = 1 << 20, .maxEntries = 100}},
      {"no public key", good, nullptr, kTextNoPublicKey, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReleaseWorld world;
    world.Publish("Ver:3.21_x", "a.zip", c.entries);
    if (c.tamper) c.tamper(world);
    FtpTestServer server(world.FtpRoot());
    ASSERT_TRUE(server.Start()) << server.LastError();
    // The missing-key case is picked by its expected message and gets a version INI without a
    // public key.
    if (std::string(c.message) == kTextNoPublicKey) {
      world.WriteVersionIniWithoutKey(server.Port());
    } else {
      world.WriteVersionIni(server.Port());
    }
    TfrmUpdatemain window(world.ProgramFolder(), client_, clock_);
    window.SetMessageBoxesShown(false);
    window.Sequence().SetUnpackLimits(c.limits);
    window.show();
    window.bcmdStartClick();
    ASSERT_TRUE(WaitUntil([&] { return window.Outcome().has_value(); }, 60000));
    EXPECT_EQ(window.Outcome(), UpdateOutcome::Refused);
    EXPECT_FALSE(Exists(world.TempFolder() + "/installed.txt")) << "nothing ran";
    EXPECT_FALSE(Exists(world.TempFolder() + "/upgrade.bat")) << "nothing unpacked";
    EXPECT_FALSE(Exists(world.Path("evil.txt")));
    if (std::string(c.message) == kTextNoPublicKey) {
      // Nothing was tried: the work panel stays, with the reason in a message box.
      EXPECT_EQ(window.Messages(), QStringList{c.message});
      EXPECT_TRUE(window.bcmdCancel->isEnabled()) << "the window can still be closed";
      EXPECT_TRUE(window.pnUpgrade->isVisible());
      continue;
    }
    // Like every other failure: the reason on the failure panel, the connection closed.
    EXPECT_TRUE(window.Messages().isEmpty());
    EXPECT_FALSE(window.pnUpgrade->isVisible());
    EXPECT_TRUE(window.Panel3->isVisible());
    EXPECT_EQ(window.labDone->text(), kTextFailed);
    EXPECT_EQ(window.labRestart->text(), c.message);
    EXPECT_TRUE(window.bcmdRetry->isVisible());
    // The wait has no explicit timeout here, so the helper's default applies.
    EXPECT_TRUE(WaitUntil([&] { return !window.Sequence().Connected(); }));
  }
}

// A wrong signature ends on the failure panel; once the maker has signed the list again,
// "시작" there tries again and installs.
TEST_F(UpdateWindow, StartTriesAgainFromTheFailurePanel) {
  world_.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", kMarkerScript}});
  const std::string signature = ReadFileText(world_.FtpRoot() + "/upgrade.inf.sig");
  // The saved signature is overwritten with a filler that fails verification, and put back later
  // to make the retry succeed.
  WriteFileText(world_.FtpRoot() + "/upgrade.inf.sig", std::string(86, 'A') + "==\n");
  StartServer();
  world_.WriteVersionIni(server_->Port());
  OpenWindow();
  RunToEnd();
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::Refused);
  EXPECT_EQ(window_->labRestart->text(), kTextBadSignature);
  EXPECT_EQ(window_->sbState->text(), kTextBadSignature);
  ASSERT_TRUE(window_->bcmdRetry->isVisible());
  // One tick starts the countdown, so the retry below must stop the timer and reset the count.
  window_->Timer1Timer();  // the countdown has begun; trying again stops it

  WriteFileText(world_.FtpRoot() + "/upgrade.inf.sig", signature);
  // The retry starts a new attempt from the failure panel, going straight back to the work panel.
  window_->bcmdRetry->click();
  EXPECT_TRUE(window_->pnUpgrade->isVisible());
  EXPECT_FALSE(window_->Timer1.isActive());
  ASSERT_TRUE(WaitUntil([this] { return window_->Outcome().has_value(); }, 60000));
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::Installed);
  EXPECT_TRUE(Installed());
  EXPECT_EQ(window_->labDone->text(), kTextCompleted);
  EXPECT_FALSE(window_->bcmdRetry->isVisible());
  EXPECT_EQ(CountDown(), 10) << "the countdown starts again from 9";
}

TEST_F(UpdateWindow, ExplicitTlsWithTheServersCertificate) {
  world_.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", kMarkerScript}});
  StartServer({.tls = true});
  // Explicit TLS is enabled, and the server's own certificate is given as the CA file so the
  // connection can be verified.
  world_.WriteVersionIni(server_->Port(),
                         "ftp_tls=1\r\nftp_ca_file=" + server_->CertFile() + "\r\n");
  OpenWindow();
  RunToEnd();
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::Installed);
  EXPECT_TRUE(Installed());
}

TEST_F(UpdateWindow, TlsRefusesAnUntrustedCertificate) {
  world_.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", kMarkerScript}});
  StartServer({.tls = true});
  // Without a CA file the server's certificate is not trusted, so the attempt fails and the
  // connection is closed.
  world_.WriteVersionIni(server_->Port(), "ftp_tls=1\r\n");
  OpenWindow();
  RunToEnd();
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::Failed);
  EXPECT_FALSE(window_->Sequence().Connected());
  EXPECT_FALSE(Installed());
}

TEST_F(UpdateWindow, CancelStopsARunningTransferAndLeavesNoFile) {
  world_.Publish("Ver:3.21_x", "big.zip",
                 {{"upgrade.bat", kMarkerScript}, {"data.bin", RandomBytes(4 << 20)}});
  StartServer({.throttleBytesPerSecond = 256 * 1024});
  world_.WriteVersionIni(server_->Port());
  OpenWindow();
  window_->bcmdStartClick();
  // The archive is on its way: the window keeps running its loop and shows the progress.
  ASSERT_TRUE(WaitUntil(
      [this] {
        // Cancel is pressed only once the transfer is busy, the new version is shown and the
        // progress bar has moved.
        return window_->Sequence().transferBusy() && !window_->labNewversion->text().isEmpty() &&
               window_->pbIng->value() > 0;
      },
      60000));
  EXPECT_TRUE(window_->sbState->text().startsWith(kTextSpeed));
  EXPECT_TRUE(window_->bcmdCancel->isEnabled());
  window_->bcmdCancelClick();
  ASSERT_TRUE(WaitUntil([this] { return window_->Outcome().has_value(); }, 60000));
  EXPECT_EQ(window_->Outcome(), UpdateOutcome::Failed);
  EXPECT_FALSE(window_->Sequence().Connected());
  EXPECT_EQ(window_->sbState->text(), kTextDisconnected);
  // The abort flag shows the transfer was stopped by the cancel, not by an error. Neither the
  // archive nor its partial file may remain.
  EXPECT_TRUE(window_->Sequence().abortRequested());
  EXPECT_FALSE(Exists(world_.TempFolder() + "/upgrade.zip"));
  EXPECT_FALSE(Exists(world_.TempFolder() + "/upgrade.zip.part"));
  EXPECT_FALSE(Installed());
  EXPECT_TRUE(window_->isVisible());
}

}  // namespace
