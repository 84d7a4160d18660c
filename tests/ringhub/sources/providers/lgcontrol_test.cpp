// The LG U+ replacement control against lgsim: operations and every event of the control,
// texts included, whatever characters they hold.

#include "ringhub/sources/lgcontrol.h"

#include <gtest/gtest.h>

#include "tests/ringhub/sources/providers/providertesting.h"
#include "tools/lgsim/lgsimulator.h"

namespace {

using namespace providertest;

TEST(LgLoopbackControl, OperationsAndEveryEvent) {
  SimThread<LgSimulator> lg;
  ASSERT_TRUE(lg.Listening());
  lg.Tell([](LgSimulator& s) { s.AddLine("07012345678", "pw 1|%", "2001"); });
  ProviderSettings settings;
  settings.lg_api_address = lg.Address();
  // Changing lg_api_address later makes the next login fail, so the control reads these settings
  // at each call rather than once.
  LgLoopbackControl control(3, settings);

  std::vector<QString> seen;
  // Each handler tags its event with a name, so seen holds "name=arguments" entries in arrival
  // order. Two-argument events join their arguments with '/'.
  auto one = [&](const char* name) {
    return [&seen, name](const QString& t) { seen.push_back(QString(name) + "=" + t); };
  };
  auto two = [&](const char* name) {
    return [&seen, name](const QString& a, const QString& b) {
      seen.push_back(QString(name) + "=" + a + "/" + b);
    };
  };
  QObject::connect(&control, &LgControl::OnReadyStateChange, [&] { seen.push_back("ready"); });
  QObject::connect(&control, &LgControl::OnSendRingEvent, one("ring"));
  QObject::connect(&control, &LgControl::OnSendChannelListEvent, one("list"));
  QObject::connect(&control, &LgControl::OnSendChannelOutEvent, one("out"));
  QObject::connect(&control, &LgControl::OnSendNetworkErrorEvent,
                   [&] { seen.push_back("network"); });
  QObject::connect(&control, &LgControl::OnSendLoginResultEvent, one("login"));
  QObject::connect(&control, &LgControl::OnSendCommandResultEvent, one("command"));
  QObject::connect(&control, &LgControl::OnSendEtcEvent, two("etc"));
  QObject::connect(&control, &LgControl::OnSendSMSEvent, one("sms"));
  QObject::connect(&control, &LgControl::OnSendPeerMsgEvent, one("peer"));
  QObject::connect(&control, &LgControl::OnSendDtmfEvent, one("dtmf"));
  QObject::connect(&control, &LgControl::OnSendCmdErrorEvent, two("cmderror"));

  EXPECT_EQ(control.IsConnected(), 0);
  QString error;
  // The password holds a space, a pipe and a percent sign, and it must reach the simulator
  // unchanged, as checked below. The empty third argument sends no dcs value.
  EXPECT_EQ(control.LoginServer("07012345678", "pw 1|%", QString(), &error),
            std::optional<short>(1));
  // The login result arrives with the reply and is raised after the operation returned.
  EXPECT_TRUE(seen.empty());
  // The login result event starts with the status and the extension the simulator gave the line.
  ASSERT_TRUE(WaitUntil([&] { return !seen.empty(); }));
  EXPECT_TRUE(seen[0].startsWith("login=STATUS:1|EXTEN:2001|")) << seen[0].toStdString();
  EXPECT_EQ(control.IsConnected(), 1);
  const auto logins = lg.Ask([](LgSimulator& s) { return s.Logins(); });
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].password, "pw 1|%");
  EXPECT_FALSE(logins[0].dcs.has_value());

  seen.clear();
  lg.Tell([](LgSimulator& s) {
    const QString line = "07012345678";
    // Events must arrive in the order raised, with texts intact, including Hangul and a newline.
    s.Raise(line, {"READYSTATE"});
    s.Raise(line, {"ETC", "NAME", "값 1"});
    s.Raise(line, {"SMS", "문자\n둘째 줄"});
    s.Raise(line, {"PEERMSG", ""});
    s.Raise(line, {"DTMF", "#"});
    s.Raise(line, {"CMDERROR", "LOGIN", "PASSWORD INCORRECT!"});
    s.Raise(line, {"COMMANDRESULT", "CMD:X|ACT:HOLD|RES:OK"});
    s.Raise(line, {"NETWORKERROR"});
    // A ring, answer and hangup raise the ring, channel list and channel out events, so with the
    // eight raised above, eleven are expected.
    s.Ring(line, "0212345678");
    s.Answer(line);
    s.Hangup(line);
  });
  ASSERT_TRUE(WaitUntil([&] { return seen.size() == 11; }));
  EXPECT_EQ(seen[0], "ready");
  EXPECT_EQ(seen[1], "etc=NAME/값 1");
  EXPECT_EQ(seen[2], "sms=문자\n둘째 줄");
  EXPECT_EQ(seen[3], "peer=");
  EXPECT_EQ(seen[4], "dtmf=#");
  EXPECT_EQ(seen[5], "cmderror=LOGIN/PASSWORD INCORRECT!");
  EXPECT_EQ(seen[6], "command=CMD:X|ACT:HOLD|RES:OK");
  EXPECT_EQ(seen[7], "network");
  EXPECT_TRUE(seen[8].startsWith("ring=ISDIAL:0|CHANNEL:SIP/2001-")) << seen[8].toStdString();
  EXPECT_TRUE(seen[9].startsWith("list=CHANNEL1:SIP/2001-")) << seen[9].toStdString();
  EXPECT_TRUE(seen[10].startsWith("out=CHANNEL:SIP/2001-")) << seen[10].toStdString();

  // The exchange goes away: a network error, and a failed login call afterwards.
  seen.clear();
  // Dropping the line raises a single network error event and nothing else.
  lg.Tell([](LgSimulator& s) { s.Drop("07012345678"); });
  ASSERT_TRUE(WaitUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<QString>{"network"});
  settings.lg_api_address = "127.0.0.1:1";
  // With nothing listening, LoginServer returns an empty optional and fills the error text.
  EXPECT_FALSE(control.LoginServer("07012345678", "pw", "10.0.0.1", &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
