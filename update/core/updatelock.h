#pragma once
// One update at a time in a program folder, and none while the install script of an earlier
// one still runs.
//
// system/upgrade.lock is locked (flock) by the running update, so a second update started
// beside it refuses instead of clearing Temp under it. While the install script runs, the
// file holds its process group; an update ended hard (SIGKILL, a crash) leaves that behind,
// and the next one refuses while any process of the group is alive instead of starting a
// second copy of the script.

#include <string>

class UpdateLock final {
 public:
  enum class Status {
    Held,         // this object holds the lock
    OtherUpdate,  // another update holds it
    ScriptAlive,  // an earlier update's install script is still running
    Failed        // the lock file cannot be opened or locked
  };

  UpdateLock() = default;
  ~UpdateLock();
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

  [[nodiscard]] Status Acquire(const std::string& programFolder, std::string* detail);
  // Keeps the running script's process group in the lock file; 0 forgets it.
  void RecordScriptGroup(int group);
  void Release();
  [[nodiscard]] bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

[[nodiscard]] std::string UpdateLockPath(const std::string& programFolder);
