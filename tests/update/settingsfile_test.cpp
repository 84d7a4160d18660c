#include <gtest/gtest.h>

#include "common/codepage.h"
#include "tests/update/updatetesting.h"
#include "update/core/updatesettings.h"

namespace {

TEST(UpdateSettings, ReadsTheFileAndCutsToWidths) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string longHost(60, 'h');
  WriteFileText(folder + "/system/version.ini",
                cp949::FromUtf8("[VERSION]\r\nversion=버전 3.21 " + std::string(40, 'v') + "\r\n[UPGRADE]\r\nhost=" +
                                longHost + "\r\nport=2121x\r\nuserpwd=" + std::string(30, 'p') +
                                "\r\nftp_tls=1\r\nftp_ca_file=system\\ca.pem\r\n"));
  UpdateSettings s;
  LoadUpdateSettings(s, folder);
  EXPECT_EQ(cp949::FromUtf8(s.version).size(), 40u);
  EXPECT_TRUE(s.version.starts_with("버전 3.21"));
  EXPECT_EQ(s.host, std::string(40, 'h'));
  EXPECT_EQ(s.userpwd, std::string(19, 'p'));
  EXPECT_EQ(s.port, 2121);
  EXPECT_TRUE(s.ftp_tls);
  EXPECT_EQ(s.ftp_ca_file, folder + "/system/ca.pem");
}

}  // namespace
