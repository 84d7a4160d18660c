/*
 * Cuts STX..ETX frames out of what the line sends, turns each into a fixed 544-byte packet and
 * sends it to every accepted client, and can write a 30-byte answer back on the line for frames
 * whose third byte is 'I'. All state is file-scope: a client table that relay_accept fills and
 * Broadcast prunes, and a 4096-byte buffer that carries a partial frame from one relay_read_line
 * call to the next. Callers open the line and the listener first, then call relay_accept or
 * relay_read_line whenever that descriptor is readable.
 */
#include "relaycore.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

/* kPacket is the size of every packet sent to a client; connections beyond kMaxClients are closed
   as soon as they are accepted. */
enum { kPacket = 544, kMaxClients = 65536 };

/* Open client sockets in no fixed order, since a removal moves the last one into the freed slot. */
static int clients[kMaxClients];
static int clientCount;
/* Line bytes not yet cut into frames; used counts them. */
static char pending[4096];
static size_t used;

/* Layout: blanks throughout, frame bytes 0..2 at 0, eight fixed bytes at 3, up to 18 data bytes at
   11, ETX at 542 and NUL at 543. A 10-byte frame (STX, line, letter, six data, ETX) gives data =
   6, copied to 11..16. */
static void Broadcast(const char* frame, size_t length) {
  char packet[kPacket];
  memset(packet, ' ', sizeof packet);
  memcpy(packet, frame, 3); /* STX, line, letter */
  memcpy(packet + 3, "12151423", 8);
  size_t data = length > 4 ? length - 4 : 0; /* between letter and ETX */
  if (data > 18) data = 18;
  memcpy(packet + 11, frame + 3, data);
  packet[542] = 3;
  packet[543] = 0;
  /* A client that went away is forgotten at the first failed send, as any server must, or the
   * dead ones of earlier rounds would be sent to for ever. */
  for (int i = 0; i < clientCount;) {
    /* A full socket or an interrupted send keeps the client and only loses this packet; any other
       error drops it. */
    if (send(clients[i], packet, sizeof packet, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
        errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      close(clients[i]);
      /* The last client moves into slot i and i stays put, so it is tried next: with 3 clients and
         slot 0 failing, the former slot 2 is sent to at once. */
      clients[i] = clients[--clientCount];
      continue;
    }
    ++i;
  }
}

int relay_open_line(const char* path) {
  /* Non-blocking, so read returns at once when the line is empty. */
  const int line = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (line < 0) {
    perror("open");
    return -1;
  }
  struct termios t;
  tcgetattr(line, &t);
  /* Raw mode passes every byte unchanged, with no echo or line editing, so STX and ETX reach read
     as sent. */
  cfmakeraw(&t);
  tcsetattr(line, TCSANOW, &t);
  return line;
}

int relay_listen(const char* port) {
  /* Non-blocking, so relay_accept's loop ends on a failed accept once the queue is empty. */
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)atoi(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, SOMAXCONN) != 0) {
    perror("listen");
    return -1;
  }
  return listener;
}

void relay_accept(int listener) {
  const int on = 1;
  int fd;
  /* Takes connections until accept fails, which drains the whole queue in one call. */
  while ((fd = accept(listener, NULL, NULL)) >= 0) {
    /* Each 544-byte packet leaves at once instead of waiting to be merged with the next. */
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (clientCount < kMaxClients)
      clients[clientCount++] = fd;
    else
      close(fd);
  }
}

void relay_read_line(int line, int acknowledge) {
  /* STX, line, letter, 8 blanks of time, 18 blanks of data, ETX. */
  char ack[30];
  memset(ack, ' ', sizeof ack);
  ack[0] = 2;
  ack[2] = 'I';
  ack[29] = 3;
  /* A buffer filled without one complete frame is thrown away, so read always has room. */
  if (used == sizeof pending) used = 0;
  const ssize_t n = read(line, pending + used, sizeof pending - used);
  if (n <= 0) return;
  used += (size_t)n;
  size_t start = 0;
  for (;;) {
    /* Bytes before the next STX are skipped; with no STX left, everything is consumed. */
    char* stx = memchr(pending + start, 2, used - start);
    if (stx == NULL) {
      start = used;
      break;
    }
    char* etx = memchr(stx, 3, (size_t)(pending + used - stx));
    if (etx == NULL) {
      /* An unfinished frame is kept from its STX and completed by a later read. */
      start = (size_t)(stx - pending);
      break;
    }
    Broadcast(stx, (size_t)(etx - stx + 1));
    /* etx - stx >= 2 keeps stx[2] inside the frame before it is tested for 'I'. */
    if (acknowledge && etx - stx >= 2 && stx[2] == 'I') {
      ssize_t w;
      do w = write(line, ack, sizeof ack);
      while (w < 0 && errno == EINTR);
    }
    start = (size_t)(etx - pending) + 1;
  }
  /* The leftover moves to the front so the next read appends after it. */
  memmove(pending, pending + start, used - start);
  used -= start;
}
