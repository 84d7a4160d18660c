/*
 * Tests reading of the release list. FindNewerVersion picks the first signed line newer than the
 * installed version, ReleaseNotNewer names the listed release that keeps a new line from being
 * taken, and ParseListHeader and WithListHeader read and write the #sequence and #expires header.
 * It also checks public key lists, settings defaults, leading-integer parsing of the port, and how
 * paths relative to the program folder are resolved.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "update/core/releasesignature.h"
#include "update/core/updatesettings.h"
#include "update/core/versionlist.h"

namespace {

const std::string kInstalled = "Ver:3.20_2008/06/15:0";
// Any 64 characters stand as the hash here; it is never checked against an archive.
const std::string kHash = std::string(64, 'a');

TEST(FindNewerVersion, PicksTheFirstNewerSignedLine) {
  struct Case {
    const char* what;
    std::string list;
    std::string installed;
    std::string version;  // empty: nothing found
    std::string archive;
    std::int64_t size = 0;
  };
  // Versions compare as unsigned bytes, so 0xB0 ranks above 'V'. A line counts only with a
  // 64-character hexadecimal hash and, when there is a fourth word, a number as the size.
  const std::vector<Case> cases = {
      {"3.21 in place of 3.20 is newer", "Ver:3.21_2008/06/15:0 up321.zip " + kHash + "\r\n",
       kInstalled, "Ver:3.21_2008/06/15:0", "up321.zip"},
      {"the installed version itself is not", kInstalled + " same.zip " + kHash + "\n", kInstalled,
       "", ""},
      {"older lines are passed over", "Ver:3.19_2008/01/01:0 old.zip " + kHash + "\n", kInstalled,
       "", ""},
      {"the first of two newer lines wins",
       "Ver:3.21_x new.zip " + kHash + "\nVer:3.99_x newest.zip " + kHash + "\n", kInstalled,
       "Ver:3.21_x", "new.zip"},
      {"a newer line without a hash is not eligible",
       "Ver:3.21_x nohash.zip\nVer:3.22_x bad.zip ABCDEF\nVer:3.23_x good.zip " + kHash + "\n",
       kInstalled, "Ver:3.23_x", "good.zip"},
      {"unsigned bytes: a high byte is greater",
       "\xB0"
       "a b.zip " +
           kHash + "\n",
       "Va",
       "\xB0"
       "a",
       "b.zip"},
      {"an empty installed version finds nothing", "Ver:9 a.zip " + kHash + "\n", "", "", ""},
      {"no final line break", "Ver:3.21_x a.zip " + kHash, kInstalled, "Ver:3.21_x", "a.zip"},
      {"the fourth word is the size", "Ver:3.21_x a.zip " + kHash + " 123456\n", kInstalled,
       "Ver:3.21_x", "a.zip", 123456},
      {"a size that is no number makes the line ineligible",
       "Ver:3.21_x a.zip " + kHash + " 12k\nVer:3.22_x b.zip " + kHash + " 7\n", kInstalled,
       "Ver:3.22_x", "b.zip", 7},
      {"header and comment lines are never releases",
       "#sequence 5\n#expires 2030-01-01T00:00:00Z\n# " + kHash + " " + kHash +
           "\nVer:3.21_x a.zip " + kHash + "\n",
       "\x01", "Ver:3.21_x", "a.zip"},
  };
  for (const auto& c : cases) {
    const auto found = FindNewerVersion(c.list, c.installed);
    if (c.version.empty()) {
      EXPECT_FALSE(found.has_value()) << c.what;
    } else {
      ASSERT_TRUE(found.has_value()) << c.what;
      EXPECT_EQ(found->version, c.version) << c.what;
      EXPECT_EQ(found->archive, c.archive) << c.what;
      // The expected hash is the 64 bytes after the archive name and its space, so each case
      // checks that the hash comes from the chosen line.
      EXPECT_EQ(found->sha256, c.list.substr(c.list.find(c.archive) + c.archive.size() + 1, 64))
          << c.what;
      EXPECT_EQ(found->size, c.size) << c.what;
    }
  }
}

TEST(FindNewerVersion, LongLinesAreReadInPieces) {
  // A line longer than 127 bytes is read in pieces; its second piece begins a "line" of its
  // own, which is how the list has always been read.
  const std::string longLine = "A" + std::string(126, 'x') + "Z c.zip " + kHash + "\n";
  // "A" plus 126 x fills the first 127-byte piece, which holds no archive or hash; the next piece,
  // "Z c.zip …", is read as a line of its own, and Z ranks above Y.
  const auto found = FindNewerVersion(longLine, "Y");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->version, "Z");
  EXPECT_EQ(found->archive, "c.zip");
}

TEST(ReleaseNotNewer, UsesTheUpdatersComparison) {
  // One header line, one release with a size, and one without.
  const std::string list =
      "#sequence 3\nVer:3.19_2009 a.zip " + kHash + " 10\nVer:3.20_2010 b.zip " + kHash + "\n";
  struct Case {
    const char* what;
    std::string listText;
    std::string newVersion;
    std::string blocking;  // empty: the new line may be added
  };
  // Byte by byte, '1' in 3.10 is below '9' in 3.9, so 3.9 blocks it. A version that only extends a
  // listed one, such as Ver:3.21 after Ver:3.2, is blocked as well.
  const std::vector<Case> cases = {
      {"newer than every listed release", list, "Ver:3.21_2011", ""},
      {"3.10 ranks below 3.9 byte by byte", "Ver:3.9_2009 a.zip " + kHash + "\n", "Ver:3.10_2010",
       "Ver:3.9_2009"},
      {"the same version again", list, "Ver:3.20_2010", "Ver:3.20_2010"},
      {"older than the last one", list, "Ver:3.19_2011", "Ver:3.20_2010"},
      {"a prefix is not newer: the updater at Ver:3.2 never takes Ver:3.21",
       "Ver:3.2 a.zip " + kHash + "\n", "Ver:3.21", "Ver:3.2"},
      {"an empty list", "", "Ver:1", ""},
      {"lines without a hash are no releases", "Ver:9 a.zip\n#expires 2030-01-01T00:00:00Z\n",
       "Ver:3", ""},
  };
  for (const auto& c : cases) {
    // The new line has a hash and a size, so it is an eligible release itself.
    const std::string line = c.newVersion + " new.zip " + kHash + " 99";
    const auto blocking = ReleaseNotNewer(c.listText, line);
    EXPECT_EQ(blocking.value_or(""), c.blocking) << c.what;
    if (c.blocking.empty()) {
      // What the check promises: every listed version takes the new line, and the new version
      // takes no listed line.
      EXPECT_FALSE(FindNewerVersion(c.listText, c.newVersion).has_value()) << c.what;
    }
  }
}

TEST(ListHeader, ReadsWritesAndRefusesMalformedLines) {
  struct Case {
    const char* what;
    std::string list;
    bool valid;
    std::optional<std::uint64_t> sequence;
    std::optional<std::int64_t> expiresAt;
  };
  const std::string release = "Ver:3.21 a.zip " + kHash + " 5\n";
  // A 19-digit sequence is refused even though it fits in 64 bits, and 1828733049 is the Unix time
  // that the expiry text stands for.
  const std::vector<Case> cases = {
      {"both", "#sequence 42\n#expires 2027-12-13T21:24:09Z\n" + release, true, 42, 1828733049},
      {"neither (the three-field form)", release, true, std::nullopt, std::nullopt},
      {"comments are ignored", "# made by hand\n" + release, true, std::nullopt, std::nullopt},
      {"anywhere in the list", release + "#sequence 7\n", true, 7, std::nullopt},
      {"sequence twice", "#sequence 1\n#sequence 2\n", false, {}, {}},
      {"sequence not a number", "#sequence 1e3\n", false, {}, {}},
      {"sequence with a sign", "#sequence -1\n", false, {}, {}},
      {"sequence too long", "#sequence 1234567890123456789\n", false, {}, {}},
      {"sequence without value", "#sequence\n", false, {}, {}},
      {"a third word", "#sequence 1 2\n", false, {}, {}},
      {"expiry without Z", "#expires 2027-12-13T21:24:09\n", false, {}, {}},
      {"expiry on 30 February", "#expires 2027-02-30T00:00:00Z\n", false, {}, {}},
      {"expiry at hour 24", "#expires 2027-01-01T24:00:00Z\n", false, {}, {}},
      {"expiry twice",
       "#expires 2027-01-01T00:00:00Z\n#expires 2028-01-01T00:00:00Z\n",
       false,
       {},
       {}},
  };
  for (const auto& c : cases) {
    ListHeader header;
    std::string error;
    ASSERT_EQ(ParseListHeader(c.list, &header, &error), c.valid) << c.what << ": " << error;
    if (!c.valid) continue;
    EXPECT_EQ(header.sequence, c.sequence) << c.what;
    EXPECT_EQ(header.expiresAt, c.expiresAt) << c.what;
  }

  // Written at the top in the list's own line ends; the old header gives way, the rest stays.
  const std::string crlf = "#sequence 1\r\n# note\r\nVer:3.21 a.zip " + kHash +
                           " 5\r\n#expires 2020-01-01T00:00:00Z\r\n";
  // Old #sequence and #expires lines are dropped wherever they stood, and the new ones go first in
  // CR LF; comments and releases keep their order.
  const std::string rewritten = WithListHeader(crlf, ListHeader{9, 1828733049, std::nullopt});
  EXPECT_EQ(rewritten, "#sequence 9\r\n#expires 2027-12-13T21:24:09Z\r\n# note\r\nVer:3.21 a.zip " +
                           kHash + " 5\r\n");
  ListHeader back;
  std::string error;
  // The rewritten text parses again once its line ends are made LF.
  ASSERT_TRUE(ParseListHeader(NormalizeLineEnds(rewritten), &back, &error)) << error;
  EXPECT_EQ(back.sequence, 9u);
  // An empty list gets LF line ends, and time 0 is written as the Unix epoch.
  EXPECT_EQ(WithListHeader("", ListHeader{1, 0, std::nullopt}),
            "#sequence 1\n#expires 1970-01-01T00:00:00Z\n");

  EXPECT_EQ(FormatUtcTime(*ParseUtcTime("2028-02-29T23:59:59Z")), "2028-02-29T23:59:59Z");
  // One year after a leap day lands on the last day of February.
  EXPECT_EQ(FormatUtcTime(OneYearLater(*ParseUtcTime("2028-02-29T12:00:00Z"))),
            "2029-02-28T12:00:00Z");
  EXPECT_EQ(FormatUtcTime(OneYearLater(*ParseUtcTime("2026-12-13T21:24:09Z"))),
            "2027-12-13T21:24:09Z");
}

TEST(PublicKeys, SeveralKeysSeparatedByCommas) {
  const std::string a = "w/OMjO4B/CwVbgaFTht7Cn9MVKUL9uSMPaF2rt694YI=";
  const std::string b = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  // Entries are split at commas and trimmed; empty entries and ones that are not a key are
  // dropped.
  EXPECT_EQ(PublicKeysIn(a), std::vector<std::string>{a});
  EXPECT_EQ(PublicKeysIn(" " + a + " , " + b + ","), (std::vector<std::string>{a, b}));
  EXPECT_EQ(PublicKeysIn("not-a-key," + b), std::vector<std::string>{b})
      << "entries that are no key are passed over";
  EXPECT_TRUE(PublicKeysIn("").empty());
  EXPECT_TRUE(PublicKeysIn(",,").empty());
}

TEST(UpdateSettings, DefaultsWidthsAndPort) {
  // The folder holds no settings file, so every value read is a default.
  const std::string folder = ::testing::TempDir() + "/update-settings-none";
  UpdateSettings s;
  LoadUpdateSettings(s, folder);
  EXPECT_EQ(s.version, "") << "no release is made up for a PC whose file does not name one";
  EXPECT_EQ(s.www_browse, "msedge.exe");
  EXPECT_EQ(s.userid, "SivaroId");
  EXPECT_EQ(s.userpwd, "TovelKrix");
  EXPECT_EQ(s.port, 2002);
  EXPECT_FALSE(s.ftp_tls);
  EXPECT_TRUE(s.public_key.empty());

  const std::vector<std::pair<std::string, int>> ports = {
      {"2002", 2002}, {"21abc", 21}, {"abc21", 0}, {"", 0}, {" 990", 990}, {"-5", -5}};
  for (const auto& [text, port] : ports) EXPECT_EQ(LeadingInt(text), port) << text;
}

TEST(UpdateSettings, ProgramPath) {
  EXPECT_EQ(ProgramPath("/opt/sivaro", ".\\system\\version.ini"), "/opt/sivaro/system/version.ini");
  EXPECT_EQ(ProgramPath("/opt/sivaro", ".\\Temp"), "/opt/sivaro/Temp");
  EXPECT_EQ(ProgramPath("/opt/sivaro", "D:\\x\\y"), "D:/x/y");
  EXPECT_EQ(ProgramPath("/opt/sivaro", "/etc/ca.pem"), "/etc/ca.pem");
}

}  // namespace
