// lgsim [--port N] [--line NUMBER:PASSWORD:EXTENSION]... [--ring-every SECONDS]
//       [--numbers A,B,...]
//
// Plays LG U+'s centrex side on 127.0.0.1 for ringhub's LG U+ lines (device models 1 and 2).
// Prints "listening PORT" once ready. With --ring-every it plays one call every few seconds
// on the logged-in lines in turn: every third call is dialled by the line, the others ring
// in; each is answered after a second and ends two to four seconds later.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "tools/lgsim/lgsimulator.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("LG U+ centrex Open API simulator");
  parser.addHelpOption();
  const QCommandLineOption portOption("port", "Port on 127.0.0.1 (default 3072).", "N", "3072");
  const QCommandLineOption lineOption("line", "A line NUMBER:PASSWORD:EXTENSION.", "LINE");
  const QCommandLineOption everyOption("ring-every", "Seconds between calls (0: none).", "SECONDS", "0");
  const QCommandLineOption numbersOption("numbers", "Callers and dialled numbers, comma separated.", "LIST",
                                         "0212345678");
  parser.addOptions({portOption, lineOption, everyOption, numbersOption});
  parser.process(app);

  LgSimulator sim;
  QStringList lines;
  for (const QString& l : parser.values(lineOption)) {
    sim.AddLine(l.section(':', 0, 0), l.section(':', 1, 1), l.section(':', 2, 2));
    lines.append(l.section(':', 0, 0));
  }
  QString error;
  if (!sim.Listen(static_cast<quint16>(parser.value(portOption).toUInt()), &error)) {
    std::fprintf(stderr, "lgsim: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("listening %u\n", sim.Port());
  std::fflush(stdout);
  QObject::connect(&sim, &LgSimulator::lineLoggedIn,
                   [](const QString& line) { std::fprintf(stderr, "line %s logged in\n", qPrintable(line)); });

  const QStringList numbers = parser.value(numbersOption).split(',', Qt::SkipEmptyParts);
  const int every = parser.value(everyOption).toInt();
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
    ring.start(every * 1000);
  }
  return app.exec();
}
