/*
 * Drives the releasesign tool end to end through ReleaseWorld, a fresh key pair and release folder
 * per world. Publish adds an archive to upgrade.inf and signs it, and the tests read back the
 * list, its upgrade.inf.sig and the tool's output. RunReleasesign returns the exit code and fills
 * standard output and error. In these cases 0 means done, 1 a refused action and 2 a misused
 * command line. A refused run must leave the list and signature byte for byte as they were, and
 * --force is what gets past a list that does not verify or a sequence too far ahead.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "common/version.h"
#include "tests/update/updatetesting.h"
#include "update/core/releasesignature.h"
#include "update/core/versionlist.h"

namespace {

// Seconds since the epoch of the system clock, the unit in which sequences and expiry times are
// compared below.
std::int64_t NowUtc() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Line ends are normalized before parsing, and a parse failure is recorded with the parser's error
// rather than aborting the test. The caller then asserts on the fields it needs.
ListHeader HeaderOf(const std::string& list) {
  ListHeader header;
  std::string error;
  EXPECT_TRUE(ParseListHeader(NormalizeLineEnds(list), &header, &error)) << error;
  return header;
}

TEST(Releasesign, KeygenAddAndVerify) {
  ReleaseWorld world;
  struct stat st {};
  ASSERT_EQ(stat(world.SecretFile().c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits, so 0600 is owner read and write with nothing
  // for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the secret key is for its owner only";
  EXPECT_TRUE(IsPublicKey(world.PublicKey()));
  std::string output;
  // keygen aimed at a file that already exists must fail rather than overwrite it.
  EXPECT_NE(RunReleasesign({"keygen", world.SecretFile()}, &output), 0)
      << "an existing key is never replaced";

  world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", "exit 0\n"}});
  world.Publish("Ver:3.22_x", "b.zip", {{"upgrade.bat", "exit 1\n"}});
  const std::string list = ReadFileText(world.FtpRoot() + "/upgrade.inf");
  const std::string signature = ReadFileText(world.FtpRoot() + "/upgrade.inf.sig");
  std::string hashA;
  std::string hashB;
  std::string error;
  ASSERT_TRUE(Sha256OfFile(world.FtpRoot() + "/a.zip", &hashA, &error));
  ASSERT_TRUE(Sha256OfFile(world.FtpRoot() + "/b.zip", &hashB, &error));
  const ListHeader header = HeaderOf(list);
  ASSERT_TRUE(header.sequence && header.expiresAt);
  // The list is exactly two header lines, then one LF-ended line per release in publish order:
  // version, archive name, SHA-256 hex and byte size, all separated by single spaces.
  EXPECT_EQ(list, "#sequence " + std::to_string(*header.sequence) + "\n#expires " +
                      FormatUtcTime(*header.expiresAt) + "\nVer:3.21_x a.zip " + hashA + " " +
                      std::to_string(std::filesystem::file_size(world.FtpRoot() + "/a.zip")) +
                      "\nVer:3.22_x b.zip " + hashB + " " +
                      std::to_string(std::filesystem::file_size(world.FtpRoot() + "/b.zip")) +
                      "\n");
  // The only newline in the signature file is its last character.
  EXPECT_EQ(signature.find('\n'), signature.size() - 1) << "one line";
  // Both entries are newer than Ver:3.20, and the size check expects a.zip's entry, so the first
  // newer release is chosen rather than the newest.
  const auto found = FindNewerVersion(list, "Ver:3.20");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size,
            static_cast<std::int64_t>(std::filesystem::file_size(world.FtpRoot() + "/a.zip")));

  EXPECT_TRUE(VerifyVersionList(list, signature, world.PublicKey(), &error)) << error;
  // An ASCII transfer that turns LF into CR LF keeps the signature valid.
  std::string crlf;
  // Builds a copy in which each LF becomes CR LF and nothing else changes.
  for (char c : list) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(VerifyVersionList(crlf, signature, world.PublicKey(), &error)) << error;
  // Any other change does not.
  std::string changed = list;
  // Offset 5 in "Ver:3.21" is the '.', so the entry becomes Ver:3921, a one-byte change that must
  // break the signature.
  changed[changed.find("Ver:3.21") + 5] = '9';
  EXPECT_FALSE(VerifyVersionList(changed, signature, world.PublicKey(), &error));
  ReleaseWorld other;
  EXPECT_FALSE(VerifyVersionList(list, signature, other.PublicKey(), &error));
  // The key setting may list several public keys separated by commas, and a signature by any one
  // of them is accepted.
  EXPECT_TRUE(
      VerifyVersionList(list, signature, other.PublicKey() + "," + world.PublicKey(), &error))
      << error;
  // A well-formed one-line value that is not this list's signature is refused.
  EXPECT_FALSE(VerifyVersionList(list, "bm90IGEgc2lnbmF0dXJl\n", world.PublicKey(), &error));

  // An archive that is not in the release folder cannot be hashed, so the add fails.
  EXPECT_NE(RunReleasesign(
                {"add", world.FtpRoot(), "Ver:3.23", "missing.zip", "--key", world.SecretFile()},
                &output),
            0);
  // A version containing a space would split into extra fields on its list line.
  EXPECT_NE(
      RunReleasesign({"add", world.FtpRoot(), "two words", "a.zip", "--key", world.SecretFile()},
                     &output),
      0);
  // A version starting with '#' would read as a header line.
  EXPECT_NE(
      RunReleasesign({"add", world.FtpRoot(), "#sequence", "a.zip", "--key", world.SecretFile()},
                     &output),
      0);
  EXPECT_EQ(ReadFileText(world.FtpRoot() + "/upgrade.inf"), list)
      << "a refused add changes nothing";
}

// Before anything is published there is no list, so refresh has nothing to sign and exits with 1.
TEST(Releasesign, EverySigningRaisesTheSequenceAndSetsTheExpiry) {
  ReleaseWorld world;
  std::string out;
  std::string err;
  EXPECT_EQ(RunReleasesign({"refresh", world.FtpRoot(), "--key", world.SecretFile()}, &out, &err),
            1)
      << "nothing to refresh yet";

  // The default expiry is computed during Publish, so it must fall between one year after the time
  // read before and the time read after.
  const std::int64_t before = NowUtc();
  world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", "exit 0\n"}});
  const std::int64_t after = NowUtc();
  const std::string added = ReadFileText(world.FtpRoot() + "/upgrade.inf");
  const ListHeader first = HeaderOf(added);
  ASSERT_TRUE(first.sequence && first.expiresAt);
  EXPECT_GE(*first.expiresAt, OneYearLater(before)) << "one year ahead by default";
  EXPECT_LE(*first.expiresAt, OneYearLater(after));

  // An explicit --expires-at replaces the default, and the run reports the new sequence and expiry
  // on standard output.
  ASSERT_EQ(RunReleasesign({"refresh", world.FtpRoot(), "--key", world.SecretFile(), "--expires-at",
                            "2099-06-30T12:00:00Z"},
                           &out, &err),
            0)
      << err;
  const std::string refreshed = ReadFileText(world.FtpRoot() + "/upgrade.inf");
  const ListHeader second = HeaderOf(refreshed);
  // Each signing must give a strictly larger sequence than the one before.
  EXPECT_GT(second.sequence, first.sequence);
  EXPECT_EQ(second.expiresAt, ParseUtcTime("2099-06-30T12:00:00Z"));
  EXPECT_EQ(out,
            "sequence " + std::to_string(*second.sequence) + "\nexpires 2099-06-30T12:00:00Z\n");
  // Everything from the first entry line on stays the same: refresh rewrites only the header.
  EXPECT_EQ(refreshed.substr(refreshed.find("Ver:")), added.substr(added.find("Ver:")))
      << "the releases stay";
  std::string error;
  EXPECT_TRUE(VerifyVersionList(refreshed, ReadFileText(world.FtpRoot() + "/upgrade.inf.sig"),
                                world.PublicKey(), &error))
      << error;

  // An add after a refresh raises the sequence again.
  world.Publish("Ver:3.22_x", "b.zip", {{"upgrade.bat", "exit 0\n"}});
  EXPECT_GT(HeaderOf(ReadFileText(world.FtpRoot() + "/upgrade.inf")).sequence, second.sequence);

  // A date without a time, a day that does not exist, and an offset other than Z are each refused
  // as values with exit 1.
  for (const char* bad : {"2099-06-30", "2099-02-30T00:00:00Z", "2099-06-30T12:00:00+09:00"}) {
    EXPECT_EQ(RunReleasesign(
                  {"refresh", world.FtpRoot(), "--key", world.SecretFile(), "--expires-at", bad},
                  &out, &err),
              1)
        << bad;
  }
}

// Each candidate is refused, and the error names the current newest entry. Ver:3.10_2010 is
// refused as well, so the comparison does not rank 3.10 above 3.9. Only --force adds it.
TEST(Releasesign, RefusesAVersionThatDoesNotCompareNewer) {
  ReleaseWorld world;
  world.Publish("Ver:3.9_2009", "a.zip", {{"upgrade.bat", "exit 0\n"}});
  std::string error;
  // b.zip is made directly in the release folder so that only the add under test touches the list.
  ASSERT_TRUE(MakeZip(world.FtpRoot() + "/b.zip", {{"upgrade.bat", "exit 0\n"}}, &error));
  const std::string list = ReadFileText(world.FtpRoot() + "/upgrade.inf");
  std::string out;
  std::string err;
  for (const char* version : {"Ver:3.10_2010", "Ver:3.9_2009", "Ver:3.8_2010"}) {
    EXPECT_EQ(
        RunReleasesign({"add", world.FtpRoot(), version, "b.zip", "--key", world.SecretFile()},
                       &out, &err),
        1)
        << version;
    EXPECT_NE(err.find("Ver:3.9_2009"), std::string::npos) << err;
  }
  EXPECT_EQ(ReadFileText(world.FtpRoot() + "/upgrade.inf"), list)
      << "a refused add changes nothing";
  EXPECT_EQ(RunReleasesign({"add", world.FtpRoot(), "Ver:3.10_2010", "b.zip", "--key",
                            world.SecretFile(), "--force"},
                           &out, &err),
            0)
      << err;
  EXPECT_NE(ReadFileText(world.FtpRoot() + "/upgrade.inf").find("Ver:3.10_2010 b.zip"),
            std::string::npos);
}

TEST(Releasesign, CommandLineConventions) {
  ReleaseWorld world;
  const std::string dir = world.Path("maker");
  const std::string key = world.SecretFile();
  // One command line with the exit code it must give and a text each stream must contain. An empty
  // text matches any output.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string inOut;  // expected in standard output
    std::string inErr;  // expected in standard error
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "usage: releasesign keygen", ""},
      {{"-h"}, 0, "usage: releasesign keygen", ""},
      {{"keygen", "-h"}, 0, "usage:", ""},
      {{"add", world.FtpRoot(), "V", "a.zip", "--key", key, "--help"}, 0, "usage:", ""},
      {{"--version"}, 0, std::string("releasesign ") + kSuiteVersion + "\n", ""},
      {{}, 2, "", "usage:"},
      {{"--frobnicate"}, 2, "", "--frobnicate"},
      {{"keygen", dir + "/k1", "--verbose"}, 2, "", "--verbose"},
      {{"keygen", "-x"}, 2, "", "-x"},
      {{"keygen", "--key", dir + "/k2"}, 2, "", "does not apply"},
      {{"sign", dir + "/k3"}, 2, "", "sign"},
      {{"add", world.FtpRoot(), "V", "a.zip", "--key", "--force"}, 2, "", "--force"},
      {{"add", world.FtpRoot(), "V", "a.zip", "--key"}, 2, "", "--key"},
      {{"add", world.FtpRoot(), "-V", "a.zip", "--key", key}, 2, "", "-V"},
      {{"add", world.FtpRoot(), "V", "--key", key}, 2, "", "RELEASE_DIR VERSION ARCHIVE"},
      {{"refresh", world.FtpRoot()}, 2, "", "--key"},
      {{"refresh", world.FtpRoot(), "--key", key, "--expires-at", "-1"}, 2, "", "--expires-at"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    std::string out;
    std::string err;
    EXPECT_EQ(RunReleasesign(c.args, &out, &err), c.exitCode) << shown << err;
    EXPECT_NE(out.find(c.inOut), std::string::npos) << shown << out;
    EXPECT_NE(err.find(c.inErr), std::string::npos) << shown << err;
    // A misused command line (exit 2) must print nothing to standard output.
    EXPECT_TRUE(c.exitCode != 2 || out.empty()) << shown << out;
  }
  // Nothing was acted on: no key named after an option, no key from a refused line.
  EXPECT_FALSE(Exists("-h")) << "keygen -h wrote a key named -h";
  // Removes a stray "-h" from the working directory so a failure here does not carry into later
  // runs.
  std::remove("-h");
  // The key folder holds only the world's own key, so none of k1, k2 or k3 was written.
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"secret.key"});
  EXPECT_TRUE(FolderNames(world.FtpRoot()).empty());
  // The world's base folder still holds exactly its three entries.
  EXPECT_TRUE(FolderNames(world.Path("")).size() == 3)
      << "nothing written beside the world's folders";

  // "--" ends the options: a name that begins with "-" can still be given.
  std::string out;
  std::string err;
  // After "--", "-h" is taken as a file name, and keygen writes a key there.
  EXPECT_EQ(RunReleasesign({"keygen", "--", dir + "/-h"}, &out, &err), 0) << err;
  EXPECT_TRUE(Exists(dir + "/-h"));
}

// The list as it stands must carry the signing key's signature: whatever else was done to it
// is refused before anything is written, and --force shows each line before signing it.
TEST(Releasesign, SignsOnlyAListThatVerifiesWithItsKey) {
  // Sixty-four hex digits, the width of a SHA-256 hex hash, so the injected line is well formed
  // and only its archive name and signature give it away.
  const std::string hashOfNothing(64, 'e');
  struct Case {
    const char* what;
    std::function<void(ReleaseWorld&)> tamper;
    std::string forcedShows;  // in standard error under --force: each line, and how it compares
  };
  const std::vector<Case> cases = {
      {"a line and a huge sequence injected by hand",
       [&](ReleaseWorld& w) {
         std::string list = ReadFileText(w.FtpRoot() + "/upgrade.inf");
         // The first line is the #sequence header. Only that line is replaced, so the rest of the
         // list and the old signature stay as they were.
         list.replace(0, list.find('\n'), "#sequence 999999999999999998");
         WriteFileText(w.FtpRoot() + "/upgrade.inf",
                       list + "Ver:9.99 evil.zip " + hashOfNothing + " 1\n");
       },
       "| Ver:9.99 evil.zip " + hashOfNothing + " 1    <- CHANGED: evil.zip is not in"},
      {"signed with another key",
       [](ReleaseWorld& w) {
         // The unchanged list is re-signed with a key this world's public key does not accept.
         const ReleaseWorld other;
         const std::string list = ReadFileText(w.FtpRoot() + "/upgrade.inf");
         WriteFileText(w.FtpRoot() + "/upgrade.inf.sig",
                       SignVersionList(list, other.Secret()) + "\n");
       },
       "    <- matches a.zip"},
      {"no signature",
       [](ReleaseWorld& w) { std::remove((w.FtpRoot() + "/upgrade.inf.sig").c_str()); },
       "matches a.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh world per case, so each tampering starts from one validly signed list.
    ReleaseWorld world;
    world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", "exit 0\n"}});
    std::string error;
    ASSERT_TRUE(MakeZip(world.FtpRoot() + "/b.zip", {{"upgrade.bat", "exit 0\n"}}, &error));
    c.tamper(world);
    const std::string list = ReadFileText(world.FtpRoot() + "/upgrade.inf");
    const std::string signature = ReadFileText(world.FtpRoot() + "/upgrade.inf.sig");
    std::string out;
    std::string err;
    // refresh and add are both refused with 1, and the comparisons after them confirm that neither
    // file was rewritten.
    EXPECT_EQ(RunReleasesign({"refresh", world.FtpRoot(), "--key", world.SecretFile()}, &out, &err),
              1)
        << out;
    EXPECT_NE(err.find("does not verify"), std::string::npos) << err;
    EXPECT_EQ(
        RunReleasesign({"add", world.FtpRoot(), "Ver:3.22_x", "b.zip", "--key", world.SecretFile()},
                       &out, &err),
        1)
        << out;
    EXPECT_EQ(ReadFileText(world.FtpRoot() + "/upgrade.inf"), list) << "nothing was signed";
    EXPECT_EQ(ReadFileText(world.FtpRoot() + "/upgrade.inf.sig"), signature);

    // With --force each line is shown with how it compares, then the list is signed anew with this
    // world's key.
    const std::int64_t before = NowUtc();
    ASSERT_EQ(RunReleasesign({"refresh", world.FtpRoot(), "--key", world.SecretFile(), "--force"},
                             &out, &err),
              0)
        << err;
    EXPECT_NE(err.find(c.forcedShows), std::string::npos) << err;
    const std::string signedList = ReadFileText(world.FtpRoot() + "/upgrade.inf");
    EXPECT_TRUE(VerifyVersionList(signedList, ReadFileText(world.FtpRoot() + "/upgrade.inf.sig"),
                                  world.PublicKey(), &error))
        << error;
    const ListHeader header = HeaderOf(signedList);
    ASSERT_TRUE(header.sequence.has_value());
    // The forced sequence lies between the clock before the run and one day past it. The injected
    // huge sequence is not carried forward.
    EXPECT_GE(*header.sequence, static_cast<std::uint64_t>(before));
    EXPECT_LE(*header.sequence, static_cast<std::uint64_t>(NowUtc()) + 86400)
        << "back near the clock";
  }
}

// A sequence far ahead of the clock would shut every updater out of the lists signed after it.
TEST(Releasesign, KeepsTheSequenceNearTheClock) {
  struct Case {
    const char* what;
    // A negative value stands for kLargestSequence instead of an offset from the clock.
    std::int64_t ahead;  // seconds the signed list's sequence lies ahead of the clock
    bool refused;
  };
  const std::vector<Case> cases = {
      {"an hour ahead: one more", 3600, false},
      {"three days ahead", 3 * 86400, true},
      {"at the end of the range", -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReleaseWorld world;
    world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", "exit 0\n"}});
    std::string list = ReadFileText(world.FtpRoot() + "/upgrade.inf");
    const std::uint64_t sequence =
        c.ahead < 0 ? kLargestSequence : static_cast<std::uint64_t>(NowUtc() + c.ahead);
    // Only the header's first line changes, and the list is then re-signed with the world's own
    // key. That leaves the sequence as the only thing for the tool to object to.
    list.replace(0, list.find('\n'), "#sequence " + std::to_string(sequence));
    WriteFileText(world.FtpRoot() + "/upgrade.inf", list);
    WriteFileText(world.FtpRoot() + "/upgrade.inf.sig",
                  SignVersionList(list, world.Secret()) + "\n");
    std::string out;
    std::string err;
    const int code =
        RunReleasesign({"refresh", world.FtpRoot(), "--key", world.SecretFile()}, &out, &err);
    // An hour ahead is accepted, and the next sequence is exactly one more.
    if (!c.refused) {
      EXPECT_EQ(code, 0) << err;
      EXPECT_EQ(HeaderOf(ReadFileText(world.FtpRoot() + "/upgrade.inf")).sequence, sequence + 1);
      continue;
    }
    // Three days ahead, or the largest sequence, is refused with 1 and the list is left untouched.
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("ahead of the clock"), std::string::npos) << err;
    EXPECT_EQ(ReadFileText(world.FtpRoot() + "/upgrade.inf"), list);
    const std::int64_t before = NowUtc();
    // Under --force the sequence starts again from the clock and lies between the times read
    // before and after the run.
    ASSERT_EQ(RunReleasesign({"refresh", world.FtpRoot(), "--key", world.SecretFile(), "--force"},
                             &out, &err),
              0)
        << err;
    const auto forced = HeaderOf(ReadFileText(world.FtpRoot() + "/upgrade.inf")).sequence;
    EXPECT_GE(forced, static_cast<std::uint64_t>(before));
    EXPECT_LE(forced, static_cast<std::uint64_t>(NowUtc()));
  }
}

// Key, list and signature are small: a device or a huge file in their place is refused at once.
TEST(Releasesign, ReadsKeyAndListWithABound) {
  ReleaseWorld world;
  world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", "exit 0\n"}});
  const std::string list = ReadFileText(world.FtpRoot() + "/upgrade.inf");
  // One MiB of key text, which the tool must refuse.
  WriteFileText(world.Path("maker/huge.key"), std::string(1 << 20, 'A'));
  std::string out;
  std::string err;
  // Both an endless device and an oversized file are refused with 1, and the error names the path
  // given.
  for (const std::string& key : {std::string("/dev/zero"), world.Path("maker/huge.key")}) {
    EXPECT_EQ(RunReleasesign({"refresh", world.FtpRoot(), "--key", key}, &out, &err), 1) << key;
    EXPECT_NE(err.find(key), std::string::npos) << err;
  }
  // Two MiB of '#' appended after the entries push the list over the size the tool accepts.
  WriteFileText(world.FtpRoot() + "/upgrade.inf", list + std::string(2 << 20, '#'));
  EXPECT_EQ(RunReleasesign({"refresh", world.FtpRoot(), "--key", world.SecretFile()}, &out, &err),
            1);
  EXPECT_NE(err.find("larger than"), std::string::npos) << err;
}

TEST(Releasesign, CarriesTheScriptTimeoutInTheHeader) {
  ReleaseWorld world;
  // Extra Publish arguments go to releasesign, and the value ends up in the list header.
  world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", "exit 0\n"}}, {"--script-timeout", "1800"});
  EXPECT_EQ(HeaderOf(ReadFileText(world.FtpRoot() + "/upgrade.inf")).scriptTimeoutSec, 1800);
  std::string out;
  std::string err;
  // A refresh without --script-timeout carries over the value already in the header.
  ASSERT_EQ(RunReleasesign({"refresh", world.FtpRoot(), "--key", world.SecretFile()}, &out, &err),
            0)
      << err;
  EXPECT_EQ(HeaderOf(ReadFileText(world.FtpRoot() + "/upgrade.inf")).scriptTimeoutSec, 1800)
      << "kept";
  // Units, exponents, negatives and values past the accepted range all make the run fail.
  for (const char* bad : {"2min", "1e3", "-1", "10000000000"}) {
    EXPECT_NE(RunReleasesign({"refresh", world.FtpRoot(), "--key", world.SecretFile(),
                              "--script-timeout", bad},
                             &out, &err),
              0)
        << bad;
  }
  // Zero is a valid value and is stored as 0.
  ASSERT_EQ(RunReleasesign(
                {"refresh", world.FtpRoot(), "--key", world.SecretFile(), "--script-timeout", "0"},
                &out, &err),
            0)
      << err;
  EXPECT_EQ(HeaderOf(ReadFileText(world.FtpRoot() + "/upgrade.inf")).scriptTimeoutSec, 0);
}

}  // namespace
