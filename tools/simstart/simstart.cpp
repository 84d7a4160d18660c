#include "tools/simstart/simstart.h"

namespace simstart {

namespace {

cli::Outcome ReadCommand(const cli::Parser& parser, int argc, const char* const argv[],
                         std::string_view defaultPort, Command* command) {
  if (cli::Outcome outcome = parser.Parse(argc, argv, &command->given);
      outcome.kind != cli::Outcome::Run)
    return outcome;
  long long port = 0;
  long long every = 0;
  if (!cli::ToNumber(command->given.Value("port", defaultPort), 0, 65535, &port))
    return parser.Fail("--port: a port from 0 (any free one) to 65535");
  if (!cli::ToNumber(command->given.Value("ring-every", "0"), 0, 86400, &every))
    return parser.Fail("--ring-every: seconds from 0 (none) to 86400");
  command->port = static_cast<quint16>(port);
  command->everySeconds = static_cast<int>(every);
  command->numbers = QString::fromStdString(command->given.Value("numbers", "0212345678"))
                         .split(',', Qt::SkipEmptyParts);
  return {};
}

}  // namespace

std::optional<int> ParseCommand(const cli::Parser& parser, int argc, const char* const argv[],
                                std::string_view defaultPort, Command* command) {
  const cli::Outcome outcome = ReadCommand(parser, argc, argv, defaultPort, command);
  if (outcome.kind == cli::Outcome::Run) return std::nullopt;
  return cli::Report(outcome);
}

void AnnounceListening(quint16 port) {
  std::printf("listening %u\n", port);
  std::fflush(stdout);
}

CallTimer::CallTimer(const Command& command, std::function<void(int)> call) {
  if (command.everySeconds <= 0 || command.numbers.isEmpty()) return;
  QObject::connect(&timer_, &QTimer::timeout, [this, call = std::move(call)] { call(next_++); });
  timer_.start(command.everySeconds * 1000);
}

}  // namespace simstart
