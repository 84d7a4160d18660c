// The box on a real pseudo-terminal: the test writes the box's bytes on the master side and
// reads back what the server sends.

#include <gtest/gtest.h>

#include "ringhub/sources/deviceconnector.h"
#include "tests/ringhub/sources/box/serialtesting.h"
#include "tests/support/pty.h"
#include "tools/boxsim/boxsimulator.h"

namespace {

using Commands = std::vector<std::pair<char, std::string>>;

class SerialBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok()) << pty.Error();
    ctx.settings.com_port = pty.SlavePath();
    ctx.device = &device;
  }

  SerialBox& Box() { return device.Box(); }

  // The next `count` command frames the box receives.
  std::vector<std::string> BoxReceives(std::size_t count) {
    return SplitFrames(
        pty.ReadUntil([count](const std::string& s) { return SplitFrames(s).size() >= count; }));
  }
  Commands BoxCommands(std::size_t count) {
    Commands out;
    for (const std::string& frame : BoxReceives(count)) out.push_back(Command(frame));
    return out;
  }
  // Opens the port and takes the identity request off the line.
  void OpenAndTakeRequest() {
    ASSERT_TRUE(Box().OpenDevicePort());
    ASSERT_EQ(BoxReceives(1).size(), 1u);
  }
  bool WaitForPackets(std::size_t count) {
    return WaitUntil([&] { return ctx.dispatched.size() >= count; });
  }
  static std::string Number(const CallPacket& p) {
    return GetPacketField(p, packet::kNumberOffset, packet::kNumberLength + 1);
  }

  PtyPair pty;
  FakeServerContext ctx;
  DeviceConnector device{ctx};
};

TEST_F(SerialBoxTest, IdentityStartsTheConfigurationAndARepeatedIdentityRestartsIt) {
  ASSERT_TRUE(Box().OpenDevicePort());
  EXPECT_EQ(ctx.LastTitle().text, "포트가 열려 있습니다 (사용중...)");
  EXPECT_EQ(ctx.LastTitle().colour, colours::kGreen);
  // Nothing received yet: the request goes out in the short format.
  const std::vector<std::string> request = BoxReceives(1);
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(request[0], std::string("\x02 P") + std::string(18, ' ') + "\x03");

  struct Case {
    int on, off;
    std::string dial;
  };
  // The second identity arrives before the box could act on the first configuration, as from
  // a box that reset in the middle of it: the whole configuration goes out again.
  for (const Case& c : {Case{80, 80, "8080"}, Case{5, 7, "0507"}}) {
    ctx.settings.dial_ontime = c.on;
    ctx.settings.dial_offtime = c.off;
    ASSERT_TRUE(pty.Write(BoxFrame('P', "WORLD CTI-131")));
    const std::vector<std::string> config = BoxReceives(5);
    Commands commands;
    for (const std::string& frame : config) {
      EXPECT_EQ(frame.size(), 30u) << c.dial;
      commands.push_back(Command(frame));
    }
    EXPECT_EQ(commands, (Commands{{'H', "0"}, {'T', "0"}, {'C', "0"}, {'t', c.dial}, {'m', ""}}))
        << c.dial;
  }
  EXPECT_EQ(ctx.settings.cti_device_in_model, "WORLD CTI-131     ");
}

TEST_F(SerialBoxTest, FramesBecomePacketsInOrderWhetherJoinedOrSplit) {
  OpenAndTakeRequest();
  ASSERT_TRUE(pty.Write("noise" + BoxFrame('I', "0212345678") + BoxFrame('I', "01012345678")));
  ASSERT_TRUE(WaitForPackets(2));
  EXPECT_EQ(Number(ctx.dispatched[0]), "0212345678");
  EXPECT_EQ(Number(ctx.dispatched[1]), "01012345678");
  EXPECT_EQ(std::string(ctx.dispatched[0].data() + 3, 8), kFixedPacketTime);
  // Each call is acknowledged, in the long format from now on.
  EXPECT_EQ(BoxReceives(2),
            std::vector<std::string>(2, std::string("\x02 I") + std::string(26, ' ') + "\x03"));

  // Half a frame waits for the rest; a long frame keeps the box's own time.
  const std::string memoryFrame = BoxFrame('I', "0315551234", "11300905");
  ASSERT_TRUE(pty.Write(memoryFrame.substr(0, 12)));
  ASSERT_TRUE(WaitUntil([&] { return !Box().Accumulator().Pending().empty(); }));
  EXPECT_EQ(ctx.dispatched.size(), 2u);
  ASSERT_TRUE(pty.Write(memoryFrame.substr(12)));
  ASSERT_TRUE(WaitForPackets(3));
  EXPECT_EQ(std::string(ctx.dispatched[2].data() + 3, 8), "11300905");
  EXPECT_EQ(Number(ctx.dispatched[2]), "0315551234");
}

TEST_F(SerialBoxTest, BoxRequestsAreAnswered) {
  ctx.settings.dtmf_gain = 65;  // read when the box asks, not when the port opened
  OpenAndTakeRequest();
  ASSERT_TRUE(pty.Write(BoxFrame('T', "") + BoxFrame('C', "") + BoxFrame('M', "") +
                        BoxFrame('Z', "AB1234CD56") + BoxFrame('m', "0212345678", "12010930") +
                        BoxFrame('Z', "Q") + BoxFrame('m', "0319998888", "12011000") +
                        BoxFrame('q', "")));
  EXPECT_EQ(BoxCommands(5), (Commands{{'G', "65"}, {'T', "0"}, {'C', "0"}, {'I', ""}, {'I', ""}}));
  ASSERT_TRUE(WaitForPackets(8));

  // Memory records: newest first, as the packet text before its terminator.
  ASSERT_EQ(Box().lbCtiMemory().size(), 2u);
  EXPECT_EQ(Box().lbCtiMemory().front().size(), 543u);
  EXPECT_EQ(Box().lbCtiMemory().front().substr(0, 21),
            "\x02"
            "1m120110000319998888");
  EXPECT_EQ(Box().lbCtiMemory().back().substr(3, 18), "120109300212345678");
  // Two status reports: the later one is current, the earlier one previous.
  EXPECT_EQ(Box().CurrentStatus().state, 'Q');
  EXPECT_EQ(Box().PreviousStatus().valueA, 12);
}

TEST_F(SerialBoxTest, MultiLineModelsNeverUseThePort) {
  for (const int model : {11, 12}) {
    ctx.settings.device_offset = 3;
    OpenAndTakeRequest();
    // Even with the port open, no command reaches the box, not even an acknowledgement.
    ctx.settings.device_offset = model;
    Box().SendBoxCommand('I', "");
    ctx.settings.device_offset = 3;
    Box().SendBoxCommand('G', "1");
    const std::vector<std::string> seen = BoxReceives(1);
    ASSERT_EQ(seen.size(), 1u) << model;
    EXPECT_EQ(Command(seen[0]).first, 'G') << model;

    ctx.settings.device_offset = model;
    ctx.settings.cti_is_memory = 0;
    EXPECT_TRUE(Box().OpenDevicePort()) << model;
    EXPECT_FALSE(Box().IsOpen()) << model;
    EXPECT_EQ(ctx.settings.cti_is_memory, 1) << model;
  }
}

TEST_F(SerialBoxTest, HalfAFrameSurvivesCloseAndReopen) {
  OpenAndTakeRequest();
  const std::string frame = BoxFrame('I', "0212345678");
  ASSERT_TRUE(pty.Write(frame.substr(0, 10)));
  ASSERT_TRUE(WaitUntil([&] { return !Box().Accumulator().Pending().empty(); }));

  Box().ClosePort();
  EXPECT_EQ(ctx.LastTitle().text, "포트가 닫혀 있습니다 (사용하지 않음)");
  EXPECT_EQ(ctx.LastTitle().colour, colours::kSilver);
  OpenAndTakeRequest();
  ASSERT_TRUE(pty.Write(frame.substr(10)));
  ASSERT_TRUE(WaitForPackets(1));
  EXPECT_EQ(Number(ctx.dispatched[0]), "0212345678");
}

TEST_F(SerialBoxTest, ACallBehindALongRunOfLineNoiseArrives) {
  OpenAndTakeRequest();
  // Noise that fills the accumulator in the middle of the frame that follows it.
  for (const std::size_t noise : {std::size_t{1002}, std::size_t{1022}}) {
    const std::size_t before = ctx.dispatched.size();
    ASSERT_TRUE(pty.Write(std::string(noise, '~') + BoxFrame('I', "0212345678")));
    ASSERT_TRUE(WaitForPackets(before + 1)) << noise;
    EXPECT_EQ(Number(ctx.dispatched.back()), "0212345678") << noise;
  }
}

TEST_F(SerialBoxTest, OnlyTheNewestMemoryRecordsAreKept) {
  OpenAndTakeRequest();
  const std::size_t total = SerialBox::kMemoryRecordLimit + 50;
  const auto number = [](std::size_t i) { return "0" + std::to_string(2000000000 + i); };
  // In batches the port takes at once, the acknowledgements taken off the line meanwhile.
  for (std::size_t sent = 0; sent < total;) {
    std::string batch;
    for (std::size_t i = 0; i < 100 && sent < total; ++i, ++sent)
      batch += BoxFrame('m', number(sent), "12010930");
    ASSERT_TRUE(pty.Write(batch));
    ASSERT_TRUE(WaitForPackets(sent)) << sent;
    (void)pty.ReadAvailable();
  }
  ASSERT_EQ(Box().lbCtiMemory().size(), SerialBox::kMemoryRecordLimit);
  EXPECT_EQ(Box().lbCtiMemory().front().substr(11, 11), number(total - 1));
  EXPECT_EQ(Box().lbCtiMemory().back().substr(11, 11),
            number(total - SerialBox::kMemoryRecordLimit));
}

TEST_F(SerialBoxTest, MisbehavingBoxStillDeliversEveryCallIntact) {
  BoxSimOptions options;
  options.misbehave = {Misbehaviour::Split, Misbehaviour::Noise, Misbehaviour::NoEtx};
  BoxSimulator sim(options);
  sim.Attach(pty.MasterFd());
  ASSERT_TRUE(Box().OpenDevicePort());
  // Identity and configuration, then calls, each after a broken-off call frame.
  ASSERT_TRUE(WaitUntil([&] { return sim.Received().size() >= 6; }));
  EXPECT_EQ(sim.LastArgument('t'), "8080");
  const std::vector<std::string> numbers = {"0212345678", "01012345678", "0315551234"};
  for (const std::string& n : numbers) sim.Ring(n);
  ASSERT_TRUE(WaitUntil([&] { return ctx.dispatched.size() >= 1 + numbers.size(); }));
  std::vector<std::string> calls;
  for (const CallPacket& p : ctx.dispatched) {
    if (p.Letter() == 'I') calls.push_back(Number(p));
  }
  EXPECT_EQ(calls, numbers);
  EXPECT_EQ(ctx.dispatched.size(), 1 + numbers.size());
  sim.Detach();
}

}  // namespace
