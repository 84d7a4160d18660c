/*
 * Writes system/version.ini into a temporary folder and checks what LoadUpdateSettings fills into
 * UpdateSettings. Text fields are cut to fixed widths counted in CP949 bytes. The script timeout
 * is read strictly, and the package's default file leaves the fields at their defaults.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/codepage.h"
#include "tests/update/updatetesting.h"
#include "update/core/updatesettings.h"

namespace {

TEST(UpdateSettings, ReadsTheFileAndCutsToWidths) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string longHost(60, 'h');
  // The file is written in CP949 with CR LF line ends, with the version, host and password each
  // longer than the width kept.
  WriteFileText(folder + "/system/version.ini",
                cp949::FromUtf8("[VERSION]\r\nversion=버전 3.21 " + std::string(40, 'v') +
                                "\r\n[UPGRADE]\r\nhost=" + longHost +
                                "\r\nport=2121x\r\nuserpwd=" + std::string(30, 'p') +
                                "\r\nftp_tls=1\r\nftp_ca_file=system\\ca.pem\r\n"));
  UpdateSettings s;
  LoadUpdateSettings(s, folder);
  // The version is cut to 40 CP949 bytes while its Korean start is kept whole.
  EXPECT_EQ(cp949::FromUtf8(s.version).size(), 40u);
  EXPECT_TRUE(s.version.starts_with("버전 3.21"));
  // The 60-character host is kept to 40, and the 30-character password to 19.
  EXPECT_EQ(s.host, std::string(40, 'h'));
  EXPECT_EQ(s.userpwd, std::string(19, 'p'));
  // The port is read from its leading digits, so "2121x" gives 2121.
  EXPECT_EQ(s.port, 2121);
  EXPECT_TRUE(s.ftp_tls);
  // The backslash path is taken relative to the program folder and joined with '/'.
  EXPECT_EQ(s.ftp_ca_file, folder + "/system/ca.pem");
}

// Whole seconds or nothing: a value read by its leading digits would end real installs early.
TEST(UpdateSettings, ScriptTimeoutIsReadStrictly) {
  struct Case {
    const char* text;
    std::optional<int> value;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"1200", 1200, false},
      {" 30 ", 30, false},
      {"0", 0, false},
      {"", std::nullopt, false},
      {"1e3", std::nullopt, true},
      {"2min", std::nullopt, true},
      {"-1", std::nullopt, true},
      {"abc", std::nullopt, true},
      {"+5", std::nullopt, true},
      {"9999999999", std::nullopt, true},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    WriteFileText(folder + "/system/version.ini",
                  std::string("[UPGRADE]\r\nscript_timeout_sec=") + c.text + "\r\n");
    UpdateSettings s;
    LoadUpdateSettings(s, folder);
    // An empty value means no setting and no report, while each malformed value is both dropped
    // and reported.
    EXPECT_EQ(s.script_timeout_sec, c.value) << c.text;
    EXPECT_EQ(!s.bad_script_timeout.empty(), c.reported) << c.text;
  }
}

// The file the package copies into a new program folder: every key explained, none set, so
// it reads as the defaults, with no installed release and no key to trust releases by.
TEST(UpdateSettings, ThePackagesDefaultFileSetsNothing) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  ASSERT_TRUE(QDir(dir.path()).mkdir("system"));
  ASSERT_TRUE(
      QFile::copy(PACKAGE_DEFAULTS "/system/version.ini", dir.filePath("system/version.ini")));
  UpdateSettings s;
  LoadUpdateSettings(s, folder);
  // A default-constructed UpdateSettings, for comparing the fields the file must leave alone.
  const UpdateSettings d;
  EXPECT_EQ(s.version, "");
  EXPECT_EQ(s.public_key, "");
  EXPECT_EQ(s.host, d.host);
  EXPECT_EQ(s.port, d.port);
  EXPECT_EQ(s.script_timeout_sec, d.script_timeout_sec);
  const std::string text = ReadFileText(folder + "/system/version.ini");
  // Each key must appear in a comment of the form "; key=" so the file explains every setting.
  for (const char* key :
       {"version=", "public_key=", "host=", "port=", "userid=", "userpwd=", "ftp_tls="})
    EXPECT_NE(text.find(std::string("; ") + key), std::string::npos) << key << " is not explained";
}

}  // namespace
