// The KT source against ktsim: login and its answers, the provider's events, calls reaching a
// client PC, and the member operations.

#include <gtest/gtest.h>

#include "common/codepage.h"
#include "ringhub/sources/ktsource.h"
#include "tests/ringhub/sources/providers/providertesting.h"
#include "tools/ktsim/ktsimulator.h"

namespace {

using namespace providertest;

// SetUp registers the office1/secret1 account on the simulator before any test starts the server.
class KtTest : public ProviderServer {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kt_.Listening());
    kt_.Tell([](KtSimulator& s) { s.AddAccount("office1", "secret1"); });
  }
  // emplace never overwrites, so keys passed in by a test win over these defaults. For example,
  // {{"kt_pwd", ""}} keeps the password empty.
  void StartWith(std::map<std::string, std::string> keys = {}) {
    keys.emplace("device_offset", "14");
    keys.emplace("kt_id", "office1");
    keys.emplace("kt_pwd", "secret1");
    keys.emplace("kt_api_address", kt_.Address());
    WriteSettings(keys);
    Start();
  }
  KtSource& Kt() { return providers_->Kt(); }

  SimThread<KtSimulator> kt_;
};

TEST_F(KtTest, LoggedInCallWithResult201ReachesTheClient) {
  StartWith();
  auto client = ConnectClient();
  connector_->ConnectDevice();
  // The title reports the connection as soon as ConnectDevice returns. Login completes later and
  // is awaited separately.
  EXPECT_EQ(server_->TitleText(), "KT-CID 시스템과 연결됨");
  EXPECT_EQ(server_->TitleColour(), colours::kGreen);
  ASSERT_TRUE(WaitUntil([&] { return Kt().LoggedIn(); }));
  EXPECT_EQ(server_->Log().StatusText(), "로그인 성공");
  // A successful login sets cti_is_memory to 1, and a logout from KT sets it back to 0.
  EXPECT_EQ(server_->Settings().cti_is_memory, 1);
  const auto logins = kt_.Ask([](KtSimulator& s) { return s.Logins(); });
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].server, 1);
  EXPECT_EQ(logins[0].authKey.size(), 40);

  // Only "201" is a call; the packets of one link arrive in order, so one packet means the
  // others gave nothing.
  kt_.Tell([](KtSimulator& s) {
    s.RaiseCid("0212345678", "07012345678", "200");
    s.RaiseCid("0212345678", "07012345678", "404");
    s.RaiseCid("0212345678", "07012345678", "201", "CL42", "MI42");
  });
  // One packet is 544 bytes, with the NUL at offset 543. Waiting for exactly one and checking the
  // size stays 544 after logout shows that the 200 and 404 events produced nothing.
  ASSERT_TRUE(WaitUntil([&] { return client->Received().size() >= 544; }));
  const QByteArray p = client->Received();
  EXPECT_EQ(p.mid(0, 3), QByteArray("\x02"
                                    "1I"));
  EXPECT_EQ(p.mid(3, 8), QByteArray("12151423"));
  EXPECT_EQ(PacketText(p, 11, 18), "0212345678        ");
  // Numbers are shown with the area code split off. 0212345678 becomes 02)1234-5678, and
  // 07012345678 becomes 070)1234-5678, each padded to 20 bytes.
  EXPECT_EQ(PacketText(p, 72, 20), "02)1234-5678        ");
  EXPECT_EQ(PacketText(p, 92, 20), "070)1234-5678       ");
  EXPECT_EQ(PacketText(p, 112, 10), "CL42      ");
  EXPECT_EQ(PacketText(p, 122, 10), "MI42      ");
  EXPECT_EQ(PacketText(p, 132, 10), "201       ");
  // The result text is stored in cp949, where each Hangul syllable takes two bytes, so four
  // syllables fill offsets 142 to 149.
  EXPECT_EQ(p.mid(142, 8), QByteArray::fromStdString(cp949::FromUtf8("호처리중")));
  EXPECT_EQ(p.at(150), ' ');
  EXPECT_EQ(PacketText(p, 442, 20), "070)1234-5678       ");
  EXPECT_EQ(p.at(543), '\0');

  // Logged out by KT: the flags fall and the status says so.
  kt_.Tell([](KtSimulator& s) { s.RaiseLogin(300); });
  // Login event code 300 from KT logs the source out.
  ASSERT_TRUE(WaitUntil([&] { return !Kt().LoggedIn(); }));
  EXPECT_EQ(server_->Log().StatusText(), "로그 아웃");
  EXPECT_EQ(server_->Settings().cti_is_memory, 0);
  EXPECT_EQ(client->Received().size(), 544);
}

TEST_F(KtTest, RefusedLoginsAndTheRetryRule) {
  StartWith();
  // A listed refusal: red status with the code's text, no retry.
  kt_.Tell([](KtSimulator& s) { s.ForceLoginAnswer("office1", 402); });
  // 402 is a listed refusal: its text is shown in red and the countdown stays off.
  EXPECT_FALSE(Kt().LoginKt());
  EXPECT_EQ(server_->Log().StatusText(), "비밀번호 오류 횟수 초과(5회) (환경을 확인)");
  EXPECT_EQ(server_->Log().StatusColour(), colours::kRed);
  EXPECT_FALSE(connector_->CountdownRunning());

  // A code KT's table does not list: the device countdown tries again.
  kt_.Tell([](KtSimulator& s) { s.ForceLoginAnswer("office1", 999); });
  // An unlisted code such as 999 gets the generic failure text, and ConnectDevice leaves the
  // countdown running to retry.
  connector_->ConnectDevice();
  EXPECT_EQ(server_->Log().StatusText(), "기타 요청 실패 (환경을 확인)");
  EXPECT_EQ(server_->TitleText(), "KT-CID 시스템과 연결에 실패했습니다. 환경 확인");
  EXPECT_TRUE(connector_->CountdownRunning());

  // Nothing answers at all: the same as an unlisted code.
  connector_->StopCountdown();
  // Nothing listens on port 1 of the loopback address, so the login gets no answer at all. It is
  // handled like an unlisted code and restarts the countdown.
  server_->Settings().providers.kt_api_address = "127.0.0.1:1";
  EXPECT_FALSE(Kt().LoginKt());
  EXPECT_EQ(server_->Log().StatusText(), "기타 요청 실패 (환경을 확인)");
  EXPECT_TRUE(connector_->CountdownRunning());
}

TEST_F(KtTest, MissingCredentialsSendNothing) {
  // The empty password overrides the default, and the source refuses before contacting the
  // simulator, which records no login.
  StartWith({{"kt_pwd", ""}});
  EXPECT_FALSE(Kt().LoginKt());
  EXPECT_EQ(server_->Log().StatusText(), "로그인에 필요한 정보가 충분치 않습니다.");
  EXPECT_EQ(server_->Log().StatusColour(), colours::kRed);
  EXPECT_TRUE(kt_.Ask([](KtSimulator& s) { return s.Logins(); }).empty());
}

TEST_F(KtTest, KickOutOfTheSessionHeldElsewhere) {
  StartWith();
  // Another PC holds the account.
  KtLoopbackControl elsewhere(server_->Settings().providers);
  // The other control takes the account first, so the source's own login is answered as logged in
  // elsewhere.
  ASSERT_EQ(elsewhere.Login(1, "k", "office1", "secret1"), 200);

  // Before any login: the member page needs a login, the kick-out has nothing to do.
  EXPECT_FALSE(Kt().rsbMyinfoClick());
  Kt().rsbKicklogoutClick();
  EXPECT_EQ(kt_.Ask([](KtSimulator& s) { return s.KickOuts(); }), 0);

  EXPECT_FALSE(Kt().LoginKt());
  EXPECT_EQ(server_->Log().StatusText(), "다른 위치에서 로그인 중 (환경을 확인)");
  EXPECT_TRUE(Kt().LoggedInElsewhere());

  int elsewhereState = 0;
  // The other session learns of the kick-out through its login event with code 400. Only after
  // that does a new login of our own succeed.
  QObject::connect(&elsewhere, &KtControl::OnEventLogin, [&](int code) { elsewhereState = code; });
  Kt().rsbKicklogoutClick();
  ASSERT_TRUE(WaitUntil([&] { return elsewhereState == 400; }));
  EXPECT_EQ(server_->Settings().cti_is_memory, 0);
  EXPECT_TRUE(Kt().LoginKt());
  ASSERT_TRUE(WaitUntil([&] { return Kt().LoggedIn(); }));

  Kt().rsbMyinfoClick();
  Kt().rsbHelpClick();
  Kt().rsbMemberClick();
  // pages_ collects the opened URLs in call order. Only the join page carries a server query
  // parameter.
  EXPECT_EQ(pages_,
            (std::vector<std::string>{"http://127.0.0.1:3074/myinfo", "http://127.0.0.1:3074/help",
                                      "http://127.0.0.1:3074/userjoin?server=1"}));
  Kt().rsbLogoutClick();
  ASSERT_TRUE(WaitUntil([&] { return !Kt().LoggedIn(); }));
  EXPECT_EQ(kt_.Ask([](KtSimulator& s) { return s.Logouts(); }), 1);
}

// Both an empty caller and the short "123" come out as "P" padded to the 18-byte field.
TEST(KtPacket, WithheldCallerGivesP) {
  const QDateTime now(QDate(2025, 12, 15), QTime(14, 23, 55));
  for (const char* caller : {"", "123"}) {
    const CallPacket p = KtCallPacket(caller, "07012345678", "201", "", "", now);
    EXPECT_EQ(std::string(p.data() + 11, 18), "P" + std::string(17, ' ')) << caller;
  }
  // A caller longer than the field is cut to its first 18 characters.
  const CallPacket p = KtCallPacket("0212345678901234567890", "", "201", "", "", now);
  EXPECT_EQ(std::string(p.data() + 11, 18), "021234567890123456");
}

TEST(KtCallResultText, Table) {
  // Codes are read like a leading integer, so " 404", "+201" and "\t201x" match 404 and 201. Text
  // with no digits, such as "abc", reads as 0. 904 and 906 share one text, and unlisted codes such
  // as 908 and 999 give an empty string.
  const std::pair<const char*, const char*> cases[] = {{"0", "정상통화"},
                                                       {"abc", "정상통화"},
                                                       {"3", "부재중 멘트"},
                                                       {"201", "호처리중"},
                                                       {"203", "부재중"},
                                                       {"404", "통화중"},
                                                       {"701", "SHOW CID 무선회선 호 연결중"},
                                                       {"904", "SHOW CID 무선회선 qnwownd"},
                                                       {"906", "SHOW CID 무선회선 qnwownd"},
                                                       {"908", ""},
                                                       {"999", ""},
                                                       {" 404", "통화중"},
                                                       {"+201", "호처리중"},
                                                       {"\t201x", "호처리중"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(KtCallResultText(code), text) << code;
}

}  // namespace
