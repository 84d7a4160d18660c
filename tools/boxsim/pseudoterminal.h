#pragma once
// The simulator's end of the line: a new pseudo-terminal (the server opens its slave path as
// its serial port) or an existing serial device given by path.

#include <string>

class BoxLine final {
 public:
  BoxLine() = default;
  ~BoxLine();
  BoxLine(const BoxLine&) = delete;
  BoxLine& operator=(const BoxLine&) = delete;

  // Opens a new pseudo-terminal; PortPath() is then its slave path. False with Error() set.
  bool OpenPseudoTerminal();
  // Opens a serial device at 19200 8N1, raw.
  bool OpenDevice(const std::string& path);
  // Closes the line; for a pseudo-terminal the slave side sees the device vanish.
  void Close();

  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  [[nodiscard]] int Fd() const { return fd_; }
  [[nodiscard]] const std::string& PortPath() const { return portPath_; }
  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  // A slave handle kept open so the master stays readable while the server's port is closed.
  int slaveKeeper_ = -1;
  std::string portPath_;
  std::string error_;
};
