// board_fleet PORT COOKIE COUNT: COUNT browsers on the board's feed, all in this process and
// thread. Prints "READY" once all are in, then "RING NUMBER NS" when the last of them got the
// ring message of NUMBER (NS: steady-clock nanoseconds, comparable across processes).

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "bench/support/steadyns.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: board_fleet PORT COOKIE COUNT\n");
    return 2;
  }
  const QString url = QString("ws://127.0.0.1:%1/ws").arg(argv[1]);
  const QByteArray cookie = argv[2];
  const int count = std::atoi(argv[3]);
  std::vector<std::unique_ptr<QWebSocket>> browsers;
  std::map<QString, int> got;
  int open = 0;
  for (int i = 0; i < count; ++i) {
    auto socket = std::make_unique<QWebSocket>();
    QObject::connect(socket.get(), &QWebSocket::connected, [&] {
      if (++open == count) std::printf("READY\n"), std::fflush(stdout);
    });
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&](const QString& message) {
      if (!message.startsWith(R"({"t":"ring")") && !message.contains(R"("t":"ring")")) return;
      const QString number =
          QJsonDocument::fromJson(message.toUtf8()).object().value("number").toString();
      if (++got[number] == count) {
        std::printf("RING %s %lld\n", number.toUtf8().constData(),
                    static_cast<long long>(SteadyNs()));
        std::fflush(stdout);
        got.erase(number);
      }
    });
    QObject::connect(socket.get(), &QWebSocket::disconnected, &app,
                     [&] { QCoreApplication::exit(1); });
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Cookie", cookie);
    socket->open(request);
    browsers.push_back(std::move(socket));
  }
  return app.exec();
}
