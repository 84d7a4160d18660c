// What a signature alone cannot stop: an older signed list played back, a stale one, and the
// reinstall of what is already installed. The state checks on their own, then the whole road
// through releasesign and update --unattended against a loopback FTP server.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <filesystem>

#include "common/inifile.h"
#include "tests/support/ftptestserver.h"
#include "tests/update/updatetesting.h"
#include "update/core/listguard.h"
#include "update/core/releasesignature.h"
#include "update/core/updatetexts.h"

namespace {

// Each run of the release's script appends one line, so Runs() counts installs by counting
// newlines.
const std::string kMarkerScript = "echo ran >> installed.txt\n";

// Empty when version.ini or the key is missing.
std::string InstalledVersion(const ReleaseWorld& world) {
  return IniFile(world.Path("program/system/version.ini")).ReadString("VERSION", "version", "");
}

TEST(ListGuard, KeepsTheHighestSequenceAndRefusesStaleLists) {
  ReleaseWorld world;
  const std::string folder = world.ProgramFolder();
  // 1800000000 is 2027-01-15T08:00:00Z. An expiry of 08:00:01 is accepted, and one of exactly
  // 08:00:00 already counts as expired.
  const std::int64_t now = 1800000000;
  struct Step {
    const char* what;
    std::string list;
    ListCheck expected;
  };
  // The steps share one state file and run in order, so each result depends on the sequences
  // accepted before it. A list with no sequence is accepted only until a sequence has been kept. A
  // repeated equal sequence is accepted; only a lower one is a rollback.
  const std::vector<Step> steps = {
      {"no sequence before any was seen", "Ver:3 a.zip\n", ListCheck::Accepted},
      {"a first sequence", "#sequence 5\n", ListCheck::Accepted},
      {"the same list again", "#sequence 5\n", ListCheck::Accepted},
      {"a lower sequence", "#sequence 4\n", ListCheck::RolledBack},
      {"no sequence once one was seen", "Ver:3 a.zip\n", ListCheck::NoSequence},
      {"a higher one", "#sequence 6\n#expires 2027-01-15T08:00:01Z\n", ListCheck::Accepted},
      {"expired one second ago", "#sequence 7\n#expires 2027-01-15T08:00:00Z\n",
       ListCheck::Expired},
      {"5 again, after 6", "#sequence 5\n", ListCheck::RolledBack},
      {"a malformed header", "#sequence seven\n", ListCheck::Malformed},
  };
  for (const auto& step : steps) {
    const ListCheckResult result = CheckVersionList(step.list, folder, now);
    EXPECT_EQ(result.status, step.expected) << step.what << ": " << result.detail;
  }
  std::optional<std::uint64_t> kept;
  std::string error;
  ASSERT_TRUE(LoadListSequence(ListStatePath(folder), &kept, &error)) << error;
  // 7 expired and 5 rolled back, so the highest accepted sequence, 6, is what stays.
  EXPECT_EQ(kept, 6u) << "an expired list is not accepted, so its sequence is not kept";
  struct stat st {};
  ASSERT_EQ(stat(ListStatePath(folder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the state is its owner's only";
  EXPECT_EQ(FolderNames(world.Path("program/system")), (std::vector<std::string>{"upgrade.state"}))
      << "no temporary file is left beside it";

  // A list with no sequence can still expire, and the message states the time in UTC.
  const ListCheckResult expired = CheckVersionList("#expires 2027-01-15T08:00:00Z\n", folder, now);
  EXPECT_TRUE(ListCheckMessage(expired).contains("UTC 2027-01-15T08:00:00Z"))
      << ListCheckMessage(expired).toStdString();

  // A state that this program did not write is not guessed at.
  for (const std::string text : {"sequence=x\n", "sequence=1\nsequence=2\n", "", "garbage"}) {
    // A duplicated key, a non-number, an empty file and garbage are all refused as unreadable,
    // even for a valid list. An empty file is not read as no state.
    WriteFileText(ListStatePath(folder), text);
    EXPECT_EQ(CheckVersionList("#sequence 9\n", folder, now).status, ListCheck::StateUnreadable)
        << text;
  }
}

class ListChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Publishes release Ver:3.21_x, whose upgrade.bat appends to installed.txt.
    world_.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", kMarkerScript}});
    server_ = std::make_unique<FtpTestServer>(world_.FtpRoot());
    ASSERT_TRUE(server_->Start()) << server_->LastError();
    // Needs the port, which is known only after Start(), so version.ini is written after the
    // server is up.
    world_.WriteVersionIni(server_->Port());
  }
  [[nodiscard]] int Runs() const {
    const std::string text = ReadFileText(world_.TempFolder() + "/installed.txt");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  // The list and its signature as they are now, to play back later.
  std::pair<std::string, std::string> Snapshot() const {
    return {ReadFileText(world_.FtpRoot() + "/upgrade.inf"),
            ReadFileText(world_.FtpRoot() + "/upgrade.inf.sig")};
  }
  void PlayBack(const std::pair<std::string, std::string>& files) {
    WriteFileText(world_.FtpRoot() + "/upgrade.inf", files.first);
    WriteFileText(world_.FtpRoot() + "/upgrade.inf.sig", files.second);
  }

  ReleaseWorld world_;
  std::unique_ptr<FtpTestServer> server_;
};

TEST_F(ListChecks, InstallsOnceAndRefusesAnOlderListPlayedBack) {
  // Taken before any run, so it holds the lowest sequence of this test.
  const auto first = Snapshot();
  UnattendedRun run = RunUnattended(world_.ProgramFolder());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Runs(), 1);
  EXPECT_EQ(InstalledVersion(world_), "Ver:3.21_x") << "the installed version is recorded";

  // The next run finds nothing to do instead of installing the same release again.
  run = RunUnattended(world_.ProgramFolder());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(kTextNothingToDo), std::string::npos) << run.output;
  EXPECT_FALSE(Exists(world_.TempFolder() + "/installed.txt"))
      << "Temp was cleaned and nothing ran again";

  // The maker signs the list again; the server later serves the first one back.
  std::string output;
  // refresh signs the list again; the rollback refused below shows the new sequence is higher than
  // the first one.
  ASSERT_EQ(RunReleasesign({"refresh", world_.FtpRoot(), "--key", world_.SecretFile()}, &output), 0)
      << output;
  const auto refreshed = Snapshot();
  // This run keeps the refreshed sequence, and with the release already installed it exits 0.
  run = RunUnattended(world_.ProgramFolder());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  PlayBack(first);
  run = RunUnattended(world_.ProgramFolder());
  // Exit code 2 marks a list the updater refused.
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find(kTextListRolledBack), std::string::npos) << run.output;

  // A list in the form from before sequences, signed by the same key, is refused too now.
  std::string list = first.first;
  // Drops every header line before the first entry line.
  list.erase(0, list.find("Ver:"));
  // Cutting at the last space drops the last field with its newline: a line "A B C D" becomes "A B
  // C\n".
  list = list.substr(0, list.rfind(' ')) + "\n";  // without the size: the three-field form
  WriteFileText(world_.FtpRoot() + "/upgrade.inf", list);
  WriteFileText(world_.FtpRoot() + "/upgrade.inf.sig",
                SignVersionList(list, world_.Secret()) + "\n");
  // With the version reset, only the list check can stop the install, so the missing installed.txt
  // proves the refusal.
  world_.WriteVersionIni(server_->Port());  // back at 3.20, so the list would install
  run = RunUnattended(world_.ProgramFolder());
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find(kTextListWithoutSequence), std::string::npos) << run.output;
  EXPECT_FALSE(Exists(world_.TempFolder() + "/installed.txt"));

  // The newest list is still taken.
  PlayBack(refreshed);
  run = RunUnattended(world_.ProgramFolder());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The refreshed list still carries the highest sequence. The version is back at 3.20 and Temp
  // was cleaned, so it installs again and Runs() is 1.
  EXPECT_EQ(Runs(), 1);
}

TEST_F(ListChecks, TheThreeFieldFormStillInstalls) {
  std::string list = ReadFileText(world_.FtpRoot() + "/upgrade.inf");
  list.erase(0, list.find("Ver:"));
  list = list.substr(0, list.rfind(' ')) + "\n";
  // Exactly two spaces means exactly three fields are left.
  ASSERT_EQ(std::count(list.begin(), list.end(), ' '), 2) << list;
  WriteFileText(world_.FtpRoot() + "/upgrade.inf", list);
  WriteFileText(world_.FtpRoot() + "/upgrade.inf.sig",
                SignVersionList(list, world_.Secret()) + "\n");
  const UnattendedRun run = RunUnattended(world_.ProgramFolder());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Runs(), 1);
  // No state file is made here, because no list with a sequence is ever accepted in this test.
  EXPECT_FALSE(Exists(ListStatePath(world_.ProgramFolder())))
      << "a list without a sequence leaves no state";
}

TEST_F(ListChecks, AnExpiredListIsRefusedAndSaysWhen) {
  std::string output;
  // releasesign itself refuses an expiry already in the past with exit 1 unless --force is given.
  EXPECT_EQ(RunReleasesign({"refresh", world_.FtpRoot(), "--key", world_.SecretFile(),
                            "--expires-at", "2020-01-01T00:00:00Z"},
                           &output),
            1)
      << "a list that is stale from the start is refused without --force";
  ASSERT_EQ(RunReleasesign({"refresh", world_.FtpRoot(), "--key", world_.SecretFile(),
                            "--expires-at", "2020-01-01T00:00:00Z", "--force"},
                           &output),
            0)
      << output;
  EXPECT_NE(output.find("expires 2020-01-01T00:00:00Z"), std::string::npos) << output;
  const UnattendedRun run = RunUnattended(world_.ProgramFolder());
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("만료"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("2020-01-01T00:00:00Z"), std::string::npos) << run.output;
  EXPECT_FALSE(Exists(world_.TempFolder() + "/installed.txt"));
}

TEST_F(ListChecks, AListSignedByAnyConfiguredKeyIsAccepted) {
  // A second world supplies a second key pair; the list stays signed with world_'s key.
  ReleaseWorld next;  // the maker's next key
  struct Case {
    const char* what;
    std::string keys;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"the signing key alone is not configured", next.PublicKey(), 2},
      {"old and new key", next.PublicKey() + ", " + world_.PublicKey(), 0},
      {"a broken entry beside the right key", "garbage," + world_.PublicKey(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Deleting the program folder drops the kept sequence and installed version, so each case
    // starts fresh from version 3.20 with its own key setting.
    std::filesystem::remove_all(world_.Path("program"));
    WriteFileText(world_.Path("program/system/version.ini"),
                  "[VERSION]\r\nversion=Ver:3.20\r\n[UPGRADE]\r\nhost=127.0.0.1\r\nport=" +
                      std::to_string(server_->Port()) + "\r\npublic_key=" + c.keys + "\r\n");
    const UnattendedRun run = RunUnattended(world_.ProgramFolder());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_EQ(Runs(), c.exitCode == 0 ? 1 : 0);
  }
}

// A list signed with a sequence far ahead of the PC's clock (by hand, or by a maker whose
// clock ran ahead) would be kept and then shut out every list signed after it.
TEST_F(ListChecks, ASequenceFarAheadOfThePcsClockIsRefused) {
  // The real clock, because the updater runs as a separate process with its own clock.
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  struct Case {
    const char* what;
    std::int64_t ahead;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"sixty days ahead", 60 * 86400, 2},
      {"twenty days ahead: a PC whose clock is behind", 20 * 86400, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string list = ReadFileText(world_.FtpRoot() + "/upgrade.inf");
    // Replaces the first line, assumed to be the sequence header, with now plus the offset. 60
    // days is 5184000 s and is refused; 20 days is 1728000 s and is accepted, so the limit lies
    // between them.
    list.replace(0, list.find('\n'), "#sequence " + std::to_string(now + c.ahead));
    WriteFileText(world_.FtpRoot() + "/upgrade.inf", list);
    WriteFileText(world_.FtpRoot() + "/upgrade.inf.sig",
                  SignVersionList(list, world_.Secret()) + "\n");
    const UnattendedRun run = RunUnattended(world_.ProgramFolder());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_EQ(run.output.find(kTextListFarAhead) != std::string::npos, c.exitCode != 0)
        << run.output;
    // The state file appears only when a list with a sequence is accepted.
    EXPECT_EQ(Exists(ListStatePath(world_.ProgramFolder())), c.exitCode == 0)
        << "a refused list leaves no state";
    EXPECT_EQ(Runs(), c.exitCode == 0 ? 1 : 0);
  }
}

}  // namespace
