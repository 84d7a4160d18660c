#pragma once
// Setting the database up from a program instead of a text editor: the server database as a
// person sees it (server, port, file, login), read from and written into the DATABASE_PATH
// section of system/address.ini, what keeps the settings from giving a database, and one
// real connection to try them.

#include <functional>
#include <string>

#include "common/addresssettings.h"

class QObject;

// The standard port of a Firebird server.
inline constexpr int kFirebirdPort = 3050;

struct DatabaseTarget {
  std::string server;  // host name or address
  std::string port;    // Firebird's port; empty for the standard one
  std::string file;    // the database file as the server sees it
  std::string user;
  std::string password;
};

// The target the settings name: database_server_ip split at its "/port", the file from
// databasecs_address_path and the subid.
[[nodiscard]] DatabaseTarget TargetFromSettings(const AddressSettings& settings);

// What is missing or wrong in the target, as a sentence naming the field; empty when it can
// be tried.
[[nodiscard]] std::string CheckTarget(const DatabaseTarget& target);

// The connection string: "server[/port]:file".
[[nodiscard]] std::string TargetDatabaseName(const DatabaseTarget& target);

// Writes the target into <programFolder>/system/address.ini: clientserver_mode 1,
// database_server_ip, the file as databasecs_address_path (a file named sivarodb.fdb) or as a
// whole-path subid (any other name; both programs' subid keys, so that both open the same
// file), database_user and database_password. Every other line stays as it was. A missing
// file is made readable by its owner only (it holds the password). False with the reason.
bool SaveDatabaseTarget(const std::string& programFolder, const DatabaseTarget& target,
                        std::string* error);

struct ConnectionTest {
  bool connected = false;
  // "연결되었습니다." with the database, or the cause in words (never the password).
  std::string text;
};

// Opens the database once and closes it again, waiting at most `timeoutSeconds` for the
// server. Runs on the caller's thread and blocks it meanwhile.
[[nodiscard]] ConnectionTest TestDatabaseConnection(const DatabaseTarget& target,
                                                    int timeoutSeconds = 10);

// The same on a thread of its own, for a window: a server behind a firewall answers only with a
// time-out, and the window stays usable meanwhile. `done` runs on `receiver`'s thread, unless
// `receiver` is gone by then.
void StartConnectionTest(const DatabaseTarget& target, QObject* receiver,
                         std::function<void(const ConnectionTest&)> done);

// Why the settings as read cannot give a database, naming the file (system/address.ini) and
// the key that is missing; empty when nothing is. `readError` is LoadAddressSettings' error.
// `needsServer`: the program works only with a server database (clientserver_mode 0 is then
// missing a server too).
[[nodiscard]] std::string MissingDatabaseSettings(const std::string& programFolder,
                                                  const AddressSettings& settings,
                                                  const std::string& readError, bool needsServer);
