#include "update/core/installscript.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <poll.h>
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

// The pipe that carries the script's output, relayed to `to` while nothing blocks there: a
// full or stalled output stops the relay (and in time the script's writes), never the waiting.
void Relay(int from, int to, std::chrono::milliseconds wait) {
  pollfd in{from, POLLIN, 0};
  if (poll(&in, 1, static_cast<int>(wait.count())) <= 0 || !(in.revents & (POLLIN | POLLHUP)))
    return;
  pollfd out{to, POLLOUT, 0};
  if (poll(&out, 1, 0) <= 0 || !(out.revents & POLLOUT)) {
    std::this_thread::sleep_for(wait);
    return;
  }
  char buffer[PIPE_BUF];
  const ssize_t n = read(from, buffer, sizeof buffer);
  if (n <= 0) {
    if (n == 0)
      std::this_thread::sleep_for(wait);  // every writer has gone: nothing to wait on here
    return;
  }
  for (ssize_t done = 0; done < n;) {
    const ssize_t w = write(to, buffer + done, static_cast<std::size_t>(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // the output is closed: the rest is dropped
    done += w;
  }
}

// What the script wrote before its shell ended, up to what the output takes without waiting.
void RelayRest(int from, int to) {
  for (int i = 0; i < 256; ++i) {
    pollfd in{from, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0 || !(in.revents & POLLIN)) return;
    Relay(from, to, std::chrono::milliseconds(0));
  }
}

enum class Wait { Ended, TimedOut, Stopped };

// Waits for the shell `pid`, relaying its output, until it ends, the deadline passes or the
// updater is told to stop.
Wait WaitForShell(pid_t pid, int output, const ScriptOptions& options, int* status) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return Wait::Ended;
    if (r < 0 && errno != EINTR) return Wait::Ended;  // not ours any more: nothing left to wait for
    if (options.stop && options.stop->load()) return Wait::Stopped;
    if (options.timeout && std::chrono::steady_clock::now() - start >= *options.timeout)
      return Wait::TimedOut;
    Relay(output, options.outputFd, kPollInterval);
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

namespace {

// The child's side between fork and exec: only calls that are safe after fork in a process
// with threads.
[[noreturn]] void StartShell(const std::string& tempFolder, int input, int output) {
  setpgid(0, 0);
  // The updater ignores SIGPIPE and blocks nothing the script should feel; exec keeps both.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) _exit(126);
  if (chdir(tempFolder.c_str()) != 0) _exit(126);
  execl("/bin/sh", "sh", "upgrade1.bat", static_cast<char*>(nullptr));
  _exit(127);
}

void Describe(ScriptRun& run, int status, std::optional<std::chrono::milliseconds> timeout) {
  if (run.stopped) {
    run.error = "the updater was ended while upgrade1.bat ran; it was ended with its process group";
  } else if (run.timedOut) {
    run.error = "upgrade1.bat was still running after " + std::to_string(timeout->count() / 1000) +
                " s and was ended with its process group";
  } else if (WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
    if (run.exitCode != 0)
      run.error = "upgrade1.bat ended with exit status " + std::to_string(run.exitCode);
  } else {
    run.exitCode = -1;
    run.error = "upgrade1.bat was ended by signal " + std::to_string(WTERMSIG(status));
  }
}

}  // namespace

ScriptRun RunInstallScript(const std::string& tempFolder, const ScriptOptions& options) {
  ScriptRun run;
  int pipeFds[2] = {-1, -1};
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
    run.error =
        std::string("cannot prepare the script's input and output: ") + std::strerror(errno);
    if (devNull >= 0) close(devNull);
    return run;
  }
  const int wasSubreaper = [] {
    int flag = 0;
    return prctl(PR_GET_CHILD_SUBREAPER, &flag) == 0 ? flag : 0;
  }();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t pid = fork();
  if (pid == 0) StartShell(tempFolder, devNull, pipeFds[1]);
  close(devNull);
  close(pipeFds[1]);
  if (pid < 0) {
    run.error = std::string("cannot start /bin/sh: ") + std::strerror(errno);
    close(pipeFds[0]);
    prctl(PR_SET_CHILD_SUBREAPER, wasSubreaper);
    return run;
  }
  // Set on both sides, so the group exists before either goes on.
  setpgid(pid, pid);
  if (options.groupChanged) options.groupChanged(pid);
  int status = 0;
  const Wait wait = WaitForShell(pid, pipeFds[0], options, &status);
  if (wait != Wait::Ended) {
    run.timedOut = wait == Wait::TimedOut;
    run.stopped = wait == Wait::Stopped;
    kill(-pid, SIGTERM);
    EndGroup(pid);  // the shell leads the group: it is ended and reaped with the rest
  }
  RelayRest(pipeFds[0], options.outputFd);
  close(pipeFds[0]);
  prctl(PR_SET_CHILD_SUBREAPER, wasSubreaper);
  // The script has ended with its shell (what it leaves running in the background, such as
  // the restarted program, is no longer the script), or its group was ended and reaped.
  if (options.groupChanged) options.groupChanged(0);
  run.ran = true;
  Describe(run, status, options.timeout);
  return run;
}
