/*
 * Tests the server's start-up, incoming-call dispatch and shutdown using ServerFixture, whose
 * clock gives every log line the same time. Call packets go to connected TCP clients, the device,
 * the receive list, and a store whose fake factory records its lookups and inserts in a shared
 * StoreJournal. A latch holds one fake lookup open to show that a slow store does not delay
 * delivery of the next call. Tests read the store's journal only after FormDestroy, once the
 * recorder has finished.
 */
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <condition_variable>

#include "common/clock.h"
#include "ringhub/core/callpipeline.h"
#include "tests/support/serverfixture.h"

namespace {

using namespace ringhubtest;

// Copies the whole kCallPacketSize bytes, including the final NUL, so it can be compared with what
// a client received.
QByteArray Bytes(const CallPacket& packet) { return QByteArray(packet.data(), kCallPacketSize); }

class ServerTest : public ServerFixture {};

TEST_F(ServerTest, StartUpLogsInOrder) {
  // With autorun 0 the client server stays closed and the device gets no countdown, as the last
  // checks confirm.
  WriteSettings({{"autorun", "0"}});
  Start();
  const auto& lines = server_->Log().LogLines();
  const std::string equals(72, '='), dashes(72, '-');
  const std::string titles = std::string(12, ' ') + "소속." + std::string(4, ' ') + "상담자" +
                             "  내선 " + std::string(12, ' ') + "직통 " + std::string(14, ' ') +
                             "아이디";
  const std::vector<std::string> expected = {
      "   1. < 시작 >            . *. 2025/15/12  02:23:55 PM",
      "   2. DB:                 . *. " + server_->Address().database_address_path +
          "/sivarodb.fdb",
      "   3.                     . . \r\n",
      "   4.                     . . " + equals,
      "   5.                     . . 상담자별 내선 정보 리스트",
      "   6.                     . . " + equals,
      "   7.                     . . " + titles,
      "   8.                     . . " + dashes,
      "   9.                     . . " + dashes,
      "  10.                     . . \r\n",
  };
  // The lines are copied into a vector so the whole list can be compared in one check.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), expected);
  ASSERT_EQ(server_->Log().ReceiveLines().size(), 1u);
  EXPECT_EQ(server_->Log().ReceiveLines().front(),
            "2025/15/12  02:23:55 PM [< CTI SERVER START >]");

  // autorun 0: no client server, no device countdown, the title as it was.
  EXPECT_FALSE(server_->Clients().IsActive());
  EXPECT_TRUE(device_->countdowns.empty());
  EXPECT_EQ(server_->TitleText(), RinghubServer::kInitialTitle);
  EXPECT_EQ(server_->TitleColour(), colours::kSilver);
  // The address panel shows the local address followed by port 3060.
  EXPECT_EQ(server_->AddressPanelText(), server_->LocalAddress() + ":3060");
}

TEST_F(ServerTest, AutorunOpensTheClientServerAndArmsTheDevice) {
  struct Case {
    int model;
    bool showsWindowOnce;
  };
  // Models 11 and 12 raise showAndHideOnce once; models 3 and 14 never do.
  for (const Case c : {Case{3, false}, Case{11, true}, Case{12, true}, Case{14, false}}) {
    auto keys = RunningSettings();
    keys["device_offset"] = std::to_string(c.model);
    keys["start_time_sec"] = "15";
    keys["kt_id"] = "agency01";
    keys["lg_uplus_use1"] = "1";
    keys["lg_uplus_no1"] = "070-1234-5678";
    keys["lg_uplus_keyno1"] = "101";
    keys["lg_uplus_use2"] = "0";
    keys["lg_uplus_no2"] = "070-2222-3333";
    WriteSettings(keys);
    // The server is built by hand instead of through Start so the spy is attached before
    // FormCreate emits showAndHideOnce.
    server_ = std::make_unique<RinghubServer>(Folder(), clock_, removable_);
    auto device = std::make_unique<FakeDevice>();
    device_ = device.get();
    server_->SetDevice(std::move(device));
    QSignalSpy shown(server_.get(), &RinghubServer::showAndHideOnce);
    server_->FormCreate();

    EXPECT_TRUE(server_->Clients().IsActive()) << c.model;
    EXPECT_EQ(server_->Clients().Port(), port_) << c.model;
    // Exactly one countdown is armed, and its first value is start_time_sec.
    EXPECT_EQ(device_->countdowns, (std::vector<std::pair<int, int>>{{15, 1000}})) << c.model;
    EXPECT_EQ(shown.count(), c.showsWindowOnce ? 1 : 0) << c.model;
    EXPECT_EQ(server_->KtIdShown(), "agency01");
    const auto& rows = server_->LgLines();
    EXPECT_EQ(rows[1].useColour, colours::kBlack);
    EXPECT_EQ(rows[1].telno, "070-1234-5678");
    EXPECT_EQ(rows[1].keyno, "101");
    EXPECT_EQ(rows[2].useColour, colours::kSilver);
    EXPECT_EQ(rows[2].telno, "070-2222-3333");
    EXPECT_EQ(rows[3].useColour, colours::kSilver);
    // Destroying the server releases port_ before the next case opens it again.
    server_.reset();
  }
}

TEST_F(ServerTest, IncomingCallGoesToClientsRecorderDeviceAndReceiveList) {
  WriteSettings(RunningSettings());
  auto journal = std::make_shared<StoreJournal>();
  Start(FakeStoreFactory(journal));
  auto first = Connect();
  auto second = Connect();

  CallPacket shortNumber = MakeRingPacket("12", clock_.Now());
  CallPacket call = MakeRingPacket("0212345678", clock_.Now());
  // The last byte is made blank; the clients must still receive it as NUL, as the expected bytes
  // below show.
  call.bytes[packet::kNulOffset] = ' ';  // builders may leave the last byte blank
  // The two-digit number is dispatched first but reaches no client, no device and no store.
  server_->DispatchCallPacket(shortNumber, clock_.Now());
  server_->DispatchCallPacket(call, clock_.Now());

  QByteArray expected = Bytes(call);
  expected[static_cast<int>(packet::kNulOffset)] = '\0';
  // Only the second call reaches the clients; the first one left no bytes before it.
  ASSERT_TRUE(WaitUntil(
      [&] { return first->Received().size() >= 544 && second->Received().size() >= 544; }));
  EXPECT_EQ(first->Received(), expected);
  EXPECT_EQ(second->Received(), expected);
  ASSERT_EQ(device_->commands.size(), 1u);
  EXPECT_EQ(device_->commands[0].letter, 'I');
  EXPECT_EQ(device_->commands[0].argument, "");
  EXPECT_EQ(server_->Log().ReceiveLines().back(), "2025/15/12  02:23:55 PM [02)1234-5678]");
  // Two receive lines: the start-up line and the one valid call.
  EXPECT_EQ(server_->Log().ReceiveLines().size(), 2u);
  EXPECT_EQ(server_->Settings().cti_is_memory, 1);

  server_->FormDestroy();
  // Read only after FormDestroy, when the recorder has finished; only the valid call was inserted.
  const auto rows = journal->Read([](StoreJournal& j) { return j.inserted; });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].TELNO, "02)1234-5678");
}

TEST_F(ServerTest, OtherLettersGoToTheDeviceOnly) {
  WriteSettings(RunningSettings());
  auto journal = std::make_shared<StoreJournal>();
  Start(FakeStoreFactory(journal));
  auto client = Connect();

  // Letter 'Z' goes only to the device, which receives its last byte turned to NUL. Only the ring
  // packet that follows reaches the client (letter 'I' at byte 2) and the store.
  CallPacket status = CallPacket::Blank('1', 'Z');
  PutText(status, packet::kNumberOffset, packet::kNumberLength, "0212345678");
  status.bytes[packet::kNulOffset] = ' ';
  server_->DispatchCallPacket(status, clock_.Now());
  server_->DispatchCallPacket(MakeRingPacket("0311234567", clock_.Now()), clock_.Now());

  ASSERT_EQ(device_->letters.size(), 1u);
  EXPECT_EQ(device_->letters[0].Letter(), 'Z');
  EXPECT_EQ(device_->letters[0].bytes[packet::kNulOffset], '\0');
  EXPECT_EQ(server_->Settings().cti_is_memory, 1);
  ASSERT_TRUE(WaitUntil([&] { return client->Received().size() >= 544; }));
  EXPECT_EQ(client->Received().size(), 544);
  EXPECT_EQ(client->Received()[2], 'I');
  server_->FormDestroy();
  EXPECT_EQ(journal->Read([](StoreJournal& j) { return j.inserted.size(); }), 1u);
}

// Holds the store's lookup until the test opens it.
struct Latch {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void Wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return open; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
};

TEST_F(ServerTest, ASlowDatabaseDoesNotHoldUpTheNextCall) {
  WriteSettings(RunningSettings());
  auto journal = std::make_shared<StoreJournal>();
  auto latch = std::make_shared<Latch>();
  StoreScript script;
  // Runs on the store's lookup thread and blocks there until the latch opens, then reports an
  // unknown caller.
  script.lookup = [latch](CallerInfo& info, std::string_view) {
    latch->Wait();
    info = CallerInfo{};
    info.NAME = "미확인";
    return false;
  };
  Start(FakeStoreFactory(journal, script));
  auto client = Connect();

  server_->DispatchCallPacket(MakeRingPacket("0212345678", clock_.Now()), clock_.Now());
  // Waiting until the first lookup has started ensures it is hanging when the second call is
  // dispatched.
  ASSERT_TRUE(WaitUntil(
      [&] { return journal->Read([](StoreJournal& j) { return j.lookups.size(); }) == 1; }));
  // The first call's lookup hangs; the second call reaches the client all the same.
  server_->DispatchCallPacket(MakeRingPacket("0311234567", clock_.Now()), clock_.Now());
  // The result is kept and the latch opened before the assertion, so a failure still releases the
  // blocked lookup.
  const bool delivered = WaitUntil([&] { return client->Received().size() >= 2 * 544; });
  EXPECT_EQ(server_->Log().ReceiveLines().size(), 3u);
  latch->Open();
  ASSERT_TRUE(delivered);

  server_->FormDestroy();
  const auto rows = journal->Read([](StoreJournal& j) { return j.inserted; });
  // Both calls are inserted, in dispatch order, even though the first one's lookup was held.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].TELNO, "02)1234-5678");
  EXPECT_EQ(rows[1].TELNO, "031) 123-4567");
}

TEST_F(ServerTest, ShutdownClosesDatabaseThenClientsThenDevice) {
  WriteSettings(RunningSettings());
  auto journal = std::make_shared<StoreJournal>();
  Start(FakeStoreFactory(journal));
  auto client = Connect();
  server_->DispatchCallPacket(MakeRingPacket("0212345678", clock_.Now()), clock_.Now());

  bool clientsClosedFirst = false;
  int disconnectsFirst = 0;
  // onStop records the state at the moment the device stops: the clients must already be closed
  // and unlisted, and the store disconnected exactly once.
  device_->onStop = [&] {
    clientsClosedFirst = !server_->Clients().IsActive() && server_->Clients().Rows().empty();
    disconnectsFirst = journal->Read([](StoreJournal& j) { return j.disconnects; });
  };
  server_->FormDestroy();
  server_->FormDestroy();  // a second time does nothing
  EXPECT_EQ(device_->stops, 1);
  EXPECT_TRUE(clientsClosedFirst);
  EXPECT_EQ(disconnectsFirst, 1);
  EXPECT_EQ(journal->Read([](StoreJournal& j) { return j.inserted.size(); }), 1u);
}

}  // namespace
