#include "update/core/installscript.h"

#include <dirent.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/programfolder.h"

namespace {

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

constexpr auto kPollInterval = std::chrono::milliseconds(50);
// Time a script's processes get to end on TERM before KILL.
constexpr auto kTermGrace = std::chrono::seconds(3);

// Waits for `pid` until `deadline`; true with its status when it has ended.
bool WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int* status) {
  for (;;) {
    const pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;  // not ours any more: nothing left to wait for
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Ends what is left of the group `group` and reaps it. While the script ran this process
// was a subreaper, so the script's orphans became its children and can be waited for here:
// when no child of the group is left, no process of it is.
void EndGroup(pid_t group) {
  const auto graceEnd = std::chrono::steady_clock::now() + kTermGrace;
  while (std::chrono::steady_clock::now() < graceEnd) {
    int status = 0;
    const pid_t r = waitpid(-group, &status, WNOHANG);
    if (r < 0 && errno == ECHILD) break;
    if (r == 0) std::this_thread::sleep_for(kPollInterval);
  }
  kill(-group, SIGKILL);
  int status = 0;
  while (waitpid(-group, &status, 0) > 0 || errno == EINTR) {
  }
}

}  // namespace

bool DeleteFilesIn(const std::string& folder, const std::string& mask) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool ok = true;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.empty() || name.front() == '.') continue;
    if (mask != "*.*" && fnmatch(mask.c_str(), name.c_str(), 0) != 0) continue;
    const std::string path = JoinPath(folder, name);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (unlink(path.c_str()) != 0) {
      ok = false;
      break;
    }
  }
  closedir(dir);
  return ok;
}

bool CopyInstallScript(const std::string& tempFolder, std::string* error) {
  std::ifstream in(JoinPath(tempFolder, "upgrade.bat"), std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read upgrade.bat";
    return false;
  }
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();

  std::string copy;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    copy.append(line);
    copy += kLineEnd;
    start = end + 1;
  }

  const std::string path = JoinPath(tempFolder, "upgrade1.bat");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out || !out.write(copy.data(), static_cast<std::streamsize>(copy.size())) || !out.flush()) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

ScriptRun RunInstallScript(const std::string& tempFolder, std::chrono::milliseconds timeout) {
  ScriptRun run;
  const int wasSubreaper = [] {
    int flag = 0;
    return prctl(PR_GET_CHILD_SUBREAPER, &flag) == 0 ? flag : 0;
  }();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const pid_t pid = fork();
  if (pid < 0) {
    run.error = std::string("cannot start /bin/sh: ") + std::strerror(errno);
    prctl(PR_SET_CHILD_SUBREAPER, wasSubreaper);
    return run;
  }
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(tempFolder.c_str()) != 0) _exit(126);
    execl("/bin/sh", "sh", "upgrade1.bat", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Set on both sides, so the group exists before either goes on.
  setpgid(pid, pid);
  int status = 0;
  if (!WaitUntil(pid, deadline, &status)) {
    run.timedOut = true;
    kill(-pid, SIGTERM);
    EndGroup(pid);  // the shell leads the group: it is ended and reaped with the rest
  }
  prctl(PR_SET_CHILD_SUBREAPER, wasSubreaper);
  run.ran = true;
  if (run.timedOut) {
    run.error = "upgrade1.bat was still running after " + std::to_string(timeout.count() / 1000) +
                " s and was ended with its process group";
    return run;
  }
  if (WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
    if (run.exitCode != 0) run.error = "upgrade1.bat ended with exit status " + std::to_string(run.exitCode);
  } else {
    run.exitCode = -1;
    run.error = "upgrade1.bat was ended by signal " + std::to_string(WTERMSIG(status));
  }
  return run;
}
