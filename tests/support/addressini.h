#pragma once
// Writes <programFolder>/system/address.ini the way the suite's main program leaves it: one
// DATABASE_PATH section in CP949 with Windows line ends.

#include <string>
#include <utility>
#include <vector>

class FirebirdServer;

namespace testsupport {

using IniEntries = std::vector<std::pair<std::string, std::string>>;

// Creates the system folder when needed and replaces any existing file. Returns the path.
std::string WriteAddressIni(const std::string& programFolder, const IniEntries& keys);

// The keys that make ringhub record calls in `file` on `server`: client-server mode, the
// server's loopback address and port, the database file.
[[nodiscard]] IniEntries ServerDatabaseKeys(const FirebirdServer& server, const std::string& file);

}  // namespace testsupport
