/* The relay of bench_fanout without its loop: the least a program can do for an incoming call.
 * The plain relay (relay.c) runs it from poll(); the Qt relay (qtrelay.cpp) from the same event
 * loop ringhub runs on, so that the benchmark shows what the loop alone costs. */
#ifndef BENCH_FANOUT_RELAYCORE_H
#define BENCH_FANOUT_RELAYCORE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The box's line (a pseudo-terminal), raw and non-blocking; -1 on failure (perror said why). */
int relay_open_line(const char* path);
/* A non-blocking listener on the loopback PORT; -1 on failure (perror said why). */
int relay_listen(const char* port);
/* Takes every client waiting on the listener. */
void relay_accept(int listener);
/* Reads what the line holds, cuts STX..ETX frames, sends a 544-byte call packet for each to
 * every client with one send() each and, when `acknowledge`, answers each call frame on the
 * line with the 30-byte frame the box protocol asks of ringhub. */
void relay_read_line(int line, int acknowledge);

#ifdef __cplusplus
}
#endif

#endif
