#include <gtest/gtest.h>

#include "update/core/updatesettings.h"
#include "update/core/versionlist.h"

namespace {

const std::string kInstalled = "Ver:3.20_2008/06/15:0";
const std::string kHash = std::string(64, 'a');

TEST(FindNewerVersion, PicksTheFirstNewerSignedLine) {
  struct Case {
    const char* what;
    std::string list;
    std::string installed;
    std::string version;  // empty: nothing found
    std::string archive;
  };
  const std::vector<Case> cases = {
      {"3.21 in place of 3.20 is newer", "Ver:3.21_2008/06/15:0 up321.zip " + kHash + "\r\n", kInstalled,
       "Ver:3.21_2008/06/15:0", "up321.zip"},
      {"the installed version itself is not", kInstalled + " same.zip " + kHash + "\n", kInstalled, "", ""},
      {"older lines are passed over", "Ver:3.19_2008/01/01:0 old.zip " + kHash + "\n", kInstalled, "", ""},
      {"the first of two newer lines wins",
       "Ver:3.21_x new.zip " + kHash + "\nVer:3.99_x newest.zip " + kHash + "\n", kInstalled, "Ver:3.21_x",
       "new.zip"},
      {"a newer line without a hash is not eligible",
       "Ver:3.21_x nohash.zip\nVer:3.22_x bad.zip ABCDEF\nVer:3.23_x good.zip " + kHash + "\n", kInstalled,
       "Ver:3.23_x", "good.zip"},
      {"unsigned bytes: a high byte is greater", "\xB0" "a b.zip " + kHash + "\n", "Va", "\xB0" "a", "b.zip"},
      {"an empty installed version finds nothing", "Ver:9 a.zip " + kHash + "\n", "", "", ""},
      {"no final line break", "Ver:3.21_x a.zip " + kHash, kInstalled, "Ver:3.21_x", "a.zip"},
  };
  for (const auto& c : cases) {
    const auto found = FindNewerVersion(c.list, c.installed);
    if (c.version.empty()) {
      EXPECT_FALSE(found.has_value()) << c.what;
    } else {
      ASSERT_TRUE(found.has_value()) << c.what;
      EXPECT_EQ(found->version, c.version) << c.what;
      EXPECT_EQ(found->archive, c.archive) << c.what;
      EXPECT_EQ(found->sha256, c.list.substr(c.list.find(c.archive) + c.archive.size() + 1, 64)) << c.what;
    }
  }
}

TEST(FindNewerVersion, LongLinesAreReadInPieces) {
  // A line longer than 127 bytes is read in pieces; its second piece begins a "line" of its
  // own, which is how the list has always been read.
  const std::string longLine = "A" + std::string(126, 'x') + "Z c.zip " + kHash + "\n";
  const auto found = FindNewerVersion(longLine, "Y");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->version, "Z");
  EXPECT_EQ(found->archive, "c.zip");
}

TEST(UpdateSettings, DefaultsWidthsAndPort) {
  const std::string folder = ::testing::TempDir() + "/update-settings-none";
  UpdateSettings s;
  LoadUpdateSettings(s, folder);
  EXPECT_EQ(s.version, "Ver:3.20_2008/06/15:0");
  EXPECT_EQ(s.www_browse, "msedge.exe");
  EXPECT_EQ(s.userid, "SivaroId");
  EXPECT_EQ(s.userpwd, "TovelKrix");
  EXPECT_EQ(s.port, 2002);
  EXPECT_FALSE(s.ftp_tls);
  EXPECT_TRUE(s.public_key.empty());

  const std::vector<std::pair<std::string, int>> ports = {
      {"2002", 2002}, {"21abc", 21}, {"abc21", 0}, {"", 0}, {" 990", 990}, {"-5", -5}};
  for (const auto& [text, port] : ports) EXPECT_EQ(LeadingInteger(text), port) << text;
}

TEST(UpdateSettings, ProgramPath) {
  EXPECT_EQ(ProgramPath("/opt/sivaro", ".\\system\\version.ini"), "/opt/sivaro/system/version.ini");
  EXPECT_EQ(ProgramPath("/opt/sivaro", ".\\Temp"), "/opt/sivaro/Temp");
  EXPECT_EQ(ProgramPath("/opt/sivaro", "D:\\x\\y"), "D:/x/y");
  EXPECT_EQ(ProgramPath("/opt/sivaro", "/etc/ca.pem"), "/etc/ca.pem");
}

}  // namespace
