// ringlisten: connects to a ringhub the way a client PC does and prints every call packet it
// receives, one line each, checking the framing of each 544-byte record.
//
//   ringlisten [--host H] [--port P] [--count N] [--quiet] [--clients K]
//
// Exit codes: 0 done; 1 a connection could not be made or ended before N packets; 2 done, but
// misframed records were seen.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "packetline.h"
#include "ringhub/core/callpacket.h"

namespace {

struct Options {
  QString host = QStringLiteral("127.0.0.1");
  quint16 port = 3060;
  long long count = 0;  // 0: until the server ends the connections
  bool quiet = false;
  int clients = 1;
};

bool ParseOptions(const QCoreApplication& app, Options& options) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Listens to a ringhub like a client PC and prints each call packet it receives.");
  parser.addHelpOption();
  const QCommandLineOption host("host", "Server address (default 127.0.0.1).", "H", options.host);
  const QCommandLineOption port("port", "Server port (default 3060).", "P", "3060");
  const QCommandLineOption count("count", "Stop after N packets on each connection.", "N", "0");
  const QCommandLineOption quiet("quiet", "Print only the summary and problems.");
  const QCommandLineOption clients("clients", "Open K connections (default 1).", "K", "1");
  parser.addOptions({host, port, count, quiet, clients});
  parser.process(app);

  bool ok = true;
  options.host = parser.value(host);
  const uint portValue = parser.value(port).toUInt(&ok);
  if (!ok || portValue == 0 || portValue > 65535) return false;
  options.port = static_cast<quint16>(portValue);
  options.count = parser.value(count).toLongLong(&ok);
  if (!ok || options.count < 0) return false;
  options.clients = parser.value(clients).toInt(&ok);
  if (!ok || options.clients < 1 || options.clients > 10000) return false;
  options.quiet = parser.isSet(quiet);
  return true;
}

struct Connection {
  std::unique_ptr<QTcpSocket> socket;
  QByteArray buffer;
  long long packets = 0;
  bool connected = false;
  bool ended = false;
};

class Listener {
 public:
  explicit Listener(const Options& options) : options_(options), connections_(options.clients) {}

  void Start() {
    for (int i = 0; i < options_.clients; ++i) {
      Connection& c = connections_[static_cast<std::size_t>(i)];
      c.socket = std::make_unique<QTcpSocket>();
      QObject::connect(c.socket.get(), &QTcpSocket::connected,
                       [this, i] { connections_[static_cast<std::size_t>(i)].connected = true; });
      QObject::connect(c.socket.get(), &QTcpSocket::readyRead, [this, i] { Read(i); });
      QObject::connect(c.socket.get(), &QTcpSocket::errorOccurred, [this, i] { Ended(i); });
      c.socket->connectToHost(options_.host, options_.port);
    }
  }

 private:
  void Read(int index) {
    Connection& c = connections_[static_cast<std::size_t>(index)];
    if (c.ended) return;
    c.buffer += c.socket->readAll();
    qsizetype at = 0;
    while (c.buffer.size() - at >= static_cast<qsizetype>(kCallPacketSize)) {
      const std::string_view record(c.buffer.constData() + at, kCallPacketSize);
      at += static_cast<qsizetype>(kCallPacketSize);
      if (!clock_.isValid()) clock_.start();
      ++c.packets;
      ++total_;
      const std::string prefix = Prefix(index, c.packets);
      if (!IsFramed(record)) {
        ++misframed_;
        std::printf("%s %s\n", prefix.c_str(), DescribeFraming(record).c_str());
      } else if (!options_.quiet) {
        std::printf("%s %s\n", prefix.c_str(), DescribePacket(record).c_str());
      }
      // A pipe would otherwise hold the lines back until the buffer fills.
      if (!options_.quiet) std::fflush(stdout);
      if (options_.count > 0 && c.packets == options_.count) {
        c.ended = true;
        c.socket->abort();
        if (++finished_ == options_.clients) Finish(misframed_ > 0 ? 2 : 0);
        return;
      }
    }
    c.buffer.remove(0, at);
  }

  void Ended(int index) {
    Connection& c = connections_[static_cast<std::size_t>(index)];
    if (c.ended) return;
    if (c.socket->bytesAvailable() > 0) Read(index);
    if (c.ended) return;
    c.ended = true;
    // Without --count, the server ending the connection is the normal way to stop.
    const bool unexpected = options_.count > 0 || !c.connected;
    std::fprintf(stderr, "%sconnection ended after %lld packets: %s\n", Prefix(index, -1).c_str(),
                 c.packets, qPrintable(c.socket->errorString()));
    if (unexpected) return Finish(1);
    if (++finished_ == options_.clients) Finish(misframed_ > 0 ? 2 : 0);
  }

  std::string Prefix(int index, long long packet) const {
    std::string prefix;
    if (options_.clients > 1) prefix = "[" + std::to_string(index + 1) + "] ";
    if (packet >= 0) prefix += "#" + std::to_string(packet);
    return prefix;
  }

  void Finish(int code) {
    const double seconds = clock_.isValid() ? static_cast<double>(clock_.nsecsElapsed()) / 1e9 : 0.0;
    std::printf("%lld packets on %d connection%s in %.3f s", total_, options_.clients,
                options_.clients == 1 ? "" : "s", seconds);
    if (seconds > 0) std::printf(" (%.0f packets/s)", static_cast<double>(total_) / seconds);
    if (misframed_ > 0) std::printf(", %lld misframed", misframed_);
    std::printf("\n");
    std::fflush(stdout);
    for (Connection& c : connections_) {
      c.ended = true;
      if (c.socket) c.socket->abort();
    }
    QCoreApplication::exit(code);
  }

  const Options options_;
  std::vector<Connection> connections_;
  QElapsedTimer clock_;  // from the first packet on
  long long total_ = 0;
  long long misframed_ = 0;
  int finished_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("ringlisten");
  Options options;
  if (!ParseOptions(app, options)) {
    std::fprintf(stderr, "ringlisten: bad option value (see --help)\n");
    return 1;
  }
  Listener listener(options);
  listener.Start();
  return app.exec();
}
