#include "update/core/updatelock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "common/inifile.h"
#include "common/programfolder.h"
#include "update/core/versionlist.h"

namespace {

constexpr std::string_view kGroupKey = "script_group=";
constexpr std::size_t kGroupDigits = 10;

std::optional<int> RecordedGroup(int fd) {
  char buffer[64] = {};
  const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return std::nullopt;
  std::string_view text(buffer, static_cast<std::size_t>(n));
  if (!text.starts_with(kGroupKey)) return std::nullopt;
  text.remove_prefix(kGroupKey.size());
  if (const auto end = text.find('\n'); end != std::string_view::npos) text = text.substr(0, end);
  const auto group = Decimal(text, kGroupDigits);
  if (!group || *group < 2 || *group > 0x7fffffff) return std::nullopt;
  return static_cast<int>(*group);
}

// Whether a process of the group still runs. An ended one that its parent has not reaped yet
// (a zombie) still counts for kill(), so the processes' own states are read.
bool GroupAlive(int group) {
  if (kill(-group, 0) != 0 && errno == ESRCH) return false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    std::string error;
    if (!ReadSmallFile(entry.path().string() + "/stat", 4096, false, "a process status", stat,
                       error))
      continue;
    // "pid (name) state ppid pgrp ...": the name may hold anything, so fields count from its end.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    long processGroup = 0;
    if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z')
      return true;
  }
  return false;
}

}  // namespace

std::string UpdateLockPath(const std::string& programFolder) {
  return JoinPath(programFolder, "system/upgrade.lock");
}

UpdateLock::~UpdateLock() { Release(); }

UpdateLock::Status UpdateLock::Acquire(const std::string& programFolder, std::string* detail) {
  Release();
  const std::string path = UpdateLockPath(programFolder);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Never through a link, never waiting on a FIFO put in its place.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (detail)
      *detail = "cannot open " + path + (fd < 0 ? std::string(": ") + std::strerror(errno) : "");
    if (fd >= 0) close(fd);
    return Status::Failed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    if (detail)
      *detail = busy ? "another update holds " + path
                     : "cannot lock " + path + ": " + std::strerror(errno);
    close(fd);
    return busy ? Status::OtherUpdate : Status::Failed;
  }
  if (const auto group = RecordedGroup(fd); group && GroupAlive(*group)) {
    if (detail)
      *detail = "the install script of an earlier update (process group " + std::to_string(*group) +
                ") is still running";
    close(fd);
    return Status::ScriptAlive;
  }
  fd_ = fd;
  RecordScriptGroup(0);
  return Status::Held;
}

void UpdateLock::RecordScriptGroup(int group) {
  if (fd_ < 0) return;
  const std::string text =
      group > 0 ? std::string(kGroupKey) + std::to_string(group) + "\n" : std::string();
  // Written over what was there, then cut: a kill between the two leaves the new line first,
  // and only the first line is read. Short enough to be written whole.
  if (!text.empty() &&
      pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    return;
  [[maybe_unused]] const int cut = ftruncate(fd_, static_cast<off_t>(text.size()));
}

void UpdateLock::Release() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}
