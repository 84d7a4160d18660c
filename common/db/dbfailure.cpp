#include "common/db/dbfailure.h"

#include <firebird/Interface.h>
#include <QTcpSocket>
#include <algorithm>

#include "common/db/database.h"

namespace {

constexpr int kProbeMs = 3000;

bool Has(const std::vector<long>& codes, long code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

struct Location {
  std::string host;  // empty for a local file
  std::string port = "3050";
  std::string path;
};

// "host/port:path", "host:path" or a plain path. A drive letter ("C:\...") is a path, not a host.
Location Parse(const std::string& name) {
  Location where;
  const auto colon = name.find(':');
  if (colon == std::string::npos || colon <= 1) {
    where.path = name;
    return where;
  }
  std::string host = name.substr(0, colon);
  where.path = name.substr(colon + 1);
  if (const auto slash = host.find('/'); slash != std::string::npos) {
    where.port = host.substr(slash + 1);
    host.resize(slash);
  }
  where.host = host;
  return where;
}

// The server's own words for a file it cannot find: a Linux server's strerror(ENOENT), a
// Windows server's texts for a missing file or folder.
bool SaysFileMissing(const std::vector<std::string>& texts) {
  static const char* const kMissing[] = {"No such file or directory", "cannot find the file",
                                         "cannot find the path"};
  return std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
    return std::any_of(std::begin(kMissing), std::end(kMissing), [&](const char* missing) {
      return text.find(missing) != std::string::npos;
    });
  });
}

// The client library reports a failed connection the same way whether the server PC refused
// it (nothing listens on the port) or never answered; one connection of our own tells which.
DbFailureCause ProbeServer(const Location& where) {
  bool number = false;
  const int port = QString::fromStdString(where.port).toInt(&number);
  if (where.host.empty() || !number || port <= 0 || port > 65535) return DbFailureCause::Unknown;
  QTcpSocket socket;
  socket.connectToHost(QString::fromStdString(where.host), static_cast<quint16>(port));
  if (socket.waitForConnected(kProbeMs)) return DbFailureCause::Unknown;  // it answers now
  switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
      return DbFailureCause::PortClosed;
    case QAbstractSocket::HostNotFoundError:
      return DbFailureCause::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
      return DbFailureCause::HostUnreachable;
    default:
      return DbFailureCause::Unknown;
  }
}

DbFailureCause Classify(const DatabaseError& error, const Location& where) {
  const std::vector<long>& codes = error.Codes();
  if (Has(codes, isc_login)) return DbFailureCause::WrongLogin;
  if (Has(codes, isc_net_lookup_err)) return DbFailureCause::HostNotFound;
  if (Has(codes, isc_network_error) && Has(codes, isc_net_connect_err)) return ProbeServer(where);
  if (Has(codes, isc_io_error) && Has(codes, isc_io_open_err) &&
      SaysFileMissing(error.SystemTexts()))
    return DbFailureCause::FileMissing;
  return DbFailureCause::Unknown;
}

}  // namespace

DbFailure DescribeAttachFailure(const DatabaseError& error, const std::string& databaseName,
                                const std::string& user) {
  DbFailure failure;
  const Location where = Parse(databaseName);
  failure.cause = Classify(error, where);
  const std::string server = where.host.empty() ? std::string("이 PC") : where.host;
  switch (failure.cause) {
    case DbFailureCause::WrongLogin:
      failure.text = "데이터베이스 서버 " + server + " 가 로그인을 거부했습니다: 사용자 " + user +
                     " 의 비밀번호가 틀렸습니다 (system/address.ini 의 database_password).";
      break;
    case DbFailureCause::HostNotFound:
      failure.text = "데이터베이스 서버 " + server +
                     " 를 찾을 수 없습니다: 서버 이름이나 주소를 확인해 주세요.";
      break;
    case DbFailureCause::HostUnreachable:
      // A firewall that drops the packets gives exactly this, and is the most common cause
      // on a server PC that otherwise runs.
      failure.text =
          "데이터베이스 서버 " + server + " (포트 " + where.port +
          ") 가 응답하지 않습니다 (시간 초과). 서버 PC의 방화벽이 Firebird 포트를 막고 있거나, "
          "서버 PC가 꺼져 있거나, 네트워크 연결이 끊겼습니다.";
      break;
    case DbFailureCause::PortClosed:
      failure.text = "데이터베이스 서버 " + server + " 의 포트 " + where.port +
                     " 가 닫혀 있습니다: Firebird 서버가 멈춰 있거나 다른 포트를 쓰고 있습니다.";
      break;
    case DbFailureCause::FileMissing:
      failure.text = "데이터베이스 파일이 없습니다: " + where.path;
      break;
    case DbFailureCause::Unknown: {
      const std::string message = error.what();
      failure.text = message.substr(0, message.find('\n'));
      break;
    }
  }
  return failure;
}
