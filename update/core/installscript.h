#pragma once
// Files in Temp: the clean-up before a download and the install script the release brings.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Deletes the files in `folder` that match `mask` ("*.*" matches every name, as it does on
// Windows). Names beginning with "." are left in place; folders are never touched. Stops at
// the first file that cannot be deleted and returns false.
[[nodiscard]] bool DeleteFilesIn(const std::string& folder, const std::string& mask);

// upgrade.bat copied line by line to upgrade1.bat in `tempFolder`, each line ended the way the
// command interpreter of this platform expects (CR LF on Windows, LF here). false with the
// reason when upgrade.bat cannot be read or the copy cannot be written.
[[nodiscard]] bool CopyInstallScript(const std::string& tempFolder, std::string* error);

struct ScriptRun {
  bool ran = false;       // the interpreter was started and ended
  bool timedOut = false;  // it was still running at the deadline and was ended
  bool stopped = false;   // it was ended because the updater itself is ending
  int exitCode = -1;      // its exit status; a script ended by a signal counts as failed
  std::string error;      // why it failed, for the unattended output
  [[nodiscard]] bool Succeeded() const { return ran && !timedOut && !stopped && exitCode == 0; }
};

struct ScriptOptions {
  std::optional<std::chrono::milliseconds> timeout;  // none: the script may run without limit
  // Once set, the script is ended as at its deadline: the updater is being ended.
  const std::atomic<bool>* stop = nullptr;
  // The script's output is relayed here; its input is /dev/null.
  int outputFd = 1;
  // Called with the script's process group as soon as it exists, and with 0 once its shell
  // has ended (and, at the deadline or on `stop`, the whole group with it).
  std::function<void(int group)> groupChanged;
};

// Runs upgrade1.bat through the command interpreter (cmd /c on Windows, /bin/sh here) with
// `tempFolder` as its working folder, in a process group of its own, and waits for the shell
// to end. Its output goes through a pipe of its own, relayed while it runs, so that a process
// it leaves behind keeps no hold on the updater's output. At the deadline, or on `stop`, the
// whole group is ended (TERM, then KILL) and every process of it is waited for, so none is
// left when this returns. (A process that leaves the group on purpose, with setsid, is beyond
// reach.)
[[nodiscard]] ScriptRun RunInstallScript(const std::string& tempFolder,
                                         const ScriptOptions& options);
