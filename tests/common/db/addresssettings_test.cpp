/*
 * Tests how the address settings become connection strings for the two programs and how server
 * host names are resolved. It also tests how LoadAddressSettings fills AddressSettings from an INI
 * file in a fresh program folder. These loads run for the kRecorderAddress and kImporterAddress
 * programs, on fixed and removable drives. The FakeRemovableDrive passed in sets which drive kind
 * the loader sees.
 */
#include "common/addresssettings.h"

#include <gtest/gtest.h>

#include "tests/common/db/linkoptions.h"
#include "tests/support/addressini.h"
#include "tests/support/fakeremovable.h"
#include "tests/support/programfolder.h"

namespace {

struct NameCase {
  const char* what;
  int mode;
  const char* ip;
  const char* databasePath;
  const char* csPath;
  const char* subid;
  const char* ringhub;    // ServerDatabaseName of the resolved ip
  const char* sheetload;  // LocalOrServerDatabaseName
};

// A subid starting with ":" supplies the whole path after the host. Any other subid is a
// sub-folder of databasecs_address_path, joined with that folder's own separator and followed by
// the fixed database file name. A host with "/port" is kept as is. With no ip the server form
// starts with ":", while the local-or-server form falls back to 127.0.0.1. Mode 0 makes it a plain
// local file under database_address_path, ignoring the subid.
const NameCase kNameCases[] = {
    {"subid with the whole path", 1, "10.0.0.5", "", "D:\\data", ":C:\\db\\x.fdb",
     "10.0.0.5:C:\\db\\x.fdb", "10.0.0.5:C:\\db\\x.fdb"},
    {"host name resolved, whole-path subid", 1, "localhost", "", "D:\\data", ":C:\\db\\x.fdb",
     "127.0.0.1:C:\\db\\x.fdb", "127.0.0.1:C:\\db\\x.fdb"},
    {"sub-folder", 1, "10.0.0.5", "", "D:\\data", "branch1",
     "10.0.0.5:D:\\data\\branch1\\sivarodb.fdb", "10.0.0.5:D:\\data\\branch1\\sivarodb.fdb"},
    {"no subid", 1, "10.0.0.5", "", "D:\\data", "", "10.0.0.5:D:\\data\\sivarodb.fdb",
     "10.0.0.5:D:\\data\\sivarodb.fdb"},
    {"POSIX folder and sub-folder", 1, "10.0.0.5", "", "/srv/sivaro", "branch1",
     "10.0.0.5:/srv/sivaro/branch1/sivarodb.fdb", "10.0.0.5:/srv/sivaro/branch1/sivarodb.fdb"},
    {"POSIX folder", 1, "10.0.0.5/3200", "", "/srv/sivaro", "",
     "10.0.0.5/3200:/srv/sivaro/sivarodb.fdb", "10.0.0.5/3200:/srv/sivaro/sivarodb.fdb"},
    {"POSIX whole-path subid", 1, "10.0.0.5", "", "D:\\data", ":/srv/x.fdb", "10.0.0.5:/srv/x.fdb",
     "10.0.0.5:/srv/x.fdb"},
    {"sheetload falls back to 127.0.0.1", 1, "", "", "D:\\data", "", ":D:\\data\\sivarodb.fdb",
     "127.0.0.1:D:\\data\\sivarodb.fdb"},
    {"sheetload local file", 0, "10.0.0.5", "/opt/sivaro/Database", "D:\\data", "branch1",
     "10.0.0.5:D:\\data\\branch1\\sivarodb.fdb", "/opt/sivaro/Database/sivarodb.fdb"},
};

TEST(ConnectionStrings, BothProgramsFormsFromTheSettings) {
  for (const auto& c : kNameCases) {
    AddressSettings s;
    s.clientserver_mode = c.mode;
    s.database_server_ip = c.ip;
    s.database_address_path = c.databasePath;
    s.databasecs_address_path = c.csPath;
    s.subid = c.subid;
    // ServerDatabaseName is given the already resolved address, so the host-name case checks
    // resolution and naming together.
    EXPECT_EQ(ServerDatabaseName(ResolveServerAddress(s.database_server_ip), s), c.ringhub)
        << c.what;
    EXPECT_EQ(LocalOrServerDatabaseName(s), c.sheetload) << c.what;
  }
}

TEST(ResolveServerAddress, ResolvesOnlyNamesThatStartWithALetter) {
  // Only a leading letter triggers a lookup. Digits, an empty string and a leading "-" pass
  // through, and a name that does not resolve comes back unchanged.
  const struct {
    const char* host;
    const char* expected;
  } cases[] = {
      {"localhost", "127.0.0.1"},
      {"10.0.0.5", "10.0.0.5"},
      {"127.0.0.1/3200", "127.0.0.1/3200"},
      {"", ""},
      {"no-such-host.invalid", "no-such-host.invalid"},
      {"-localhost", "-localhost"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveServerAddress(c.host), c.expected) << c.host;
}

// Each test gets a new temporary program folder. folder_ is declared after dir_, so dir_ exists
// when its path is read.
class AddressIni : public ::testing::Test {
 protected:
  testsupport::TempProgramFolder dir_;
  std::string folder_ = dir_.Path();
};

TEST_F(AddressIni, MissingFileGivesEachProgramsDefaults) {
  FakeRemovableDrive fixed;
  AddressSettings r;
  r.databasecs_address_path = "E:\\before";  // ringhub keeps what the field held
  LoadAddressSettings(r, folder_, kRecorderAddress, fixed);
  EXPECT_EQ(r.clientserver_mode, 1);
  EXPECT_EQ(r.database_server_port, 3070);
  EXPECT_EQ(r.database_server_ip, "");
  // Without a file, the paths default to sub-folders of the program folder, and the user and
  // password take fixed defaults.
  EXPECT_EQ(r.database_address_path, folder_ + "/Database");
  EXPECT_EQ(r.databasecs_address_path, "E:\\before");
  EXPECT_EQ(r.database_zip_path, folder_ + "/Database");
  EXPECT_EQ(r.subid, "");
  EXPECT_EQ(r.photo_path, folder_ + "/Photo");
  EXPECT_EQ(r.voice_path, folder_ + "/Data_Voice");
  EXPECT_EQ(r.database_user, "sysdba");
  EXPECT_EQ(r.database_password, "plumvorex");

  AddressSettings s;
  s.databasecs_address_path = "E:\\before";
  // By default the importer runs in mode 0 and copies the local folder into
  // databasecs_address_path.
  LoadAddressSettings(s, folder_, kImporterAddress, fixed);
  EXPECT_EQ(s.clientserver_mode, 0);
  EXPECT_EQ(s.databasecs_address_path, folder_ + "/Database");  // the local folder just read
}

TEST_F(AddressIni, EachProgramReadsItsOwnSubidKey) {
  // Each program reads its own subid key from the same file. Among the paths, only
  // database_address_path is given.
  testsupport::WriteAddressIni(folder_, {{"database_address_path", "D:\\local"},
                                         {"database_subid", "forRinghub"},
                                         {"databasecs_subid", "forSheetload"},
                                         {"database_user", "clerk"},
                                         {"database_password", "s3cret"}});
  FakeRemovableDrive fixed;
  AddressSettings r;
  LoadAddressSettings(r, folder_, kRecorderAddress, fixed);
  EXPECT_EQ(r.subid, "forRinghub");
  EXPECT_EQ(r.databasecs_address_path, "");  // first read, key missing
  EXPECT_EQ(r.database_user, "clerk");
  EXPECT_EQ(r.database_password, "s3cret");
  AddressSettings s;
  LoadAddressSettings(s, folder_, kImporterAddress, fixed);
  EXPECT_EQ(s.subid, "forSheetload");
  // The importer takes databasecs_address_path from database_address_path.
  EXPECT_EQ(s.databasecs_address_path, "D:\\local");
}

TEST_F(AddressIni, RemovableDriveUsesTheDrivesOwnFoldersInRinghubOnly) {
  testsupport::WriteAddressIni(folder_, {{"clientserver_mode", "2"},
                                         {"database_server_port", "3999"},
                                         {"database_server_ip", "10.0.0.5"},
                                         {"database_address_path", "D:\\data"},
                                         {"databasecs_address_path", "E:\\server"},
                                         {"database_zip_path", "D:\\zip"},
                                         {"database_subid", "branch1"},
                                         {"databasecs_subid", "branch1"},
                                         {"photo_path", "D:\\photo"},
                                         {"voice_path", "D:\\voice"}});
  // On a removable drive the recorder keeps the mode, port and ip from the file but uses the
  // program folder's sub-folders and no subid. The importer keeps the file's paths and subid.
  FakeRemovableDrive removable(true);
  AddressSettings r;
  LoadAddressSettings(r, folder_, kRecorderAddress, removable);
  EXPECT_EQ(r.clientserver_mode, 2);
  EXPECT_EQ(r.database_server_port, 3999);
  EXPECT_EQ(r.database_server_ip, "10.0.0.5");
  EXPECT_EQ(r.database_address_path, folder_ + "/Database");
  EXPECT_EQ(r.databasecs_address_path, folder_ + "/Database");
  EXPECT_EQ(r.database_zip_path, folder_ + "/Database");
  EXPECT_EQ(r.subid, "");
  EXPECT_EQ(r.photo_path, folder_ + "/Photo");
  EXPECT_EQ(r.voice_path, folder_ + "/Data_Voice");

  AddressSettings s;
  LoadAddressSettings(s, folder_, kImporterAddress, removable);
  EXPECT_EQ(s.database_address_path, "D:\\data");
  EXPECT_EQ(s.databasecs_address_path, "E:\\server");
  EXPECT_EQ(s.subid, "branch1");
}

}  // namespace
