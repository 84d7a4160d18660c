// The program stays reachable when descriptors run out: started with a low open-file limit and
// crowded with clients until accepting fails, it neither spins nor loses its control socket,
// and takes --ring, a second start and --close once descriptors are free again. A second start
// that finds the lock taken but nobody answering says so. A burst of calls off the box's line
// reaches every client that keeps reading, none of them dropped.

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ringhub/core/singleinstance.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"
#include "tests/support/pty.h"
#include "tests/support/ringhubtesting.h"

namespace {

using namespace ringhubtest;

// A client that connects and does nothing else; the kernel completes the connection from the
// server's backlog whether or not the server could accept it.
int ConnectRaw(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// User and system time the process used so far, in clock ticks.
long CpuTicks(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // Fields after the command name, which sits in parentheses and may hold blanks.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return fields[11].toLong() + fields[12].toLong();  // utime, stime
}

class ReachabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.IsValid() && runtime_.isValid());
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    port_ = FreeTcpPort();
    ASSERT_NE(port_, 0);
    folder_.WriteCtiSettings(
        {{"autorun", "1"}, {"main_port", std::to_string(port_)}, {"csadmin2save", "0"}});
  }

  void TearDown() override {
    for (const int fd : crowd_) ::close(fd);
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished();
    }
  }

  void Prepare(QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.remove("SIVARO_PROGRAM_FOLDER");
    p.setProcessEnvironment(env);
  }

  // Starts the program with at most `fileLimit` open descriptors (0: the inherited limit).
  void StartServer(rlim_t fileLimit,
                   const std::vector<std::pair<const char*, std::string>>& settings = {}) {
    if (!settings.empty()) folder_.WriteCtiSettings({settings.begin(), settings.end()});
    Prepare(server_);
    // Whatever the program says on stderr (a fatal message included) lands in the output too.
    server_.setProcessChannelMode(QProcess::MergedChannels);
    if (fileLimit > 0) {
      server_.setChildProcessModifier([fileLimit] {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = fileLimit;
        ::setrlimit(RLIMIT_NOFILE, &limit);
      });
    }
    QObject::connect(&server_, &QProcess::readyReadStandardOutput,
                     [this] { output_ += QString::fromUtf8(server_.readAllStandardOutput()); });
    server_.start(RINGHUB_BINARY, {"--headless", "--program-folder", folder_.QPath()});
    ASSERT_TRUE(server_.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return output_.contains("상담자별 내선 정보 리스트"); }))
        << output_.toStdString();
  }

  struct Run {
    int code = -1;
    QString error;
  };
  // Runs a second start to its end.
  Run RunOnce(const QStringList& args) {
    QProcess p;
    Prepare(p);
    p.start(RINGHUB_BINARY, args);
    Run run;
    if (!p.waitForFinished(15000)) {
      p.kill();
      p.waitForFinished();
      return run;
    }
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.error = QString::fromUtf8(p.readAllStandardError());
    return run;
  }

  testsupport::TempProgramFolder folder_;
  QTemporaryDir runtime_;
  quint16 port_ = 0;
  QProcess server_;
  QString output_;
  std::vector<int> crowd_;
};

TEST_F(ReachabilityTest, OutOfDescriptorsItRestsAndRecoversItsControlSocket) {
  constexpr rlim_t kLimit = 48;
  StartServer(kLimit);
  TestClient witness(port_);
  ASSERT_TRUE(WaitUntil([&] { return output_.count("연결 되었습니다.") == 1; }))
      << output_.toStdString();

  // More clients than descriptors: the program takes what it can, then accepting fails.
  const QString outOfFiles = QStringLiteral("error Code = %1").arg(EMFILE);
  for (rlim_t i = 0; i < kLimit + 16; ++i) {
    const int fd = ConnectRaw(port_);
    ASSERT_GE(fd, 0);
    crowd_.push_back(fd);
  }
  ASSERT_TRUE(WaitUntil([&] { return output_.contains(outOfFiles); })) << output_.toStdString();

  // At the limit with clients waiting in the backlog, a second of it costs next to no time.
  const long before = CpuTicks(server_.processId());
  QElapsedTimer window;
  window.start();
  ASSERT_TRUE(WaitUntil([&] { return window.elapsed() >= 1000; }));
  const long used = CpuTicks(server_.processId()) - before;
  EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) * 3 / 10) << "ticks used in one second at the limit";
  EXPECT_EQ(output_.count(outOfFiles), 1) << "one line per spell of failed accepts";

  // Told to ring while it cannot accept: the message waits in the control socket's backlog.
  const Run ring = RunOnce({"--ring", "0212345678"});
  EXPECT_EQ(ring.code, 0) << ring.error.toStdString()
                          << "program running: " << (server_.state() == QProcess::Running) << "\n"
                          << output_.toStdString();
  EXPECT_TRUE(witness.Received().isEmpty());

  // Descriptors free up: the waiting message is taken and the call reaches the witness.
  for (const int fd : crowd_) ::close(fd);
  crowd_.clear();
  ASSERT_TRUE(WaitUntil([&] { return witness.Received().size() >= 544; })) << output_.toStdString();
  EXPECT_EQ(witness.Received().mid(11, 18), QByteArray("0212345678        "));

  // Everything that goes through the control socket works as before.
  EXPECT_TRUE(QFile::exists(SingleInstance::SocketPath(runtime_.path())));
  const Run second = RunOnce({"--headless", "--program-folder", folder_.QPath()});
  EXPECT_EQ(second.code, 0) << second.error.toStdString();
  EXPECT_EQ(RunOnce({"--ring", "01012345678"}).code, 0);
  ASSERT_TRUE(WaitUntil([&] { return witness.Received().size() >= 2 * 544; }));
  EXPECT_EQ(witness.Received().mid(544 + 11, 18), QByteArray("01012345678       "));
  EXPECT_EQ(RunOnce({"--close"}).code, 0);
  ASSERT_TRUE(server_.waitForFinished(15000));
  EXPECT_EQ(server_.exitCode(), 0);
}

TEST_F(ReachabilityTest, ASecondStartThatReachesNobodySaysSoAndFails) {
  // The lock is held by a live process (this one) that does not listen.
  QLockFile lock(SingleInstance::LockPath(runtime_.path()));
  ASSERT_TRUE(lock.tryLock(0));
  const Run second = RunOnce({"--headless", "--program-folder", folder_.QPath()});
  EXPECT_NE(second.code, 0);
  EXPECT_TRUE(second.error.contains("cannot be reached")) << second.error.toStdString();
  // Nothing started in its place.
  const int probe = ConnectRaw(port_);
  EXPECT_LT(probe, 0);
  if (probe >= 0) ::close(probe);
}

// Client PCs that read all the time, each as fast as it can, on a thread of their own.
class ReadingClients {
 public:
  ReadingClients(quint16 port, int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = ConnectRaw(port);
      if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      fds_.push_back(fd);
    }
    data_.resize(fds_.size());
    reader_ = std::thread([this] {
      char buffer[65536];
      while (!stop_) {
        std::size_t least = SIZE_MAX;
        for (std::size_t i = 0; i < fds_.size(); ++i) {
          for (;;) {
            const ssize_t n = ::recv(fds_[i], buffer, sizeof buffer, 0);
            if (n > 0) {
              data_[i].append(buffer, static_cast<std::size_t>(n));
              continue;
            }
            if (n == 0) ended_ = true;
            break;
          }
          least = std::min(least, data_[i].size());
        }
        least_ = least;
        std::this_thread::yield();
      }
    });
  }
  ~ReadingClients() {
    Stop();
    for (const int fd : fds_) ::close(fd);
  }
  [[nodiscard]] bool AllConnected() const {
    return std::all_of(fds_.begin(), fds_.end(), [](int fd) { return fd >= 0; });
  }
  [[nodiscard]] std::size_t Least() const { return least_; }
  [[nodiscard]] bool AnyEnded() const { return ended_; }
  void Stop() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }
  // After Stop().
  [[nodiscard]] const std::vector<std::string>& Data() const { return data_; }

 private:
  std::vector<int> fds_;
  std::vector<std::string> data_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<std::size_t> least_{0};
  std::thread reader_;
};

TEST_F(ReachabilityTest, ABurstOffTheLineReachesEveryReadingClient) {
  PtyPair line;
  ASSERT_TRUE(line.Ok()) << line.Error();
  StartServer(0, {{"device_offset", "3"}, {"com_port", line.SlavePath()}, {"start_time_sec", "1"}});
  // The identity request says the port is open.
  ASSERT_NE(
      line.ReadUntil([](const std::string& s) { return s.find("\x02 P") != std::string::npos; },
                     std::chrono::seconds(15))
          .find("\x02 P"),
      std::string::npos);

  constexpr int kClients = 20;
  constexpr int kCalls = 1000;
  ReadingClients clients(port_, kClients);
  ASSERT_TRUE(clients.AllConnected());
  ASSERT_TRUE(WaitUntil([&] { return output_.count("연결 되었습니다.") == kClients; }))
      << output_.toStdString();

  std::string burst;
  for (int i = 0; i < kCalls; ++i) {
    char number[19];
    std::snprintf(number, sizeof number, "%-18s", ("02" + std::to_string(10000000 + i)).c_str());
    burst += std::string(
                 "\x02"
                 "1I") +
             number + "\x03";
  }
  ASSERT_TRUE(line.Write(burst));
  const std::size_t total = static_cast<std::size_t>(kCalls) * 544;
  ASSERT_TRUE(WaitUntil(
      [&] {
        (void)line.ReadAvailable();  // the acknowledgements
        return clients.Least() >= total || clients.AnyEnded();
      },
      60000))
      << clients.Least() << " bytes at the slowest client";
  clients.Stop();
  EXPECT_FALSE(clients.AnyEnded());
  EXPECT_FALSE(output_.contains("수신 지연으로 강제 종료")) << output_.toStdString();
  for (const std::string& data : clients.Data()) {
    ASSERT_EQ(data.size(), total);
    // Every packet whole and in the line's order.
    for (int i = 0; i < kCalls; i += 97) {
      EXPECT_EQ(data.substr(static_cast<std::size_t>(i) * 544 + 11, 10),
                "02" + std::to_string(10000000 + i))
          << i;
    }
  }
}

}  // namespace
