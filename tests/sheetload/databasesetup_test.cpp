// The importer's way to set the database up: the connection-error window's button, the set-up
// dialog against a real Firebird server, and the failure message that names address.ini.

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "common/db/databaselink.h"
#include "sheetload/core/databaseoptions.h"
#include "sheetload/ui/frmdatabaseconnecterror.h"
#include "sheetload/ui/frmdatabasesetup.h"
#include "tests/support/addressini.h"
#include "tests/support/fakeremovable.h"
#include "tests/support/freeport.h"
#include "tests/support/sharedfirebird.h"

namespace {

// Each test gets an empty temporary program folder plus its own development database, in a server
// folder named after the test, so no two tests share a database file.
class DatabaseSetupWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A temporary folder that could not be made would leave every path below meaningless, so the
    // test stops here.
    ASSERT_TRUE(folder_.isValid());
    serverFolder_ = TestServer().FilePath(
        "sheetload-setup-" +
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    QDir().mkpath(QString::fromStdString(serverFolder_));
    // Only the database is created; the program folder holds no address.ini until a test writes
    // one.
    TestServer().CreateDevDatabase(serverFolder_ + "/sivarodb.fdb");
  }
  [[nodiscard]] std::string Folder() const { return folder_.path().toStdString(); }

  QTemporaryDir folder_;
  std::string serverFolder_;
  // Handed to the window, the dialog and each link, in place of a real removable drive.
  FakeRemovableDrive removable_;
};

TEST_F(DatabaseSetupWindowTest, TheErrorWindowOpensTheSetUpWithTheFilesValues) {
  testsupport::WriteAddressIni(Folder(), {{"clientserver_mode", "1"},
                                          {"database_server_ip", "10.0.0.5/3058"},
                                          {"databasecs_address_path", "D:\\Sivaro\\Database"}});
  TfrmDatabase_connect_error window(nullptr, Folder(), &removable_);
  ASSERT_NE(window.bcmdSetup, nullptr);
  QString server, port, file;
  // The runner takes the place of showing the dialog: it receives the set-up dialog filled from
  // address.ini and records its fields, so the click below returns without waiting for a user.
  window.SetSetupRunner([&](TfrmDatabaseSetup& setup) {
    server = setup.Server()->text();
    port = setup.Port()->text();
    file = setup.File()->text();
    EXPECT_EQ(setup.Password()->echoMode(), QLineEdit::Password);
  });
  window.bcmdSetup->click();
  EXPECT_EQ(server, "10.0.0.5");
  EXPECT_EQ(port, "3058");
  EXPECT_EQ(file, "D:\\Sivaro\\Database\\sivarodb.fdb");

  // A window built without a folder offers only advice and has no set-up button.
  TfrmDatabase_connect_error adviceOnly;
  EXPECT_EQ(adviceOnly.bcmdSetup, nullptr);
}

// From a folder without address.ini: the link's message names the file, the dialog's test
// names the cause, and after "저장" the importer's link opens the database.
TEST_F(DatabaseSetupWindowTest, SetUpTestsSavesAndTheImporterThenConnects) {
  DatabaseLink before(Folder(), kSheetloadLinkOptions, LogSink(), removable_);
  std::string message;
  EXPECT_FALSE(before.ConnectLocalOrServer(&message));
  EXPECT_NE(message.find("system/address.ini 가 없습니다"), std::string::npos) << message;

  TfrmDatabaseSetup setup(Folder(), removable_);
  setup.Server()->setText("127.0.0.1");
  setup.Port()->setText(QString::number(TestServer().Port()));
  setup.File()->setText(QString::fromStdString(serverFolder_ + "/sivarodb.fdb"));
  setup.User()->setText("sysdba");
  const struct {
    const char* password;
    bool connected;
    const char* says;
  } cases[] = {{"wrong-pw", false, "비밀번호가 틀렸습니다"}, {nullptr, true, "연결되었습니다"}};
  for (const auto& c : cases) {
    setup.Password()->setText(c.password ? QString(c.password)
                                         : QString::fromStdString(TestServer().Password()));
    // The spy exists before the click so the finished signal cannot be missed; its first argument
    // tells whether the test connected.
    QSignalSpy finished(&setup, &TfrmDatabaseSetup::testFinished);
    setup.bcmdTestClick();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(0).toBool(), c.connected);
    EXPECT_NE(setup.Result()->text().indexOf(c.says), -1) << setup.Result()->text().toStdString();
  }
  ASSERT_TRUE(setup.bcmdSaveClick()) << setup.Result()->text().toStdString();

  // A new link reads the address.ini the dialog has just saved.
  DatabaseLink after(Folder(), kSheetloadLinkOptions, LogSink(), removable_);
  EXPECT_TRUE(after.ConnectLocalOrServer(&message)) << message;
}

}  // namespace
