/*
 * Turns a failed attach to the database into a cause and a message the user can act on.
 * ClassifyAttachFailure reads the client library's status codes and the system error numbers
 * carried by a DatabaseError, testing them in a fixed order. DescribeAttachFailure then splits the
 * database name into host, port and path and puts the parts that cause needs into a Korean
 * message. A cause it cannot name falls back to the first line of the error's own text.
 */
#include "common/dbfailure.h"

#include <algorithm>
#include <cerrno>
#include <firebird/Interface.h>

#include "common/database.h"

namespace {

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
  // No colon, or a colon at index 0 or 1, leaves the whole name as the path; "C:\db.fdb" has its
  // colon at 1 and so stays a local path.
  if (colon == std::string::npos || colon <= 1) {
    where.path = name;
    return where;
  }
  // For "db/3051:/data/a.fdb" the host part "db/3051" is split at the slash, giving host "db",
  // port "3051" and path "/data/a.fdb"; "db:/a.fdb" keeps the port "3050".
  std::string host = name.substr(0, colon);
  where.path = name.substr(colon + 1);
  if (const auto slash = host.find('/'); slash != std::string::npos) {
    where.port = host.substr(slash + 1);
    host.resize(slash);
  }
  where.host = host;
  return where;
}

}  // namespace

DbFailureCause ClassifyAttachFailure(const DatabaseError& error) {
  const std::vector<long>& codes = error.Codes();
  const std::vector<long>& system = error.SystemCodes();
  // The checks run in this order, so a status carrying both a login code and a network code counts
  // as WrongLogin.
  if (Has(codes, isc_login)) return DbFailureCause::WrongLogin;
  if (Has(codes, isc_net_lookup_err)) return DbFailureCause::HostNotFound;
  if (Has(codes, isc_network_error)) {
    if (Has(system, ECONNREFUSED)) return DbFailureCause::PortClosed;
    if (Has(system, EHOSTUNREACH) || Has(system, ENETUNREACH) || Has(system, ETIMEDOUT) ||
        Has(system, EHOSTDOWN))
      return DbFailureCause::HostUnreachable;
    // A network error whose system code is none of those above ends here as Unknown and never
    // reaches the file check.
    return DbFailureCause::Unknown;
  }
  // The server could not open the file: the client library names the operation and the
  // system's reason, which for a missing file is ENOENT.
  if (Has(codes, isc_io_error) && Has(codes, isc_io_open_err) && Has(system, ENOENT))
    return DbFailureCause::FileMissing;
  return DbFailureCause::Unknown;
}

DbFailure DescribeAttachFailure(const DatabaseError& error, const std::string& databaseName,
                                const std::string& user) {
  DbFailure failure;
  failure.cause = ClassifyAttachFailure(error);
  const Location where = Parse(databaseName);
  // A name without a host is a local file, so the message names the local machine instead.
  const std::string server = where.host.empty() ? std::string("이 PC") : where.host;
  switch (failure.cause) {
    case DbFailureCause::WrongLogin:
      failure.text = "데이터베이스 서버 " + server + " 가 로그인을 거부했습니다: 사용자 " + user +
                     " 의 비밀번호가 틀렸습니다 (system/address.ini 의 database_password).";
      break;
    case DbFailureCause::HostNotFound:
      failure.text = "데이터베이스 서버 " + server + " 를 찾을 수 없습니다: 서버 이름이나 주소를 확인해 주세요.";
      break;
    case DbFailureCause::HostUnreachable:
      failure.text = "데이터베이스 서버 " + server +
                     " 에 닿지 않습니다: 서버 PC가 꺼져 있거나 네트워크 연결이 끊겼습니다.";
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
      // Only the first line of the library's text is kept; with no newline, find gives npos and
      // substr keeps the whole text.
      failure.text = message.substr(0, message.find('\n'));
      break;
    }
  }
  return failure;
}
