/*
 * Tests for loading and saving the CTI settings INI file inside a program folder. Loading resets
 * fields to their defaults whenever the file is missing, empty, lacks the [CTI_INFO] section,
 * holds malformed numbers or is a FIFO. Saving writes a fixed list of keys in a fixed order with
 * CRLF line ends and CP949 remarks. It keeps comments, keys it does not own and other sections,
 * and it fails without creating anything when the system folder is missing. SaveKtAccount copies
 * the id into the struct even when writing fails.
 */
#include "ringhub/core/ctisettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tests/support/programfolder.h"

namespace {

class CtiSettingsTest : public testing::Test {
 protected:
  // A fatal failure here stops the test before its body runs, so no test uses a folder that was
  // never created.
  void SetUp() override { ASSERT_TRUE(dir_.IsValid()); }

  std::string Folder() const { return dir_.Path(); }
  // The settings path depends only on the folder, so File() always names the same path that Load
  // and Save use.
  std::string File() const { return CtiSettingsPath(Folder()); }

  void WriteFile(const std::string& bytes) const {
    // Binary mode writes the CRLF bytes of the test data exactly as given.
    std::ofstream(File(), std::ios::binary) << bytes;
  }
  std::string ReadFile() const {
    std::ifstream in(File(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The key names of the file in their order, sections as "[name]".
  std::vector<std::string> Keys() const {
    std::istringstream in(ReadFile());
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);) {
      // The file uses CRLF and getline splits only on LF, so the CR is removed before the key is
      // taken.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // For a key line, only the text before the first '=' is kept; a line with no '=' is kept
      // whole because find returns npos.
      keys.push_back(line.front() == '[' ? line : line.substr(0, line.find('=')));
    }
    return keys;
  }

  testsupport::TempProgramFolder dir_;
};

// Every field differs from its default, so a load that skips a key shows.
CtiSettings Changed() {
  CtiSettings s;
  s.is_autostart = 1;
  s.autorun = 1;
  s.csadmin2save = 1;
  s.device_offset = 14;
  s.com_port = "COM7";
  s.com_speed = "9600";
  s.cti_device_in_model = "CTI WORLD 4P";
  s.kt_servertype = 2;
  s.kt_authkey = "changed";
  s.kt_id = "agent01";
  // The '=', ';', space and backslash in this value check that a round trip neither splits nor
  // strips it.
  s.kt_pwd = "p=w;d D:\\x";
  s.lg_uplus_admin_url = "https://example.test/admin";
  s.lg_uplus_dcs_ip = "10.0.0.5";
  // Lines are indexed from 1 to kLgLineCount, so slot 0 of lines is never filled here.
  for (int n = 1; n <= kLgLineCount; ++n) {
    // n % 2 alternates the use flag. For example, n=3 gives use 1, number "070-1234-563", key
    // "103", password "pw3", and a non-ASCII remark that tests the encoding.
    s.lines[n] = {n % 2, "070-1234-56" + std::to_string(n), std::to_string(100 + n),
                  "pw" + std::to_string(n), "상담실 " + std::to_string(n) + "번 회선"};
  }
  s.start_time_sec = 30;
  s.dtmf_gain = 5;
  s.reflash_time = 9;
  s.dial_ontime = 10;
  s.dial_offtime = 20;
  s.main_port = 4060;
  s.cti_is_memory = 1;
  return s;
}

void ExpectDefaults(const CtiSettings& s, const std::string& label) {
  // kt_authkey and lg_uplus_admin_url are compared with a default-constructed value, because their
  // defaults are not written out as literals here.
  const CtiSettings d;
  struct Int {
    const char* name;
    int actual;
    int expected;
  };
  // lines[7] and lines[10] stand as samples for the per-line fields.
  const Int ints[] = {{"is_autostart", s.is_autostart, 0},
                      {"autorun", s.autorun, 0},
                      {"csadmin2save", s.csadmin2save, 0},
                      {"device_offset", s.device_offset, 0},
                      {"kt_servertype", s.kt_servertype, 1},
                      {"start_time_sec", s.start_time_sec, 12},
                      {"dtmf_gain", s.dtmf_gain, 80},
                      {"reflash_time", s.reflash_time, 5},
                      {"dial_ontime", s.dial_ontime, 80},
                      {"dial_offtime", s.dial_offtime, 80},
                      {"main_port", s.main_port, 3060},
                      {"cti_is_memory", s.cti_is_memory, 0},
                      {"lg_uplus_use7", s.lines[7].lg_uplus_use, 0}};
  for (const Int& i : ints) EXPECT_EQ(i.actual, i.expected) << label << ": " << i.name;
  EXPECT_EQ(s.com_port, "COM1") << label;
  EXPECT_EQ(s.com_speed, "19200") << label;
  EXPECT_EQ(s.cti_device_in_model, "NO") << label;
  EXPECT_EQ(s.kt_authkey, d.kt_authkey) << label;
  EXPECT_EQ(s.kt_id, "") << label;
  EXPECT_EQ(s.kt_pwd, "") << label;
  EXPECT_EQ(s.lg_uplus_admin_url, d.lg_uplus_admin_url) << label;
  EXPECT_EQ(s.lg_uplus_dcs_ip, "") << label;
  EXPECT_EQ(s.lines[10].lg_uplus_doc, "") << label;
}

TEST_F(CtiSettingsTest, EmptyMissingOrBrokenFilesGiveTheDefaults) {
  // The fixture folder is shared across the loop, so "no file" must run first; each later case
  // overwrites the same file.
  const std::pair<const char*, const char*> files[] = {
      {"no file", nullptr},
      {"empty file", ""},
      {"other section only", "[OTHER]\r\nmain_port=1\r\n"},
      {"non-numeric integers",
       "[CTI_INFO]\r\nmain_port=abc\r\ndtmf_gain=\r\nstart_time_sec=0x10\r\ndevice_offset=3a\r\n"},
  };
  for (const auto& [label, bytes] : files) {
    // The "other section only" case shows that keys are read only from [CTI_INFO].
    if (bytes) WriteFile(bytes);
    CtiSettings s = Changed();
    LoadCtiSettings(s, Folder());
    ExpectDefaults(s, label);
  }
}

TEST_F(CtiSettingsTest, SaveWritesTheSavedKeysInTheirOrderAndLoadGetsThemBack) {
  const CtiSettings saved = Changed();
  std::string error;
  // The error text is an optional output; other calls leave it out.
  ASSERT_TRUE(SaveCtiSettings(saved, Folder(), &error)) << error;

  std::vector<std::string> expected = {
      "[CTI_INFO]",    "is_autostart", "autorun",        "csadmin2save",
      "device_offset", "com_port",     "com_speed",      "cti_device_in_model",
      "kt_id",         "kt_pwd",       "start_time_sec", "dtmf_gain",
      "reflash_time",  "dial_ontime",  "dial_offtime",   "lg_uplus_dcs_ip"};
  for (int n = 1; n <= kLgLineCount; ++n) {
    for (const char* stem :
         {"lg_uplus_use", "lg_uplus_no", "lg_uplus_keyno", "lg_uplus_pwd", "lg_uplus_doc"}) {
      expected.push_back(stem + std::to_string(n));
    }
  }
  // allow, port and max_browsers are written even though this test sets no field of those names.
  expected.insert(expected.end(), {"main_port", "allow", "[LG_INFO]", "lg_uplus_admin_url",
                                   "[BOARD]", "port", "allow", "max_browsers"});
  // kt_servertype, kt_authkey and cti_is_memory are never written, nor the board's key hash
  EXPECT_EQ(Keys(), expected);
  // Korean remarks are CP949 on disk: "상담실 3번 회선".
  EXPECT_NE(
      ReadFile().find("lg_uplus_doc3=\xbb\xf3\xb4\xe3\xbd\xc7 3\xb9\xf8 \xc8\xb8\xbc\xb1\r\n"),
      std::string::npos);

  // A fresh default struct shows that kt_servertype, kt_authkey and cti_is_memory, which are never
  // written, come back as their defaults.
  CtiSettings loaded;
  LoadCtiSettings(loaded, Folder());
  const CtiSettings d;
  EXPECT_EQ(loaded.kt_servertype, d.kt_servertype);
  EXPECT_EQ(loaded.kt_authkey, d.kt_authkey);
  EXPECT_EQ(loaded.cti_is_memory, d.cti_is_memory);
  EXPECT_EQ(loaded.is_autostart, saved.is_autostart);
  EXPECT_EQ(loaded.autorun, saved.autorun);
  EXPECT_EQ(loaded.csadmin2save, saved.csadmin2save);
  EXPECT_EQ(loaded.device_offset, saved.device_offset);
  EXPECT_EQ(loaded.com_port, saved.com_port);
  EXPECT_EQ(loaded.com_speed, saved.com_speed);
  EXPECT_EQ(loaded.cti_device_in_model, saved.cti_device_in_model);
  EXPECT_EQ(loaded.kt_id, saved.kt_id);
  EXPECT_EQ(loaded.kt_pwd, saved.kt_pwd);
  EXPECT_EQ(loaded.lg_uplus_admin_url, saved.lg_uplus_admin_url);
  EXPECT_EQ(loaded.lg_uplus_dcs_ip, saved.lg_uplus_dcs_ip);
  for (int n = 1; n <= kLgLineCount; ++n) {
    const LgLineSettings& a = loaded.lines[n];
    const LgLineSettings& b = saved.lines[n];
    EXPECT_EQ(a.lg_uplus_use, b.lg_uplus_use) << "line " << n;
    EXPECT_EQ(a.lg_uplus_no, b.lg_uplus_no) << "line " << n;
    EXPECT_EQ(a.lg_uplus_keyno, b.lg_uplus_keyno) << "line " << n;
    EXPECT_EQ(a.lg_uplus_pwd, b.lg_uplus_pwd) << "line " << n;
    EXPECT_EQ(a.lg_uplus_doc, b.lg_uplus_doc) << "line " << n;
  }
  EXPECT_EQ(loaded.start_time_sec, saved.start_time_sec);
  EXPECT_EQ(loaded.dtmf_gain, saved.dtmf_gain);
  EXPECT_EQ(loaded.reflash_time, saved.reflash_time);
  EXPECT_EQ(loaded.dial_ontime, saved.dial_ontime);
  EXPECT_EQ(loaded.dial_offtime, saved.dial_offtime);
  EXPECT_EQ(loaded.main_port, saved.main_port);
}

TEST_F(CtiSettingsTest, HandWrittenKeysSurviveSaves) {
  // The file holds a comment line, keys that Save never writes, an unknown key and a foreign
  // section, all of which must survive.
  WriteFile(
      "; set up by the installer\r\n"
      "[CTI_INFO]\r\n"
      "kt_authkey=0123456789abcdef0123456789abcdef01234567\r\n"
      "kt_servertype=3\r\n"
      "cti_is_memory=1\r\n"
      "custom_key=kept\r\n"
      "main_port=3061\r\n"
      "[EXTRA]\r\n"
      "other=1\r\n");
  CtiSettings s;
  LoadCtiSettings(s, Folder());
  EXPECT_EQ(s.main_port, 3061);
  // These in-memory changes must not reach the disk, because Save never writes these three keys.
  s.kt_authkey = "never written";
  s.kt_servertype = 9;
  s.cti_is_memory = 0;
  ASSERT_TRUE(SaveCtiSettings(s, Folder()));
  // A second write through SaveKtAccount must also keep the hand-written lines; it stores the id
  // and password and copies the id into s.
  ASSERT_TRUE(SaveKtAccount(s, "member", "secret", Folder()));
  EXPECT_EQ(s.kt_id, "member");

  const std::string file = ReadFile();
  // The first search joins the comment and the section header, so it also checks that the comment
  // still comes directly before [CTI_INFO].
  for (const char* line : {"; set up by the installer\r\n[CTI_INFO]\r\n",
                           "kt_authkey=0123456789abcdef0123456789abcdef01234567\r\n",
                           "kt_servertype=3\r\n", "cti_is_memory=1\r\n", "custom_key=kept\r\n",
                           "main_port=3061\r\n", "[EXTRA]\r\nother=1\r\n"}) {
    EXPECT_NE(file.find(line), std::string::npos) << "lost: " << line;
  }
  CtiSettings loaded;
  LoadCtiSettings(loaded, Folder());
  // Load still reads keys that Save never writes, so the installer's values come back.
  EXPECT_EQ(loaded.kt_authkey, "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(loaded.kt_servertype, 3);
  EXPECT_EQ(loaded.cti_is_memory, 1);
  EXPECT_EQ(loaded.kt_id, "member");
  EXPECT_EQ(loaded.kt_pwd, "secret");
}

TEST_F(CtiSettingsTest, SaveWithoutSystemFolderFailsAndCreatesNothing) {
  // This is a plain temporary folder, unlike the fixture's folder, so it has no system subfolder.
  QTemporaryDir bare;
  const std::string folder = bare.path().toStdString();
  CtiSettings s;
  std::string error;
  EXPECT_FALSE(SaveCtiSettings(s, folder, &error));
  EXPECT_NE(error.find("cti_cs.ini"), std::string::npos) << error;
  EXPECT_FALSE(SaveKtAccount(s, "id", "pwd", folder));
  // The id is copied into the struct even though the write failed.
  EXPECT_EQ(s.kt_id, "id");
  // The failed save must create nothing, not even the system folder.
  EXPECT_TRUE(QDir(bare.path()).isEmpty());
}

}  // namespace

namespace {

// A FIFO in the settings file's place: loading gives the defaults with the reason, saving
// neither blocks nor replaces it.
TEST_F(CtiSettingsTest, AFifoInPlaceOfTheFileIsNeitherWaitedForNorReplaced) {
  // Opening a FIFO for reading blocks until a writer appears, so a load that opened it would hang
  // this test.
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  CtiSettings s;
  s.main_port = 1;
  std::string error;
  LoadCtiSettings(s, Folder(), &error);
  // 3060 is the main_port default, which replaces the 1 set above.
  EXPECT_EQ(s.main_port, 3060);
  EXPECT_NE(error.find("FIFO"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(SaveCtiSettings(s, Folder(), &error));
  EXPECT_NE(error.find("FIFO"), std::string::npos) << error;
  struct stat st {};
  // lstat does not follow links, so this confirms the path is still the FIFO and was not replaced
  // by a regular file.
  ASSERT_EQ(::lstat(File().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
