// A client PC behind a link that drops every packet for a while (a switch restarting, a cable
// pulled and put back) against one that simply stops reading. The blinking client sits in its
// own network namespace, joined to this one by a veth pair; its outage is a firewall table in
// that namespace that drops everything in and out, the links staying up.
//
// The times are the program's own scaled down: a stall limit of a few seconds and an outage of
// more than twice that, so the test runs in seconds. OUTAGE_TEST_FULL=1 runs it at the real
// sizes (30 s stall limit, 60 s outage), which takes about two minutes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <chrono>
#include <memory>
#include <string>

#include "common/clock.h"
#include "ringhub/core/clientserver.h"
#include "tests/support/testclient.h"

namespace {

// Runs a command, its output kept for the message of a failure.
bool Run(const QString& program, const QStringList& args, std::string* why) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    *why = (program + " " + args.join(' ') + ": " + QString::fromUtf8(p.readAll()).trimmed())
               .toStdString();
    return false;
  }
  return true;
}

// A network namespace with one veth link to this one: this side hostAddress, that side
// clientAddress, a /30 of the benchmarking range chosen by the process id.
class BlinkingLink {
 public:
  BlinkingLink() {
    const int pid = static_cast<int>(::getpid());
    name_ = QString("ringhub-outage-%1").arg(pid);
    hostLink_ = QString("rho%1a").arg(pid % 100000);
    clientLink_ = QString("rho%1b").arg(pid % 100000);
    const QString net = QString("198.%1.%2.").arg(18 + ((pid >> 14) & 1)).arg((pid >> 6) & 255);
    hostAddress_ = (net + QString::number((pid & 63) * 4 + 1)).toStdString();
    clientAddress_ = (net + QString::number((pid & 63) * 4 + 2)).toStdString();
  }
  ~BlinkingLink() {
    std::string ignored;
    if (made_) Run("ip", {"netns", "delete", name_}, &ignored);  // takes the veth pair with it
  }
  BlinkingLink(const BlinkingLink&) = delete;
  BlinkingLink& operator=(const BlinkingLink&) = delete;

  bool Make(std::string* why) {
    if (!Run("ip", {"netns", "add", name_}, why)) return false;
    made_ = true;
    const QString host = QString::fromStdString(hostAddress_) + "/30";
    const QString client = QString::fromStdString(clientAddress_) + "/30";
    return Run("ip", {"link", "add", hostLink_, "type", "veth", "peer", "name", clientLink_},
               why) &&
           Run("ip", {"link", "set", clientLink_, "netns", name_}, why) &&
           Run("ip", {"addr", "add", host, "dev", hostLink_}, why) &&
           Run("ip", {"link", "set", hostLink_, "up"}, why) &&
           Run("ip", {"-n", name_, "addr", "add", client, "dev", clientLink_}, why) &&
           Run("ip", {"-n", name_, "link", "set", clientLink_, "up"}, why) &&
           Run("ip", {"-n", name_, "link", "set", "lo", "up"}, why);
  }

  // Every packet in or out of the client's namespace is dropped, or passes again.
  bool Cut(std::string* why) {
    QProcess p;
    p.start("ip", {"netns", "exec", name_, "nft", "-f", "-"});
    p.write(
        "table inet blink {\n"
        "  chain in { type filter hook input priority 0; policy drop; }\n"
        "  chain out { type filter hook output priority 0; policy drop; }\n"
        "}\n");
    p.closeWriteChannel();
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
      return true;
    *why = "nft: " + QString::fromUtf8(p.readAllStandardError()).toStdString();
    return false;
  }
  bool Mend(std::string* why) {
    return Run("ip", {"netns", "exec", name_, "nft", "delete", "table", "inet", "blink"}, why);
  }

  // A client connected from inside the namespace: its socket is made there (this thread joins
  // the namespace for the moment), and works from here like any other.
  std::unique_ptr<TestClient> Connect(quint16 port) {
    const int here = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = ::open(("/run/netns/" + name_.toStdString()).c_str(), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<TestClient> client;
    if (here >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0) {
      client = std::make_unique<TestClient>(port, TestClient::Reading::Continuously,
                                            clientAddress_.c_str(), 0, hostAddress_.c_str());
      if (::setns(here, CLONE_NEWNET) != 0)
        std::abort();  // the test's own sockets would land there
    }
    if (here >= 0) ::close(here);
    if (there >= 0) ::close(there);
    return client;
  }

  [[nodiscard]] const std::string& ClientAddress() const { return clientAddress_; }

 private:
  QString name_, hostLink_, clientLink_;
  std::string hostAddress_, clientAddress_;
  bool made_ = false;
};

CallPacket Packet(int sequence) {
  CallPacket p = CallPacket::Blank('1', 'I');
  PutText(p, packet::kNumberOffset, packet::kNumberLength, "0212345678");
  PutText(p, packet::kReservedOffset, packet::kReservedLength, std::to_string(sequence));
  return p;
}

std::string Packets(int count) {
  std::string all;
  for (int n = 1; n <= count; ++n) all += Packet(n).View();
  return all;
}

bool Listed(const ClientServer& server, const std::string& address) {
  for (const ConnectionRow& row : server.Rows())
    if (row.rmIp == address) return true;
  return false;
}

TEST(ClientOutageTest, ALinkThatDropsEverythingKeepsItsClientWhileANonReaderIsDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace (ip netns, nft)";
  const bool full = qEnvironmentVariable("OUTAGE_TEST_FULL") == "1";
  const std::chrono::milliseconds stallLimit =
      full ? ClientServer::kDefaultStallLimit : std::chrono::seconds(3);
  const std::chrono::milliseconds outage =
      full ? std::chrono::seconds(60) : std::chrono::seconds(8);

  BlinkingLink link;
  std::string why;
  if (!link.Make(&why))
    GTEST_SKIP() << "this system cannot make a network namespace with a veth link: " << why;

  SystemClock clock;
  ClientServer server(clock, [](std::string_view, std::string_view, std::string_view) {});
  server.SetQueueLimits(ClientServer::kDefaultQueueBytes, stallLimit);
  ASSERT_TRUE(server.Open(0));
  auto blinking = link.Connect(server.Port());
  ASSERT_TRUE(blinking && blinking->Connected());
  auto stopped =
      std::make_unique<TestClient>(server.Port(), TestClient::Reading::OnPump, "127.0.0.1", 8192);
  ASSERT_TRUE(WaitUntil([&] { return server.Rows().size() == 2; }));

  int sent = 0;
  server.BroadcastCallPacket(Packet(++sent));
  ASSERT_TRUE(blinking->WaitForBytes(kCallPacketSize));
  ASSERT_TRUE(link.Cut(&why)) << why;

  // Calls go on coming in, one every half second, through the outage; the client that stopped
  // reading gets more than its receive buffer takes at once.
  for (int i = 0; i < 40; ++i) server.BroadcastCallPacket(Packet(++sent));
  QElapsedTimer elapsed;
  elapsed.start();
  qint64 stoppedGoneAt = -1;
  while (elapsed.elapsed() < outage.count()) {
    WaitUntil([&] { return false; }, 500);
    server.BroadcastCallPacket(Packet(++sent));
    if (stoppedGoneAt < 0 && !Listed(server, "127.0.0.1")) stoppedGoneAt = elapsed.elapsed();
    ASSERT_TRUE(Listed(server, link.ClientAddress()))
        << "dropped " << elapsed.elapsed() << " ms into the outage";
  }
  EXPECT_GE(stoppedGoneAt, stallLimit.count() - 1000);
  EXPECT_GE(stoppedGoneAt, 0) << "the client that stopped reading is still listed";
  ASSERT_TRUE(link.Mend(&why)) << why;

  // Back: everything sent, whole and in order, the client still listed. TCP resends at its
  // next retransmission, at most about as long again as the outage lasted.
  ASSERT_TRUE(WaitUntil(
      [&] { return blinking->Data().size() >= static_cast<std::size_t>(sent) * kCallPacketSize; },
      static_cast<int>(outage.count()) + 60000))
      << blinking->Data().size() / kCallPacketSize << " of " << sent;
  EXPECT_EQ(blinking->Data(), Packets(sent));
  EXPECT_TRUE(Listed(server, link.ClientAddress()));
  EXPECT_FALSE(Listed(server, "127.0.0.1"));
  ASSERT_TRUE(stopped->WaitForEnd());
}

}  // namespace
