// bench_fanout: how long an incoming call takes from the box's line to the last of N client
// PCs, for ringhub and for a plain C relay (fanout_relay: read frame, send to N), each server
// in its own process, the clients and the box in this one. Calls alternate between the two
// servers so that both see the same machine at the same moment. Prints p50 and p99 per client
// count and ringhub's ratios against the relay; judges nothing.
//
//   bench_fanout [--calls-scale PERCENT] [--max-clients 1000] [--port 3600] [--ringhub PATH]
//
// --ringhub measures another build of the program (an older one, to compare).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPacket = 544;

std::string RingFrame(int i) {
  char number[19];
  std::snprintf(number, sizeof number, "%-18s", ("0210" + std::to_string(100000 + i % 900000)).c_str());
  return std::string("\x02" "1I") + number + "\x03";
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

std::string MakeTempDir(const char* stem) {
  std::string path = std::string("/tmp/") + stem + "XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) return {};
  ::chmod(path.c_str(), 0700);
  return path;
}

// One server under test: its process, the box's end of its line and its clients.
class Server {
 public:
  Server(std::string name, std::uint16_t port) : name_(std::move(name)), port_(port) {}
  ~Server() {
    DropClients();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (keeper_ >= 0) ::close(keeper_);
    if (master_ >= 0) ::close(master_);
    if (epoll_ >= 0) ::close(epoll_);
    for (const std::string& dir : dirs_) std::system(("rm -rf '" + dir + "'").c_str());
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  [[nodiscard]] const std::string& Name() const { return name_; }

  // Processor time the server process used so far (user and system), in microseconds.
  [[nodiscard]] double CpuUs() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
      const auto space = text.find(' ', at);
      fields.push_back(text.substr(at, space - at));
      if (space == std::string::npos) break;
      at = space + 1;
    }
    if (fields.size() < 13) return 0;
    const double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    return ticks * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  bool OpenLine() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
    slave_ = ::ptsname(master_);
    // Kept open so that the line stays usable whatever the server does with its own handle.
    keeper_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
    if (keeper_ < 0) return false;
    termios t{};
    ::tcgetattr(keeper_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(keeper_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    return epoll_ >= 0;
  }

  bool StartRelay() {
    if (!OpenLine()) return false;
    const std::string port = std::to_string(port_);
    return Spawn({RELAY_BINARY, slave_, port}, {}) && WaitListening();
  }

  bool StartRinghub(const std::string& binary) {
    if (!OpenLine()) return false;
    const std::string folder = MakeTempDir("fanout-ringhub-");
    const std::string runtime = MakeTempDir("fanout-run-");
    if (folder.empty() || runtime.empty()) return false;
    dirs_ = {folder, runtime};
    ::mkdir((folder + "/system").c_str(), 0700);
    std::ofstream ini(folder + "/system/cti_cs.ini");
    ini << "[CTI_INFO]\r\nautorun=1\r\ncsadmin2save=0\r\ndevice_offset=3\r\nstart_time_sec=1\r\n"
        << "main_port=" << port_ << "\r\ncom_port=" << slave_ << "\r\n";
    ini.close();
    if (!Spawn({binary, "--headless", "--program-folder", folder}, {"XDG_RUNTIME_DIR=" + runtime}))
      return false;
    // The identity request on the line says the port is open; the client server opened before.
    std::string seen;
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (seen.find("\x02 P") == std::string::npos) {
      if (Clock::now() > end) return false;
      char buf[256];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
      pollfd p{master_, POLLIN, 0};
      ::poll(&p, 1, 50);
    }
    return WaitListening();
  }

  // Connects `count` clients and waits until every one of them receives calls.
  bool Connect(int count) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "%s: client %d cannot connect: %s\n", name_.c_str(), i, std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return false;
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.u32 = static_cast<std::uint32_t>(fds_.size());
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
      fds_.push_back(fd);
      got_.push_back(0);
    }
    return Settle();
  }

  void DropClients() {
    for (const int fd : fds_) ::close(fd);
    fds_.clear();
    got_.clear();
    expected_.clear();
  }

  // One call: the frame onto the line, until every client holds one packet more. Microseconds,
  // or a negative figure when a client missed it.
  double Call(int i) {
    for (std::size_t c = 0; c < fds_.size(); ++c) expected_[c] += kPacket;
    const std::string frame = RingFrame(i);
    const auto t0 = Clock::now();
    if (::write(master_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return -1;
    std::size_t reached = 0;
    std::vector<epoll_event> events(256);
    char buf[4096];
    const auto end = t0 + std::chrono::seconds(10);
    while (reached < fds_.size()) {
      const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
      for (int e = 0; e < n; ++e) {
        const std::uint32_t c = events[e].data.u32;
        for (;;) {
          const ssize_t got = ::read(fds_[c], buf, sizeof buf);
          if (got <= 0) break;
          const bool before = got_[c] >= expected_[c];
          got_[c] += static_cast<std::size_t>(got);
          if (!before && got_[c] >= expected_[c]) ++reached;
        }
      }
      if (Clock::now() > end) return -1;
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    DrainLine();
    return us;
  }

 private:
  bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }

  bool WaitListening() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < end) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (ok) return true;
      ::usleep(20000);
    }
    std::fprintf(stderr, "%s: does not listen on %u\n", name_.c_str(), port_);
    return false;
  }

  // Reads whatever the clients hold until nothing came for `quietMs`.
  void ReadUntilQuiet(int quietMs) {
    std::vector<epoll_event> events(256);
    char buf[65536];
    for (;;) {
      const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), quietMs);
      if (n <= 0) return;
      for (int e = 0; e < n; ++e) {
        const std::uint32_t c = events[e].data.u32;
        ssize_t got;
        while ((got = ::read(fds_[c], buf, sizeof buf)) > 0) got_[c] += static_cast<std::size_t>(got);
      }
    }
  }

  void DrainLine() {
    char buf[4096];
    while (::read(master_, buf, sizeof buf) > 0) {
    }
  }

  // Rings until every client got a call (the server accepted them all), then lets the streams
  // come to rest on packet boundaries and takes what each holds as its starting point.
  bool Settle() {
    const auto end = Clock::now() + std::chrono::seconds(60);
    for (int i = 0;; ++i) {
      if (Clock::now() > end) return false;
      const std::string frame = RingFrame(i);
      if (::write(master_, frame.data(), frame.size()) < 0) return false;
      ReadUntilQuiet(100);
      DrainLine();
      if (std::all_of(got_.begin(), got_.end(), [](std::size_t g) { return g > 0; })) break;
    }
    ReadUntilQuiet(300);
    for (const std::size_t g : got_) {
      if (g % kPacket != 0) {
        std::fprintf(stderr, "%s: a client holds a torn packet\n", name_.c_str());
        return false;
      }
    }
    expected_ = got_;
    return true;
  }

  std::string name_;
  std::uint16_t port_;
  pid_t pid_ = -1;
  int master_ = -1;
  int keeper_ = -1;
  int epoll_ = -1;
  std::string slave_;
  std::vector<std::string> dirs_;
  std::vector<int> fds_;
  std::vector<std::size_t> got_;
  std::vector<std::size_t> expected_;
};

int Arg(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

std::string TextArg(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int scale = Arg(argc, argv, "--calls-scale", 100);
  const int port = Arg(argc, argv, "--port", 3600);
  const int maxClients = Arg(argc, argv, "--max-clients", 1000);
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);  // the servers inherit it
  ::signal(SIGPIPE, SIG_IGN);

  Server relay("relay", static_cast<std::uint16_t>(port));
  Server ringhub("ringhub", static_cast<std::uint16_t>(port + 1));
  if (!relay.StartRelay() || !ringhub.StartRinghub(TextArg(argc, argv, "--ringhub", RINGHUB_BINARY))) {
    std::fprintf(stderr, "the servers did not start\n");
    return 1;
  }

  struct Row {
    int clients, calls;
    double relayP50, relayP99, ringhubP50, ringhubP99;
    double relayCpuUs, ringhubCpuUs;  // server processor time per call
  };
  std::vector<Row> rows;
  for (const auto& [clients, calls] : {std::pair{1, 3000}, std::pair{10, 3000}, std::pair{100, 1500}, std::pair{1000, 400}}) {
    if (clients > maxClients) break;
    const int n = std::max(20, calls * scale / 100);
    if (!relay.Connect(clients) || !ringhub.Connect(clients)) {
      std::fprintf(stderr, "%d clients could not be settled\n", clients);
      return 1;
    }
    std::vector<double> a, b;
    const double relayCpu = relay.CpuUs();
    const double ringhubCpu = ringhub.CpuUs();
    for (int i = 0; i < n; ++i) {
      // Alternating which server goes first evens out whatever the machine does meanwhile.
      Server& first = i % 2 == 0 ? relay : ringhub;
      Server& second = i % 2 == 0 ? ringhub : relay;
      const double x = first.Call(i);
      const double y = second.Call(i);
      if (x < 0 || y < 0) {
        std::fprintf(stderr, "%d clients: a client missed call %d\n", clients, i);
        return 1;
      }
      (i % 2 == 0 ? a : b).push_back(x);
      (i % 2 == 0 ? b : a).push_back(y);
    }
    rows.push_back({clients, n, Percentile(a, 0.5), Percentile(a, 0.99), Percentile(b, 0.5), Percentile(b, 0.99),
                    (relay.CpuUs() - relayCpu) / n, (ringhub.CpuUs() - ringhubCpu) / n});
    const Row& r = rows.back();
    std::printf("%5d clients, %4d calls: relay p50 %8.1f us p99 %8.1f us | ringhub p50 %8.1f us p99 %8.1f us | "
                "ratio p50 %.2f p99 %.2f | server cpu/call relay %.0f us ringhub %.0f us\n",
                r.clients, r.calls, r.relayP50, r.relayP99, r.ringhubP50, r.ringhubP99, r.ringhubP50 / r.relayP50,
                r.ringhubP99 / r.relayP99, r.relayCpuUs, r.ringhubCpuUs);
    std::fflush(stdout);
    relay.DropClients();
    ringhub.DropClients();
    ::usleep(300000);  // both servers take note of the closed clients before the next round
  }

  std::printf("\ncall to last client (frame written on the line until every client holds the packet)\n");
  std::printf("| clients | relay p50 | relay p99 | ringhub p50 | ringhub p99 | p50 ratio | p99 ratio "
              "| cpu/call relay | cpu/call ringhub | cpu ratio |\n");
  std::printf("|--------:|----------:|----------:|------------:|------------:|----------:|----------:"
              "|---------------:|-----------------:|----------:|\n");
  for (const Row& r : rows) {
    std::printf("| %7d | %6.1f us | %6.1f us | %8.1f us | %8.1f us | %9.2f | %9.2f | %11.0f us | %13.0f us | %9.2f |\n",
                r.clients, r.relayP50, r.relayP99, r.ringhubP50, r.ringhubP99, r.ringhubP50 / r.relayP50,
                r.ringhubP99 / r.relayP99, r.relayCpuUs, r.ringhubCpuUs, r.ringhubCpuUs / r.relayCpuUs);
  }
  std::printf("target: ringhub p50 within 1.5x of the relay at every client count\n");
  return 0;
}
