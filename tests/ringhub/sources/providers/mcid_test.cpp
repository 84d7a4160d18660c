// The multi-line caller-ID unit: its messages as packets, and the whole road from mcidsim to a
// client PC and the activity log.

#include <gtest/gtest.h>

#include "ringhub/sources/mcidsource.h"
#include "tests/ringhub/sources/providers/providertesting.h"
#include "tools/mcidsim/mcidsimulator.h"

namespace {

using namespace providertest;

// A fixed time for the packets; its month, day, hour and minute appear in the header as 12151423.
const QDateTime kNow(QDate(2025, 12, 15), QTime(14, 23, 55));

// A unit message is the port digit, the kind digit and then the parameters, each a type byte, a
// length byte and that many bytes.
std::string Message(char port, char kind, std::string rest) {
  return std::string{port, kind} + rest;
}

// Port 0 gives a header of "1I" and port 1 a '2' in byte 1, with byte 542 holding ETX. A kind
// other than 0, or a message too short to hold a kind, gives no packet.
TEST(McidCallPacket, Layouts) {
  auto packet = McidCallPacket(Message('0', '0',
                                       "\x02\x0a"
                                       "0212345678"),
                               kNow);
  ASSERT_TRUE(packet);
  EXPECT_EQ(std::string(packet->data(), 11),
            "\x02"
            "1I12151423");
  EXPECT_EQ(std::string(packet->data() + 11, 18), "0212345678        ");
  EXPECT_EQ(packet->bytes[542], '\x03');

  packet = McidCallPacket(Message('1', '0',
                                  "\x02\x0a"
                                  "0212345678"),
                          kNow);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->bytes[1], '2');

  EXPECT_FALSE(McidCallPacket(Message('0', '1',
                                      "\x02\x0a"
                                      "0212345678"),
                              kNow));
  EXPECT_FALSE(McidCallPacket("0", kNow));

  // No number parameter: "P"; a length of 0: an empty field.
  packet = McidCallPacket(Message('0', '0',
                                  "\x04\x01"
                                  "O"),
                          kNow);
  EXPECT_EQ(std::string(packet->data() + 11, 18), "P" + std::string(17, ' '));
  // A length byte of 0 needs an explicit size, since a string literal would end at the zero byte.
  packet = McidCallPacket(Message('0', '0', std::string("\x02\x00", 2) + "0212345678"), kNow);
  EXPECT_EQ(std::string(packet->data() + 11, 18), std::string(18, ' '));

  // A length beyond the field or beyond the message takes only what is there.
  packet = McidCallPacket(Message('0', '0', "\x02\x1e" + std::string(30, '7')), kNow);
  // 30 digits meet an 18-byte field: 18 are kept and the next byte is a blank.
  EXPECT_EQ(std::string(packet->data() + 11, 19), std::string(18, '7') + " ");
  // A length of 10 with only four bytes left takes those four.
  packet = McidCallPacket(Message('0', '0',
                                  "\x02\x0a"
                                  "0212"),
                          kNow);
  EXPECT_EQ(std::string(packet->data() + 11, 18), "0212" + std::string(14, ' '));
}

class McidTest : public ProviderServer {
 protected:
  SimThread<McidSimulator> unit_;
};

TEST_F(McidTest, UnitMessagesReachTheClientAndTheLog) {
  ASSERT_TRUE(unit_.Listening());
  WriteSettings({{"device_offset", "11"}, {"mcid_address", unit_.Address()}});
  Start();
  auto client = ConnectClient();
  connector_->ConnectDevice();
  // Messages are raised only once the unit has its one peer, the server's connection.
  ASSERT_TRUE(
      WaitUntil([&] { return unit_.Ask([](McidSimulator& s) { return s.PeerCount(); }) == 1; }));

  unit_.Tell([](McidSimulator& s) {
    s.RaiseMessage(McidSimulator::CidMessage(0, "0212345678", '1'));  // another kind: nothing
    s.RaiseRing(1);
    s.RaiseCid(1, "0212345678");
    s.RaiseDeviceChange();
  });
  // Only the caller-ID message makes a packet, as the later exact size of 544 bytes confirms.
  ASSERT_TRUE(WaitUntil([&] { return client->Received().size() >= 544; }));
  const QByteArray p = client->Received();
  EXPECT_EQ(p.mid(0, 3), QByteArray("\x02"
                                    "2I"));
  EXPECT_EQ(PacketText(p, 11, 18), "0212345678        ");
  ASSERT_TRUE(WaitUntil([&] {
    const auto& lines = server_->Log().LogLines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find(":Sp DeviceChange") != std::string::npos;
    });
  }));
  const auto& lines = server_->Log().LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Ring    ") != std::string::npos && l.find(" from Sp") != std::string::npos;
  }));
  EXPECT_EQ(client->Received().size(), 544);
  // The last received-log line shows the number in its formatted form after a 24-character prefix.
  EXPECT_EQ(server_->Log().ReceiveLines().back().substr(24), "[02)1234-5678]");
}

}  // namespace
