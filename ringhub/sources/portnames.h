#pragma once
// Serial port names on this platform: the system's names ("ttyS0", "ttyUSB0") as the port
// list shows them, or a full device path such as a pseudo-terminal's ("/dev/pts/3"), which
// the system list never shows.

#include <string>
#include <string_view>
#include <vector>

// The device path to open for a port name: full paths as they stand, system names through the
// system's port information, anything else below /dev.
[[nodiscard]] std::string ResolvePortPath(std::string_view name);

// The ports the system has, in natural order (ttyS2 before ttyS10), followed by `extra` names
// that are not already listed.
[[nodiscard]] std::vector<std::string> ListSerialPorts(const std::vector<std::string>& extra = {});

// Port names a user adds to the list (pseudo-terminals, ports the system list misses): the
// environment variable RINGHUB_EXTRA_PORTS, names separated by commas.
[[nodiscard]] std::vector<std::string> ExtraPortsFromEnvironment();
