#pragma once
// Why the database could not be opened, in words a user can act on. The client library's
// status vector tells a refused login, a host name nobody knows, a host that does not answer,
// a server PC where nothing listens on the port and a database file that is not there; for
// anything else nobody can tell the cause from here, and the suite's general advice (firewall,
// the Firebird service) stays the best help.

#include <string>
#include <vector>

class DatabaseError;

enum class DbFailureCause {
  Unknown,
  WrongLogin,       // the server refused the user name or the password
  HostNotFound,     // the server's name does not resolve
  HostUnreachable,  // no answer from the server's address (a firewall, off, unplugged, no route)
  PortClosed,       // the server PC answered, but nothing listens on the port
  FileMissing,      // the server has no database file at that path
};

struct DbFailure {
  DbFailureCause cause = DbFailureCause::Unknown;
  // A Korean sentence naming the cause, with the host, port or file it concerns; for Unknown
  // the client library's own first line. Never holds the password.
  std::string text;

  [[nodiscard]] bool Known() const { return cause != DbFailureCause::Unknown; }
  // Whether the suite's general advice (a firewall first, then the Firebird service) may
  // help: when nothing answered, a firewall that drops packets looks exactly like a server
  // that is off, and when the cause is unknown anything may be.
  [[nodiscard]] bool AdviceHelps() const {
    return cause == DbFailureCause::Unknown || cause == DbFailureCause::HostUnreachable;
  }
};

// `databaseName` is the connection string that failed ("host/port:path", "host:path" or a
// plain path); `user` the login name. A connection the client library could not make is
// tried once more with a plain TCP connection (a few seconds at most) to tell a closed port
// from a server that does not answer.
[[nodiscard]] DbFailure DescribeAttachFailure(const DatabaseError& error,
                                              const std::string& databaseName,
                                              const std::string& user);
