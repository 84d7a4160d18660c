// Setting the database up from a program: the keys written into address.ini (every other
// line kept), what the settings lack, one connection test against a real server, and the
// time-out that a firewall dropping packets gives.

#include "common/db/databasesetup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <firebird/Interface.h>
#include <fstream>
#include <sstream>

#include "common/db/database.h"
#include "common/db/dbfailure.h"
#include "common/inifile.h"
#include "tests/common/db/linkoptions.h"
#include "tests/support/addressini.h"
#include "tests/support/fakeremovable.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"
#include "tests/support/sharedfirebird.h"

namespace {

// Binary mode keeps the \r\n line ends, so the comparisons see the file byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each test gets its own program folder. Read loads address.ini from it with a program's read
// options and the fixture's drive object.
class DatabaseSetupTest : public ::testing::Test {
 protected:
  [[nodiscard]] std::string IniPath() const { return AddressIniPath(folder_); }
  AddressSettings Read(const AddressReadOptions& options) {
    AddressSettings settings;
    LoadAddressSettings(settings, folder_, options, fixedDrive_);
    return settings;
  }

  testsupport::TempProgramFolder programDir_;
  std::string folder_ = programDir_.Path();
  FakeRemovableDrive fixedDrive_;
};

// Whatever the file is called and wherever it lies, both programs read back the database that
// was written, and every line the page does not own stays byte for byte.
TEST_F(DatabaseSetupTest, WrittenTargetIsReadBackByBothProgramsAndOtherLinesStay) {
  // With the standard name sivarodb.fdb, the folder goes into databasecs_address_path and both
  // subid keys are emptied. With another name, the folder key keeps its old D:\old and both subids
  // hold ":" plus the whole path, for example ":/data/branch.fdb".
  const struct {
    const char* what;
    DatabaseTarget target;
    const char* folderKey;  // databasecs_address_path afterwards
    const char* subidKey;   // both subid keys afterwards
  } cases[] = {
      {"Windows server, standard name",
       {"10.0.0.9", "", "D:\\Sivaro\\Database\\sivarodb.fdb", "sysdba", "pw"},
       "D:\\Sivaro\\Database",
       ""},
      {"Linux server on another port",
       {"10.0.0.5", "3058", "/var/lib/sivaro/sivarodb.fdb", "office", "p w;#"},
       "/var/lib/sivaro",
       ""},
      {"another file name",
       {"10.0.0.5", "", "/data/branch.fdb", "sysdba", "x"},
       "D:\\old",
       ":/data/branch.fdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // CRLF lines that the save does not own: a comment, another section, and unknown keys in
    // DATABASE_PATH. database_subid=branch9 is a key it does overwrite.
    const std::string before =
        "; the suite's own comment\r\n[PHOTO]\r\nphoto_path=E:\\photo\r\n[DATABASE_PATH]\r\n"
        "database_zip_path=D:\\zip\r\ndatabasecs_address_path=D:\\old\r\ndatabase_subid=branch9\r\n"
        "unknown_key=kept\r\n";
    { std::ofstream(IniPath(), std::ios::binary | std::ios::trunc) << before; }
    std::string error;
    ASSERT_TRUE(SaveDatabaseTarget(folder_, c.target, &error)) << error;

    const std::string after = ReadAll(IniPath());
    // Each kept line is searched with its line end, so a line rewritten with another ending would
    // fail too.
    for (const char* kept : {"; the suite's own comment\r\n", "[PHOTO]\r\nphoto_path=E:\\photo\r\n",
                             "database_zip_path=D:\\zip\r\n", "unknown_key=kept\r\n"})
      EXPECT_NE(after.find(kept), std::string::npos) << kept << " in\n" << after;
    const IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("DATABASE_PATH", "clientserver_mode", ""), "1");
    EXPECT_EQ(ini.ReadString("DATABASE_PATH", "databasecs_address_path", ""), c.folderKey);
    // "?" as the default tells an emptied key apart from a missing one.
    EXPECT_EQ(ini.ReadString("DATABASE_PATH", "database_subid", "?"), c.subidKey);
    EXPECT_EQ(ini.ReadString("DATABASE_PATH", "databasecs_subid", "?"), c.subidKey);

    // Both programs' read options must produce the target's database name. TargetFromSettings must
    // rebuild every field, including a password with a blank, ";" and "#".
    for (const AddressReadOptions& options : {kRecorderAddress, kImporterAddress}) {
      const AddressSettings read = Read(options);
      EXPECT_EQ(ServerDatabaseName(read.database_server_ip, read), TargetDatabaseName(c.target));
      EXPECT_EQ(LocalOrServerDatabaseName(read), TargetDatabaseName(c.target));
      const DatabaseTarget back = TargetFromSettings(read);
      EXPECT_EQ(back.server, c.target.server);
      EXPECT_EQ(back.port, c.target.port);
      EXPECT_EQ(back.file, c.target.file);
      EXPECT_EQ(back.user, c.target.user);
      EXPECT_EQ(back.password, c.target.password);
    }
  }
}

// With no ini present, a target without a server fails with a message naming the server and
// creates no file. A complete target creates the file with mode 0600, readable and writable by its
// owner only, since the password is stored in it.
TEST_F(DatabaseSetupTest, ANewFileIsForItsOwnerOnlyAndAnIncompleteTargetWritesNothing) {
  ::unlink(IniPath().c_str());
  std::string error;
  EXPECT_FALSE(SaveDatabaseTarget(folder_, {"", "", "/x/sivarodb.fdb", "sysdba", "pw"}, &error));
  EXPECT_NE(error.find("서버"), std::string::npos) << error;
  EXPECT_NE(::access(IniPath().c_str(), F_OK), 0) << "nothing is written for an incomplete target";

  ASSERT_TRUE(
      SaveDatabaseTarget(folder_, {"srv", "", "/x/sivarodb.fdb", "sysdba", "secret"}, &error))
      << error;
  struct stat st {};
  ASSERT_EQ(::stat(IniPath().c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits and compares the permission bits only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// An empty says means CheckTarget must return an empty string; otherwise its text must contain the
// says string. An empty password is accepted. Ports 0, 70000 and 30x are rejected and 65535 is
// accepted, and a port written into the server field as srv/3050 is refused.
TEST(DatabaseTarget, CheckNamesTheFieldThatIsMissingOrWrong) {
  const struct {
    DatabaseTarget target;
    const char* says;  // "" when the target can be tried
  } cases[] = {
      {{"srv", "", "/d/sivarodb.fdb", "sysdba", ""}, ""},
      {{"srv", "65535", "/d/x.fdb", "sysdba", "pw"}, ""},
      {{"", "", "/d/sivarodb.fdb", "sysdba", "pw"}, "서버"},
      {{"srv/3050", "", "/d/sivarodb.fdb", "sysdba", "pw"}, "포트 칸"},
      {{"srv", "0", "/d/sivarodb.fdb", "sysdba", "pw"}, "포트 0"},
      {{"srv", "70000", "/d/sivarodb.fdb", "sysdba", "pw"}, "포트 70000"},
      {{"srv", "30x", "/d/sivarodb.fdb", "sysdba", "pw"}, "포트 30x"},
      {{"srv", "", "", "sysdba", "pw"}, "데이터베이스 파일"},
      {{"srv", "", "/d/sivarodb.fdb", "", "pw"}, "사용자"},
  };
  for (const auto& c : cases) {
    const std::string problem = CheckTarget(c.target);
    // Tests for the empty literal by its first character.
    if (*c.says == '\0')
      EXPECT_EQ(problem, "") << TargetDatabaseName(c.target);
    else
      EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
}

// Each case removes or rewrites address.ini and asks what is missing. A non-empty answer starts
// with the ini's full path, names system/address.ini, and then the key or problem. needsServer
// decides whether clientserver_mode 0 counts as a problem. A subid starting with ":" carries the
// whole path, so no folder key is needed.
TEST_F(DatabaseSetupTest, MissingSettingsNameTheFileAndTheKey) {
  const struct {
    const char* what;
    bool file;
    testsupport::IniEntries keys;
    bool needsServer;
    const char* says;  // after the file's path; "" when nothing is missing
  } cases[] = {
      {"no file", false, {}, true, " 가 없습니다"},
      {"the package's file: comments only", true, {}, true, "database_server_ip"},
      {"a local file for a program that needs a server",
       true,
       {{"clientserver_mode", "0"}},
       true,
       "clientserver_mode 가 0"},
      {"a local file for a program that opens one", true, {{"clientserver_mode", "0"}}, false, ""},
      {"no server folder",
       true,
       {{"clientserver_mode", "1"}, {"database_server_ip", "srv"}},
       true,
       "databasecs_address_path"},
      {"a whole-path subid needs no folder",
       true,
       {{"clientserver_mode", "1"}, {"database_server_ip", "srv"}, {"database_subid", ":/d/x.fdb"}},
       true,
       ""},
      {"complete",
       true,
       {{"clientserver_mode", "1"},
        {"database_server_ip", "srv"},
        {"databasecs_address_path", "/d"}},
       true,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(IniPath().c_str());
    if (c.file) testsupport::WriteAddressIni(folder_, c.keys);
    const AddressSettings settings = Read(kRecorderAddress);
    const std::string missing = MissingDatabaseSettings(folder_, settings, "", c.needsServer);
    if (*c.says == '\0') {
      EXPECT_EQ(missing, "");
    } else {
      // rfind from position 0 checks that the path is a prefix.
      EXPECT_EQ(missing.rfind(IniPath(), 0), 0u) << missing;
      EXPECT_NE(missing.find("system/address.ini"), std::string::npos) << missing;
      EXPECT_NE(missing.find(c.says), std::string::npos) << missing;
    }
  }
}

// The button's answers against a real server: each cause named, the password never shown.
TEST(ConnectionTest, AnswersWithTheNamedCause) {
  FirebirdServer& server = TestServer();
  const std::string folder = server.FilePath("setup-test");
  // An existing folder is accepted, so a second run on the same server does not fail here.
  ASSERT_EQ(::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST, true);
  server.CreateDevDatabase(folder + "/sivarodb.fdb");
  const std::string port = std::to_string(server.Port());
  // The closed-port case also carries the wrong password, so the check that the password is never
  // shown covers a failure before any login.
  const std::string closedPort = std::to_string(FreeTcpPort());
  const struct {
    const char* what;
    DatabaseTarget target;
    bool connected;
    std::string says;
  } cases[] = {
      {"right",
       {"127.0.0.1", port, folder + "/sivarodb.fdb", "sysdba", server.Password()},
       true,
       "연결되었습니다"},
      {"wrong password",
       {"127.0.0.1", port, folder + "/sivarodb.fdb", "sysdba", "wrong-pw"},
       false,
       "비밀번호가 틀렸습니다"},
      {"closed port",
       {"127.0.0.1", closedPort, folder + "/sivarodb.fdb", "sysdba", "wrong-pw"},
       false,
       "포트 " + closedPort + " 가 닫혀 있습니다"},
      {"missing file",
       {"127.0.0.1", port, folder + "/gone/sivarodb.fdb", "sysdba", server.Password()},
       false,
       "데이터베이스 파일이 없습니다: " + folder + "/gone/sivarodb.fdb"},
      {"incomplete",
       {"127.0.0.1", port, "", "sysdba", server.Password()},
       false,
       "데이터베이스 파일"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ConnectionTest result = TestDatabaseConnection(c.target, 10);
    EXPECT_EQ(result.connected, c.connected);
    EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
    // "wrong-pw" is the only bad password used, so this search checks every answer, including the
    // successful one.
    EXPECT_EQ(result.text.find("wrong-pw"), std::string::npos) << result.text;
  }
}

// A listener whose queue of accepted connections is full drops every further SYN, as a
// firewall that drops packets does: a connection to it times out.
class BlackHole {
 public:
  // Binds to port 0 on loopback so the kernel picks a free port, read back with getsockname. If
  // bind or listen fails, Port stays 0, which the test asserts on. The three non-blocking connects
  // are left in the queue and never accepted.
  BlackHole() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 0) != 0)
      return;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Fill the queue; these are never accepted.
    for (int i = 0; i < 3; ++i) {
      const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      (void)::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(client);
    }
  }
  // Closes the queued clients before the listener.
  ~BlackHole() {
    for (int fd : fillers_) ::close(fd);
    ::close(fd_);
  }
  [[nodiscard]] int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// The failure is built from the error codes the client library gives for a connection it could not
// make, with a name that uses the listener's port. DescribeAttachFailure must classify it as
// HostUnreachable, mention the time-out, and want the general advice. The three words searched
// below must appear in that order, the firewall first.
TEST(ConnectionTest, ATimeOutNamesTheFirewallFirstAndWantsTheAdvice) {
  BlackHole hole;
  ASSERT_NE(hole.Port(), 0);
  const std::string name = "127.0.0.1/" + std::to_string(hole.Port()) + ":/d/sivarodb.fdb";
  // What the client library reports for a connection it could not make.
  const DatabaseError error({isc_network_error, isc_net_connect_err},
                            "Unable to complete network request");
  const DbFailure failure = DescribeAttachFailure(error, name, "sysdba");
  EXPECT_EQ(failure.cause, DbFailureCause::HostUnreachable);
  EXPECT_TRUE(failure.AdviceHelps());
  const auto firewall = failure.text.find("방화벽");
  const auto off = failure.text.find("꺼져");
  const auto network = failure.text.find("네트워크");
  EXPECT_NE(failure.text.find("시간 초과"), std::string::npos) << failure.text;
  // network != npos is enough: if either earlier word were missing it would be npos, the largest
  // value, and one of the comparisons would already fail.
  EXPECT_TRUE(firewall < off && off < network && network != std::string::npos) << failure.text;

  // A cause that is known, such as a wrong login, gets no general advice.
  DbFailure known;
  known.cause = DbFailureCause::WrongLogin;
  EXPECT_FALSE(known.AdviceHelps());
}

}  // namespace
