#pragma once
// A loopback FTP server for tests and benchmarks (pyftpdlib under Debian's python3): one user
// and password, read-only, passive mode, on a port the system picks; optionally explicit TLS
// with a certificate made for the run, and slowed downloads. Start() returns once a
// connection to the port succeeds.

#include <QProcess>
#include <QTemporaryDir>
#include <string>

class FtpTestServer final {
 public:
  struct Options {
    std::string user = "SivaroId";
    std::string password = "TovelKrix";
    bool tls = false;
    long long throttleBytesPerSecond = 0;  // 0: as fast as it goes
    // A hostile server: 550 to every SIZE; or SIZE answered with `sizeAnswer` for every file;
    // RETR of `endlessFile` sends its bytes and then zeros without end (cut at 256 MiB);
    // RETR of `dripFile` sends one byte every half second.
    bool noSize = false;
    long long sizeAnswer = -1;
    std::string endlessFile{};
    std::string dripFile{};
  };

  FtpTestServer(std::string root, Options options);
  explicit FtpTestServer(std::string root) : FtpTestServer(std::move(root), Options{}) {}
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  [[nodiscard]] bool Start();
  void Stop();

  [[nodiscard]] int Port() const { return port_; }
  [[nodiscard]] const std::string& Root() const { return root_; }
  // The server's certificate (PEM) when it runs with TLS.
  [[nodiscard]] std::string CertFile() const;
  [[nodiscard]] const std::string& LastError() const { return lastError_; }

 private:
  std::string root_;
  Options options_;
  QTemporaryDir certDir_;
  QProcess process_;
  int port_ = 0;
  std::string lastError_;
};
