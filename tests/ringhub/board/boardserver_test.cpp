// The board server over real sockets: the key in the address or the form gives a session
// cookie (HttpOnly, SameSite=Strict, 30 days); a wrong key is refused with a Korean page and,
// tried often, slowed down; the feed refuses a browser without a session, tells one beyond the
// limit that the board is full, and drops a browser that stops reading without holding up the
// others.

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QWebSocket>
#include <memory>
#include <string>
#include <vector>

#include "common/inifile.h"
#include "ringhub/board/boardkey.h"
#include "ringhub/board/boardserver.h"
#include "ringhub/core/ctisettings.h"
#include "tests/support/eventloop.h"
#include "tests/support/programfolder.h"

namespace {

struct Reply {
  int status = 0;
  QByteArray head, body;
  [[nodiscard]] QByteArray Header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n'))
      if (line.toLower().startsWith(name.toLower() + ":"))
        return line.mid(name.size() + 1).trimmed();
    return {};
  }
};

Reply Http(quint16 port, const QByteArray& request) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  socket.write(request);
  QByteArray data;
  Reply reply;
  const bool done = WaitUntil([&] {
    data += socket.readAll();
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0) return false;
    reply.head = data.left(end);
    const int length = reply.Header("Content-Length").toInt();
    if (data.size() < end + 4 + length) return false;
    reply.body = data.mid(end + 4, length);
    return true;
  });
  if (done) reply.status = reply.head.mid(9, 3).toInt();
  return reply;
}

class BoardServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.IsValid());
    folder_.WriteCtiSettings({{"main_port", "3060"}});
    ASSERT_TRUE(RenewBoardKey(folder_.Path(), key_));
    server_ = std::make_unique<BoardServer>(
        folder_.Path(), [this](std::string_view s, std::string_view k, std::string_view d) {
          log_.push_back(std::string(s) + "|" + std::string(k) + "|" + std::string(d));
        });
    ASSERT_TRUE(server_->Start(0, AllowList(), 2));
    port_ = server_->Port();
  }

  QByteArray Login(const std::string& key) {
    const Reply reply =
        Http(port_, "GET /?key=" + QByteArray::fromStdString(key) + " HTTP/1.1\r\nHost: h\r\n\r\n");
    if (reply.status != 303) return {};
    const QByteArray cookie = reply.Header("Set-Cookie");
    return cookie.left(cookie.indexOf(';'));
  }

  std::unique_ptr<QWebSocket> Browser(const QByteArray& cookie, std::vector<QString>* received) {
    auto socket = std::make_unique<QWebSocket>();
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                     [received](const QString& message) { received->push_back(message); });
    QNetworkRequest request(QUrl(QString("ws://127.0.0.1:%1/ws").arg(port_)));
    if (!cookie.isEmpty()) request.setRawHeader("Cookie", cookie);
    socket->open(request);
    return socket;
  }

  testsupport::TempProgramFolder folder_;
  std::string key_;
  std::unique_ptr<BoardServer> server_;
  quint16 port_ = 0;
  std::vector<std::string> log_;
};

TEST_F(BoardServerTest, KeyGivesASessionCookieAndAWrongKeyIsRefusedThenSlowed) {
  const Reply page = Http(port_, "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains("접속 키")) << "the key form without a session";

  const Reply good =
      Http(port_, "GET /?key=" + QByteArray::fromStdString(key_) + " HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_EQ(good.status, 303);
  EXPECT_EQ(good.Header("Location"), "/");
  const QByteArray cookie = good.Header("Set-Cookie");
  for (const char* part : {"HttpOnly", "SameSite=Strict", "Max-Age=2592000", "Path=/"})
    EXPECT_TRUE(cookie.contains(part)) << cookie.toStdString();
  const Reply board =
      Http(port_,
           "GET / HTTP/1.1\r\nHost: h\r\nCookie: " + cookie.left(cookie.indexOf(';')) + "\r\n\r\n");
  EXPECT_TRUE(board.body.contains("/board.js"));

  // The form's way, wrong: a Korean page, 403, logged. Then too many: 429 even for the right key.
  const QByteArray form = "key=wrong-key";
  const QByteArray post =
      "POST /login HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      QByteArray::number(form.size()) + "\r\n\r\n" + form;
  for (int i = 0; i < LoginThrottle::kMaxFailures; ++i) {
    const Reply wrong = Http(port_, post);
    ASSERT_EQ(wrong.status, 403) << i;
    EXPECT_TRUE(wrong.body.contains("접속 키가 맞지 않습니다"));
    EXPECT_TRUE(wrong.Header("Set-Cookie").isEmpty());
  }
  EXPECT_EQ(log_.back(), "127.0.0.1|E|호출판 접속 키가 맞지 않습니다");
  const Reply slowed =
      Http(port_, "GET /?key=" + QByteArray::fromStdString(key_) + " HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(slowed.status, 429);
  EXPECT_TRUE(slowed.body.contains("1분"));
}

TEST_F(BoardServerTest, FeedWantsASessionOfTheCurrentKeyAndHasALimit) {
  server_->SetWelcome([] { return std::vector<QString>{R"({"t":"state"})"}; });
  const QByteArray cookie = Login(key_);
  ASSERT_FALSE(cookie.isEmpty());

  std::vector<QString> none, first, second, third;
  auto stranger = Browser("", &none);
  auto a = Browser(cookie, &first);
  auto b = Browser(cookie, &second);
  ASSERT_TRUE(WaitUntil([&] { return !none.empty() && first.size() == 1 && second.size() == 1; }));
  EXPECT_EQ(none.front(), R"({"t":"login"})");
  EXPECT_EQ(first.front(), R"({"t":"state"})");
  auto c = Browser(cookie, &third);  // beyond the limit of 2
  ASSERT_TRUE(WaitUntil([&] { return !third.empty(); }));
  EXPECT_EQ(third.front(), R"({"t":"full"})");
  EXPECT_EQ(server_->BrowserCount(), 2);

  server_->Broadcast(R"({"t":"ring"})");
  ASSERT_TRUE(WaitUntil([&] { return first.size() == 2 && second.size() == 2; }));

  // A new key: the old cookie opens nothing any more.
  std::string newKey;
  ASSERT_TRUE(RenewBoardKey(folder_.Path(), newKey));
  a.reset();
  ASSERT_TRUE(WaitUntil([&] { return server_->BrowserCount() == 1; }));
  std::vector<QString> stale;
  auto d = Browser(cookie, &stale);
  ASSERT_TRUE(WaitUntil([&] { return !stale.empty(); }));
  EXPECT_EQ(stale.front(), R"({"t":"login"})");
}

TEST_F(BoardServerTest, ABrowserThatStopsReadingIsDroppedAndTheOthersGoOn) {
  const QByteArray cookie = Login(key_);
  ASSERT_FALSE(cookie.isEmpty());
  std::vector<QString> reader;
  auto good = Browser(cookie, &reader);

  // A browser that completes the handshake and then reads nothing.
  QTcpSocket stuck;
  stuck.setReadBufferSize(4096);
  stuck.connectToHost(QHostAddress::LocalHost, port_);
  stuck.write(
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nCookie: " +
      cookie + "\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] { return server_->BrowserCount() == 2; }));

  const QString big = QString(R"({"t":"pad","x":"%1"})").arg(QString(200 * 1024, 'x'));
  int sent = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (sent < 200) {
          server_->Broadcast(big);
          ++sent;
        }
        return server_->BrowserCount() == 1;
      },
      60000))
      << "sent " << sent;
  EXPECT_EQ(log_.back(), "127.0.0.1|X|호출판 화면이 응답하지 않아 끊었습니다");
  ASSERT_TRUE(WaitUntil([&] { return static_cast<int>(reader.size()) == sent; }, 60000));
  EXPECT_EQ(good->state(), QAbstractSocket::ConnectedState);
}

}  // namespace

namespace {

TEST_F(BoardServerTest, AnOversizedRequestIsCutOff) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port_);
  ASSERT_TRUE(socket.waitForConnected(15000));
  socket.write("POST /login HTTP/1.1\r\nHost: h\r\nContent-Length: 1000000000\r\n\r\n");
  const QByteArray chunk(256 * 1024, 'k');
  qint64 sent = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (socket.state() != QAbstractSocket::ConnectedState) return true;
        if (socket.bytesToWrite() < 1024 * 1024 && sent < 64 * 1024 * 1024)
          sent += socket.write(chunk);
        return false;
      },
      60000));
  EXPECT_LT(sent, 64 * 1024 * 1024);
}

}  // namespace
