// bench_fanout: how long an incoming call takes from the box's line to the last of N client
// PCs, for ringhub and for two plain C relays (fanout_relay: read frame, send to N), each server
// in its own process and the clients in another (fanout_clients), as the office's client PCs
// are machines of their own. One relay does nothing else; the other also writes the box's
// acknowledgement for each call on the line, the one write per call the box's protocol asks of
// any program that serves it, as ringhub must. A third does what the second does on Qt's event
// loop, the loop ringhub runs on (fanout_qtrelay): what lies between it and the second is the
// loop's own cost, what lies between it and ringhub is ringhub's own work. Calls turn between
// the four servers so that all see the same machine at the same moment, and the whole series
// runs several rounds. Prints p50 and p99 and each server's processor time per call for each
// client count and round, ringhub's ratios against the relays, and their medians over the
// rounds; judges nothing.
//
//   bench_fanout [--rounds 3] [--calls-scale PERCENT] [--max-clients 1000] [--port 3600]
//                [--ringhub PATH] [--clients-here] [--ringhub-stdout null|pipe] [--pace-ms N]
//
// The servers listen on PORT to PORT+3.
// --pace-ms N waits N ms after each call before the next one, as an office's calls come (one
//   now and then, not a burst): each call then finds the servers asleep, and the processor time
//   per call includes whatever a server does while it waits for the next one. Fewer calls are
//   made (about 30 s of them per client count) unless --calls-scale says otherwise.
// --ringhub measures another build of the program (an older one, to compare).
// --clients-here reads the clients in the benchmark's own process, beside the line's writer.
// --ringhub-stdout pipe gives ringhub's standard output to a pipe this process reads, as a
//   terminal or a service manager would take it (default: /dev/null).

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/fanout/fleet.h"
#include "bench/support/benchcommandline.h"
#include "bench/support/loopback.h"
#include "bench/support/ringframe.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

std::string MakeTempDir(const char* stem) {
  std::string path = std::string("/tmp/") + stem + "XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) return {};
  ::chmod(path.c_str(), 0700);
  return path;
}

// Spawns `args` with `extraEnv`; standard input and output as given (-1: /dev/null).
bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int in,
           int out, pid_t& pid) {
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
  if (in >= 0) ::posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) {
    ::posix_spawn_file_actions_adddup2(&actions, out, 1);
  } else {
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

// Processor time a process used so far, all its threads, in microseconds (the scheduler's
// nanosecond account, not the 10 ms ticks of /proc/PID/stat).
double CpuUs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  double ns = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    double run = 0;
    if (stat >> run) ns += run;
  }
  ::closedir(dir);
  return ns / 1000.0;
}

// The clients of both servers: in the benchmark's process or in fanout_clients.
class Clients {
 public:
  virtual ~Clients() = default;
  virtual bool Connect(int fleet, std::uint16_t port, int count) = 0;
  virtual bool ReadUntilQuiet(int fleet, int quietMs) = 0;
  virtual bool Settle(int fleet) = 0;
  // Arms the fleet for one packet more per client; returns once it is armed.
  virtual void Expect(int fleet) = 0;
  // The moment the last client of the armed fleet got its packet, or -1.
  virtual std::int64_t DoneAt(int fleet) = 0;
  virtual void Drop(int fleet) = 0;
};

class ClientsHere final : public Clients {
 public:
  bool Connect(int f, std::uint16_t port, int count) override {
    return fleets_[f].Connect(port, count);
  }
  bool ReadUntilQuiet(int f, int quietMs) override { return fleets_[f].ReadUntilQuiet(quietMs); }
  bool Settle(int f) override { return fleets_[f].Settle(); }
  void Expect(int f) override { fleets_[f].ExpectOneMore(); }
  std::int64_t DoneAt(int f) override { return fleets_[f].WaitAll(); }
  void Drop(int f) override { fleets_[f].Drop(); }

 private:
  fanout::Fleet fleets_[4];
};

class ClientsProcess final : public Clients {
 public:
  bool Start() {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return false;
    if (!Spawn({CLIENTS_BINARY}, {}, toChild[0], fromChild[1], pid_)) return false;
    ::close(toChild[0]);
    ::close(fromChild[1]);
    to_ = toChild[1];
    from_ = fromChild[0];
    return true;
  }
  ~ClientsProcess() override {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool Connect(int f, std::uint16_t port, int count) override {
    return Ask("connect " + std::to_string(f) + " " + std::to_string(port) + " " +
               std::to_string(count)) == "ok";
  }
  bool ReadUntilQuiet(int f, int quietMs) override {
    return Ask("quiet " + std::to_string(f) + " " + std::to_string(quietMs)) == "all";
  }
  bool Settle(int f) override { return Ask("settle " + std::to_string(f)) == "ok"; }
  void Expect(int f) override { (void)Ask("expect " + std::to_string(f)); }
  std::int64_t DoneAt(int) override {
    const std::string answer = ReadLine();
    if (answer.rfind("at ", 0) != 0) return -1;
    return std::atoll(answer.c_str() + 3);
  }
  void Drop(int f) override { (void)Ask("drop " + std::to_string(f)); }

 private:
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    return ReadLine();
  }
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(from_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

// One server under test: its process and the box's end of its line.
class Server {
 public:
  Server(std::string name, std::uint16_t port, int fleet, Clients& clients)
      : name_(std::move(name)), port_(port), fleet_(fleet), clients_(clients) {}
  ~Server() {
    clients_.Drop(fleet_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (drainer_.joinable()) drainer_.join();
    if (stdoutPipe_ >= 0) ::close(stdoutPipe_);
    if (keeper_ >= 0) ::close(keeper_);
    if (master_ >= 0) ::close(master_);
    for (const std::string& dir : dirs_) std::system(("rm -rf '" + dir + "'").c_str());
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  [[nodiscard]] double CpuUs() const { return ::CpuUs(pid_); }
  [[nodiscard]] std::size_t StdoutBytes() const { return stdoutBytes_; }

  // `binary` SERIAL_DEVICE PORT `extra...`: one of the relays.
  bool StartRelay(const char* binary, std::vector<std::string> extra) {
    if (!OpenLine()) return false;
    std::vector<std::string> args{binary, slave_, std::to_string(port_)};
    args.insert(args.end(), extra.begin(), extra.end());
    return Spawn(args, {}, -1, -1, pid_) && WaitListening();
  }

  bool StartRinghub(const std::string& binary, bool stdoutToPipe) {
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
    int out = -1;
    int pipeEnds[2] = {-1, -1};
    if (stdoutToPipe) {
      if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
      out = pipeEnds[1];
    }
    const bool spawned = Spawn({binary, "--headless", "--program-folder", folder},
                               {"XDG_RUNTIME_DIR=" + runtime}, -1, out, pid_);
    if (stdoutToPipe) {
      ::close(pipeEnds[1]);
      stdoutPipe_ = pipeEnds[0];
      // Read as a terminal or a service manager reads it: as it comes.
      drainer_ = std::thread([this] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(stdoutPipe_, buf, sizeof buf)) > 0)
          stdoutBytes_ += static_cast<std::size_t>(n);
      });
    }
    if (!spawned) return false;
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
    if (!clients_.Connect(fleet_, port_, count)) return false;
    // Rings until every client got a call (the server accepted them all), then lets the
    // streams come to rest on packet boundaries and takes what each holds as its start.
    const auto end = Clock::now() + std::chrono::seconds(60);
    for (int i = 0;; ++i) {
      if (Clock::now() > end) return false;
      const std::string frame = RingFrame(i);
      if (::write(master_, frame.data(), frame.size()) < 0) return false;
      const bool all = clients_.ReadUntilQuiet(fleet_, 100);
      DrainLine();
      if (all) break;
    }
    (void)clients_.ReadUntilQuiet(fleet_, 300);
    if (!clients_.Settle(fleet_)) {
      std::fprintf(stderr, "%s: a client holds a torn packet\n", name_.c_str());
      return false;
    }
    return true;
  }

  void DropClients() { clients_.Drop(fleet_); }

  // One call: the frame onto the line, until every client holds one packet more. Microseconds,
  // or a negative figure when a client missed it.
  double Call(int i) {
    const std::string frame = RingFrame(i);
    clients_.Expect(fleet_);
    const std::int64_t t0 = SteadyNs();
    if (::write(master_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
      return -1;
    const std::int64_t t1 = clients_.DoneAt(fleet_);
    DrainLine();
    return t1 < 0 ? -1 : static_cast<double>(t1 - t0) / 1000.0;
  }

 private:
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
    return true;
  }

  bool WaitListening() {
    const sockaddr_in address = LoopbackAddress(port_);
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < end) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      const bool ok =
          ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (ok) return true;
      ::usleep(20000);
    }
    std::fprintf(stderr, "%s: does not listen on %u\n", name_.c_str(), port_);
    return false;
  }

  void DrainLine() {
    char buf[4096];
    while (::read(master_, buf, sizeof buf) > 0) {
    }
  }

  std::string name_;
  std::uint16_t port_;
  int fleet_;
  Clients& clients_;
  pid_t pid_ = -1;
  int master_ = -1;
  int keeper_ = -1;
  int stdoutPipe_ = -1;
  std::atomic<std::size_t> stdoutBytes_{0};
  std::thread drainer_;
  std::string slave_;
  std::vector<std::string> dirs_;
};

// One server's figures for one client count in one round.
struct Figures {
  double p50 = 0, p99 = 0;
  double cpuUs = 0;  // server processor time per call
};

// The four servers: the plain relay, the relay that also acknowledges each call on the line,
// the same on Qt's event loop, and ringhub.
constexpr int kServers = 4;

struct Row {
  int round, clients, calls;
  Figures of[kServers];  // in the order of kNames
};

constexpr const char* kNames[kServers] = {"relay", "relay+ack", "qt relay+ack", "ringhub"};
constexpr int kAcking = 1;
constexpr int kQtRelay = 2;
constexpr int kRinghub = 3;

// The median over the rounds of server `a`'s figure divided by server `b`'s, at `count` clients.
double MedianRatio(const std::vector<Row>& rows, int count, int a, int b, double Figures::*figure) {
  std::vector<double> ratios;
  for (const Row& r : rows)
    if (r.clients == count) ratios.push_back(r.of[a].*figure / r.of[b].*figure);
  return Median(std::move(ratios));
}

// The event loop's share: the relay on Qt's loop against the acknowledging relay, and ringhub
// against the relay on Qt's loop.
void PrintLoopTable(const std::vector<Row>& rows) {
  std::printf(
      "\nthe same relay on Qt's event loop (ringhub's loop, nothing else): its ratios against the "
      "acknowledging relay\nare the loop's own cost; ringhub's ratios against it are ringhub's "
      "own work\n");
  std::printf(
      "| clients | qt relay+ack p50 | p50 / relay+ack | cpu/call qt relay+ack | cpu / relay+ack "
      "| ringhub p50 / qt | ringhub cpu / qt |\n");
  std::printf(
      "|--------:|-----------------:|----------------:|----------------------:|----------------:"
      "|-----------------:|-----------------:|\n");
  for (const int count : {1, 10, 100, 1000}) {
    std::vector<double> p50, cpu;
    for (const Row& r : rows) {
      if (r.clients != count) continue;
      p50.push_back(r.of[kQtRelay].p50);
      cpu.push_back(r.of[kQtRelay].cpuUs);
    }
    if (p50.empty()) continue;
    std::printf("| %7d | %13.1f us | %15.2f | %18.1f us | %15.2f | %16.2f | %16.2f |\n", count,
                Median(p50), MedianRatio(rows, count, kQtRelay, kAcking, &Figures::p50),
                Median(cpu), MedianRatio(rows, count, kQtRelay, kAcking, &Figures::cpuUs),
                MedianRatio(rows, count, kRinghub, kQtRelay, &Figures::p50),
                MedianRatio(rows, count, kRinghub, kQtRelay, &Figures::cpuUs));
  }
}

void PrintTable(const std::vector<Row>& rows, int rounds, int paceMs) {
  std::printf(
      "\ncall to last client (frame written on the line until every client holds the packet),\n"
      "%s; median over %d rounds of each round's figures; ratios are ringhub's\n",
      paceMs > 0 ? ("calls " + std::to_string(paceMs) + " ms apart").c_str() : "calls back to back",
      rounds);
  std::printf(
      "| clients | relay p50 | relay+ack p50 | ringhub p50 | ringhub p99 | p50 / relay+ack | p50 / "
      "relay "
      "| cpu/call relay | cpu/call relay+ack | cpu/call ringhub | cpu / relay+ack | cpu / relay "
      "|\n");
  std::printf(
      "|--------:|----------:|--------------:|------------:|------------:|----------------:|-------"
      "-----:"
      "|---------------:|-------------------:|-----------------:|----------------:|------------:|"
      "\n");
  for (const int count : {1, 10, 100, 1000}) {
    std::vector<double> p50[kServers], cpu[kServers], hp99;
    for (const Row& r : rows) {
      if (r.clients != count) continue;
      for (int s = 0; s < kServers; ++s) {
        p50[s].push_back(r.of[s].p50);
        cpu[s].push_back(r.of[s].cpuUs);
      }
      hp99.push_back(r.of[kRinghub].p99);
    }
    if (hp99.empty()) continue;
    std::printf(
        "| %7d | %6.1f us | %10.1f us | %8.1f us | %8.1f us | %15.2f | %11.2f | %11.1f us | %15.1f "
        "us | %13.1f us | %15.2f | %11.2f |\n",
        count, Median(p50[0]), Median(p50[kAcking]), Median(p50[kRinghub]), Median(hp99),
        MedianRatio(rows, count, kRinghub, kAcking, &Figures::p50),
        MedianRatio(rows, count, kRinghub, 0, &Figures::p50), Median(cpu[0]), Median(cpu[kAcking]),
        Median(cpu[kRinghub]), MedianRatio(rows, count, kRinghub, kAcking, &Figures::cpuUs),
        MedianRatio(rows, count, kRinghub, 0, &Figures::cpuUs));
  }
  std::printf(
      "target: ringhub p50 within 1.2x and cpu per call within 1.3x of the relay that acknowledges "
      "the call as the box's protocol asks, at every client count\n");
  PrintLoopTable(rows);
}

struct Options {
  int rounds = 3;
  int scale = 100;  // percent of each client count's calls; -1: not given
  int port = 3600;
  int maxClients = 1000;
  int paceMs = 0;
  bool clientsHere = false;
  bool stdoutPipe = false;
  std::string ringhub = RINGHUB_BINARY;
};

// False when the benchmark is not to run; `exit` is then main's code.
bool ParseOptions(int argc, char** argv, Options& o, int& exit) {
  BenchCommandLine line(
      "bench_fanout",
      "[--rounds 3] [--calls-scale PERCENT] [--max-clients 1000] [--port 3600] [--ringhub PATH]\n"
      " [--clients-here] [--ringhub-stdout null|pipe] [--pace-ms N]",
      "An incoming call from the box's line to the last of N client PCs: ringhub against a plain C "
      "relay\n"
      "and one that also acknowledges the call on the line, in the same run (p50, p99, processor "
      "time\n"
      "per call and ringhub's ratios), and the acknowledging relay on Qt's event loop for what the "
      "loop\n"
      "alone costs. The servers listen on PORT to PORT+3.",
      {{"rounds", "N", "Rounds of the whole series (default 3)."},
       {"calls-scale", "PERCENT", "Calls per client count, in percent of the default number."},
       {"max-clients", "N", "The largest client count measured: 1, 10, 100 or 1000 (default)."},
       {"port", "PORT", "The first of the four ports (default 3600)."},
       {"ringhub", "PATH", "Another build of ringhub to measure."},
       {"clients-here", "", "Read the clients in this process instead of a process of their own."},
       {"ringhub-stdout", "null|pipe",
        "ringhub's standard output: /dev/null (default) or a pipe read here."},
       {"pace-ms", "N", "Wait N ms after each call (0, the default: calls back to back)."}});
  if (!line.Parse(argc, argv)) {
    exit = line.Exit();
    return false;
  }
  o.rounds = line.Int("rounds", o.rounds, 1, 1000);
  o.scale = line.Has("calls-scale") ? line.Int("calls-scale", 100, 1, 100000) : -1;
  o.maxClients = line.Int("max-clients", o.maxClients, 1, 1000);
  o.port = line.Int("port", o.port, 1, 65532);
  o.paceMs = line.Int("pace-ms", 0, 0, 60000);
  o.clientsHere = line.Has("clients-here");
  o.ringhub = line.Text("ringhub", o.ringhub);
  const std::string out = line.Text("ringhub-stdout", "null");
  if (out != "null" && out != "pipe") line.Refuse("--ringhub-stdout: null or pipe");
  o.stdoutPipe = out == "pipe";
  exit = line.Exit();
  return line.Valid();
}

// How many calls each server gets at `count` clients: back to back the series' own numbers;
// paced, about 30 s of calls.
int CallsFor(int defaultCalls, const Options& o) {
  const int calls = o.paceMs > 0 ? std::min(defaultCalls, 30000 / o.paceMs) : defaultCalls;
  return std::max(20, (o.scale < 0 ? calls : defaultCalls * o.scale / 100));
}

// One client count in one round: the calls turn between the servers; false when one failed.
bool MeasureCount(Server* const servers[kServers], int round, int count, int n, int paceMs,
                  std::vector<Row>& rows) {
  for (int s = 0; s < kServers; ++s) {
    if (!servers[s]->Connect(count)) {
      std::fprintf(stderr, "%d clients could not be settled\n", count);
      return false;
    }
  }
  std::vector<double> latency[kServers];
  double cpuBefore[kServers];
  for (int s = 0; s < kServers; ++s) cpuBefore[s] = servers[s]->CpuUs();
  for (int i = 0; i < n; ++i) {
    // Turning which server goes first evens out whatever the machine does meanwhile.
    for (int k = 0; k < kServers; ++k) {
      const int s = (i + k) % kServers;
      const double us = servers[s]->Call(i);
      if (us < 0) {
        std::fprintf(stderr, "%d clients: a client of %s missed call %d\n", count, kNames[s], i);
        return false;
      }
      latency[s].push_back(us);
    }
    if (paceMs > 0) ::usleep(static_cast<useconds_t>(paceMs) * 1000);
  }
  Row row{round, count, n, {}};
  for (int s = 0; s < kServers; ++s)
    row.of[s] = {Percentile(latency[s], 0.5), Percentile(latency[s], 0.99),
                 (servers[s]->CpuUs() - cpuBefore[s]) / n};
  rows.push_back(row);
  const Figures& h = row.of[kRinghub];
  std::printf("round %d %5d clients, %4d calls:", round, count, n);
  for (int s = 0; s < kServers; ++s)
    std::printf(" %s p50 %.1f us p99 %.1f us cpu/call %.1f us |", kNames[s], row.of[s].p50,
                row.of[s].p99, row.of[s].cpuUs);
  const Figures& q = row.of[kQtRelay];
  const Figures& a = row.of[kAcking];
  std::printf(
      " ringhub / relay+ack: p50 %.2f cpu %.2f; / relay: p50 %.2f cpu %.2f; / qt relay+ack: p50 "
      "%.2f cpu %.2f; qt relay+ack / relay+ack: p50 %.2f cpu %.2f\n",
      h.p50 / a.p50, h.cpuUs / a.cpuUs, h.p50 / row.of[0].p50, h.cpuUs / row.of[0].cpuUs,
      h.p50 / q.p50, h.cpuUs / q.cpuUs, q.p50 / a.p50, q.cpuUs / a.cpuUs);
  std::fflush(stdout);
  for (int s = 0; s < kServers; ++s) servers[s]->DropClients();
  ::usleep(300000);  // the servers take note of the closed clients before the next round
  return true;
}

// True when nothing listens on the loopback `port`: a server of another run there would answer
// in place of this run's own. (Connections of an earlier run that still linger do not count, as
// they do not for the servers.)
bool PortFree(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = LoopbackAddress(port);
  const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int exit = 0; !ParseOptions(argc, argv, o, exit)) return exit;
  for (int port = o.port; port < o.port + kServers; ++port) {
    if (!PortFree(port)) {
      std::fprintf(stderr, "bench_fanout: port %d is in use (another run?); see --port\n", port);
      return 1;
    }
  }
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);  // the servers and the clients' process inherit it
  ::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<Clients> clients;
  if (o.clientsHere) {
    clients = std::make_unique<ClientsHere>();
  } else {
    auto process = std::make_unique<ClientsProcess>();
    if (!process->Start()) {
      std::fprintf(stderr, "the clients' process did not start\n");
      return 1;
    }
    clients = std::move(process);
  }
  std::vector<Row> rows;
  {
    Server plain(kNames[0], static_cast<std::uint16_t>(o.port), 0, *clients);
    Server acking(kNames[kAcking], static_cast<std::uint16_t>(o.port + kAcking), kAcking, *clients);
    Server qtRelay(kNames[kQtRelay], static_cast<std::uint16_t>(o.port + kQtRelay), kQtRelay,
                   *clients);
    Server ringhub(kNames[kRinghub], static_cast<std::uint16_t>(o.port + kRinghub), kRinghub,
                   *clients);
    Server* const servers[kServers] = {&plain, &acking, &qtRelay, &ringhub};
    if (!plain.StartRelay(RELAY_BINARY, {}) || !acking.StartRelay(RELAY_BINARY, {"ack"}) ||
        !qtRelay.StartRelay(QTRELAY_BINARY, {}) || !ringhub.StartRinghub(o.ringhub, o.stdoutPipe)) {
      std::fprintf(stderr, "the servers did not start\n");
      return 1;
    }
    std::printf("clients in %s; ringhub's standard output to %s; %s\n",
                o.clientsHere ? "the benchmark's process" : "a process of their own",
                o.stdoutPipe ? "a pipe" : "/dev/null",
                o.paceMs > 0 ? ("calls " + std::to_string(o.paceMs) + " ms apart").c_str()
                             : "calls back to back");
    for (int round = 1; round <= o.rounds; ++round) {
      for (const auto& [count, calls] :
           {std::pair{1, 3000}, {10, 3000}, {100, 1500}, {1000, 400}}) {
        if (count > o.maxClients) break;
        if (!MeasureCount(servers, round, count, CallsFor(calls, o), o.paceMs, rows)) return 1;
      }
    }
    if (o.stdoutPipe) std::printf("ringhub printed %zu bytes\n", ringhub.StdoutBytes());
  }
  PrintTable(rows, o.rounds, o.paceMs);
  return 0;
}
