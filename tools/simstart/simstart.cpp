/*
 * Reads the options every simulator shares, prints the listening line, and plays calls on a timer
 * at the rhythm those options set.
 */
#include "tools/simstart/simstart.h"

namespace simstart {

std::optional<int> ParseCommand(cli::Reading& line, int argc, const char* const argv[],
                                long long defaultPort, Command* command,
                                const std::function<void(cli::Reading&)>& readMore) {
  if (!line.Parse(argc, argv)) return line.Exit();
  const long long port =
      line.Number("port", defaultPort, 0, 65535, "a port from 0 (any free one) to 65535");
  // 86400 seconds is 86,400,000 milliseconds at most, which still fits the int the timer receives.
  const long long every = line.Number("ring-every", 0, 0, 86400, "seconds from 0 (none) to 86400");
  if (readMore) readMore(line);
  // Validity is checked after readMore, so a mistake in the simulator's own options also ends the
  // run with its exit code.
  if (!line.Valid()) return line.Exit();
  command->given = line.Options();
  command->port = static_cast<quint16>(port);
  command->everySeconds = static_cast<int>(every);
  // Empty pieces are dropped: "021,,031" gives two numbers. With no --numbers, the list holds the
  // one default number.
  command->numbers =
      QString::fromStdString(line.Text("numbers", "0212345678")).split(',', Qt::SkipEmptyParts);
  return std::nullopt;
}

void AnnounceListening(quint16 port) {
  std::printf("listening %u\n", port);
  std::fflush(stdout);
}

CallTimer::CallTimer(const Command& command, std::function<void(int)> call) {
  if (command.everySeconds <= 0 || command.numbers.isEmpty()) return;
  // next_ counts up from 0 without bound; Command::Number wraps it over the list. Capturing this
  // is possible because copying is deleted.
  QObject::connect(&timer_, &QTimer::timeout, [this, call = std::move(call)] { call(next_++); });
  timer_.start(command.everySeconds * 1000);
}

}  // namespace simstart
