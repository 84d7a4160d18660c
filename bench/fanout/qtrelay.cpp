// The acknowledging relay of bench_fanout (relaycore.c) on Qt's event loop, the loop ringhub
// runs on: a notifier for the line and one for the listener, nothing else. Between it and the
// plain relay is what the event loop alone costs a call; between it and ringhub, ringhub's own
// work.
//
//   fanout_qtrelay SERIAL_DEVICE PORT

#include <QCoreApplication>
#include <QSocketNotifier>

#include "bench/fanout/relaycore.h"
#include "bench/support/benchcommandline.h"

int main(int argc, char** argv) {
  BenchCommandLine command("fanout_qtrelay", "SERIAL_DEVICE PORT",
                           "bench_fanout's acknowledging relay on Qt's event loop: box frames "
                           "from the line to every\nclient on the loopback PORT.",
                           {}, 2);
  if (!command.Parse(argc, argv)) return command.Exit();
  if (command.Words().size() != 2) command.Refuse("SERIAL_DEVICE and PORT are needed");
  if (!command.Valid()) return command.Exit();
  QCoreApplication app(argc, argv);
  const int line = relay_open_line(command.Words()[0].c_str());
  const int listener = line < 0 ? -1 : relay_listen(command.Words()[1].c_str());
  if (listener < 0) return 1;
  QSocketNotifier lineReady(line, QSocketNotifier::Read);
  QSocketNotifier clientWaiting(listener, QSocketNotifier::Read);
  QObject::connect(&lineReady, &QSocketNotifier::activated, [line] { relay_read_line(line, 1); });
  QObject::connect(&clientWaiting, &QSocketNotifier::activated,
                   [listener] { relay_accept(listener); });
  return QCoreApplication::exec();
}
