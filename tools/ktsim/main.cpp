// ktsim [--port N] [--account ID:PASSWORD]... [--answer ID:CODE]... [--ring-every SECONDS]
//       [--numbers A,B,...] [--callee NUMBER] [--pages-port N]
//
// Plays KT's Open API side on 127.0.0.1 for ringhub's KT source (device model 14). Prints
// "listening PORT" once ready. With --ring-every it raises a caller-ID event with result 201
// for the next of --numbers every few seconds to every logged-in control. The member pages
// the control opens are served as small placeholder pages on --pages-port (default 3074, 0
// none), the port of their default addresses.

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

#include "common/commandline.h"
#include "tools/ktsim/ktsimulator.h"
#include "tools/simstart/simstart.h"

int main(int argc, char* argv[]) {
  cli::Reading line(cli::Parser(
      "ktsim",
      {"[--port N] [--account ID:PASSWORD]... [--answer ID:CODE]... [--ring-every SECONDS]",
       " [--numbers A,B,...] [--callee NUMBER] [--pages-port N]"},
      "KT Open API simulator on 127.0.0.1. Prints \"listening PORT\" once ready.",
      {
          {"port", "N", "Port on 127.0.0.1 (default 3071; 0: any free port)."},
          {"account", "ID:PASSWORD", "An account (repeatable).", false, true},
          {"answer", "ID:CODE", "Answer Login of ID with CODE (repeatable).", false, true},
          {"ring-every", "SECONDS", "Seconds between calls (0: none)."},
          {"numbers", "LIST", "Callers, comma separated."},
          {"callee", "NUMBER", "The number called."},
          {"pages-port", "N", "Port of the member pages (default 3074; 0: none)."},
      }));
  simstart::Command command;
  long long pagesPort = 0;
  if (const auto exit =
          simstart::ParseCommand(line, argc, argv, 3071, &command, [&](cli::Reading& l) {
            pagesPort = l.Number("pages-port", 3074, 0, 65535, "a port from 0 (none) to 65535");
          }))
    return *exit;
  const QString callee = QString::fromStdString(command.given.Value("callee", "07012345678"));

  QCoreApplication app(argc, argv);
  KtSimulator sim;
  for (const std::string& account : command.given.Values("account")) {
    const QString a = QString::fromStdString(account);
    sim.AddAccount(a.section(':', 0, 0), a.section(':', 1));
  }
  for (const std::string& answer : command.given.Values("answer")) {
    const QString a = QString::fromStdString(answer);
    sim.ForceLoginAnswer(a.section(':', 0, 0), a.section(':', 1).toInt());
  }
  if (!simstart::ListenAndAnnounce(sim, command.port, "ktsim")) return 1;
  QObject::connect(&sim, &KtSimulator::loggedIn,
                   [](const QString& id) { std::fprintf(stderr, "login %s\n", qPrintable(id)); });

  // The member pages: any path answers with a page naming it.
  QTcpServer pages;
  if (pagesPort != 0 && !pages.listen(QHostAddress::LocalHost, static_cast<quint16>(pagesPort))) {
    std::fprintf(stderr, "ktsim: no member pages: %s\n", qPrintable(pages.errorString()));
  }
  QObject::connect(&pages, &QTcpServer::newConnection, [&pages] {
    while (QTcpSocket* s = pages.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
        const QList<QByteArray> request = s->readLine().split(' ');
        const QByteArray path = request.size() > 1
                                    ? QString::fromUtf8(request[1]).toHtmlEscaped().toUtf8()
                                    : QByteArray("/");
        const QByteArray body = "<html><body><h1>KT Open API</h1><p>member page " + path +
                                " (simulated)</p></body></html>";
        s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
      });
    }
  });

  const simstart::CallTimer calls(command, [&](int n) {
    const QString& caller = command.Number(n);
    std::fprintf(stderr, "call from %s\n", qPrintable(caller));
    sim.RaiseCid(caller, callee, "201", QString("CL%1").arg(n + 1), QString("MI%1").arg(n + 1));
  });
  return app.exec();
}
