// The settings dialog's database page against a real Firebird server: what it shows for the
// package's empty address.ini, the connection test's answers, and what "적용" writes.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <fstream>
#include <sstream>

#include "common/db/databaselink.h"
#include "ringhub/core/databaseoptions.h"
#include "ringhub/ui/databasepage.h"
#include "ringhub/ui/passwordedit.h"
#include "ringhub/ui/settingsdialog.h"
#include "tests/ringhub/ui/uifixture.h"
#include "tests/support/sharedfirebird.h"

namespace {

using namespace uitest;

// Binary mode keeps the CRLF endings as they are, so tests can compare whole files byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each test gets a folder of its own on the shared Firebird server, named after the test, with a
// fresh development database in it. This way no test sees a database file that another test
// changed.
class DatabasePageTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    FirebirdServer& server = TestServer();
    serverFolder_ = server.FilePath(
        "page-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    QDir().mkpath(QString::fromStdString(serverFolder_));
    // The database sits at serverFolder_/sivarodb.fdb, and the connection cases below point at
    // that path.
    server.CreateDevDatabase(serverFolder_ + "/sivarodb.fdb");
  }

  // The dialog over a server whose address.ini is the package's: a section without keys.
  DatabasePage& Open() {
    WriteSettings({{"csadmin2save", "1"}, {"device_offset", "0"}});
    {
      // The braces close the stream before StartServer, so the server reads the whole file. trunc
      // replaces any earlier address.ini. The CRLF header is the exact prefix that
      // ApplyWritesTheKeysTheServerThenUses later expects to find unchanged.
      std::ofstream(AddressIniPath(Folder()), std::ios::binary | std::ios::trunc)
          << "; the package's comment\r\n[DATABASE_PATH]\r\n";
    }
    StartServer();
    dialog_ = std::make_unique<TfrmCtiConfig_admin>(*server_, autoStart_, Prompts());
    dialog_->show();
    return *dialog_->DatabaseSetup();
  }

  void Type(DatabasePage& page, const std::string& port, const std::string& file,
            const std::string& password) {
    page.Server()->setText("127.0.0.1");
    page.Port()->setText(QString::fromStdString(port));
    page.File()->setText(QString::fromStdString(file));
    page.User()->setText("sysdba");
    page.Password()->setText(QString::fromStdString(password));
    emit page.Server()->textEdited(page.Server()->text());  // as typing does
  }

  std::string serverFolder_;
  std::unique_ptr<TfrmCtiConfig_admin> dialog_;
};

TEST_F(DatabasePageTest, ThePackagesFileNamesWhatIsMissingAtTheStartAndOnThePage) {
  DatabasePage& page = Open();
  // The start said it: on the log and the status line (and on standard error).
  bool logged = false;
  // Passes only if one log line names both the file and the key it lacks.
  for (const std::string& line : server_->Log().LogLines())
    logged |= line.find("system/address.ini") != std::string::npos &&
              line.find("database_server_ip") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_NE(server_->Log().StatusText().find("system/address.ini"), std::string::npos)
      << server_->Log().StatusText();
  EXPECT_NE(page.Result()->text().indexOf("database_server_ip"), -1)
      << page.Result()->text().toStdString();
  EXPECT_TRUE(page.Server()->text().isEmpty());
  EXPECT_EQ(page.Password()->Edit()->echoMode(), QLineEdit::Password);
}

TEST_F(DatabasePageTest, ConnectionTestAnswersWithTheNamedCause) {
  DatabasePage& page = Open();
  FirebirdServer& server = TestServer();
  const std::string port = std::to_string(server.Port());
  const std::string closedPort = std::to_string(FreeTcpPort());
  const std::string file = serverFolder_ + "/sivarodb.fdb";
  // Each case changes one thing from the working setup. The closed port is a free port that
  // nothing listens on. The missing file sits in a subfolder that was never made. The last case
  // has every field right.
  const struct {
    const char* what;
    std::string port, file, password;
    bool connected;
    std::string says;
  } cases[] = {
      {"wrong password", port, file, "wrong-pw", false, "비밀번호가 틀렸습니다"},
      {"closed port", closedPort, file, server.Password(), false,
       "포트 " + closedPort + " 가 닫혀 있습니다"},
      {"missing file", port, serverFolder_ + "/gone/sivarodb.fdb", server.Password(), false,
       "데이터베이스 파일이 없습니다"},
      {"right", port, file, server.Password(), true, "연결되었습니다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Type(page, c.port, c.file, c.password);
    // The spy exists before the click, so a testFinished that comes quickly is not missed.
    QSignalSpy finished(&page, &DatabasePage::testFinished);
    page.TestButton()->click();
    // The button stays disabled while a test runs and comes back once testFinished has fired.
    EXPECT_FALSE(page.TestButton()->isEnabled());
    // Up to 60 seconds, because a test against a closed port or a missing file may take long to
    // fail.
    ASSERT_TRUE(finished.wait(60000));
    // The first argument of testFinished tells whether the connection succeeded.
    EXPECT_EQ(finished.at(0).at(0).toBool(), c.connected);
    EXPECT_TRUE(page.TestButton()->isEnabled());
    EXPECT_NE(page.Result()->text().indexOf(QString::fromStdString(c.says)), -1)
        << page.Result()->text().toStdString();
    // The wrong password typed in the first case must never show in the result text.
    EXPECT_EQ(page.Result()->text().indexOf("wrong-pw"), -1);
  }
}

// "적용" writes the page into address.ini, keeps the file's other lines, and the server's own
// link then records into that database.
TEST_F(DatabasePageTest, ApplyWritesTheKeysTheServerThenUses) {
  DatabasePage& page = Open();
  Type(page, std::to_string(TestServer().Port()), serverFolder_ + "/sivarodb.fdb",
       TestServer().Password());
  dialog_->bcmdSaveClick();
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  const std::string ini = ReadAll(AddressIniPath(Folder()));
  // rfind(..., 0) == 0 is a prefix test: the written file must still begin with the package's
  // comment and section header, byte for byte.
  EXPECT_EQ(ini.rfind("; the package's comment\r\n[DATABASE_PATH]\r\n", 0), 0u) << ini;

  // A new DatabaseLink that reads only the program folder proves the keys written are enough for
  // the server's own link to connect.
  DatabaseLink link(Folder(), kRinghubLinkOptions, LogSink(), removable_);
  EXPECT_EQ(link.ConnectDatabase(1), ConnectResult::Connected);
  ExpectNoSecretInLog({TestServer().Password()});
}

TEST_F(DatabasePageTest, AnUntouchedPageLeavesTheFileAsItIs) {
  Open();
  // Saving with nothing typed must leave the bytes of address.ini as they were, the CRLF header
  // included.
  const std::string before = ReadAll(AddressIniPath(Folder()));
  dialog_->bcmdSaveClick();
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(ReadAll(AddressIniPath(Folder())), before);
}

TEST_F(DatabasePageTest, AnIncompletePageKeepsTheDialogOpenAndSavesNothing) {
  DatabasePage& page = Open();
  // Port and file are left empty. The single message expected names the database file.
  Type(page, "", "", "pw");
  const std::string cti = ReadAll(Folder() + "/system/cti_cs.ini");
  dialog_->bcmdSaveClick();
  EXPECT_NE(dialog_->result(), QDialog::Accepted);
  ASSERT_EQ(prompts_->messages.size(), 1u);
  EXPECT_NE(prompts_->messages[0].indexOf("데이터베이스 파일"), -1)
      << prompts_->messages[0].toStdString();
  // The dialog stays open and shows the database page, where the missing input is.
  EXPECT_EQ(dialog_->Pages()->currentIndex(), TfrmCtiConfig_admin::kDatabasePage);
  // cti_cs.ini keeps its bytes, so a refused page stops the whole save, not just its own part.
  EXPECT_EQ(ReadAll(Folder() + "/system/cti_cs.ini"), cti);
}

}  // namespace
