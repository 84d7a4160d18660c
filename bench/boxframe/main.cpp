// bench_boxframe: how long an incoming call takes from the box's line to the client PCs, and how
// many frames per second the receive path takes, for ringhub and for a bare relay measured in
// the same run on the same machine.
//
//   bench_boxframe [--clients 100] [--frames 2000] [--burst 20000] [--port 3500]
//
// The box is played on the master side of a pseudo-terminal; each server reads the slave side
// on its own thread; the clients are plain sockets on this thread.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/boxframe/benchsides.h"
#include "bench/support/benchcommandline.h"
#include "bench/support/loopback.h"
#include "bench/support/ringframe.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPacket = 544;

struct Options {
  int clients = 100;
  int frames = 2000;
  int burst = 20000;
  int port = 3500;
};

// The box's end of a pseudo-terminal; a raw slave handle is kept open so that the master stays
// usable whatever the server does with its own handle.
struct BoxEnd {
  int master = -1;
  int keeper = -1;
  std::string slave;

  bool Open() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    slave = ptsname(master);
    keeper = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (keeper < 0) return false;
    termios t{};
    tcgetattr(keeper, &t);
    cfmakeraw(&t);
    tcsetattr(keeper, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
  }
  ~BoxEnd() {
    if (keeper >= 0) ::close(keeper);
    if (master >= 0) ::close(master);
  }
  // Takes the server's acknowledgements off the line.
  void Drain() {
    char buf[4096];
    while (::read(master, buf, sizeof buf) > 0) {
    }
  }
  void Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      Drain();
      pollfd p{master, POLLOUT, 0};
      ::poll(&p, 1, 1);
    }
  }
};

class Clients {
 public:
  ~Clients() {
    for (const int fd : fds_) ::close(fd);
  }
  bool Connect(int port, int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      const sockaddr_in addr = LoopbackAddress(port);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
      }
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fds_.push_back(fd);
      got_.push_back(0);
      first_.emplace_back();
    }
    return true;
  }
  // Reads what is waiting on every socket; true when each holds at least `bytes` in all.
  bool Pump(std::size_t bytes) {
    bool all = true;
    char buf[65536];
    for (std::size_t i = 0; i < fds_.size(); ++i) {
      for (;;) {
        const ssize_t n = ::read(fds_[i], buf, sizeof buf);
        if (n <= 0) {
          if (n == 0) closed_ = true;
          break;
        }
        if (first_[i].size() < kPacket)
          first_[i].append(buf, std::min<std::size_t>(n, kPacket - first_[i].size()));
        got_[i] += static_cast<std::size_t>(n);
      }
      if (got_[i] < bytes) all = false;
    }
    return all;
  }
  bool WaitAll(std::size_t bytes, BoxEnd& box,
               std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto end = Clock::now() + timeout;
    while (!Pump(bytes)) {
      if (closed_ || Clock::now() > end) return false;
      box.Drain();
    }
    return true;
  }
  [[nodiscard]] const std::string& FirstPacket(std::size_t i) const { return first_[i]; }
  [[nodiscard]] bool AnyClosed() const { return closed_; }

 private:
  std::vector<int> fds_;
  std::vector<std::size_t> got_;
  std::vector<std::string> first_;
  bool closed_ = false;
};

struct Figures {
  bool ok = false;
  double p50Us = 0, p99Us = 0;
  double receiveFps = 0;   // frames to packets, no clients served
  double endToEndFps = 0;  // frames to packets at every client
};

bool WaitFrames(BenchSide& side, std::uint64_t frames, BoxEnd& box) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (side.Frames() < frames) {
    if (Clock::now() > end) return false;
    box.Drain();
  }
  return true;
}

Figures Measure(BenchSide& side, const Options& o, int port, const char* name) {
  Figures f;
  BoxEnd box;
  if (!box.Open() || !side.Start(box.slave, static_cast<std::uint16_t>(port))) {
    std::fprintf(stderr, "%s: cannot start on %s port %d\n", name, box.slave.c_str(), port);
    return f;
  }
  Clients clients;
  if (!clients.Connect(port, o.clients)) {
    std::fprintf(stderr, "%s: clients cannot connect\n", name);
    return f;
  }
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (side.Clients() < o.clients && Clock::now() < end) {
  }

  // Latency, one call at a time.
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(o.frames));
  for (int i = 0; i < o.frames; ++i) {
    box.Write(RingFrame(i));
    const auto t0 = Clock::now();
    if (!clients.WaitAll(kPacket * static_cast<std::size_t>(i + 1), box)) {
      std::fprintf(stderr, "%s: clients missed call %d%s\n", name, i,
                   clients.AnyClosed() ? " (dropped)" : "");
      return f;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  const std::string& first = clients.FirstPacket(0);
  if (first.size() != kPacket || first.compare(11, 10, "0210100000") != 0 || first[543] != '\0') {
    std::fprintf(stderr, "%s: the clients' packet is not the call\n", name);
    return f;
  }
  std::sort(us.begin(), us.end());
  f.p50Us = us[us.size() / 2];
  f.p99Us = us[std::min(us.size() - 1, us.size() * 99 / 100)];

  // Receive path alone: frames in as fast as the line takes them, packets built, acknowledged.
  side.SetBroadcast(false);
  std::uint64_t base = side.Frames();
  std::string burst;
  for (int i = 0; i < o.burst; ++i) burst += RingFrame(i);
  auto t0 = Clock::now();
  box.Write(burst);
  if (!WaitFrames(side, base + static_cast<std::uint64_t>(o.burst), box)) {
    std::fprintf(stderr, "%s: receive path stalled\n", name);
    return f;
  }
  f.receiveFps = o.burst / std::chrono::duration<double>(Clock::now() - t0).count();

  // End to end: a burst of calls until every client holds every packet.
  side.SetBroadcast(true);
  const int calls = std::min(o.burst, 1000);
  burst.clear();
  for (int i = 0; i < calls; ++i) burst += RingFrame(i);
  t0 = Clock::now();
  std::size_t written = 0;
  while (written < burst.size()) {
    const ssize_t n = ::write(box.master, burst.data() + written, burst.size() - written);
    if (n > 0) written += static_cast<std::size_t>(n);
    clients.Pump(0);
    box.Drain();
  }
  if (!clients.WaitAll(kPacket * static_cast<std::size_t>(o.frames + calls), box)) {
    std::fprintf(stderr, "%s: clients missed calls of the burst%s\n", name,
                 clients.AnyClosed() ? " (a client was dropped)" : "");
    return f;
  }
  f.endToEndFps = calls / std::chrono::duration<double>(Clock::now() - t0).count();
  side.Stop();
  f.ok = true;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  BenchCommandLine commandLine(
      "bench_boxframe", "[--clients 100] [--frames 2000] [--burst 20000] [--port 3500]",
      "An 'I' frame on a pseudo-terminal until every client holds the call packet, and the\n"
      "frames per second the receive path sustains: ringhub against a bare relay.",
      {{"clients", "N", "Clients connected (default 100)."},
       {"frames", "N", "Calls measured one at a time (default 2000)."},
       {"burst", "N", "Frames in the burst (default 20000)."},
       {"port", "PORT", "The first of the two ports (default 3500)."}});
  if (!commandLine.Parse(argc, argv)) return commandLine.Exit();
  o.clients = commandLine.Int("clients", o.clients, 1, 10000);
  o.frames = commandLine.Int("frames", o.frames, 1, 10000000);
  o.burst = commandLine.Int("burst", o.burst, 1, 10000000);
  o.port = commandLine.Int("port", o.port, 1, 65534);
  if (!commandLine.Valid()) return commandLine.Exit();
  QCoreApplication app(argc, argv);

  auto ringhub = MakeRinghubSide();
  auto bare = MakeBareRelay();
  const Figures r = Measure(*ringhub, o, o.port, "ringhub");
  const Figures b = Measure(*bare, o, o.port + 1, "bare relay");
  if (!r.ok || !b.ok) return 1;

  // A 19200-baud line (10 bits a byte) carries one 22-byte frame every 11.5 ms.
  const double lineFps = 19200.0 / 10.0 / 22.0;
  std::printf("frame to %d clients, %d calls one at a time (microseconds)\n", o.clients, o.frames);
  std::printf("  %-12s p50 %8.1f   p99 %8.1f\n", "ringhub", r.p50Us, r.p99Us);
  std::printf("  %-12s p50 %8.1f   p99 %8.1f\n", "bare relay", b.p50Us, b.p99Us);
  std::printf("  ratio        p50 %8.2f   p99 %8.2f   (ringhub / bare relay)\n", r.p50Us / b.p50Us,
              r.p99Us / b.p99Us);
  std::printf("receive path, %d frames in one burst (frames per second)\n", o.burst);
  std::printf("  %-12s %10.0f   ratio %.2f\n", "ringhub", r.receiveFps,
              r.receiveFps / b.receiveFps);
  std::printf("  %-12s %10.0f\n", "bare relay", b.receiveFps);
  std::printf("  ringhub / a 19200-baud line's %.0f frames per second: %.0f\n", lineFps,
              r.receiveFps / lineFps);
  std::printf("end to end, %d calls in one burst to %d clients (calls per second)\n",
              std::min(o.burst, 1000), o.clients);
  std::printf("  %-12s %10.0f   ratio %.2f\n", "ringhub", r.endToEndFps,
              r.endToEndFps / b.endToEndFps);
  std::printf("  %-12s %10.0f\n", "bare relay", b.endToEndFps);
  return 0;
}
