// The windows over the real telephony sources and their simulators: the LG U+ line table
// follows the lines' states, and the KT buttons of the main window and of the settings dialog
// reach KT and show what came back.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ringhub/sources/deviceconnector.h"
#include "ringhub/sources/devicefactory.h"
#include "ringhub/sources/ktsource.h"
#include "ringhub/sources/providersources.h"
#include "ringhub/ui/ktpanel.h"
#include "ringhub/ui/mainwindow.h"
#include "ringhub/ui/passwordedit.h"
#include "ringhub/ui/settingsdialog.h"
#include "tests/ringhub/ui/uifixture.h"
#include "tests/support/eventloop.h"
#include "tests/support/simthread.h"
#include "tools/ktsim/ktsimulator.h"
#include "tools/lgsim/lgsimulator.h"

namespace {

using namespace uitest;
using testsupport::SimThread;

class ProviderPagesTest : public UiFixture {
 protected:
  // The window comes first and the device side after it, as a window sees the device change.
  void Start(std::map<std::string, std::string> keys) {
    keys.emplace("autorun", "0");
    WriteSettings(keys);
    StartServer(std::make_unique<NullDevice>());
    window_ = std::make_unique<TfrmRinghub>(*server_, autoStart_, Prompts());
    window_->SetTrayAvailable(false);
    DeviceSide device = CreateDeviceSide(*server_);
    connector_ = device.connector.get();
    window_->SetKtSource(&device.providers->Kt());
    server_->SetDevice(std::move(device.connector));
  }

  void TearDown() override {
    window_.reset();
    if (server_) server_->FormDestroy();
    server_.reset();
  }

  std::unique_ptr<TfrmRinghub> window_;
  DeviceConnector* connector_ = nullptr;
};

TEST_F(ProviderPagesTest, LgLineStatesShowInTheTable) {
  SimThread<LgSimulator> lg;
  ASSERT_TRUE(lg.Listening());
  lg.Tell([](LgSimulator& s) {
    s.AddLine("07041235601", "pw1", "201");
    s.AddLine("07041235602", "pw2", "202");
  });
  Start({{"autorun", "1"},
         {"main_port", std::to_string(FreeTcpPort())},
         {"device_offset", "1"},
         {"lg_api_address", lg.Address()},
         {"lg_check_internet", "0"},
         {"lg_uplus_use1", "1"},
         {"lg_uplus_no1", "070)4123-5601"},
         {"lg_uplus_keyno1", "201"},
         {"lg_uplus_pwd1", "pw1"},
         {"lg_uplus_use2", "1"},
         {"lg_uplus_no2", "070)4123-5602"},
         {"lg_uplus_pwd2", "wrong"}});
  const auto doc = [&](int line) { return window_->LgCell(line, 3); };
  const auto colourOf = [](QLabel* label) { return label->palette().color(QPalette::WindowText); };
  EXPECT_EQ(window_->LgCell(1, 1)->text(), "070)4123-5601");
  EXPECT_EQ(doc(1)->text(), "");

  connector_->ConnectDevice();
  ASSERT_TRUE(WaitUntil([&] { return doc(1)->text() == "LG U+ 시스템과 연결됨"; }));
  EXPECT_EQ(colourOf(doc(1)), QColor(0, 0, 0));
  ASSERT_TRUE(
      WaitUntil([&] { return doc(2)->text() == "LG U+ 시스템과 연결 실패. (비밀번호 오류)"; }));
  EXPECT_EQ(colourOf(doc(2)), QColor(255, 0, 0));
  EXPECT_EQ(doc(3)->text(), "");

  // A call on line 1 shows there and nowhere else.
  ASSERT_TRUE(lg.Ask([](LgSimulator& s) { return s.Ring("07041235601", "0212345678"); }));
  ASSERT_TRUE(WaitUntil([&] { return doc(1)->text() == "전화 벨 울림 ... ..."; }));
  ASSERT_TRUE(lg.Ask([](LgSimulator& s) { return s.Answer("07041235601"); }));
  ASSERT_TRUE(WaitUntil([&] { return doc(1)->text() == "통화중 ..."; }));
  EXPECT_EQ(doc(2)->text(), "LG U+ 시스템과 연결 실패. (비밀번호 오류)");

  ASSERT_TRUE(lg.Ask([](LgSimulator& s) { return s.Hangup("07041235601"); }));
  ASSERT_TRUE(WaitUntil([&] { return doc(1)->text() == "..."; }));
  EXPECT_EQ(colourOf(doc(1)), QColor(0, 0, 0));
}

TEST_F(ProviderPagesTest, KtButtonsReachKtAndThePagesShowTheLogin) {
  SimThread<KtSimulator> kt;
  ASSERT_TRUE(kt.Listening());
  kt.Tell([](KtSimulator& s) {
    s.AddAccount("office1", "secret1");
    s.AddAccount("office2", "secret2");
  });
  Start({{"device_offset", "14"},
         {"kt_id", "office1"},
         {"kt_pwd", "secret1"},
         {"kt_api_address", kt.Address()}});
  QLabel* state = window_->KtPage()->State();
  EXPECT_EQ(state->text(), "로그아웃 상태");

  // "본인정보" before any login asks to log in first and reaches nobody.
  window_->KtPage()->Button("rsbMyinfo")->click();
  ASSERT_EQ(prompts_->messages.size(), 1u);
  EXPECT_EQ(prompts_->messages[0], "로그인을 먼져 해 주세요 !");

  window_->KtPage()->Button("rsbLogin")->click();
  ASSERT_TRUE(WaitUntil([&] { return state->text() == "로그인 중"; }));
  const auto logins = kt.Ask([](KtSimulator& s) { return s.Logins(); });
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].id, "office1");
  // KT's connect event turned the top bar green, and the tray icon moves with it.
  EXPECT_EQ(window_->Title()->text(), "KT-CID 시스템과 연결됨");
  EXPECT_TRUE(server_->TrayAnimating());

  window_->KtPage()->Button("rsbLogout")->click();
  EXPECT_EQ(kt.Ask([](KtSimulator& s) { return s.Logouts(); }), 1);
  ASSERT_TRUE(WaitUntil([&] { return state->text() == "로그아웃 상태"; }));
  EXPECT_EQ(server_->Log().StatusText(), "로그 아웃");

  // KT drops the connection: the top bar turns red and the tray icon stops.
  kt.Tell([](KtSimulator& s) { s.RaiseConnect(0); });
  ASSERT_TRUE(WaitUntil([&] { return window_->Title()->text() == "KT-CID 시스템과 연결 종료"; }));
  EXPECT_FALSE(server_->TrayAnimating());

  // The dialog logs in with the account typed there; closing it logs KT out again.
  window_->SetDialogRunner([&](TfrmCtiConfig_admin& dialog) {
    dialog.show();
    dialog.Kt()->Id()->setText("office2");
    dialog.Kt()->Password()->setText("secret2");
    dialog.findChild<QPushButton*>("rsbLogin")->click();
    ASSERT_TRUE(WaitUntil([&] { return state->text() == "로그인 중"; }));
    dialog.bcmdCancelClick();
  });
  window_->sbCticonfigClick();
  const auto afterDialog = kt.Ask([](KtSimulator& s) { return s.Logins(); });
  ASSERT_EQ(afterDialog.size(), 2u);
  EXPECT_EQ(afterDialog[1].id, "office2");
  EXPECT_EQ(Stored("kt_id"), "office2");
  EXPECT_GE(kt.Ask([](KtSimulator& s) { return s.Logouts(); }), 2);
  EXPECT_TRUE(WaitUntil([&] { return state->text() == "로그아웃 상태"; }));
  EXPECT_FALSE(kt.Ask([](KtSimulator& s) { return s.SessionOf("office2"); }));
  ExpectNoSecretInLog({"secret1", "secret2"});
}

}  // namespace
