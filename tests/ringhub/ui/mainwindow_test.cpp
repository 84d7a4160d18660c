// The main window over a real server object: exit confirmation, the memos' clear entry, the
// connections grid with real clients, the title with a real port, the settings button's
// restart, the KT page, and a second start of the real program bringing the window back.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

#include "ringhub/core/singleinstance.h"
#include "ringhub/sources/deviceconnector.h"
#include "ringhub/ui/ktpanel.h"
#include "ringhub/ui/mainwindow.h"
#include "ringhub/ui/passwordedit.h"
#include "ringhub/ui/settingsdialog.h"
#include "tests/ringhub/ui/uifixture.h"
#include "tests/support/pty.h"

namespace {

using namespace uitest;

// Each Start takes a fresh free port. emplace keeps any autorun or main_port the caller already
// gave, so callers can override both.
class MainWindowTest : public UiFixture {
 protected:
  void Start(std::map<std::string, std::string> keys = {},
             std::unique_ptr<DeviceHooks> device = nullptr) {
    port_ = FreeTcpPort();
    ASSERT_NE(port_, 0);
    keys.emplace("autorun", "1");
    keys.emplace("main_port", std::to_string(port_));
    WriteSettings(keys);
    StartServer(std::move(device));
    window_ = std::make_unique<TfrmRinghub>(*server_, autoStart_, Prompts());
    window_->SetTrayAvailable(false);
  }

  quint16 port_ = 0;
  std::unique_ptr<TfrmRinghub> window_;
};

// A refused confirmation keeps the window up and the client server listening. The recorded
// confirmation is the title and the message joined by '|'.
TEST_F(MainWindowTest, ExitAsksFirstAndCancelKeepsItRunning) {
  Start();
  window_->show();
  QSignalSpy closed(window_.get(), &TfrmRinghub::closed);
  prompts_->answer = false;
  window_->ExitClick();
  ASSERT_EQ(prompts_->confirmations.size(), 1u);
  EXPECT_EQ(prompts_->confirmations[0],
            "경고 (확인)|관리자 프로그램을 종료 할 경우\nCLIENT 에서 접속이 정상적으로 이루어지지 "
            "않습니다.\n\n그래도 본 프로그램을 종료 하시겠습니까?");
  EXPECT_EQ(closed.count(), 0);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(server_->Clients().IsActive());
  // The desktop closing the window asks the same question.
  window_->close();
  EXPECT_EQ(prompts_->confirmations.size(), 2u);
  EXPECT_EQ(closed.count(), 0);
  EXPECT_TRUE(window_->isVisible());

  // Once the question is answered yes, closed fires exactly once and the window hides.
  prompts_->answer = true;
  window_->ExitClick();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window_->isVisible());
}

// Only the receive page clears the receive memo, and only the log page clears the log memo; the
// other two pages clear nothing. Each round first writes a log line and injects a ring, so both
// memos hold text before the click.
TEST_F(MainWindowTest, ClearEntryClearsOnlyTheActivePagesMemo) {
  struct Case {
    TfrmRinghub::Page page;
    bool logCleared;
    bool receiveCleared;
  };
  const Case cases[] = {{TfrmRinghub::kConnectionsPage, false, false},
                        {TfrmRinghub::kLgPage, false, false},
                        {TfrmRinghub::kReceivePage, false, true},
                        {TfrmRinghub::kLogPage, true, false}};
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.page));
    server_->WriteLog("subject", "*", "detail");
    server_->InjectRing("0212345678");
    ASSERT_FALSE(window_->LogMemo()->toPlainText().isEmpty());
    ASSERT_FALSE(window_->ReceiveMemo()->toPlainText().isEmpty());
    window_->Pages()->setCurrentIndex(c.page);
    window_->ClearLogClick();
    EXPECT_EQ(window_->LogMemo()->toPlainText().isEmpty(), c.logCleared);
    EXPECT_EQ(window_->ReceiveMemo()->toPlainText().isEmpty(), c.receiveCleared);
  }
}

// 300 lines go in and 201 blocks stay, the last holding "299", so the memo drops the oldest lines
// first.
TEST_F(MainWindowTest, MemosKeepTheLast201Lines) {
  Start();
  for (int i = 0; i < 300; ++i) server_->WriteLog("line", "*", std::to_string(i));
  EXPECT_EQ(window_->LogMemo()->blockCount(), 201);
  EXPECT_TRUE(window_->LogMemo()->toPlainText().endsWith("299"));
}

// Column 1 shows "LOCAL", column 2 the address and column 3 the connect time, formatted by
// ScreenTime from the fake clock. The count label reads "N 명".
TEST_F(MainWindowTest, GridRowFollowsARealClient) {
  Start();
  QTableWidget* grid = window_->Grid();
  EXPECT_EQ(grid->rowCount(), 0);
  auto client = std::make_unique<TestClient>(port_);
  ASSERT_TRUE(WaitUntil([&] { return grid->rowCount() == 1; }));
  EXPECT_EQ(grid->item(0, 1)->text(), "LOCAL");
  EXPECT_EQ(grid->item(0, 2)->text(), "127.0.0.1");
  EXPECT_EQ(grid->item(0, 3)->text().toStdString(), ScreenTime(clock_.Now()));
  EXPECT_EQ(window_->ClientCount()->text(), "1 명");

  // Destroying the client closes its socket. The row goes only once the server has noticed, so
  // this waits.
  client.reset();
  ASSERT_TRUE(WaitUntil([&] { return grid->rowCount() == 0; }));
  EXPECT_EQ(window_->ClientCount()->text(), "0 명");

  // The popup's forced disconnect drops the selected client.
  TestClient second(port_);
  ASSERT_TRUE(WaitUntil([&] { return grid->rowCount() == 1; }));
  grid->selectRow(0);
  // The row is removed at once. The client learns of the drop only later, which is why that check
  // waits.
  window_->ForceDisconnectClick();
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_TRUE(WaitUntil([&] { return !second.Connected(); }));
  EXPECT_NE(window_->LogMemo()->toPlainText().indexOf("강제 종료 시킴"), -1);
}

TEST_F(MainWindowTest, TitleFollowsThePortOpeningAndClosing) {
  // The pseudo-terminal's slave path serves as com_port, so the port really opens.
  PtyPair box;
  ASSERT_TRUE(box.Ok()) << box.Error();
  // The device side refers to the server, which exists only inside Start: hand it over late.
  Start({{"device_offset", "3"}, {"com_port", box.SlavePath()}, {"start_time_sec", "1"}},
        std::make_unique<NullDevice>());
  // The connector needs *server_, which exists only after Start, so it replaces the NullDevice
  // afterwards.
  auto connector = std::make_unique<DeviceConnector>(*server_);
  DeviceConnector* device = connector.get();
  server_->SetDevice(std::move(connector));
  device->ArmCountdown(1, 10);

  QLabel* title = window_->Title();
  EXPECT_EQ(title->text(), "포트가 닫혀 있습니다 (사용하지 않음)");
  ASSERT_TRUE(WaitUntil([&] { return title->text() == "포트가 열려 있습니다 (사용중...)"; }));
  // Green while open, grey after closing. The tray animation follows the same state.
  EXPECT_EQ(title->palette().color(QPalette::Window), QColor(0, 128, 0));
  EXPECT_TRUE(server_->TrayAnimating());

  server_->CloseDevicePort();
  EXPECT_EQ(title->text(), "포트가 닫혀 있습니다 (사용하지 않음)");
  EXPECT_EQ(title->palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_FALSE(server_->TrayAnimating());
}

// Cancelling rearms the device countdown and keeps the client server up. Saving with model 0 (no
// device) stops the device and the client server.
TEST_F(MainWindowTest, SettingsButtonRestartsOrStopsTheService) {
  struct Case {
    const char* name;
    bool save;       // "적용" after choosing no device; else "취소"
    bool listening;  // client server afterwards
    const char* title;
  };
  const Case cases[] = {{"cancel keeps autorun", false, true, "CTI 서비스 SYSTEM"},
                        {"no device stops", true, false, "포트가 닫혀 있습니다 (사용하지 않음)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({{"device_offset", "3"}});
    QString titleWhileOpen;
    // The runner stands in for running the dialog modally. It records the title while the dialog
    // is open, then closes the dialog by one of its buttons.
    window_->SetDialogRunner([&](TfrmCtiConfig_admin& dialog) {
      titleWhileOpen = window_->Title()->text();
      dialog.show();
      if (c.save) {
        dialog.ModelRadio(0)->click();
        dialog.bcmdSaveClick();
      } else {
        dialog.bcmdCancelClick();
      }
    });
    // Counting before the click makes sure only the countdown armed by this click is checked.
    const std::size_t armedBefore = device_->countdowns.size();
    window_->sbCticonfigClick();
    EXPECT_EQ(titleWhileOpen, "서비스 환경 설정중입니다.");
    EXPECT_EQ(device_->logouts, 1);  // whichever button closed the dialog
    EXPECT_EQ(server_->Clients().IsActive(), c.listening);
    EXPECT_EQ(window_->Title()->text(), c.title);
    if (c.listening) {
      ASSERT_EQ(device_->countdowns.size(), armedBefore + 1);
      EXPECT_EQ(device_->countdowns.back(), std::make_pair(6, 2000));
    } else {
      EXPECT_EQ(device_->countdowns.size(), armedBefore);
      EXPECT_GE(device_->stops, 1);
    }
    // Both are released before the next case's Start. The window goes first because it holds a
    // reference to *server_.
    window_.reset();
    server_.reset();
  }
}

// Changing only the id and saving must keep the stored password. The field shows it masked, and it
// never reaches the log.
TEST_F(MainWindowTest, KtPageShowsTheStoredPasswordMaskedAndKeepsIt) {
  Start({{"kt_id", "office-1"}, {"kt_pwd", "kt-secret-5"}});
  EXPECT_EQ(window_->Pages()->isTabVisible(TfrmRinghub::kKtPage), false);
  EXPECT_EQ(window_->KtPage()->Id()->text(), "office-1");
  EXPECT_EQ(window_->KtPage()->Password()->Edit()->echoMode(), QLineEdit::Password);
  window_->KtPage()->Id()->setText("office-2");
  window_->bcmdSaveClick();
  EXPECT_EQ(Stored("kt_id"), "office-2");
  EXPECT_EQ(Stored("kt_pwd"), "kt-secret-5");
  ExpectNoSecretInLog({"kt-secret-5"});
}

TEST_F(MainWindowTest, SecondStartRestoresTheWindow) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  // Owner-only permissions, as a runtime directory is expected to have, so Qt accepts it as
  // XDG_RUNTIME_DIR.
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  SingleInstance instance(runtime.path());
  ASSERT_TRUE(instance.TryBecomePrimary()) << instance.ErrorText().toStdString();
  Start();
  window_->AttachInstance(instance);
  window_->show();
  window_->bcmdTrayClick();
  ASSERT_TRUE(WaitUntil([&] { return window_->isMinimized(); }));

  // The second process shares the runtime directory, so it finds the primary instance. The
  // offscreen platform lets it run without a display.
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.start(RINGHUB_BINARY, {"--program-folder", folder_.QPath()});
  ASSERT_TRUE(second.waitForStarted());
  // The second start must end by itself with code 0, and only after that does the first window
  // come back, unminimized.
  ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning; }));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(WaitUntil([&] { return window_->isVisible() && !window_->isMinimized(); }));
}

}  // namespace
