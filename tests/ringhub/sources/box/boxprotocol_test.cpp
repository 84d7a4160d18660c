// Frame cutting, packets from frames, command frames and the status report, without a port.

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "ringhub/sources/boxprotocol.h"
#include "tests/ringhub/sources/box/serialtesting.h"

namespace {

const QDateTime kNow(QDate(2025, 12, 15), QTime(14, 23, 55));

std::vector<std::string> Feed(box::ReceiveAccumulator& acc, std::string_view bytes) {
  acc.PrepareRead();
  acc.Append(bytes);
  std::vector<std::string> frames;
  while (auto frame = acc.NextFrame()) frames.push_back(*frame);
  return frames;
}

TEST(BoxCommandTest, BothFormats) {
  struct Case {
    char letter;
    std::string argument;
    bool longFormat;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {'P', "", false, std::string("\x02 P") + std::string(18, ' ') + "\x03"},
      {'P', "", true, std::string("\x02 P") + std::string(26, ' ') + "\x03"},
      {'t', "0507", true,
       std::string("\x02 t") + std::string(8, ' ') + "0507" + std::string(14, ' ') + "\x03"},
      {'G', "80", false, std::string("\x02 G") + "80" + std::string(16, ' ') + "\x03"},
      // An argument never makes a frame of a third length.
      {'X', std::string(25, '9'), false, std::string("\x02 X") + std::string(18, '9') + "\x03"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(box::FormatBoxCommand(c.letter, c.argument, c.longFormat), c.expected)
        << c.letter << " '" << c.argument << "' long=" << c.longFormat;
  }
}

TEST(ReceiveAccumulatorTest, CutsFramesInOrderAndKeepsTheRest) {
  box::ReceiveAccumulator acc;
  const std::string a = BoxFrame('I', "0212345678");
  const std::string b = BoxFrame('Z', "A");
  // Noise before a frame is dropped with it; bytes after the last ETX wait.
  EXPECT_EQ(Feed(acc, "junk" + a + "xy" + b +
                          "tail\x02"
                          "1I02"),
            (std::vector<std::string>{a, b}));
  EXPECT_EQ(acc.Pending(),
            "tail\x02"
            "1I02");

  // A frame split across reads comes out once its ETX arrives.
  box::ReceiveAccumulator split;
  EXPECT_TRUE(Feed(split, a.substr(0, 9)).empty());
  EXPECT_EQ(Feed(split, a.substr(9)), std::vector<std::string>{a});
  EXPECT_TRUE(split.Pending().empty());
}

TEST(ReceiveAccumulatorTest, BrokenFramesAndLineNoise) {
  const std::string identity = BoxFrame('P', "WORLD CTI-131");
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> frames;
  };
  const std::vector<Case> cases = {
      // The box reset in the middle of a call frame: its identity must not merge with it.
      {"reset mid-frame",
       std::string("\x02"
                   "1I0212") +
           identity,
       {identity}},
      // A stray zero byte does not cost the frame after it.
      {"zero before frame", std::string("\0", 1) + identity, {identity}},
      {"frame without STX", "1I0212345678\x03", {}},
  };
  for (const Case& c : cases) {
    box::ReceiveAccumulator acc;
    EXPECT_EQ(Feed(acc, c.bytes), c.frames) << c.name;
  }
}

TEST(ReceiveAccumulatorTest, EmptiesWhenFullWithoutAFrame) {
  box::ReceiveAccumulator acc;
  EXPECT_EQ(acc.PrepareRead(), box::kAccumulatorLimit);
  acc.Append("\x02" + std::string(700, 'x'));
  // Never more than fits: what does not fit stays in the port.
  EXPECT_EQ(acc.PrepareRead(), box::kAccumulatorLimit - 701);
  acc.Append(std::string(400, 'y'));
  EXPECT_EQ(acc.Pending().size(), box::kAccumulatorLimit);
  // Full without an ETX: the partial data is given up before the next read.
  EXPECT_EQ(acc.PrepareRead(), box::kAccumulatorLimit);
  EXPECT_TRUE(acc.Pending().empty());
}

// The port hands over at most what the accumulator takes; the rest waits for the next read.
// A frame behind a long run of noise must not be lost with the noise when the accumulator
// fills in the middle of the frame.
TEST(ReceiveAccumulatorTest, AFrameBehindLongNoiseSurvivesAFullAccumulator) {
  const std::string frame = BoxFrame('I', "0212345678");
  // Line noise: printable garbage with the odd stray ETX, never an STX.
  std::string noise;
  for (std::size_t i = 0; i < 3000; ++i)
    noise += (i % 97 == 0) ? '\x03' : static_cast<char>('!' + i % 90);
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{500}, std::size_t{1001}, std::size_t{1002}, std::size_t{1010},
        std::size_t{1021}, std::size_t{1022}, std::size_t{1023}, std::size_t{1030},
        std::size_t{2500}}) {
    box::ReceiveAccumulator acc;
    std::string_view line;
    const std::string stream = noise.substr(0, length) + frame + BoxFrame('I', "01099998888");
    line = stream;
    std::vector<std::string> frames;
    while (!line.empty()) {
      const std::size_t take = std::min(acc.PrepareRead(), line.size());
      acc.Append(line.substr(0, take));
      line.remove_prefix(take);
      while (auto f = acc.NextFrame()) frames.push_back(*f);
    }
    EXPECT_EQ(frames, (std::vector<std::string>{frame, BoxFrame('I', "01099998888")}))
        << length << " bytes of noise";
  }
}

TEST(PacketFromFrameTest, ShortFramesGetTheCurrentTimeLongFramesKeepTheirs) {
  const CallPacket shortPacket = box::PacketFromFrame(BoxFrame('I', "0212345678", {}, '2'), kNow);
  EXPECT_EQ(shortPacket.View().substr(0, 29), std::string("\x02"
                                                          "2I") +
                                                  kFixedPacketTime + "0212345678        ");

  const CallPacket longPacket = box::PacketFromFrame(BoxFrame('m', "0319998888", "11300905"), kNow);
  EXPECT_EQ(longPacket.View().substr(0, 29),
            "\x02"
            "1m113009050319998888        ");

  for (const CallPacket& p : {shortPacket, longPacket}) {
    EXPECT_EQ(p.View().substr(29, 513), std::string(513, ' '));
    EXPECT_EQ(p.bytes[packet::kEtxOffset], kEtx);
    EXPECT_EQ(p.bytes[packet::kNulOffset], '\0');
  }

  // Another length is read in the long layout; what the frame does not reach stays blank.
  const CallPacket odd = box::PacketFromFrame(
      "\x02"
      "1Z1234\x03",
      kNow);
  EXPECT_EQ(odd.View().substr(0, 29),
            "\x02"
            "1Z1234" +
                std::string(22, ' '));
}

TEST(BoxStatusTest, DecodesTheDataField) {
  box::BoxStatus s = box::DecodeBoxStatus("AB1234CD56 01 0    ");
  EXPECT_EQ(s.state, 'A');
  EXPECT_EQ(s.code, 'B');
  EXPECT_EQ(s.valueA, 12);
  EXPECT_EQ(s.valueB, 34);
  EXPECT_EQ(s.mode, 'C');
  EXPECT_EQ(s.modeCode, 'D');
  EXPECT_EQ(s.digitA, 5);
  EXPECT_EQ(s.digitB, 6);
  EXPECT_EQ(std::string({s.flag1, s.flag2, s.flag3, s.flag4}), " 01 ");
  EXPECT_EQ(s.anyActive, '1');

  // Text that is not a number reads as 0; no '1' among the flags means none active.
  s = box::DecodeBoxStatus("Zx1a  m 9?0000");
  EXPECT_EQ(s.valueA, 0);
  EXPECT_EQ(s.valueB, 0);
  EXPECT_EQ(s.digitA, 9);
  EXPECT_EQ(s.digitB, 0);
  EXPECT_EQ(s.anyActive, '0');
}

}  // namespace
