// mcidsim [--port N] [--ports COUNT] [--ring-every SECONDS] [--numbers A,B,...]
//
// Plays the multi-line caller-ID unit on 127.0.0.1 for ringhub (device models 11 and 12).
// Prints "listening PORT" once ready. With --ring-every it rings the unit's ports in turn,
// each ring followed by the caller-ID message of the next of --numbers.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "tools/mcidsim/mcidsimulator.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("Multi-line caller-ID unit simulator");
  parser.addHelpOption();
  const QCommandLineOption portOption("port", "Port on 127.0.0.1 (default 3073).", "N", "3073");
  const QCommandLineOption portsOption("ports", "Telephone lines of the unit (default 4).", "COUNT", "4");
  const QCommandLineOption everyOption("ring-every", "Seconds between calls (0: none).", "SECONDS", "0");
  const QCommandLineOption numbersOption("numbers", "Callers, comma separated.", "LIST", "0212345678");
  parser.addOptions({portOption, portsOption, everyOption, numbersOption});
  parser.process(app);

  McidSimulator sim;
  QString error;
  if (!sim.Listen(static_cast<quint16>(parser.value(portOption).toUInt()), &error)) {
    std::fprintf(stderr, "mcidsim: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("listening %u\n", sim.Port());
  std::fflush(stdout);
  QObject::connect(&sim, &McidSimulator::peerJoined, [] { std::fprintf(stderr, "control linked\n"); });

  const QStringList numbers = parser.value(numbersOption).split(',', Qt::SkipEmptyParts);
  const int ports = std::max(1, std::min(9, parser.value(portsOption).toInt()));
  const int every = parser.value(everyOption).toInt();
  QTimer ring;
  int next = 0;
  if (every > 0 && !numbers.isEmpty()) {
    QObject::connect(&ring, &QTimer::timeout, [&] {
      const int port = next % ports;
      const QString number = numbers.at(next % numbers.size());
      ++next;
      std::fprintf(stderr, "call from %s on port %d\n", qPrintable(number), port);
      sim.RaiseRing(port);
      sim.RaiseCid(port, number);
    });
    ring.start(every * 1000);
  }
  return app.exec();
}
