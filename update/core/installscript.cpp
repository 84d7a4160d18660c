#include "update/core/installscript.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/programfolder.h"

namespace {

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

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

ScriptRun RunInstallScript(const std::string& tempFolder) {
  ScriptRun run;
  const pid_t pid = fork();
  if (pid < 0) {
    run.error = std::string("cannot start /bin/sh: ") + std::strerror(errno);
    return run;
  }
  if (pid == 0) {
    if (chdir(tempFolder.c_str()) != 0) _exit(126);
    execl("/bin/sh", "sh", "upgrade1.bat", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      run.error = std::string("lost the install script: ") + std::strerror(errno);
      return run;
    }
  }
  run.ran = true;
  if (WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
    if (run.exitCode != 0) run.error = "upgrade1.bat ended with exit status " + std::to_string(run.exitCode);
  } else {
    run.exitCode = -1;
    run.error = "upgrade1.bat was ended by signal " + std::to_string(WTERMSIG(status));
  }
  return run;
}
