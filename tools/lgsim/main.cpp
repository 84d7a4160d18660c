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
#include "tools/simstart/simstart.h"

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
  simstart::Command command;
  if (const auto exit = simstart::ParseCommand(reading, argc, argv, 3072, &command)) return *exit;

  QCoreApplication app(argc, argv);
  LgSimulator sim;
  QStringList lines;
  for (const std::string& line : command.given.Values("line")) {
    const QString l = QString::fromStdString(line);
    sim.AddLine(l.section(':', 0, 0), l.section(':', 1, 1), l.section(':', 2, 2));
    lines.append(l.section(':', 0, 0));
  }
  if (!simstart::ListenAndAnnounce(sim, command.port, "lgsim")) return 1;
  QObject::connect(&sim, &LgSimulator::lineLoggedIn, [](const QString& line) {
    std::fprintf(stderr, "line %s logged in\n", qPrintable(line));
  });

  // Calls are played on the --line lines: with none there is nothing to play them on.
  if (lines.isEmpty()) command.everySeconds = 0;
  const simstart::CallTimer calls(command, [&](int n) {
    const QString line = lines.at(n % lines.size());
    const QString& number = command.Number(n);
    const bool dialled = n % 3 == 2;
    if (!(dialled ? sim.Dial(line, number) : sim.Ring(line, number))) return;
    std::fprintf(stderr, "%s %s on line %s\n", dialled ? "dialled" : "call from",
                 qPrintable(number), qPrintable(line));
    QTimer::singleShot(1000, &sim, [&sim, line] { sim.Answer(line); });
    QTimer::singleShot(1000 + 2000 + ((n + 1) % 3) * 1000, &sim,
                       [&sim, line] { sim.Hangup(line); });
  });
  return app.exec();
}
