/*
 * Runs a Python FTP server script as a child process and waits until it can be reached. Start()
 * turns the Options into command-line flags and launches python3. It then reads the merged output
 * until a line announces "port N", and proves that port with a real TCP connection. Each failure
 * stores its text in lastError_ and kills the process. Stop() does nothing when no process runs,
 * so the destructor can always call it.
 */
#include "tests/support/ftptestserver.h"

#include <QDir>
#include <QTcpSocket>

namespace {

// One 20-second limit bounds every wait: the process start, each wait for output, the probe
// connection and the wait after kill.
constexpr int kStartTimeoutMs = 20000;

}  // namespace

FtpTestServer::FtpTestServer(std::string root, Options options)
    : root_(std::move(root)), options_(std::move(options)) {
  // With stderr merged into stdout, Start() can find the port line and also quote the script's own
  // error text when startup fails.
  process_.setProcessChannelMode(QProcess::MergedChannels);
}

FtpTestServer::~FtpTestServer() { Stop(); }

std::string FtpTestServer::CertFile() const {
  return QDir(certDir_.path()).filePath("cert.pem").toStdString();
}

bool FtpTestServer::Start() {
  QStringList args{QStringLiteral(RINGHUB_SOURCE_DIR "/tests/support/ftpserver.py"),
                   QString::fromStdString(root_), QString::fromStdString(options_.user),
                   QString::fromStdString(options_.password)};
  if (options_.tls) args << "--tls" << certDir_.path();
  if (options_.throttleBytesPerSecond > 0)
    args << "--throttle" << QString::number(options_.throttleBytesPerSecond);
  if (options_.noSize) args << "--no-size";
  // -1 means no forced SIZE answer; 0 is a real answer and is passed on.
  if (options_.sizeAnswer >= 0) args << "--size-answer" << QString::number(options_.sizeAnswer);
  if (!options_.endlessFile.empty())
    args << "--endless" << QString::fromStdString(options_.endlessFile);
  if (!options_.dripFile.empty()) args << "--drip" << QString::fromStdString(options_.dripFile);
  process_.start(QStringLiteral("/usr/bin/python3"), args);
  if (!process_.waitForStarted(kStartTimeoutMs)) {
    lastError_ = "cannot start /usr/bin/python3: " + process_.errorString().toStdString();
    return false;
  }
  // The server prints its port once it listens (a TLS server first makes its certificate).
  QByteArray output;
  while (port_ == 0) {
    // Complete lines already buffered are read without waiting. It blocks only when none is ready,
    // and a timeout or an exiting script ends Start() with everything printed so far.
    if (!process_.canReadLine() && !process_.waitForReadyRead(kStartTimeoutMs)) {
      output += process_.readAll();
      lastError_ = "the FTP server did not start: " + output.toStdString();
      Stop();
      return false;
    }
    while (process_.canReadLine()) {
      const QByteArray line = process_.readLine().trimmed();
      output += line + '\n';
      // "port 40123" gives mid(5) = "40123", so port_ = 40123; a line that does not parse gives 0
      // and the loop keeps reading.
      if (line.startsWith("port ")) port_ = line.mid(5).toInt();
    }
  }
  QTcpSocket probe;
  probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
  if (!probe.waitForConnected(kStartTimeoutMs)) {
    lastError_ = "the FTP server does not accept connections: " + probe.errorString().toStdString();
    Stop();
    return false;
  }
  // The probe only proves that a connection is accepted; abort() drops it without an orderly
  // close.
  probe.abort();
  return true;
}

void FtpTestServer::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(kStartTimeoutMs);
}
