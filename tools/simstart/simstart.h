#pragma once
// The start-up the provider simulators share: the options that say where a simulator listens
// (--port) and which calls it plays on its own (--ring-every, --numbers), the "listening PORT"
// line that scripts and tests wait for, and the timer that plays those calls.

#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <optional>

#include "common/commandline.h"

namespace simstart {

// A simulator's command line: what it was given, and from that where the simulator listens
// and which calls it plays on its own.
struct Command {
  cli::Given given;
  quint16 port = 0;
  int everySeconds = 0;  // 0: no calls of its own
  QStringList numbers;   // the numbers the calls take in turn

  // The number of the n-th call (from 0).
  [[nodiscard]] const QString& Number(int n) const { return numbers.at(n % numbers.size()); }
};

// Parses the command line and reads --port (`defaultPort` when not given), --ring-every and
// --numbers from it, then the simulator's own numbers through `readMore`. nullopt when the
// simulator is to run; otherwise the exit code, with the usage, the version or the mistake
// printed.
[[nodiscard]] std::optional<int> ParseCommand(
    cli::Reading& line, int argc, const char* const argv[], long long defaultPort, Command* command,
    const std::function<void(cli::Reading&)>& readMore = {});

// Prints "listening PORT" on standard output and flushes it, so that a script reading the
// pipe sees it at once.
void AnnounceListening(quint16 port);

// Listens on 127.0.0.1 at `port` and announces the port taken. False, with the reason on
// standard error after the `program`'s name, when it cannot.
template <typename Simulator>
[[nodiscard]] bool ListenAndAnnounce(Simulator& sim, quint16 port, const char* program) {
  QString error;
  if (!sim.Listen(port, &error)) {
    std::fprintf(stderr, "%s: %s\n", program, qPrintable(error));
    return false;
  }
  AnnounceListening(sim.Port());
  return true;
}

// Plays the calls a command line asks for: `call(n)` for the n-th call (from 0), one every
// command.everySeconds seconds. Nothing is played without a rhythm or without numbers.
class CallTimer final {
 public:
  CallTimer(const Command& command, std::function<void(int)> call);
  CallTimer(const CallTimer&) = delete;
  CallTimer& operator=(const CallTimer&) = delete;

 private:
  QTimer timer_;
  int next_ = 0;
};

}  // namespace simstart
