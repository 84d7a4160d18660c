// Figures of the call server: how long an incoming call takes to reach every connected client,
// how many calls per second it keeps up with, both with a database that answers at once and
// with one that takes half a second per call, and the memory of the idle program. Prints
// figures and ratios; judges nothing.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/ringhub/clientfleet.h"
#include "bench/support/benchcommandline.h"
#include "bench/support/loopback.h"
#include "common/inifile.h"
#include "ringhub/core/callpipeline.h"
#include "ringhub/core/ringhubserver.h"
#include "tests/support/fakeremovable.h"

namespace {

// The baseline uses this port, the fast server the next one, the slow server the one after, and
// the memory run the fourth.
constexpr int kFirstPort = 3480;

// A database that finds nobody; while `slow` is set every lookup takes `delay`.
class BenchStore final : public CallStore {
 public:
  // The slow flag is shared with BenchServer, whose destructor clears it so lookups still queued
  // skip their delay.
  BenchStore(std::shared_ptr<std::atomic<bool>> slow, std::chrono::milliseconds delay)
      : slow_(std::move(slow)), delay_(delay) {}
  [[nodiscard]] bool IsOpen() const override { return open_; }
  ConnectResult Connect(int) override {
    open_ = true;
    return ConnectResult::Connected;
  }
  void Disconnect() override { open_ = false; }
  // Each lookup sleeps `delay` while slow is set, then fills in a default CallerInfo with a fixed
  // NAME and reports no caller found.
  bool FindCaller(CallerInfo& info, std::string_view) override {
    if (slow_->load()) std::this_thread::sleep_for(delay_);
    info = CallerInfo{};
    info.NAME = "미확인";
    return false;
  }
  // Call records are discarded, so the store adds no write cost.
  void InsertCallRecord(CallRecord&, const QDateTime&) override {}

 private:
  std::shared_ptr<std::atomic<bool>> slow_;
  std::chrono::milliseconds delay_;
  bool open_ = false;
};

// Runs Qt events in a busy loop until `done` holds; false once `timeoutMs` (30 s by default) has
// passed.
bool Pump(const std::function<bool()>& done, int timeoutMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
  }
  return true;
}

// Writes system/cti_cs.ini under `folder` with autorun, csadmin2save and the listening port; the
// result of Save is ignored.
void WriteSettings(const QString& folder, int port, int csadmin2save) {
  QDir().mkpath(folder + "/system");
  IniFile ini(folder.toStdString() + "/system/cti_cs.ini");
  ini.WriteInteger("CTI_INFO", "autorun", 1);
  ini.WriteInteger("CTI_INFO", "csadmin2save", csadmin2save);
  ini.WriteInteger("CTI_INFO", "main_port", port);
  (void)ini.Save();
}

struct Latency {
  double p50us = 0, p99us = 0;
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t i =
      std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

// Waits for the fleet without spinning; the server's loop runs between waits so anything a
// socket could not take at once is written out.
bool AwaitFleet(ClientFleet& fleet, int timeoutMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Each wait blocks at most 1 ms; events then run so the server can write out what a socket could
  // not take at once.
  while (!fleet.WaitDone(1)) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
  }
  return true;
}

// Call to last client, for `calls` calls one after another.
Latency MeasureLatency(ClientFleet& fleet, int calls, const std::function<void()>& call) {
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    // Armed before the call, so bytes that arrive while the call is still dispatching are counted.
    fleet.ExpectMore(kCallPacketSize);
    const std::int64_t start = SteadyNs();
    call();
    // On a timeout the run stops and keeps the figures gathered so far.
    if (!AwaitFleet(fleet)) break;
    // Microseconds from just before dispatch to the moment the last client held all of this call's
    // bytes.
    us.push_back(static_cast<double>(fleet.DoneAtNs() - start) / 1000.0);
    // What an idle server does between calls.
    QCoreApplication::processEvents();
  }
  if (us.empty()) return {};
  return {Percentile(us, 0.50), Percentile(us, 0.99)};
}

// Calls per second with up to `window` calls in flight.
double MeasureRate(ClientFleet& fleet, int calls, int window, const std::function<void()>& call) {
  // Calls go in batches of `window`, and each batch waits until every client holds all of its
  // packets: 20000 calls with a window of 50 make 400 batches. The rate is calls over total
  // seconds, or 0 if any batch times out.
  const std::int64_t start = SteadyNs();
  for (int sent = 0; sent < calls; sent += window) {
    const int batch = std::min(window, calls - sent);
    fleet.ExpectMore(static_cast<std::uint64_t>(batch) * kCallPacketSize);
    for (int i = 0; i < batch; ++i) call();
    if (!AwaitFleet(fleet)) return 0;
    QCoreApplication::processEvents();
  }
  return calls / (static_cast<double>(SteadyNs() - start) / 1e9);
}

// One server in its own program folder with a bench store; slow or fast per run.
class BenchServer {
 public:
  // Each server gets its own temporary program folder and settings, and its store factory hands
  // every store the shared slow flag and a 500 ms delay.
  BenchServer(int port, bool slowStore)
      : port_(port), slow_(std::make_shared<std::atomic<bool>>(slowStore)) {
    WriteSettings(folder_.path(), port, 1);
    auto slow = slow_;
    server_ = std::make_unique<RinghubServer>(
        folder_.path().toStdString(), clock_, removable_, [slow](LogSink) {
          return std::make_unique<BenchStore>(slow, std::chrono::milliseconds(500));
        });
    server_->FormCreate();
  }
  ~BenchServer() {
    // The calls still queued for the slow store need not wait their half second each.
    slow_->store(false);
    server_->FormDestroy();
  }

  std::unique_ptr<ClientFleet> Connect(int clients) {
    // Clients already listed are counted first, so pump waits only for the new ones: before plus
    // the number connected so far.
    const std::size_t before = server_->Clients().Rows().size();
    return std::make_unique<ClientFleet>(port_, clients, [&, before](int connected) {
      return Pump([&] {
        return server_->Clients().Rows().size() >= before + static_cast<std::size_t>(connected);
      });
    });
  }
  // Waits until the server lists no clients, so the next fleet starts from an empty table.
  void Drop(std::unique_ptr<ClientFleet>& fleet) {
    fleet.reset();
    Pump([&] { return server_->Clients().Rows().empty(); });
  }

  // Every call sends the same packet, stamped with the current time.
  void Call() { server_->DispatchCallPacket(packet_, clock_.Now()); }

  [[nodiscard]] std::size_t Clients() const { return server_->Clients().Rows().size(); }

 private:
  QTemporaryDir folder_;
  SystemClock clock_;
  FakeRemovableDrive removable_;
  int port_;
  std::shared_ptr<std::atomic<bool>> slow_;
  std::unique_ptr<RinghubServer> server_;
  CallPacket packet_ = MakeRingPacket("0212345678", QDateTime::currentDateTime());
};

// The floor under any server: a plain listening socket whose accepted connections get one
// send() per call each, with TCP_NODELAY as the client server sets it. Same clients, same
// reader, same run, so the server's figures can be read against what this machine allows.
class RawBaseline {
 public:
  // The listener is blocking, so accept4 in Connect's pump waits for each connection to arrive.
  explicit RawBaseline(int port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = LoopbackAddress(port);
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listener_, 128);
    port_ = port;
  }
  ~RawBaseline() {
    CloseAll();
    ::close(listener_);
  }
  std::unique_ptr<ClientFleet> Connect(int clients) {
    // ClientFleet passes cumulative counts, so accept4 is called until accepted_ reaches that
    // count; pump fails only if accept4 fails.
    return std::make_unique<ClientFleet>(port_, clients, [this](int connected) {
      while (static_cast<int>(accepted_.size()) < connected) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        accepted_.push_back(fd);
      }
      return true;
    });
  }
  void CloseAll() {
    for (const int fd : accepted_) ::close(fd);
    accepted_.clear();
  }
  void Broadcast(const CallPacket& packet) {
    // Non-blocking sends whose failures and short writes are ignored.
    for (const int fd : accepted_)
      (void)::send(fd, packet.data(), kCallPacketSize, MSG_DONTWAIT | MSG_NOSIGNAL);
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> accepted_;
};

// Raises the soft open-file limit to the hard one, since up to 1000 clients and their server-side
// sockets live in this process.
void RaiseFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  std::printf("open file limit: %llu\n", static_cast<unsigned long long>(limit.rlim_cur));
}

struct Figures {
  Latency latency[3];
  double rate = 0;
};

// Latency is measured at each of these fleet sizes, with fewer calls at 1000 clients.
const int kFleetSizes[3] = {1, 100, 1000};
const int kLatencyCalls[3] = {2000, 2000, 300};

// Latency at 1, 100 and 1000 clients and the sustained rate at 100, for one way of sending.
template <typename Sender>
Figures Measure(const char* label, Sender& sender) {
  Figures f;
  for (int i = 0; i < 3; ++i) {
    auto fleet = sender.Connect(kFleetSizes[i]);
    const auto call = [&] { sender.Call(); };
    // A few calls first so the measured ones do not pay for cold caches.
    (void)MeasureLatency(*fleet, 50, call);
    f.latency[i] = MeasureLatency(*fleet, kLatencyCalls[i], call);
    std::printf("  %-22s %4d clients: call to last client p50 %8.1f us  p99 %8.1f us\n", label,
                kFleetSizes[i], f.latency[i].p50us, f.latency[i].p99us);
    if (kFleetSizes[i] == 100) {
      // 20000 calls with 50 in flight.
      f.rate = MeasureRate(*fleet, 20000, 50, call);
      std::printf("  %-22s  100 clients: %8.0f calls/s sustained (50 in flight)\n", label, f.rate);
    }
    sender.Drop(fleet);
  }
  return f;
}

// Gives RawBaseline the same Connect, Call and Drop as BenchServer, so Measure serves both.
struct RawSender {
  explicit RawSender(int port) : raw(port) {}
  std::unique_ptr<ClientFleet> Connect(int clients) { return raw.Connect(clients); }
  void Call() { raw.Broadcast(packet); }
  void Drop(std::unique_ptr<ClientFleet>& fleet) {
    fleet.reset();
    raw.CloseAll();
  }
  RawBaseline raw;
  CallPacket packet = MakeRingPacket("0212345678", QDateTime::currentDateTime());
};

// Reads the resident size in kB from /proc/PID/status: a line "VmRSS:   30720 kB" gives 30720.
// Returns -1 if the file cannot be opened or has no such line.
long VmRssKb(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
  }
  return -1;
}

// Starts the ringhub binary headless with csadmin2save 0, in a temporary program folder and with a
// private runtime directory readable only by the owner. Once the start banner is seen on stdout,
// it reads the resident size, connects 100 clients and reads it again.
void MeasureProgramMemory(int port) {
  QTemporaryDir folder, runtime;
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  WriteSettings(folder.path(), port, 0);
  QProcess ringhub;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  ringhub.setProcessEnvironment(env);
  QByteArray out;
  // Output is collected only while events run, which Pump does between its checks.
  QObject::connect(&ringhub, &QProcess::readyReadStandardOutput,
                   [&] { out += ringhub.readAllStandardOutput(); });
  ringhub.start(RINGHUB_BINARY, {"--headless", "--program-folder", folder.path()});
  if (!ringhub.waitForStarted() || !Pump([&] { return out.contains("< CTI SERVER START >"); })) {
    std::printf("  ringhub did not start\n");
    return;
  }
  const long idle = VmRssKb(ringhub.processId());
  const QByteArray connected = QString("연결 되었습니다.").toUtf8();
  {
    // Each accepted client is counted as one occurrence of the connection line in ringhub's
    // output.
    ClientFleet fleet(port, 100, [&](int clients) {
      return Pump([&] { return out.count(connected) >= clients; });
    });
    Pump([&] { return out.count(connected) >= 100; });
    QThread::msleep(500);
    QCoreApplication::processEvents();
    const long withClients = VmRssKb(ringhub.processId());
    std::printf(
        "  idle ringhub --headless: VmRSS %.1f MB without clients, %.1f MB with 100 clients "
        "(target under 40 MB; %.2f of it)\n",
        idle / 1024.0, withClients / 1024.0, withClients / 1024.0 / 40.0);
  }
  // Waits up to 10 s for the process to exit.
  ringhub.terminate();
  ringhub.waitForFinished(10000);
}

}  // namespace

// Divides a's figures by b's for each fleet size: a latency ratio above 1 means a is slower, a
// rate ratio above 1 means a is faster.
void PrintRatios(const char* what, const Figures& a, const Figures& b) {
  std::printf("%s:\n", what);
  for (int i = 0; i < 3; ++i) {
    std::printf("  %4d clients: p50 ratio %.2f, p99 ratio %.2f\n", kFleetSizes[i],
                a.latency[i].p50us / b.latency[i].p50us, a.latency[i].p99us / b.latency[i].p99us);
  }
  std::printf("  calls/s ratio at 100 clients: %.2f\n", a.rate / b.rate);
}

int main(int argc, char** argv) {
  BenchCommandLine commandLine(
      "ringhub_bench", "",
      "Call-to-client latency and sustained call rate of the call server with a fast and\n"
      "a slow store, against a plain send() baseline, and the idle program's memory.",
      {});
  if (!commandLine.Parse(argc, argv)) return commandLine.Exit();
  QCoreApplication app(argc, argv);
  RaiseFileLimit();
  std::printf("Call to client latency (dispatch to the last client holding all 544 bytes)\n");
  Figures raw, fast, slow;
  try {
    // The baseline runs first, then each server on its own port, and each server is destroyed
    // before the next is built. An exception prints why and ends the run before any ratios are
    // printed.
    RawSender rawSender(kFirstPort);
    raw = Measure("plain send() baseline", rawSender);
    {
      BenchServer server(kFirstPort + 1, false);
      fast = Measure("ringhub, fast store", server);
    }
    {
      BenchServer server(kFirstPort + 2, true);
      slow = Measure("ringhub, 500 ms store", server);
    }
  } catch (const std::exception& e) {
    std::printf("  stopped: %s\n", e.what());
    return 0;
  }
  // Compares the slow store with the fast one.
  PrintRatios("500 ms store against fast store (broadcast should stay within 2x)", slow, fast);
  PrintRatios("ringhub (fast store) against the plain send() baseline", fast, raw);
  // latency[1] is the 100-client run; the figures are set against 2000 us and 5000 calls/s.
  std::printf(
      "Targets: p99 at 100 clients %.1f us against 2000 us (%.2f of it); "
      "calls/s at 100 clients %.0f against 5000 (%.2fx; the baseline reaches %.0f)\n",
      fast.latency[1].p99us, fast.latency[1].p99us / 2000.0, fast.rate, fast.rate / 5000.0,
      raw.rate);
  std::printf("Memory\n");
  try {
    // The memory run has its own try, so its failure still leaves the latency figures printed and
    // exits with 0.
    MeasureProgramMemory(kFirstPort + 3);
  } catch (const std::exception& e) {
    std::printf("  stopped: %s\n", e.what());
  }
  return 0;
}
