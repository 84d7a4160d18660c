// board_fleet [--idle] PORT COOKIE COUNT: COUNT browsers on the board's feed, all in this
// process and thread. Prints "READY" once all are in, then "RING NUMBER NS" when the last of
// them got the ring message of NUMBER (NS: steady-clock nanoseconds, comparable across
// processes). With --idle the fleet takes only processor time nothing else on the machine
// wants, as browsers on phones and other PCs take none of the server's.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <sched.h>

#include "bench/support/benchcommandline.h"
#include "bench/support/steadyns.h"

int main(int argc, char** argv) {
  BenchCommandLine commandLine(
      "board_fleet", "[--idle] PORT COOKIE COUNT",
      "COUNT browsers on the call board's feed at 127.0.0.1:PORT, logged in with COOKIE; prints\n"
      "READY once all are in and RING NUMBER NS when the last of them holds a call.",
      {{"idle", "", "Run only on processor time nothing else wants."}}, 3);
  if (!commandLine.Parse(argc, argv)) return commandLine.Exit();
  long long port = 0, count64 = 0;
  if (commandLine.Words().size() != 3 || !cli::ToNumber(commandLine.Words()[0], 1, 65535, &port) ||
      !cli::ToNumber(commandLine.Words()[2], 1, 10000, &count64)) {
    commandLine.Refuse("PORT (1-65535), COOKIE and COUNT (1-10000) are needed");
    return commandLine.Exit();
  }
  if (commandLine.Has("idle")) {
    const sched_param param{};
    if (::sched_setscheduler(0, SCHED_IDLE, &param) != 0) std::perror("board_fleet: SCHED_IDLE");
  }
  QCoreApplication app(argc, argv);
  const QString url = QString("ws://127.0.0.1:%1/ws").arg(port);
  const QByteArray cookie = QByteArray::fromStdString(commandLine.Words()[1]);
  const int count = static_cast<int>(count64);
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
