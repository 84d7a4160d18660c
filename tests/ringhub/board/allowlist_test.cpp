// Who may connect: the list's reading and matching, and the check on both listening ports with
// real connections from 127.0.0.1 (served) and 127.0.0.2 (closed at once, logged).

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <string>
#include <vector>

#include "common/clock.h"
#include "ringhub/board/boardserver.h"
#include "ringhub/core/allowlist.h"
#include "ringhub/core/clientserver.h"
#include "tests/support/eventloop.h"
#include "tests/support/fakeclock.h"
#include "tests/support/programfolder.h"

namespace {

TEST(AllowList, MatchesAddressesAndNetworksOfBothFamilies) {
  struct Case {
    const char* list;
    const char* peer;
    bool allowed;
  };
  const Case cases[] = {
      {"", "203.0.113.9", true},  // empty: everyone
      {"192.168.0.0/24, 10.1.2.3, ::1", "192.168.0.77", true},
      {"192.168.0.0/24, 10.1.2.3, ::1", "192.168.1.77", false},
      {"192.168.0.0/24, 10.1.2.3, ::1", "10.1.2.3", true},
      {"192.168.0.0/24, 10.1.2.3, ::1", "10.1.2.4", false},
      {"192.168.0.0/24, 10.1.2.3, ::1", "::1", true},
      // IPv4 peers of a dual-stack listener arrive mapped into IPv6.
      {"192.168.0.0/24", "::ffff:192.168.0.5", true},
      {"10.1.2.3", "::ffff:10.1.2.4", false},
      {"127.0.0.1", "127.0.0.2", false},
      {"fd00::/8", "fd12::1", true},
      {"fd00::/8", "fe80::1", false},
      {" 10.0.0.0/8 ,, ", "10.200.1.1", true},  // blanks and empty entries
  };
  for (const Case& c : cases) {
    AllowList list;
    ASSERT_TRUE(AllowList::Parse(c.list, list)) << c.list;
    EXPECT_EQ(list.Allows(std::string_view(c.peer)), c.allowed) << c.list << " / " << c.peer;
  }
}

TEST(AllowList, BadEntriesAreNamedAndLetNobodyExtraIn) {
  for (const char* bad : {"192.168.0.0/33", "10.1.2", "office-pc", "10.0.0.1, 1.2.3.4/x"}) {
    AllowList list;
    std::string error;
    EXPECT_FALSE(AllowList::Parse(bad, list, &error)) << bad;
    EXPECT_NE(error.find("주소나 네트워크가 아닙니다"), std::string::npos) << bad;
    EXPECT_TRUE(list.IsEmpty()) << bad;
  }
  // From the file, a mistyped entry is skipped, the rest still hold: no one else is let in.
  const AllowList lenient = AllowList::Lenient("10.1.2, 10.9.9.9");
  EXPECT_TRUE(lenient.Allows(std::string_view("10.9.9.9")));
  EXPECT_FALSE(lenient.Allows(std::string_view("10.1.2.0")));
  EXPECT_FALSE(lenient.Allows(std::string_view("192.0.2.1")));
}

TEST(AllowList, OwnNetworksTakeLoopbackAndTheInterfaces) {
  // Only loopback of both families, and one address outside the test host's networks, are checked.
  // Which interface networks the host really has is not asserted.
  const AllowList own = AllowList::OwnNetworks();
  EXPECT_TRUE(own.Allows(std::string_view("127.0.0.1")));
  EXPECT_TRUE(own.Allows(std::string_view("::1")));
  EXPECT_FALSE(own.Allows(std::string_view("198.51.100.7")));  // documentation range, nobody's LAN
}

// A client bound to `from` connecting to the port; true when the server kept it open long
// enough to be served, false when it was closed.
struct Peer {
  QTcpSocket socket;
  explicit Peer(const char* from, quint16 port) {
    socket.bind(QHostAddress(QString::fromLatin1(from)));
    socket.connectToHost(QHostAddress::LocalHost, port);
  }
};

TEST(AllowListOnPorts, ClientPortClosesAStrangerAndServesTheListed) {
  FakeClock clock;
  std::vector<std::string> log;
  // The log callback joins subject, kind and detail with "|", so one entry can be compared as a
  // single string. Open(0) takes any free port, and Port() reports the one bound.
  ClientServer server(
      clock, [&log](std::string_view subject, std::string_view kind, std::string_view detail) {
        log.push_back(std::string(subject) + "|" + std::string(kind) + "|" + std::string(detail));
      });
  AllowList allow;
  ASSERT_TRUE(AllowList::Parse("127.0.0.1", allow));
  server.SetAllowList(allow);
  ASSERT_TRUE(server.Open(0));

  // A stranger's connection is accepted and then closed by the server. The sign of rejection is
  // the socket going unconnected with no row added, plus a log line of kind X naming its address.
  Peer stranger("127.0.0.2", server.Port());
  ASSERT_TRUE(
      WaitUntil([&] { return stranger.socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_TRUE(server.Rows().empty());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "127.0.0.2|X|허용 목록에 없는 주소라 접속을 끊었습니다");

  // The listed client must show up as exactly one row. A blank call packet broadcast to it must
  // arrive whole, at least 544 bytes, the size the stop test also counts per call.
  Peer listed("127.0.0.1", server.Port());
  ASSERT_TRUE(WaitUntil([&] { return server.Rows().size() == 1; }));
  server.BroadcastCallPacket(CallPacket::Blank('1', 'I'));
  ASSERT_TRUE(WaitUntil([&] { return listed.socket.bytesAvailable() >= 544; }));
}

TEST(AllowListOnPorts, BoardPortClosesAStrangerAndServesTheListed) {
  testsupport::TempProgramFolder folder;
  std::vector<std::string> log;
  BoardServer board(folder.Path(), [&log](std::string_view subject, std::string_view kind,
                                          std::string_view detail) {
    log.push_back(std::string(subject) + "|" + std::string(kind) + "|" + std::string(detail));
  });
  AllowList allow;
  ASSERT_TRUE(AllowList::Parse("127.0.0.1", allow));
  // The board server gets the same single-address list. Port 0 again lets it pick a free port.
  ASSERT_TRUE(board.Start(0, allow, 5));

  // Connection: close, so the server may end the exchange after one answer.
  const QByteArray get = "GET /board.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  Peer stranger("127.0.0.2", board.Port());
  // The TCP connect succeeds even for the stranger; the check happens after accept. An empty
  // readAll once it is closed means no HTTP answer was sent before the close.
  ASSERT_TRUE(stranger.socket.waitForConnected(15000));
  stranger.socket.write(get);
  ASSERT_TRUE(
      WaitUntil([&] { return stranger.socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_TRUE(stranger.socket.readAll().isEmpty());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "127.0.0.2|X|허용 목록에 없는 주소라 호출판 접속을 끊었습니다");

  Peer listed("127.0.0.1", board.Port());
  ASSERT_TRUE(listed.socket.waitForConnected(15000));
  listed.socket.write(get);
  QByteArray answer;
  // Bytes are accumulated until the blank line that ends the headers. Only then is the status line
  // checked for 200.
  ASSERT_TRUE(WaitUntil([&] {
    answer += listed.socket.readAll();
    return answer.contains("\r\n\r\n");
  }));
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
}

}  // namespace
