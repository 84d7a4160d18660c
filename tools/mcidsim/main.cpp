// mcidsim [--port N] [--ports COUNT] [--ring-every SECONDS] [--numbers A,B,...]
//
// Plays the multi-line caller-ID unit on 127.0.0.1 for ringhub (device models 11 and 12).
// Prints "listening PORT" once ready. With --ring-every it rings the unit's ports in turn,
// each ring followed by the caller-ID message of the next of --numbers.

#include <QCoreApplication>
#include <cstdio>

#include "common/commandline.h"
#include "tools/mcidsim/mcidsimulator.h"
#include "tools/simstart/simstart.h"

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
  simstart::Command command;
  long long ports = 0;
  if (const auto exit =
          simstart::ParseCommand(line, argc, argv, 3073, &command, [&](cli::Reading& l) {
            ports = l.Number("ports", 4, 1, 9, "a number of lines from 1 to 9");
          }))
    return *exit;

  QCoreApplication app(argc, argv);
  McidSimulator sim;
  if (!simstart::ListenAndAnnounce(sim, command.port, "mcidsim")) return 1;
  QObject::connect(&sim, &McidSimulator::peerJoined,
                   [] { std::fprintf(stderr, "control linked\n"); });

  const simstart::CallTimer calls(command, [&](int n) {
    const int port = static_cast<int>(n % ports);
    const QString& number = command.Number(n);
    std::fprintf(stderr, "call from %s on port %d\n", qPrintable(number), port);
    sim.RaiseRing(port);
    sim.RaiseCid(port, number);
  });
  return app.exec();
}
