// ktsim [--port N] [--account ID:PASSWORD]... [--answer ID:CODE]... [--ring-every SECONDS]
//       [--numbers A,B,...] [--callee NUMBER] [--pages-port N]
//
// Plays KT's Open API side on 127.0.0.1 for ringhub's KT source (device model 14). Prints
// "listening PORT" once ready. With --ring-every it raises a caller-ID event with result 201
// for the next of --numbers every few seconds to every logged-in control. The member pages
// the control opens are served as small placeholder pages on --pages-port (default 3074, 0
// none), the port of their default addresses.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

#include "tools/ktsim/ktsimulator.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("KT Open API simulator");
  parser.addHelpOption();
  const QCommandLineOption portOption("port", "Port on 127.0.0.1 (default 3071).", "N", "3071");
  const QCommandLineOption accountOption("account", "An account ID:PASSWORD.", "ID:PASSWORD");
  const QCommandLineOption answerOption("answer", "Answer Login of ID with CODE.", "ID:CODE");
  const QCommandLineOption everyOption("ring-every", "Seconds between calls (0: none).", "SECONDS", "0");
  const QCommandLineOption numbersOption("numbers", "Callers, comma separated.", "LIST", "0212345678");
  const QCommandLineOption calleeOption("callee", "The number called.", "NUMBER", "07012345678");
  const QCommandLineOption pagesOption("pages-port", "Port of the member pages (0: none).", "N", "3074");
  parser.addOptions({portOption, accountOption, answerOption, everyOption, numbersOption, calleeOption, pagesOption});
  parser.process(app);

  KtSimulator sim;
  for (const QString& a : parser.values(accountOption)) sim.AddAccount(a.section(':', 0, 0), a.section(':', 1));
  for (const QString& a : parser.values(answerOption)) sim.ForceLoginAnswer(a.section(':', 0, 0), a.section(':', 1).toInt());
  QString error;
  if (!sim.Listen(static_cast<quint16>(parser.value(portOption).toUInt()), &error)) {
    std::fprintf(stderr, "ktsim: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("listening %u\n", sim.Port());
  std::fflush(stdout);
  QObject::connect(&sim, &KtSimulator::loggedIn, [](const QString& id) {
    std::fprintf(stderr, "login %s\n", qPrintable(id));
  });

  // The member pages: any path answers with a page naming it.
  QTcpServer pages;
  const quint16 pagesPort = static_cast<quint16>(parser.value(pagesOption).toUInt());
  if (pagesPort != 0 && !pages.listen(QHostAddress::LocalHost, pagesPort)) {
    std::fprintf(stderr, "ktsim: no member pages: %s\n", qPrintable(pages.errorString()));
  }
  QObject::connect(&pages, &QTcpServer::newConnection, [&pages] {
    while (QTcpSocket* s = pages.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
        const QList<QByteArray> request = s->readLine().split(' ');
        const QByteArray path = request.size() > 1 ? QString::fromUtf8(request[1]).toHtmlEscaped().toUtf8() : QByteArray("/");
        const QByteArray body = "<html><body><h1>KT Open API</h1><p>member page " + path +
                                " (simulated)</p></body></html>";
        s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
      });
    }
  });

  const QStringList numbers = parser.value(numbersOption).split(',', Qt::SkipEmptyParts);
  const int every = parser.value(everyOption).toInt();
  QTimer ring;
  int next = 0;
  if (every > 0 && !numbers.isEmpty()) {
    QObject::connect(&ring, &QTimer::timeout, [&] {
      const QString caller = numbers.at(next++ % numbers.size());
      std::fprintf(stderr, "call from %s\n", qPrintable(caller));
      sim.RaiseCid(caller, parser.value(calleeOption), "201", QString("CL%1").arg(next), QString("MI%1").arg(next));
    });
    ring.start(every * 1000);
  }
  return app.exec();
}
