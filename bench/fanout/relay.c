/* The baseline for bench_fanout: the least a program can do for the same result (relaycore.c)
 * on a bare poll() loop. Nothing else: no log, no framework, and no acknowledgement unless "ack"
 * is given: then each call frame is acknowledged on the line with the same 30-byte frame the box
 * protocol asks of ringhub, so that the two servers do the same system calls per call.
 *
 *   fanout_relay SERIAL_DEVICE PORT [ack]
 */
#include <poll.h>
#include <stdio.h>
#include <string.h>

#include "relaycore.h"

static const char kUsage[] = "usage: fanout_relay SERIAL_DEVICE PORT [ack]\n";

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--version") == 0) {
      puts("fanout_relay " RELAY_VERSION);
      return 0;
    }
    if (argv[i][0] == '-') {
      fprintf(stderr, "fanout_relay: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (argc != 3 && !(argc == 4 && strcmp(argv[3], "ack") == 0)) {
    fputs(kUsage, stderr);
    return 2;
  }
  const int line = relay_open_line(argv[1]);
  const int listener = line < 0 ? -1 : relay_listen(argv[2]);
  if (listener < 0) return 1;
  for (;;) {
    struct pollfd fds[2] = {{line, POLLIN, 0}, {listener, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & POLLIN) relay_accept(listener);
    if (fds[0].revents & POLLIN) relay_read_line(line, argc == 4);
  }
}
