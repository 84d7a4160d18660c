/*
 * Opens the simulator's end of the serial line and switches it to raw mode. The end is either a
 * new pseudo-terminal master, whose slave path becomes the port, or a named device. For a
 * pseudo-terminal a slave handle is also kept open. Close releases whichever descriptors are open,
 * and each Open call first closes what was there.
 */
#include "tools/boxsim/pseudoterminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// cfmakeraw turns off echo, line editing and character translation, so frames pass byte for byte.
// The speed is set only for real devices. CLOCAL makes the line ignore modem-control signals. If
// tcgetattr fails, the descriptor is left as it was.
void MakeRaw(int fd, bool setSpeed) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  if (setSpeed) {
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
  }
  t.c_cflag |= CLOCAL | CREAD;
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

BoxLine::~BoxLine() { Close(); }

bool BoxLine::OpenPseudoTerminal() {
  Close();
  fd_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0 || ptsname(fd_) == nullptr) {
    error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
    Close();
    return false;
  }
  portPath_ = ptsname(fd_);
  // If this open fails, the pseudo-terminal is still used, just without the kept slave handle.
  slaveKeeper_ = ::open(portPath_.c_str(), O_RDWR | O_NOCTTY);
  if (slaveKeeper_ >= 0) MakeRaw(slaveKeeper_, false);
  // The device path already gets O_NONBLOCK at open; the master needs it set here.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool BoxLine::OpenDevice(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    error_ = "open " + path + ": " + std::strerror(errno);
    return false;
  }
  portPath_ = path;
  MakeRaw(fd_, true);
  return true;
}

void BoxLine::Close() {
  if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
  if (fd_ >= 0) ::close(fd_);
  slaveKeeper_ = fd_ = -1;
}
