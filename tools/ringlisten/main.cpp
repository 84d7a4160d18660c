// ringlisten: connects to a ringhub the way a client PC does and prints every call packet it
// receives, one line each, checking the framing of each 544-byte record.
//
//   ringlisten [--host H] [--port P] [--count N] [--quiet] [--clients K]
//
// Exit codes: 0 done; 1 a connection could not be made or ended before N packets; 2 done, but
// misframed records were seen, or the command line was wrong (the message says which).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/commandline.h"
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

// The command line under the suite's rules; its numbers are read by ReadOptions().
cli::Reading CommandLine() {
  return cli::Reading(cli::Parser(
      "ringlisten", {"[--host H] [--port P] [--count N] [--quiet] [--clients K]"},
      "Listens to a ringhub like a client PC and prints each call packet it receives.\n"
      "Exit codes: 0 done; 1 a connection could not be made or ended before N packets;\n"
      "2 done, but misframed records were seen (or the command line was wrong).",
      {
          {"host", "H", "Server address (default 127.0.0.1)."},
          {"port", "P", "Server port (default 3060)."},
          {"count", "N", "Stop after N packets on each connection."},
          {"quiet", "", "Print only the summary and problems."},
          {"clients", "K", "Open K connections (default 1)."},
      }));
}

// Options from the command line; a value out of range is refused on `line`.
Options ReadOptions(cli::Reading& line) {
  Options options;
  options.host = QString::fromStdString(line.Text("host", options.host.toStdString()));
  if (options.host.isEmpty()) line.Refuse("--host: an address");
  options.port =
      static_cast<quint16>(line.Number("port", 3060, 1, 65535, "a port from 1 to 65535"));
  options.count = line.Number("count", 0, 0, std::numeric_limits<long long>::max(),
                              "a number of packets (0: until the server ends the connections)");
  options.clients =
      static_cast<int>(line.Number("clients", 1, 1, 10000, "a number from 1 to 10000"));
  options.quiet = line.Has("quiet");
  return options;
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
    const double seconds =
        clock_.isValid() ? static_cast<double>(clock_.nsecsElapsed()) / 1e9 : 0.0;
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
  cli::Reading line = CommandLine();
  if (!line.Parse(argc, argv)) return line.Exit();
  const Options options = ReadOptions(line);
  if (!line.Valid()) return line.Exit();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("ringlisten");
  Listener listener(options);
  listener.Start();
  return app.exec();
}
