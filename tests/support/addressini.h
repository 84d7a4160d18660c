#pragma once
// Writes <programFolder>/system/address.ini the way the suite's main program leaves it: one
// DATABASE_PATH section in CP949 with Windows line ends.

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using IniEntries = std::vector<std::pair<std::string, std::string>>;

// Creates the system folder when needed and replaces any existing file. Returns the path.
std::string WriteAddressIni(const std::string& programFolder, const IniEntries& keys);

}  // namespace testsupport
