#include "ringhub/core/clientserver.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fakeclock.h"
#include "tests/support/testclient.h"

namespace {

struct LogLine {
  std::string subject, kind, detail;
  friend bool operator==(const LogLine&, const LogLine&) = default;
  friend std::ostream& operator<<(std::ostream& os, const LogLine& l) {
    return os << '{' << l.subject << " | " << l.kind << " | " << l.detail << '}';
  }
};

const std::string kConnected = "연결 되었습니다.";
const std::string kDisconnected = "접속이 종료 되었습니다 !";

// Packets carry their sequence number in the reserved field so streams can be checked for
// order and alignment.
CallPacket Packet(int sequence) {
  CallPacket p = CallPacket::Blank('1', 'I');
  PutText(p, packet::kNumberOffset, packet::kNumberLength, "0212345678");
  PutText(p, packet::kReservedOffset, packet::kReservedLength, std::to_string(sequence));
  return p;
}

// Every whole record of `stream` is a framed packet, numbered on from `first`.
::testing::AssertionResult WholeRecordsInOrder(const std::string& stream, int first = 1) {
  for (std::size_t i = 0; i + kCallPacketSize <= stream.size(); i += kCallPacketSize) {
    CallPacket p;
    std::copy_n(stream.data() + i, kCallPacketSize, p.bytes.begin());
    const auto index = static_cast<int>(i / kCallPacketSize);
    if (p.bytes[0] != kStx || p.bytes[packet::kEtxOffset] != kEtx ||
        p.bytes[packet::kNulOffset] != 0)
      return ::testing::AssertionFailure() << "record " << index << " is misframed";
    const std::string sequence =
        GetPacketField(p, packet::kReservedOffset, packet::kReservedLength);
    if (sequence != std::to_string(first + index))
      return ::testing::AssertionFailure() << "record " << index << " carries " << sequence;
  }
  return ::testing::AssertionSuccess();
}

class ClientServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Open(0));
    port_ = server_.Port();
  }

  std::unique_ptr<TestClient> Connect(const char* bindAddress = "127.0.0.1",
                                      int receiveBuffer = 0) {
    const std::size_t before = server_.Rows().size();
    auto client = std::make_unique<TestClient>(port_, TestClient::Reading::OnPump, bindAddress,
                                               receiveBuffer);
    EXPECT_TRUE(client->Connected()) << bindAddress;
    EXPECT_TRUE(WaitUntil([&] { return server_.Rows().size() == before + 1; })) << bindAddress;
    return client;
  }

  // Log lines written since `from`.
  std::vector<LogLine> LogSince(std::size_t from) const {
    return {log_.begin() + static_cast<std::ptrdiff_t>(from), log_.end()};
  }

  FakeClock clock_{QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9))};
  std::vector<LogLine> log_;
  ClientServer server_{clock_, [this](std::string_view s, std::string_view k, std::string_view d) {
                         log_.push_back({std::string(s), std::string(k), std::string(d)});
                       }};
  quint16 port_ = 0;
};

TEST_F(ClientServerTest, EveryClientGetsEachPacketWhole) {
  auto a = Connect();
  auto b = Connect();
  EXPECT_EQ(server_.ClientCountText(), "2 명");

  server_.BroadcastCallPacket(Packet(1));
  server_.BroadcastCallPacket(Packet(2));

  const std::string expected = std::string(Packet(1).View()) + std::string(Packet(2).View());
  for (TestClient* client : {a.get(), b.get()}) {
    ASSERT_TRUE(client->WaitForBytes(expected.size()));
    EXPECT_EQ(client->Data(), expected);
    EXPECT_EQ(client->Data()[kCallPacketSize - 1], '\0');
  }
}

TEST_F(ClientServerTest, ConnectAndEndAreLoggedAndCounted) {
  struct Case {
    const char* name;
    bool reset;
    std::vector<LogLine> endLines;
  };
  const std::vector<Case> cases = {
      {"orderly close", false, {{"127.0.0.1", "*", kDisconnected}}},
      {"reset",
       true,
       {{"...", "E", "error Code = " + std::to_string(ECONNRESET)},
        {"127.0.0.1", "*", kDisconnected}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QSignalSpy changed(&server_, &ClientServer::rowsChanged);
    const std::size_t mark = log_.size();
    auto client = Connect();
    EXPECT_EQ(LogSince(mark), (std::vector<LogLine>{{"127.0.0.1", "*", kConnected}}));
    ASSERT_EQ(server_.Rows().size(), 1u);
    const ConnectionRow& row = server_.Rows().front();
    EXPECT_EQ(row.rmIp, "127.0.0.1");
    EXPECT_EQ(row.rmTime, "2024/15/03  02:05:09 PM");
    EXPECT_GT(row.rmSocketno, 0);
    EXPECT_EQ(server_.ClientCountText(), "1 명");

    const std::size_t afterConnect = log_.size();
    c.reset ? client->Reset() : client->Close();
    ASSERT_TRUE(WaitUntil([&] { return server_.Rows().empty(); }));
    EXPECT_EQ(LogSince(afterConnect), c.endLines);
    EXPECT_EQ(server_.ClientCountText(), "0 명");
    EXPECT_EQ(changed.count(), 2);
  }
}

TEST_F(ClientServerTest, LocalOrClientByAddress) {
  struct Case {
    const char* from;
    const char* serverAddress;
    const char* gubun;
  };
  const Case cases[] = {
      {"127.0.0.1", "", "LOCAL"},          {"127.0.0.1", "192.168.0.10", "LOCAL"},
      {"127.0.0.2", "", "CLIENT"},         {"127.0.0.2", "192.168.0.10", "CLIENT"},
      {"127.0.0.2", "127.0.0.2", "LOCAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " with server address '" + c.serverAddress + "'");
    server_.SetLocalAddress(c.serverAddress);
    auto client = Connect(c.from);
    ASSERT_EQ(server_.Rows().size(), 1u);
    EXPECT_EQ(server_.Rows().front().rmIp, c.from);
    EXPECT_EQ(server_.Rows().front().rmGubun, c.gubun);
    client->Close();
    ASSERT_TRUE(WaitUntil([&] { return server_.Rows().empty(); }));
  }
}

TEST_F(ClientServerTest, WhatAClientSendsIsReadAndDropped) {
  auto chatty = Connect();
  auto quiet = Connect();

  // Far more than the kernel buffers of an unread connection hold: it only all goes through
  // when the server keeps reading and throwing it away.
  const std::string junk(64 * 1024, 'j');
  constexpr std::size_t kTotal = 16 * 1024 * 1024;
  std::size_t sent = 0;
  ASSERT_TRUE(WaitUntil([&] {
    while (sent < kTotal) {
      const std::size_t n = chatty->SendSome(junk.data(), std::min(junk.size(), kTotal - sent));
      if (n == 0) break;
      sent += n;
    }
    return sent == kTotal;
  })) << sent
      << " bytes of junk went out";

  server_.BroadcastCallPacket(Packet(1));
  for (TestClient* client : {chatty.get(), quiet.get()}) {
    ASSERT_TRUE(client->WaitForBytes(kCallPacketSize));
    EXPECT_EQ(client->Data(), Packet(1).View());
  }
  EXPECT_EQ(server_.Rows().size(), 2u);
}

// A client that stops reading backs up first in the kernel, then in its own queue. It must
// neither hold up the others nor be left with a torn stream.
class SlowClientTest : public ClientServerTest {
 protected:
  // Broadcasts in small batches, letting the readers keep up between them, until the slow
  // client is gone or `limit` packets went out. Returns the number sent.
  int BroadcastWhileReading(const std::vector<TestClient*>& readers, int limit) {
    int sent = 0;
    const std::size_t clients = server_.Rows().size();
    while (sent < limit && server_.Rows().size() == clients) {
      for (int i = 0; i < 32 && sent < limit; ++i) server_.BroadcastCallPacket(Packet(++sent));
      for (TestClient* reader : readers) {
        if (!reader->WaitForBytes(static_cast<std::size_t>(sent) * kCallPacketSize)) return -1;
      }
    }
    return sent;
  }
};

// The client that never reads, the others reading along: it is cut off once its queue would
// pass the byte cap. The others miss nothing and what the slow one got is whole.
TEST_F(SlowClientTest, ANeverReadingClientIsDroppedAtTheByteCapWhileOthersMissNothing) {
  server_.SetQueueLimits(64 * 1024, std::chrono::hours(1));
  const std::size_t mark = log_.size();
  auto slow = Connect("127.0.0.1", 2048);
  auto a = Connect();
  auto b = Connect();

  // Past the system buffers (a few hundred kB) and a 64 kB queue in well under 5,000.
  const int sent = BroadcastWhileReading({a.get(), b.get()}, 50000);
  ASSERT_GT(sent, 0);
  ASSERT_TRUE(WaitUntil([&] { return server_.Rows().size() == 2; }))
      << "still listed after " << sent;
  EXPECT_LT(sent, 5000);

  const auto dropped = std::find_if(log_.begin() + static_cast<std::ptrdiff_t>(mark), log_.end(),
                                    [](const LogLine& l) { return l.kind == "X"; });
  ASSERT_NE(dropped, log_.end());
  EXPECT_EQ(*dropped, (LogLine{"127.0.0.1", "X", "수신 지연으로 강제 종료"}));
  ASSERT_NE(dropped + 1, log_.end());
  EXPECT_EQ(*(dropped + 1), (LogLine{"127.0.0.1", "*", kDisconnected}));

  for (TestClient* reader : {a.get(), b.get()}) {
    ASSERT_TRUE(reader->WaitForBytes(static_cast<std::size_t>(sent) * kCallPacketSize));
    EXPECT_EQ(reader->Data().size(), static_cast<std::size_t>(sent) * kCallPacketSize);
    EXPECT_TRUE(WholeRecordsInOrder(reader->Data()));
  }
  ASSERT_TRUE(slow->WaitForEnd());
  EXPECT_LT(slow->Data().size(), static_cast<std::size_t>(sent) * kCallPacketSize);
  EXPECT_TRUE(WholeRecordsInOrder(slow->Data()));
}

// What the system still holds for a client, sent but not acknowledged by it (the row's key is
// the server's own socket handle).
std::size_t HeldForClient(qintptr handle) {
  int held = 0;
  return ::ioctl(static_cast<int>(handle), SIOCOUTQ, &held) == 0 ? static_cast<std::size_t>(held)
                                                                 : 0;
}

// A client with a small receive buffer that takes no byte while calls wait for it is dropped
// once the stall limit passed on the server's clock, whether the system's buffers still hold
// all it missed or its own queue holds part of it. The stall timer's ticks are driven here,
// one a second of the fake clock.
TEST_F(SlowClientTest, AClientThatTakesNothingIsDroppedAfterTheStallLimit) {
  struct Case {
    const char* name;
    int packets;
  };
  const Case cases[] = {
      {"all of it in the system's buffers", 40},  // 21 kB: more than its receive buffer takes
      {"its queue holding part", 3000},           // 1.6 MB: more than the system's buffers take
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t mark = log_.size();
    auto slow = Connect("127.0.0.1", 8192);
    const qintptr slowHandle = server_.Rows().back().rmSocketno;
    auto reader = Connect();
    const qintptr readerHandle = server_.Rows().back().rmSocketno;

    ASSERT_EQ(BroadcastWhileReading({reader.get()}, c.packets), c.packets);
    // The reader took everything (and said so); calls wait for the slow one.
    ASSERT_TRUE(WaitUntil([&] { return HeldForClient(readerHandle) == 0; }));
    ASSERT_GT(HeldForClient(slowHandle), 0u);

    server_.DropStalledClients();
    int seconds = 0;
    while (server_.Rows().size() == 2 && seconds < 120) {
      clock_.Advance(1);
      ++seconds;
      server_.DropStalledClients();
    }
    ASSERT_EQ(server_.Rows().size(), 1u) << "still listed after " << seconds << " s";
    EXPECT_GE(seconds, 30);
    EXPECT_EQ(server_.Rows().front().rmSocketno, readerHandle);
    EXPECT_EQ(LogSince(mark).back(), (LogLine{"127.0.0.1", "*", kDisconnected}));
    EXPECT_EQ(*(LogSince(mark).end() - 2), (LogLine{"127.0.0.1", "X", "수신 지연으로 강제 종료"}));

    ASSERT_TRUE(slow->WaitForEnd());
    EXPECT_TRUE(WholeRecordsInOrder(slow->Data()));
    // The reader stays and gets the next call.
    server_.BroadcastCallPacket(Packet(c.packets + 1));
    ASSERT_TRUE(reader->WaitForBytes(static_cast<std::size_t>(c.packets + 1) * kCallPacketSize));
    EXPECT_TRUE(WholeRecordsInOrder(reader->Data()));
    reader->Close();
    ASSERT_TRUE(WaitUntil([&] { return server_.Rows().empty(); }));
  }
}

TEST_F(SlowClientTest, CatchesUpInOrderWithinTheBound) {
  server_.SetQueueLimits(64 * 1024 * 1024, std::chrono::hours(1));
  auto slow = Connect("127.0.0.1", 2048);
  auto reader = Connect();

  // More than the kernel buffers of a stalled connection take, so that most of it waits in
  // the server's queue.
  constexpr int kPackets = 12000;
  ASSERT_EQ(BroadcastWhileReading({reader.get()}, kPackets), kPackets);
  ASSERT_TRUE(slow->WaitForBytes(kPackets * kCallPacketSize));
  EXPECT_EQ(slow->Data().size(), kPackets * kCallPacketSize);
  EXPECT_TRUE(WholeRecordsInOrder(slow->Data()));
  EXPECT_EQ(server_.Rows().size(), 2u);
}

// Client PCs that read all the time, each on its own, as the office's do, while a burst of
// calls comes off the line faster than any of them can be scheduled.
class ReadingFleet {
 public:
  ReadingFleet(quint16 port, int count) {
    for (int i = 0; i < count; ++i)
      clients_.push_back(std::make_unique<TestClient>(port, TestClient::Reading::OnPump));
    reader_ = std::thread([this] {
      while (!stop_) {
        std::size_t least = SIZE_MAX;
        for (const auto& client : clients_) {
          client->Pump();
          least = std::min(least, client->Data().size());
          if (client->AtEnd()) ended_ = true;
        }
        least_ = least;
        std::this_thread::yield();
      }
    });
  }
  ~ReadingFleet() { Stop(); }
  [[nodiscard]] bool AllConnected() const {
    return std::all_of(clients_.begin(), clients_.end(),
                       [](const auto& c) { return c->Connected(); });
  }
  // Bytes the client with the fewest holds; any client's end.
  [[nodiscard]] std::size_t Least() const { return least_; }
  [[nodiscard]] bool AnyEnded() const { return ended_; }
  // After the reader stopped.
  [[nodiscard]] const std::vector<std::unique_ptr<TestClient>>& Clients() const { return clients_; }
  void Stop() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }

 private:
  std::vector<std::unique_ptr<TestClient>> clients_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<std::size_t> least_{0};
  std::thread reader_;
};

TEST_F(ClientServerTest, ABurstOfAThousandCallsKeepsEveryReadingClient) {
  constexpr int kClients = 40;
  constexpr int kCalls = 1000;
  ReadingFleet fleet(port_, kClients);
  ASSERT_TRUE(fleet.AllConnected());
  ASSERT_TRUE(WaitUntil([&] { return server_.Rows().size() == kClients; }));

  for (int i = 1; i <= kCalls; ++i) server_.BroadcastCallPacket(Packet(i));
  const std::size_t total = static_cast<std::size_t>(kCalls) * kCallPacketSize;
  ASSERT_TRUE(WaitUntil([&] { return fleet.Least() >= total || fleet.AnyEnded(); }));
  fleet.Stop();
  EXPECT_FALSE(fleet.AnyEnded());
  EXPECT_EQ(server_.Rows().size(), static_cast<std::size_t>(kClients));
  EXPECT_TRUE(
      std::none_of(log_.begin(), log_.end(), [](const LogLine& l) { return l.kind == "X"; }));
  for (const auto& client : fleet.Clients()) {
    EXPECT_EQ(client->Data().size(), total);
    EXPECT_TRUE(WholeRecordsInOrder(client->Data()));
  }
}

TEST_F(ClientServerTest, IPv6LoopbackCountsAsLocal) {
  if (!server_.ListensOnIpv6()) GTEST_SKIP() << "this system gives the listener no IPv6";
  TestClient probe(port_, TestClient::Reading::OnPump, "::1");
  if (!probe.Connected()) GTEST_SKIP() << "::1 cannot be bound here (no IPv6 loopback)";
  ASSERT_TRUE(WaitUntil([&] { return server_.Rows().size() == 1; }));
  EXPECT_EQ(server_.Rows().front().rmIp, "::1");
  EXPECT_EQ(server_.Rows().front().rmGubun, "LOCAL");

  // The same listener still serves IPv4, shown in IPv4 form.
  auto v4 = Connect("127.0.0.1");
  ASSERT_EQ(server_.Rows().size(), 2u);
  EXPECT_EQ(server_.Rows().back().rmIp, "127.0.0.1");
  EXPECT_EQ(server_.Rows().back().rmGubun, "LOCAL");
  server_.BroadcastCallPacket(Packet(1));
  ASSERT_TRUE(probe.WaitForBytes(kCallPacketSize));
  EXPECT_EQ(probe.Data(), Packet(1).View());
}

TEST_F(ClientServerTest, APeerThatFellSilentIsDroppedByKeepAlive) {
  // The program's own times give up on a silent peer within about two minutes.
  {
    auto client = Connect();
    const int fd = static_cast<int>(server_.Rows().front().rmSocketno);
    int on = 0, idle = 0, interval = 0, count = 0;
    socklen_t length = sizeof(int);
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &length), 0);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length), 0);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &length), 0);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, &length), 0);
    EXPECT_NE(on, 0);
    EXPECT_LE(idle + interval * count, 120);
    client->Close();
    ASSERT_TRUE(WaitUntil([&] { return server_.Rows().empty(); }));
  }

  // Shortened, the same mechanism at work on a peer that stops answering.
  server_.SetKeepAlive({std::chrono::seconds(1), std::chrono::seconds(1), 2});
  auto dead = Connect();
  auto alive = Connect();
  const qintptr deadHandle = server_.Rows().front().rmSocketno;
  ASSERT_TRUE(dead->GoSilent());
  ASSERT_TRUE(WaitUntil([&] { return server_.Rows().size() == 1; }, 30000));
  EXPECT_NE(server_.Rows().front().rmSocketno, deadHandle);
  EXPECT_NE(std::find(log_.begin(), log_.end(),
                      LogLine{"...", "E", "error Code = " + std::to_string(ETIMEDOUT)}),
            log_.end());
  // The live client answered its probes and still gets calls.
  server_.BroadcastCallPacket(Packet(1));
  ASSERT_TRUE(alive->WaitForBytes(kCallPacketSize));
  EXPECT_EQ(server_.Rows().size(), 1u);
}

TEST_F(ClientServerTest, ForcedDisconnect) {
  QSignalSpy changed(&server_, &ClientServer::rowsChanged);
  server_.ForceDisconnect(7);  // empty table
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(changed.count(), 0);

  auto client = Connect();
  const qintptr handle = server_.Rows().front().rmSocketno;
  const std::size_t mark = log_.size();
  changed.clear();
  server_.ForceDisconnect(handle + 1000);  // unknown handle
  EXPECT_EQ(log_.size(), mark);
  EXPECT_EQ(changed.count(), 0);

  server_.ForceDisconnect(handle);
  EXPECT_EQ(LogSince(mark), (std::vector<LogLine>{{"127.0.0.1", "X", "강제 종료 시킴"},
                                                  {"127.0.0.1", "*", kDisconnected}}));
  EXPECT_TRUE(server_.Rows().empty());
  EXPECT_EQ(server_.ClientCountText(), "0 명");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(client->WaitForEnd());
  server_.BroadcastCallPacket(Packet(1));  // nothing left to send to
  EXPECT_TRUE(client->Data().empty());
}

TEST_F(ClientServerTest, CloseDropsEveryClient) {
  auto a = Connect();
  auto b = Connect("127.0.0.2");
  const std::size_t mark = log_.size();
  server_.Close();
  EXPECT_FALSE(server_.IsActive());
  EXPECT_TRUE(server_.Rows().empty());
  EXPECT_EQ(LogSince(mark), (std::vector<LogLine>{{"127.0.0.1", "*", kDisconnected},
                                                  {"127.0.0.2", "*", kDisconnected}}));
  EXPECT_TRUE(a->WaitForEnd());
  EXPECT_TRUE(b->WaitForEnd());
  EXPECT_TRUE(server_.Open(0));
}

TEST_F(ClientServerTest, OpenFailsQuietlyOnAPortInUse) {
  ClientServer second(clock_, [this](std::string_view s, std::string_view k, std::string_view d) {
    log_.push_back({std::string(s), std::string(k), std::string(d)});
  });
  EXPECT_FALSE(second.Open(port_));
  EXPECT_FALSE(second.IsActive());
  EXPECT_EQ(second.ClientCountText(), "0 명");
  EXPECT_TRUE(log_.empty());
}

}  // namespace
