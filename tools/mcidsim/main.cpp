// mcidsim [--port N] [--ports COUNT] [--ring-every SECONDS] [--numbers A,B,...]
//
// Plays the multi-line caller-ID unit on 127.0.0.1 for ringhub (device models 11 and 12).
// Prints "listening PORT" once ready. With --ring-every it rings the unit's ports in turn,
// each ring followed by the caller-ID message of the next of --numbers.

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "common/commandline.h"
#include "tools/mcidsim/mcidsimulator.h"

int main(int argc, char* argv[]) {
  cli::Reading line(cli::Parser(
      "mcidsim", {"[--port N] [--ports COUNT] [--ring-every SECONDS] [--numbers A,B,...]"},
      "Multi-line caller-ID unit simulator on 127.0.0.1. Prints \"listening PORT\" once ready.",
      {
          {"port", "N", "Port on 127.0.0.1 (default 3073; 0: any free port)."},
          {"ports", "COUNT", "Telephone lines of the unit, 1 to 9 (default 4)."},
          {"ring-every", "SECONDS", "Seconds between calls (0: none)."},
          {"numbers", "LIST", "Callers, comma separated."},
      }));
  if (!line.Parse(argc, argv)) return line.Exit();
  const long long port =
      line.Number("port", 3073, 0, 65535, "a port from 0 (any free one) to 65535");
  const long long ports = line.Number("ports", 4, 1, 9, "a number of lines from 1 to 9");
  const long long every = line.Number("ring-every", 0, 0, 86400, "seconds from 0 (none) to 86400");
  if (!line.Valid()) return line.Exit();
  const cli::Given& given = line.Options();

  QCoreApplication app(argc, argv);
  McidSimulator sim;
  QString error;
  if (!sim.Listen(static_cast<quint16>(port), &error)) {
    std::fprintf(stderr, "mcidsim: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("listening %u\n", sim.Port());
  std::fflush(stdout);
  QObject::connect(&sim, &McidSimulator::peerJoined, [] { std::fprintf(stderr, "control linked\n"); });

  const QStringList numbers = QString::fromStdString(given.Value("numbers", "0212345678")).split(',', Qt::SkipEmptyParts);
  QTimer ring;
  int next = 0;
  if (every > 0 && !numbers.isEmpty()) {
    QObject::connect(&ring, &QTimer::timeout, [&] {
      const int port = static_cast<int>(next % ports);
      const QString number = numbers.at(next % numbers.size());
      ++next;
      std::fprintf(stderr, "call from %s on port %d\n", qPrintable(number), port);
      sim.RaiseRing(port);
      sim.RaiseCid(port, number);
    });
    ring.start(static_cast<int>(every) * 1000);
  }
  return app.exec();
}
