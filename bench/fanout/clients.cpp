// fanout_clients: the client PCs of bench_fanout in a process of their own, as the office's
// are on their own PCs. Four fleets (0 to 3, one per server), driven by lines on standard input;
// each command is answered by one line on standard output.
//
//   connect FLEET PORT COUNT   ok | fail
//   quiet FLEET MS             all | some   (read until nothing came for MS; all clients got data?)
//   settle FLEET               ok | torn    (what each holds becomes its starting point)
//   expect FLEET               armed, then "at NS" once every client holds one packet more
//                              (steady-clock nanoseconds) or "missed" after 10 s
//   drop FLEET                 ok

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/fanout/fleet.h"

namespace {

void Reply(const std::string& line) {
  const std::string text = line + "\n";
  // Straight to the pipe: the benchmark waits for this line.
  (void)::write(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  fanout::Fleet fleets[4];
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    char command[32] = {};
    int fleet = 0, a = 0, b = 0;
    const int fields = std::sscanf(line, "%31s %d %d %d", command, &fleet, &a, &b);
    if (fields < 2 || fleet < 0 || fleet > 3) {
      Reply("bad");
      continue;
    }
    fanout::Fleet& f = fleets[fleet];
    const std::string c = command;
    if (c == "connect") {
      Reply(f.Connect(static_cast<std::uint16_t>(a), b) ? "ok" : "fail");
    } else if (c == "quiet") {
      Reply(f.ReadUntilQuiet(a) ? "all" : "some");
    } else if (c == "settle") {
      Reply(f.Settle() ? "ok" : "torn");
    } else if (c == "expect") {
      f.ExpectOneMore();
      Reply("armed");
      const std::int64_t at = f.WaitAll();
      Reply(at < 0 ? "missed" : "at " + std::to_string(at));
    } else if (c == "drop") {
      f.Drop();
      Reply("ok");
    } else {
      Reply("bad");
    }
  }
  return 0;
}
