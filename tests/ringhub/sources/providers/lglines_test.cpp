// The LG U+ lines' rules on their own: a scripted control and a context that remembers what
// the lines asked of the server.

#include "ringhub/sources/lglines.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/codepage.h"
#include "tests/ringhub/sources/providers/providertesting.h"

namespace {

using providertest::Online;

// Plays one line's LG control. It records each login, disconnect and record start or stop, and it
// answers IsConnected and LoginServer from fields the test sets beforehand.
class ScriptedControl final : public LgControl {
 public:
  using LgControl::LgControl;
  short IsConnected() override { return connected; }
  void DisconnectServer() override {
    ++disconnects;
    connected = 0;
  }
  // Every attempt is logged, even a failed one. An empty answer means the exchange could not be
  // reached, and the error text is then set if a pointer was given.
  std::optional<short> LoginServer(const QString& line, const QString& password, const QString& dcs,
                                   QString* error) override {
    logins.push_back({line, password, dcs});
    if (!answer && error) *error = "unreachable";
    return answer;
  }
  void StartRecord() override { ++startRecords; }
  void StopRecord() override { ++stopRecords; }

  struct Login {
    QString line, password, dcs;
  };
  // connected is what IsConnected reports, and DisconnectServer sets it back to 0. answer defaults
  // to 1, a successful login reply.
  short connected = 0;
  std::optional<short> answer = 1;
  std::vector<Login> logins;
  int disconnects = 0, startRecords = 0, stopRecords = 0;
};

// Keeps what the lines ask of the program: packets, outgoing call records, state updates as
// "a/b=gubun", closes as "a/b", and each line's last status text and colour. Log, title and tray
// calls are dropped.
class LinesContext final : public ServerContext {
 public:
  CtiSettings& Settings() override { return settings; }
  const Clock& clock() const override { return clock_; }
  void DispatchCallPacket(const CallPacket& packet, const QDateTime& /*arrived*/) override {
    packets.push_back(packet);
  }
  void WriteLog(std::string_view, std::string_view, std::string_view) override {}
  void ShowStatusLine(std::string_view, Rgb) override {}
  void ShowTitle(std::string_view, Rgb) override {}
  void SetTrayAnimation(bool) override {}
  void RecordOutgoingCall(const OutgoingCall& call) override { outgoing.push_back(call); }
  void UpdateCallState(std::string_view a, std::string_view b, std::string_view gubun) override {
    updates.push_back(std::string(a) + "/" + std::string(b) + "=" + std::string(gubun));
  }
  void CloseCall(std::string_view a, std::string_view b) override {
    closes.push_back(std::string(a) + "/" + std::string(b));
  }
  // Keyed by line number, so only the latest text and colour of each line survive.
  void ShowLineStatus(int line, std::string_view text, Rgb colour) override {
    status[line] = {std::string(text), colour};
  }

  struct Shown {
    std::string text;
    Rgb colour;
  };
  CtiSettings settings;
  std::vector<CallPacket> packets;
  std::vector<OutgoingCall> outgoing;
  std::vector<std::string> updates, closes;
  std::map<int, Shown> status;

 private:
  FakeClock clock_;
};

class LgLinesTest : public ::testing::Test {
 protected:
  // Builds two controls, numbered 1 and 2, and binds each to the lines. Each gets a used line in
  // the settings with a dashed number and its own password.
  void SetUp() override {
    for (int n = 1; n <= 2; ++n) {
      controls_.push_back(std::make_unique<ScriptedControl>(n));
      lines_.BindControl(*controls_.back());
      context_.settings.lines[n].lg_uplus_use = 1;
      context_.settings.lines[n].lg_uplus_no = "070-1234-000" + std::to_string(n);
      context_.settings.lines[n].lg_uplus_pwd = "pw" + std::to_string(n);
    }
  }
  ScriptedControl& Control(int n) { return *controls_[n - 1]; }
  const LgLinesTest& Show() const { return *this; }
  // Reading a line that was never shown inserts and returns an empty entry, through std::map's
  // operator[].
  std::string Status(int n) { return context_.status[n].text; }
  Rgb Colour(int n) { return context_.status[n].colour; }

  LinesContext context_;
  Online online_;
  // Declared after context_ and online_, so both are constructed before the lines that hold them.
  LgLines lines_{context_, online_};
  std::vector<std::unique_ptr<ScriptedControl>> controls_;
};

TEST_F(LgLinesTest, StartLogsUsedLinesInWithTheDcsRule) {
  context_.settings.lines[2].lg_uplus_use = 0;
  Control(2).connected = 1;
  context_.settings.lg_uplus_dcs_ip = "1.2.3.";  // 6 characters: not passed
  EXPECT_TRUE(lines_.StartLgLines());
  ASSERT_EQ(Control(1).logins.size(), 1u);
  // The login uses the line number with its dashes removed.
  EXPECT_EQ(Control(1).logins[0].line, "07012340001");
  EXPECT_EQ(Control(1).logins[0].password, "pw1");
  // A DCS address that is not passed arrives as a null QString, not merely an empty one.
  EXPECT_TRUE(Control(1).logins[0].dcs.isNull());
  EXPECT_EQ(Status(1), "LG U+ : 접속 성공");
  EXPECT_EQ(Colour(1), colours::kBlue);
  // The unused line is disconnected and never logged in.
  EXPECT_EQ(Control(2).disconnects, 1);
  EXPECT_TRUE(Control(2).logins.empty());
  EXPECT_FALSE(lines_.Line(2).loggedIn);

  context_.settings.lg_uplus_dcs_ip = "1.2.3.4";
  Control(1).connected = 0;
  EXPECT_TRUE(lines_.StartLgLines());
  EXPECT_EQ(Control(1).logins.back().dcs, "1.2.3.4");
  // With every used line up, no retry is armed.
  EXPECT_FALSE(lines_.ReconnectTimer().isActive());
}

TEST_F(LgLinesTest, LinesDownForAPassingReasonAreRetriedUntilUp) {
  online_.online = false;
  // Offline, start fails, shows a red notice on the line and arms a retry every 30000 ms.
  EXPECT_FALSE(lines_.StartLgLines());
  EXPECT_EQ(Status(1), "인터넷 연결을 확인해 주세요!");
  EXPECT_EQ(Colour(1), colours::kRed);
  EXPECT_TRUE(lines_.ReconnectTimer().isActive());
  EXPECT_EQ(lines_.ReconnectTimer().interval(), 30000);

  // Back online, but the exchange cannot be reached on line 2.
  online_.online = true;
  Control(2).answer = std::nullopt;
  lines_.timConnect_lgphoneTimer();
  EXPECT_TRUE(lines_.Line(1).loggedIn);
  EXPECT_EQ(Status(2), "LG U+ : 접속 실패");
  EXPECT_TRUE(lines_.ReconnectTimer().isActive());

  Control(1).connected = 1;
  Control(2).answer = 1;
  lines_.timConnect_lgphoneTimer();
  EXPECT_EQ(Control(1).logins.size(), 1u);  // up lines are left alone
  EXPECT_TRUE(lines_.Line(2).loggedIn);
  EXPECT_FALSE(lines_.ReconnectTimer().isActive());

  // A network error logs the line in again at once, and arms the timer when that fails.
  Control(2).answer = std::nullopt;
  emit Control(2).OnSendNetworkErrorEvent();
  EXPECT_EQ(Control(2).logins.size(), 3u);
  EXPECT_TRUE(lines_.ReconnectTimer().isActive());
}

TEST_F(LgLinesTest, RefusedLoginsAreNotRetried) {
  context_.settings.lines[2].lg_uplus_pwd = "";
  lines_.StartLgLines();
  EXPECT_EQ(Status(2), "로그인 정보를 확인하세요.");
  emit Control(1).OnSendLoginResultEvent("STATUS:-2|MSG:bad,pw");
  EXPECT_FALSE(lines_.Line(1).loggedIn);
  EXPECT_FALSE(lines_.ReconnectTimer().isActive());
}

TEST_F(LgLinesTest, LoginResultTable) {
  // Each row holds the login reply, the status text and colour it shows, and whether the line then
  // counts as logged in.
  const std::tuple<const char*, const char*, Rgb, bool> cases[] = {
      {"STATUS:1|EXTEN:2001", "LG U+ 시스템과 연결됨", colours::kBlack, true},
      {"STATUS:-1", "LG U+ 시스템과 연결 실패. (아이디 오류)", colours::kRed, false},
      {"STATUS:-2", "LG U+ 시스템과 연결 실패. (비밀번호 오류)", colours::kRed, false},
      {"STATUS:7", "연결 실패 (기타오류)", colours::kRed, false},
      {"EXTEN:2001", "연결 실패 (기타오류)", colours::kRed, false},  // no STATUS reads as 0
      {"status:1", "연결 실패 (기타오류)", colours::kRed, false},
      // Read as C reads an integer: leading blanks skipped, a sign taken, digits up to the
      // first other character.
      {"STATUS: 1", "LG U+ 시스템과 연결됨", colours::kBlack, true},
      {"STATUS:\t+1|EXTEN:2001", "LG U+ 시스템과 연결됨", colours::kBlack, true},
      {"STATUS: -2", "LG U+ 시스템과 연결 실패. (비밀번호 오류)", colours::kRed, false},
      {"STATUS:1x", "LG U+ 시스템과 연결됨", colours::kBlack, true},
      {"STATUS:x1", "연결 실패 (기타오류)", colours::kRed, false},
      {"STATUS:- 1", "연결 실패 (기타오류)", colours::kRed, false},
  };
  // The rows run one after another on the same line, and loggedIn flips both ways between them, so
  // each reply sets the flag afresh.
  for (const auto& [text, shown, colour, loggedIn] : cases) {
    emit Control(1).OnSendLoginResultEvent(text);
    EXPECT_EQ(Status(1), shown) << text;
    EXPECT_EQ(Colour(1), colour) << text;
    EXPECT_EQ(lines_.Line(1).loggedIn, loggedIn) << text;
  }
}

TEST_F(LgLinesTest, CommandResultAndErrorTables) {
  emit Control(1).OnSendChannelListEvent("CHANNEL1:A|CHANNEL2:B");
  context_.updates.clear();
  // Each row holds the command result, the status it shows ("unchanged" when no rule matches) and
  // the single state update expected, if any.
  const std::tuple<const char*, const char*, const char*> results[] = {
      {"CMD:MONITOR|ACT:START|RES:OK", "녹취중 ... ...", "A/B=녹취"},
      {"CMD:MONITOR|ACT:STOP|RES:OK", "녹취 끝", "A/B=녹취"},
      {"CMD:CALL|ACT:HOLD|RES:OK", "HOLD", ""},
      {"CMD:CALL|ACT:UNHOLD|RES:OK", "UNHOLD", ""},
      {"CMD:SETFORWARD|ACT:SET|RES:IFW 2002", "착신전환 완료", ""},
      {"CMD:SETFORWARD|ACT:SET|RES:DFW", "착신전환 해제", ""},
      {"CMD:SETFORWARD|ACT:|RES:IFW 2002", "착신전환 완료", ""},
      // Forwarding texts only for an action other than HOLD and UNHOLD.
      {"CMD:SETFORWARD|ACT:HOLD|RES:IFW 2002", "unchanged", ""},
      {"CMD:SETFORWARD|ACT:UNHOLD|RES:DFW", "unchanged", ""},
      {"CMD:SETFORWARD|ACT:HOLD|RES:OK", "HOLD", ""},
      {"CMD:MONITOR|ACT:HOLD|RES:OK", "unchanged", ""},
      {"CMD:CALL|ACT:HOLD|RES:ok", "unchanged", ""},  // compared case-sensitively
  };
  for (const auto& [text, shown, update] : results) {
    // Each row starts from a known status, so a result that matches no rule reads as unchanged.
    context_.status[1] = {"unchanged", colours::kBlack};
    context_.updates.clear();
    emit Control(1).OnSendCommandResultEvent(text);
    EXPECT_EQ(Status(1), shown) << text;
    // An empty third column stands for no update at all.
    EXPECT_EQ(context_.updates,
              update[0] ? std::vector<std::string>{update} : std::vector<std::string>{})
        << text;
  }

  // For a LOGIN error in any letter case, two known messages map to fixed texts and any other
  // message shows as "Login > message". Other command names leave the status alone.
  const std::tuple<const char*, const char*, const char*> errors[] = {
      {"login", "Password Incorrect!", "접속 실패 (비밀번호 오류)"},
      {"LOGIN", "DATA NOT FOUND!", "접속 실패 (로그인 ID 오류)"},
      {"Login", "server busy", "Login > server busy"},
      {"DIAL", "busy", "unchanged"},
  };
  for (const auto& [name, value, shown] : errors) {
    context_.status[1] = {"unchanged", colours::kBlack};
    emit Control(1).OnSendCmdErrorEvent(name, value);
    EXPECT_EQ(Status(1), shown) << name << " " << value;
  }
}

TEST_F(LgLinesTest, CallEventsOfALine) {
  // With record mode 2, the connect further down starts recording.
  context_.settings.providers.lg_record_mode = 2;
  lines_.StartLgLines();
  emit Control(1).OnSendRingEvent(
      "CHANNEL:A|RECHANNEL:B|UNIQUEID:u|AGENT:07012340456|INEXTEN:07012340001|CALLERID:1-2");
  ASSERT_EQ(context_.packets.size(), 1u);
  const CallPacket& p = context_.packets[0];
  // The 18-byte caller field at offset 11 holds "P" and blanks for the caller 1-2. The agent field
  // at 92 holds the extension, and the fields at 362 and 402 hold the channel and its partner.
  EXPECT_EQ(std::string(p.data() + 11, 18), "P" + std::string(17, ' '));
  EXPECT_EQ(std::string(p.data() + 92, 4), "456 ");  // agent ending 0456: leading zero dropped
  EXPECT_EQ(std::string(p.data() + 362, 2), "A ");
  EXPECT_EQ(std::string(p.data() + 402, 2), "B ");
  EXPECT_EQ(Status(1), "전화 벨 울림 ... ...");

  // An end without a connect stops recording but closes no record.
  emit Control(1).OnSendChannelOutEvent("CHANNEL:A|RECHANNEL:B");
  EXPECT_EQ(Control(1).stopRecords, 1);
  EXPECT_TRUE(context_.closes.empty());

  // The connect names the channels in reverse order, and the update keeps that order. The end that
  // follows still finds the call and closes A/B.
  emit Control(1).OnSendChannelListEvent("CHANNEL1:B|CHANNEL2:A");
  EXPECT_EQ(Control(1).startRecords, 1);
  EXPECT_EQ(context_.updates, std::vector<std::string>{"B/A=통화"});
  emit Control(1).OnSendChannelOutEvent("CHANNEL:A|RECHANNEL:B");
  EXPECT_EQ(context_.closes, std::vector<std::string>{"A/B"});
  EXPECT_EQ(Status(1), "...");

  // A dialled ring sends no packet. Instead it records an outgoing call with the dialled number,
  // the line's undashed number and the channel.
  emit Control(1).OnSendRingEvent("ISDIAL:1|CHANNEL:C|RECHANNEL:D|UNIQUEID:v|CALLERID:2003");
  EXPECT_EQ(context_.packets.size(), 1u);
  ASSERT_EQ(context_.outgoing.size(), 1u);
  EXPECT_EQ(context_.outgoing[0].dialled, "2003");
  EXPECT_EQ(context_.outgoing[0].lineNumber, "07012340001");
  EXPECT_EQ(context_.outgoing[0].channel, "C");

  // ISDIAL is read as C reads an integer: 1 is a dialled call, whatever blanks or sign come
  // first; anything else is an incoming call.
  const std::pair<const char*, bool> isDial[] = {
      {"ISDIAL: 1|", true}, {"ISDIAL:  +1|", true}, {"ISDIAL:1 |", true},  {"ISDIAL:01|", true},
      {"ISDIAL:0|", false}, {"ISDIAL:|", false},    {"ISDIAL:x1|", false}, {"", false},
  };
  // Each ring is judged by the change in the two counts, since earlier calls stay recorded.
  for (const auto& [item, dialled] : isDial) {
    const std::size_t packets = context_.packets.size();
    const std::size_t outgoing = context_.outgoing.size();
    emit Control(1).OnSendRingEvent(QString(item) + "CHANNEL:C|CALLERID:0212345678");
    EXPECT_EQ(context_.outgoing.size() - outgoing, dialled ? 1u : 0u) << item;
    EXPECT_EQ(context_.packets.size() - packets, dialled ? 0u : 1u) << item;
  }

  // DTMF, other events and SMS only change the status line; an SMS is cut to 255 characters and
  // shown in green.
  emit Control(1).OnSendDtmfEvent("5");
  EXPECT_EQ(Status(1), "DTMF : 5");
  emit Control(1).OnSendEtcEvent("NAME", "value");
  EXPECT_EQ(Status(1), "EVENT : value");
  emit Control(1).OnSendSMSEvent(QString(300, 'x'));
  EXPECT_EQ(Status(1), std::string(255, 'x'));
  EXPECT_EQ(Colour(1), colours::kGreen);
}

TEST_F(LgLinesTest, EventsOfAControlOutsideTheLinesAreIgnored) {
  // Control 11 lies outside the two lines. Every slot is also called directly with it, and control
  // 0 goes through the channel-out slot, yet no packet, status or login may result.
  ScriptedControl stray(11);
  lines_.BindControl(stray);  // not bound
  emit stray.OnSendRingEvent("CALLERID:0212345678");
  lines_.lgPhone1SendRingEvent(stray, "CALLERID:0212345678");
  lines_.lgPhone1SendLoginResultEvent(stray, "STATUS:1");
  lines_.lgPhone1SendNetworkErrorEvent(stray);
  EXPECT_FALSE(lines_.ConnectLgLine(stray));
  ScriptedControl none(0);
  lines_.lgPhone1SendChannelOutEvent(none, "CHANNEL:A");
  EXPECT_TRUE(context_.packets.empty());
  EXPECT_TRUE(context_.status.empty());
  EXPECT_TRUE(stray.logins.empty());
}

// As the cases show, the last four characters are taken, non-digits are dropped and a leading zero
// goes. So 7012x456 gives x456 and then 456, 70120456 gives 0456 and then 456, and the empty
// string stays empty.
TEST(LgAgentExtension, Rules) {
  const std::pair<const char*, const char*> cases[] = {
      {"1234", "1234"},    {"12", "12"},        {"1a2", "12"}, {"70123456", "3456"},
      {"70120456", "456"}, {"7012x456", "456"}, {"", ""}};
  for (const auto& [agent, extension] : cases)
    EXPECT_EQ(LgAgentExtension(agent), extension) << agent;
}

TEST(LgRingPacket, CallerNumberField) {
  const QDateTime now(QDate(2025, 12, 15), QTime(14, 23, 55));
  LgEventFields f;
  // A 19-digit caller fills the 18-byte field with its first 18 digits, and byte 543 of the packet
  // is a blank.
  f.ringCallerId = "0212345678901234567";  // 19 digits: the first 18 are used
  CallPacket p = LgRingPacket(f, now);
  EXPECT_EQ(std::string(p.data() + 11, 18), "021234567890123456");
  EXPECT_EQ(p.bytes[543], ' ');
  // A dashed number puts only its digits in the caller field, and the padded 02)1234-5678 in the
  // 16-byte field at offset 72.
  f.ringCallerId = "02-1234-5678";
  p = LgRingPacket(f, now);
  EXPECT_EQ(std::string(p.data() + 11, 18), "0212345678        ");
  // The display form as the number extraction gives it, blanks included.
  EXPECT_EQ(std::string(p.data() + 72, 16), "  02)1234-5678  ");
}

}  // namespace
