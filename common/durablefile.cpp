#include "common/durablefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace files {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void SyncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kChars) - 2);
  std::string s(6, ' ');
  for (char& c : s) c = kChars[pick(engine)];
  return s;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace files

namespace {

std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Creates a new temporary file beside `path`; -1 with `error` set when none can be made.
int CreateTemporaryBeside(const std::string& path, std::string& tempPath, std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = path + ".tmp-" + files::RandomSuffix();
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  error = Errno("cannot create", tempPath);
  return -1;
}

// Gives the temporary file its mode and contents and puts it in place of `path`; the reason
// when one step failed.
std::string FillAndRename(int fd, const std::string& tempPath, const std::string& path,
                          std::string_view data, int mode, const struct stat* existing) {
  std::string message;
  if ((mode >= 0 || existing) &&
      ::fchmod(fd, mode >= 0 ? static_cast<mode_t>(mode) : existing->st_mode & 07777) != 0) {
    message = Errno("cannot set the mode of", tempPath);
  } else if (!files::WriteAll(fd, data)) {
    message = Errno("cannot write", tempPath);
  } else if (::fsync(fd) != 0) {
    message = Errno("cannot flush", tempPath);
  }
  if (::close(fd) != 0 && message.empty()) message = Errno("cannot close", tempPath);
  if (message.empty() && ::rename(tempPath.c_str(), path.c_str()) != 0)
    message = Errno("cannot replace", path);
  return message;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error,
                         int mode) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  std::string tempPath;
  std::string message;
  const int fd = CreateTemporaryBeside(path, tempPath, message);
  if (fd >= 0)
    message = FillAndRename(fd, tempPath, path, data, mode, exists ? &existing : nullptr);
  if (!message.empty()) {
    if (fd >= 0) ::unlink(tempPath.c_str());
    if (error) *error = message;
    return false;
  }
  // The rename itself made durable; a failure here leaves a correct file, so it is not reported.
  files::SyncFolderOf(path);
  return true;
}
