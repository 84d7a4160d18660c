// lgsim [--port N] [--line NUMBER:PASSWORD:EXTENSION]... [--ring-every SECONDS]
//       [--numbers A,B,...]
//
// Plays LG U+'s centrex side on 127.0.0.1 for ringhub's LG U+ lines (device models 1 and 2).
// Prints "listening PORT" once ready. With --ring-every it plays one call every few seconds
// on the logged-in lines in turn: every third call is dialled by the line, the others ring
// in; each is answered after a second and ends two to four seconds later.

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "common/commandline.h"
#include "tools/lgsim/lgsimulator.h"

int main(int argc, char* argv[]) {
  cli::Reading reading(cli::Parser(
      "lgsim",
      {"[--port N] [--line NUMBER:PASSWORD:EXTENSION]... [--ring-every SECONDS] [--numbers "
       "A,B,...]"},
      "LG U+ centrex Open API simulator on 127.0.0.1. Prints \"listening PORT\" once ready.",
      {
          {"port", "N", "Port on 127.0.0.1 (default 3072; 0: any free port)."},
          {"line", "LINE", "A line NUMBER:PASSWORD:EXTENSION (repeatable).", false, true},
          {"ring-every", "SECONDS", "Seconds between calls (0: none)."},
          {"numbers", "LIST", "Callers and dialled numbers, comma separated."},
      }));
  if (!reading.Parse(argc, argv)) return reading.Exit();
  const long long port =
      reading.Number("port", 3072, 0, 65535, "a port from 0 (any free one) to 65535");
  const long long every =
      reading.Number("ring-every", 0, 0, 86400, "seconds from 0 (none) to 86400");
  if (!reading.Valid()) return reading.Exit();
  const cli::Given& given = reading.Options();

  QCoreApplication app(argc, argv);
  LgSimulator sim;
  QStringList lines;
  for (const std::string& line : given.Values("line")) {
    const QString l = QString::fromStdString(line);
    sim.AddLine(l.section(':', 0, 0), l.section(':', 1, 1), l.section(':', 2, 2));
    lines.append(l.section(':', 0, 0));
  }
  QString error;
  if (!sim.Listen(static_cast<quint16>(port), &error)) {
    std::fprintf(stderr, "lgsim: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("listening %u\n", sim.Port());
  std::fflush(stdout);
  QObject::connect(&sim, &LgSimulator::lineLoggedIn,
                   [](const QString& line) { std::fprintf(stderr, "line %s logged in\n", qPrintable(line)); });

  const QStringList numbers = QString::fromStdString(given.Value("numbers", "0212345678")).split(',', Qt::SkipEmptyParts);
  QTimer ring;
  int next = 0;
  if (every > 0 && !numbers.isEmpty() && !lines.isEmpty()) {
    QObject::connect(&ring, &QTimer::timeout, [&] {
      const QString line = lines.at(next % lines.size());
      const QString number = numbers.at(next % numbers.size());
      const bool dialled = next % 3 == 2;
      ++next;
      if (!(dialled ? sim.Dial(line, number) : sim.Ring(line, number))) return;
      std::fprintf(stderr, "%s %s on line %s\n", dialled ? "dialled" : "call from", qPrintable(number),
                   qPrintable(line));
      QTimer::singleShot(1000, &sim, [&sim, line] { sim.Answer(line); });
      QTimer::singleShot(1000 + 2000 + (next % 3) * 1000, &sim, [&sim, line] { sim.Hangup(line); });
    });
    ring.start(static_cast<int>(every) * 1000);
  }
  return app.exec();
}
