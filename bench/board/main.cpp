// Figures of the call board (run on demand; judges nothing): for 1, 10 and 50 browsers, p50 and
// p99 of call frame -> last browser holding the ring and, in the same run, frame -> last TCP
// client; the TCP clients' latency with 50 browsers against the board being off; the server
// process's memory with 50 browsers against none. The frame enters where the serial box's
// reader hands it over (the dispatch). The browsers are a WebSocket fleet in its own process.
// Browsers are phones and other PCs, which take none of the server PC's processor: the fleet
// runs on processor time nothing else wants (SCHED_IDLE), so that the TCP figure shows what the
// board costs ringhub and not what fifty readers on a two-core machine cost the machine. A last
// row gives the same 50 browsers reading at normal priority beside everything else.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/ringhub/clientfleet.h"
#include "bench/support/benchcommandline.h"
#include "bench/support/steadyns.h"
#include "common/inifile.h"
#include "ringhub/board/boardkey.h"
#include "ringhub/board/callboard.h"
#include "ringhub/core/callpipeline.h"
#include "ringhub/core/ringhubserver.h"
#include "tests/support/fakeremovable.h"

namespace {

constexpr int kClientPort = 3530;
constexpr int kBoardPort = 3531;
constexpr int kTcpClients = 10;

// A customer database that answers at once and always finds the same customer.
class FoundStore final : public CallStore {
 public:
  [[nodiscard]] bool IsOpen() const override { return open_; }
  ConnectResult Connect(int) override { return open_ = true, ConnectResult::Connected; }
  void Disconnect() override { open_ = false; }
  bool FindCaller(CallerInfo& info, std::string_view) override {
    info = CallerInfo{};
    info.NAME = "김민수";
    info.roleText = "매도.임대인";
    info.OFFICE = "행복공인중개사";
    return true;
  }
  void InsertCallRecord(CallRecord&, const QDateTime&) override {}

 private:
  bool open_ = false;
};

// Runs the server's loop until `done`, sleeping between events as ringhub does (a spinning loop
// would take a processor from the readers); a 1 ms tick looks at what other threads finished.
bool Pump(const std::function<bool()>& done, int timeoutMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.start(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

long RssKb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
  return 0;
}

// The browser fleet's process and what it reported.
class Fleet {
 public:
  Fleet(const QByteArray& cookie, int count, bool idle) {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
      buffer_ += process_.readAllStandardOutput();
      for (int end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
        const QList<QByteArray> words = buffer_.left(end).split(' ');
        buffer_.remove(0, end + 1);
        if (words.value(0) == "READY") ready_ = true;
        if (words.value(0) == "RING" && words.size() == 3)
          doneAt_[words[1].toStdString()] = words[2].toLongLong();
      }
    });
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QString::number(kBoardPort), QString::fromLatin1(cookie),
                     QString::number(count)};
    if (idle) args.prepend("--idle");
    process_.start(BOARD_FLEET, args);
  }
  ~Fleet() {
    process_.kill();
    process_.waitForFinished();
  }
  [[nodiscard]] bool Ready() const { return ready_; }
  // When the last browser held the ring of `number`; 0 while not yet.
  [[nodiscard]] std::int64_t DoneAt(const std::string& number) const {
    const auto it = doneAt_.find(number);
    return it == doneAt_.end() ? 0 : it->second;
  }

 private:
  QProcess process_;
  QByteArray buffer_;
  bool ready_ = false;
  std::map<std::string, std::int64_t> doneAt_;
};

struct Figures {
  double tcp50 = 0, tcp99 = 0, web50 = 0, web99 = 0;
};

Figures Measure(RinghubServer& server, ClientFleet& clients, Fleet* browsers, int firstNumber,
                int calls, int gapMs) {
  std::vector<double> tcp, web;
  for (int i = 0; i < calls; ++i) {
    const CallPacket packet =
        MakeRingPacket("010" + std::to_string(firstNumber + i), QDateTime::currentDateTime());
    const std::string number = CallerDisplayNumber(packet);
    clients.ExpectMore(kCallPacketSize);
    const std::int64_t start = SteadyNs();
    server.DispatchCallPacket(packet, QDateTime::currentDateTime());
    if (!Pump([&] { return clients.Done() && (!browsers || browsers->DoneAt(number) != 0); }))
      break;
    tcp.push_back(static_cast<double>(clients.DoneAtNs() - start) / 1000.0);
    if (browsers) web.push_back(static_cast<double>(browsers->DoneAt(number) - start) / 1000.0);
    // The customer's record follows each ring; let it go out before the next call.
    Pump([] { return false; }, gapMs);
  }
  return {Percentile(tcp, 0.5), Percentile(tcp, 0.99), Percentile(web, 0.5), Percentile(web, 0.99)};
}

}  // namespace

int main(int argc, char** argv) {
  BenchCommandLine commandLine(
      "board_bench", "[--calls 300] [--gap-ms 2]",
      "Rings ringhub's call board with 1, 10 and 50 browsers (a WebSocket fleet in its own\n"
      "process) beside 10 TCP clients and prints frame to last browser and frame to last TCP\n"
      "client, the TCP clients' latency with 50 browsers against the board off, and the memory\n"
      "the browsers take.",
      {{"calls", "N", "Calls in each row (default 300)."},
       {"gap-ms", "MS", "Pause after each call, once every browser holds it (default 2)."}});
  if (!commandLine.Parse(argc, argv)) return commandLine.Exit();
  const int calls = commandLine.Int("calls", 300, 10, 1000000);
  const int gapMs = commandLine.Int("gap-ms", 2, 0, 60000);
  if (!commandLine.Valid()) return commandLine.Exit();
  QCoreApplication app(argc, argv);
  QTemporaryDir folder;
  QDir().mkpath(folder.path() + "/system");
  const std::string programFolder = folder.path().toStdString();
  {
    IniFile ini(programFolder + "/system/cti_cs.ini");
    ini.WriteInteger("CTI_INFO", "autorun", 1);
    ini.WriteInteger("CTI_INFO", "csadmin2save", 1);
    ini.WriteInteger("CTI_INFO", "main_port", kClientPort);
    ini.WriteInteger("BOARD", "port", kBoardPort);
    ini.WriteString("BOARD", "allow", "127.0.0.1");
    ini.WriteInteger("BOARD", "max_browsers", 100);
    (void)ini.Save();
  }
  std::string key;
  if (!RenewBoardKey(programFolder, key)) return 1;
  const QByteArray cookie =
      BoardServer::kCookieName + '=' +
      QByteArray::fromStdString(boardkey::MakeSession(ReadBoardKeyHash(programFolder),
                                                      QDateTime::currentSecsSinceEpoch()));

  SystemClock clock;
  FakeRemovableDrive removable;
  RinghubServer server(programFolder, clock, removable,
                       [](LogSink) { return std::make_unique<FoundStore>(); });
  CallBoard board(server, removable);
  server.FormCreate();
  ClientFleet clients(kClientPort, kTcpClients, [&](int connected) {
    return Pump([&] { return static_cast<int>(server.Clients().Rows().size()) >= connected; });
  });

  std::printf("board bench: %d calls each, %d TCP clients, browsers in a fleet process\n", calls,
              kTcpClients);
  const Figures off = Measure(server, clients, nullptr, 20000000, calls, gapMs);
  const long rssOff = RssKb();
  std::printf("%-22s TCP p50 %8.1f us  p99 %8.1f us\n", "board off", off.tcp50, off.tcp99);

  board.Apply();
  if (!board.Server().IsActive()) {
    std::fprintf(stderr, "board bench: board port %d not free\n", kBoardPort);
    return 1;
  }
  const long rssOn = RssKb();
  Figures with50;
  long rss50 = 0;
  int first = 30000000;
  for (const auto& [count, idle] :
       std::vector<std::pair<int, bool>>{{1, true}, {10, true}, {50, true}, {50, false}}) {
    Fleet fleet(cookie, count, idle);
    if (!Pump([&] { return fleet.Ready() && board.Server().BrowserCount() == count; }, 60000)) {
      std::fprintf(stderr, "board bench: %d browsers did not connect\n", count);
      return 1;
    }
    const Figures f = Measure(server, clients, &fleet, first, calls, gapMs);
    first += 1000000;
    std::printf(
        "%3d browsers%-11s TCP p50 %8.1f us  p99 %8.1f us | last browser p50 %8.1f us  p99 "
        "%8.1f us\n",
        count, idle ? "" : " (busy)", f.tcp50, f.tcp99, f.web50, f.web99);
    if (count == 50 && idle) {
      with50 = f;
      rss50 = RssKb();
    }
    Pump([&] { return false; }, 50);
  }
  // The baseline again, after: the machine's load drifts over a run, and the ratio is taken
  // against the better of the two.
  board.Stop();
  const Figures offAfter = Measure(server, clients, nullptr, 40000000, calls, gapMs);
  std::printf("%-22s TCP p50 %8.1f us  p99 %8.1f us\n", "board off again", offAfter.tcp50,
              offAfter.tcp99);
  const double base50 = std::min(off.tcp50, offAfter.tcp50),
               base99 = std::min(off.tcp99, offAfter.tcp99);
  std::printf("TCP with 50 browsers / board off: p50 %.2fx  p99 %.2fx (goal <= 1.1x)\n",
              base50 > 0 ? with50.tcp50 / base50 : 0, base99 > 0 ? with50.tcp99 / base99 : 0);
  std::printf(
      "server memory (RSS): board off %ld KiB, board on %ld KiB, 50 browsers %ld KiB (+%ld KiB)\n",
      rssOff, rssOn, rss50, rss50 - rssOn);
  server.FormDestroy();
  return 0;
}
