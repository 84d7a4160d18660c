// The device countdown and start-up. The countdown timer is armed with an interval far beyond
// any test run and driven by calling its tick handler.

#include <gtest/gtest.h>

#include "ringhub/sources/deviceconnector.h"
#include "tests/ringhub/sources/box/serialtesting.h"
#include "tests/support/pty.h"

namespace {

// One hour in milliseconds, so the real timer never fires during a test and ticks come only from
// direct timConnectTimer calls.
constexpr int kNeverFires = 3600 * 1000;
// The exact title shown when opening fails; it is compared word for word.
const std::string kPortFailed = "교환기<->Socket 또는 포트 열기에 실패했습니다. 환경 확인";

// Returns fixed results for StartLgLines and LoginKt, so each model case can be steered to success
// or failure.
class FakeProviders final : public TelephonyProviders {
 public:
  FakeProviders(bool lg, bool kt) : lg_(lg), kt_(kt) {}
  bool StartLgLines() override { return lg_; }
  bool LoginKt() override { return kt_; }

 private:
  bool lg_, kt_;
};

// Ticks until `connected` holds; -1 when it does not within `limit` ticks.
int TicksUntil(DeviceConnector& device, const std::function<bool()>& connected, int limit = 20) {
  // Returns the 1-based tick on which the condition first holds. For example, with start_time_sec
  // 3, ticks 1 and 2 leave the port closed and the function returns 3.
  for (int tick = 1; tick <= limit; ++tick) {
    device.timConnectTimer();
    if (connected()) return tick;
  }
  return -1;
}

TEST(DeviceCountdownTest, FirstConnectionComesOnTheTickTheCountdownSays) {
  struct Case {
    int startTimeSec;
    int tick;
  };
  // A start time of 0 does not connect at once; it takes 7 ticks, the same count a failed open
  // waits before retrying.
  for (const Case& c : {Case{1, 1}, Case{3, 3}, Case{0, 7}}) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok()) << pty.Error();
    FakeServerContext ctx;
    // Pointing com_port at the pty slave lets the open succeed without hardware.
    ctx.settings.com_port = pty.SlavePath();
    DeviceConnector device(ctx);
    device.ArmCountdown(c.startTimeSec, kNeverFires);
    EXPECT_EQ(TicksUntil(device, [&] { return device.Box().IsOpen(); }), c.tick)
        << "start_time_sec " << c.startTimeSec;
    // A successful open stops the countdown and starts the tray animation.
    EXPECT_FALSE(device.CountdownRunning()) << "start_time_sec " << c.startTimeSec;
    EXPECT_TRUE(ctx.trayAnimated);
  }
}

TEST(DeviceCountdownTest, FailedOpenIsRetriedOnTheSeventhTick) {
  FakeServerContext ctx;
  // A path that does not exist makes the first open fail.
  ctx.settings.com_port = "/dev/ringhub-no-such-port";
  DeviceConnector device(ctx);
  device.ArmCountdown(1, kNeverFires);
  device.timConnectTimer();
  EXPECT_EQ(ctx.LastTitle().text, kPortFailed);
  EXPECT_EQ(ctx.LastTitle().colour, colours::kRed);
  EXPECT_FALSE(ctx.trayAnimated);
  EXPECT_TRUE(device.CountdownRunning());
  // After a failure the countdown keeps running from 0, which is the state the retry sequence
  // below starts from.
  EXPECT_EQ(device.Countdown(), 0);

  // One silent tick, five counting down, then the next attempt.
  ctx.statuses.clear();
  // The title count is saved to prove that countdown ticks change only the status line, never the
  // title.
  const std::size_t titlesBefore = ctx.titles.size();
  // Of the six ticks, the first shows nothing and the next five show 5 down to 1.
  for (int tick = 1; tick <= 6; ++tick) device.timConnectTimer();
  std::vector<std::string> shown;
  for (const ShownText& s : ctx.statuses) {
    shown.push_back(s.text);
    EXPECT_EQ(s.colour, colours::kBlue) << s.text;
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"5초 후에 (재)연결합니다.", "4초 후에 (재)연결합니다.",
                                             "3초 후에 (재)연결합니다.", "2초 후에 (재)연결합니다.",
                                             "1초 후에 (재)연결합니다."}));
  EXPECT_EQ(ctx.titles.size(), titlesBefore);

  // The port exists by now: the seventh tick opens it.
  PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  // The new path is set before the seventh tick, so the connector must read com_port from the
  // settings at each attempt.
  ctx.settings.com_port = pty.SlavePath();
  device.timConnectTimer();
  EXPECT_TRUE(device.Box().IsOpen());
  EXPECT_EQ(ctx.LastTitle().colour, colours::kGreen);
  // A successful open clears the status line.
  EXPECT_EQ(ctx.LastStatus().text, "");
}

TEST(ConnectDeviceTest, EachModelCodeStartsItsSource) {
  struct Case {
    const char* name;
    int autorun, model;
    bool lg, kt;
    std::string title;
    Rgb colour;
    bool tray;
  };
  // model is stored in device_offset. With autorun 0 the result is "not in use" whatever the
  // providers return; 1 and 2 go through StartLgLines, 14 through LoginKt, and only a successful
  // LoginKt animates the tray.
  const std::vector<Case> cases = {
      {"not in use", 0, 3, true, true, "포트가 닫혀 있고 사용 모드가 아닙니다.", colours::kSilver,
       false},
      {"LG fails", 1, 1, false, true, "LG U+ 시스템과 연결에 실패했습니다. 환경 확인",
       colours::kRed, false},
      {"LG starts", 1, 2, true, false, "LG U+ 시스템과 연결 됨", colours::kLightBlue, false},
      {"KT fails", 1, 14, true, false, "KT-CID 시스템과 연결에 실패했습니다. 환경 확인",
       colours::kRed, false},
      {"KT logs in", 1, 14, false, true, "KT-CID 시스템과 연결됨", colours::kGreen, true},
  };
  for (const Case& c : cases) {
    FakeServerContext ctx;
    ctx.settings.autorun = c.autorun;
    ctx.settings.device_offset = c.model;
    // The connector takes ownership of the fake providers through the unique_ptr.
    DeviceConnector device(ctx, std::make_unique<FakeProviders>(c.lg, c.kt));
    device.ArmCountdown(1, kNeverFires);
    device.timConnectTimer();
    EXPECT_EQ(ctx.LastTitle().text, c.title) << c.name;
    EXPECT_EQ(ctx.LastTitle().colour, c.colour) << c.name;
    EXPECT_EQ(ctx.trayAnimated, c.tray) << c.name;
    // Only a failed port open re-arms the countdown.
    EXPECT_FALSE(device.CountdownRunning()) << c.name;
    if (c.model == 1 || c.model == 2) {
      // The "connecting" status is shown first. A successful start adds one more status after it,
      // so it is second from last on success and last on failure.
      EXPECT_EQ(ctx.statuses.end()[c.lg ? -2 : -1].text, "LG U+ 시스템과 연결중 ... ...") << c.name;
    }
  }
}

TEST(ConnectDeviceTest, UnpluggedBoxIsReportedAndReconnectedByTheCountdown) {
  FakeServerContext ctx;
  DeviceConnector device(ctx);
  ctx.device = &device;
  auto first = std::make_unique<PtyPair>();
  ASSERT_TRUE(first->Ok()) << first->Error();
  ctx.settings.com_port = first->SlavePath();
  device.ArmCountdown(1, kNeverFires);
  device.timConnectTimer();
  ASSERT_TRUE(device.Box().IsOpen());
  // On opening, the connector sends one 22-byte short command frame: STX, a space, the letter, 18
  // fill bytes and ETX.
  ASSERT_EQ(SplitFrames(first->ReadBytes(22)).size(), 1u);

  first->Unplug();
  // The unplug is noticed asynchronously, so the test waits for the port to close instead of
  // checking at once.
  ASSERT_TRUE(WaitUntil([&] { return !device.Box().IsOpen(); }));
  EXPECT_EQ(ctx.LastTitle().text, kPortFailed);
  EXPECT_EQ(ctx.LastTitle().colour, colours::kRed);
  EXPECT_FALSE(ctx.trayAnimated);
  // An unplug leaves the same state as a failed open: the countdown is running from 0.
  EXPECT_TRUE(device.CountdownRunning());
  EXPECT_EQ(device.Countdown(), 0);

  // Plugged in again (a new device node, as after a USB replug).
  PtyPair second;
  ASSERT_TRUE(second.Ok()) << second.Error();
  ctx.settings.com_port = second.SlavePath();
  // Reconnecting takes 7 ticks, the same as a retry after a failed open.
  EXPECT_EQ(TicksUntil(device, [&] { return device.Box().IsOpen(); }), 7);
  EXPECT_EQ(ctx.LastTitle().colour, colours::kGreen);
  EXPECT_TRUE(ctx.trayAnimated);
  // The new box is asked who it is, and calls come through.
  ASSERT_EQ(SplitFrames(second.ReadBytes(22)).size(), 1u);
  // A call frame written at the box end must reach the context's dispatched list, which shows that
  // reading works on the new port.
  ASSERT_TRUE(second.Write(BoxFrame('I', "0212345678")));
  EXPECT_TRUE(WaitUntil([&] { return !ctx.dispatched.empty(); }));
}

}  // namespace
