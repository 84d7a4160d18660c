/*
 * Opens a pseudo-terminal master and holds one slave handle open itself. It sets the slave to raw
 * mode and makes the master non-blocking. Write() retries until every byte is taken, and
 * ReadAvailable() drains the master without waiting. ReadUntil() and ReadBytes() repeat that drain
 * while running the Qt event loop. Unplug() closes both descriptors and sets them to -1; Ok() and
 * ReadUntil() both check for that.
 */
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  // Open, grant and unlock each fail into the same path: errno text in error_ and a closed pair.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
    Unplug();
    return;
  }
  const char* name = ptsname(master_);
  // A null name leaves the path empty, so the open below fails and records the error.
  slavePath_ = name != nullptr ? name : "";
  slaveKeeper_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
  if (slaveKeeper_ < 0) {
    error_ = "open " + slavePath_ + ": " + std::strerror(errno);
    Unplug();
    return;
  }
  termios raw{};
  tcgetattr(slaveKeeper_, &raw);
  // Raw mode turns off echo, line editing and newline translation, so bytes cross unchanged in
  // both directions.
  cfmakeraw(&raw);
  tcsetattr(slaveKeeper_, TCSANOW, &raw);
  // Reads then return EAGAIN instead of blocking, which is what ends the drain in ReadAvailable().
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() { Unplug(); }

bool PtyPair::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      // A full buffer or an interrupt waits up to 100 ms for room and retries. Any other error
      // returns false, possibly after part of the bytes went out.
      if (errno == EAGAIN || errno == EINTR) {
        pollfd p{master_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string PtyPair::ReadAvailable() {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    // Zero or any error, EAGAIN when nothing is waiting, ends the drain.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::string PtyPair::ReadUntil(const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds timeout) {
  std::string out;
  QElapsedTimer clock;
  clock.start();
  while (master_ >= 0) {
    QCoreApplication::processEvents();
    out += ReadAvailable();
    // `done` sees everything read by this call. The timeout is checked only after a drain, so the
    // bytes of the last pass are still returned.
    if (done(out) || clock.elapsed() >= timeout.count()) break;
    pollfd p{master_, POLLIN, 0};
    // Waits at most 5 ms for input before processing events again.
    poll(&p, 1, 5);
  }
  return out;
}

std::string PtyPair::ReadBytes(std::size_t count, std::chrono::milliseconds timeout) {
  return ReadUntil([count](const std::string& s) { return s.size() >= count; }, timeout);
}

void PtyPair::Unplug() {
  if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
  if (master_ >= 0) ::close(master_);
  slaveKeeper_ = master_ = -1;
}
