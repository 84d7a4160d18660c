#pragma once
// Serial port names on this platform: the system's names ("ttyS0", "ttyUSB0") as the port
// list shows them, a full device path such as a pseudo-terminal's ("/dev/pts/3"), which the
// system list never shows, or a Windows name ("COM3") from settings written on Windows, which
// stands for the built-in port ttyS2 as Linux counts them.

#include <string>
#include <string_view>
#include <vector>

struct SerialPortEntry {
  std::string name;         // what com_port stores: "ttyUSB0"
  std::string description;  // the USB device's description and maker; empty for a built-in port
};

// The serial devices this machine has. The system's list behind an interface, so that tests
// can offer ports of their own.
class SerialPortList {
 public:
  virtual ~SerialPortList() = default;
  [[nodiscard]] virtual std::vector<SerialPortEntry> Ports() const = 0;
};

// The system's serial devices named ttyS*, ttyUSB* or ttyACM* (Qt's port information: only
// built-in ports that have hardware behind them, and USB adapters with their description).
class SystemSerialPorts final : public SerialPortList {
 public:
  [[nodiscard]] std::vector<SerialPortEntry> Ports() const override;
};

// Whether a device name is one of the serial kinds a caller-ID box is plugged into.
[[nodiscard]] bool IsSerialDeviceName(std::string_view name);

// "COM3" (any case, 1 to 256) as the Linux name of the same built-in port ("ttyS2"); empty for
// any other name.
[[nodiscard]] std::string LinuxNameOfComPort(std::string_view name);

// The device path to open for a port name: full paths as they stand, Windows names as their
// built-in port, system names through the system's port information, anything else below /dev.
[[nodiscard]] std::string ResolvePortPath(std::string_view name);

// `system`'s ports in natural order (ttyS2 before ttyS10), followed by `extra` names that are
// not already listed.
[[nodiscard]] std::vector<SerialPortEntry> ListSerialPorts(const SerialPortList& system,
                                                           const std::vector<std::string>& extra);
// The names alone, from the system's list.
[[nodiscard]] std::vector<std::string> ListSerialPorts(const std::vector<std::string>& extra = {});

// Port names a user adds to the list (pseudo-terminals, ports the system list misses): the
// environment variable RINGHUB_EXTRA_PORTS, names separated by commas.
[[nodiscard]] std::vector<std::string> ExtraPortsFromEnvironment();

// Why a port could not be opened, for the log and the window. `accessDenied`: the device file
// refuses this user (EACCES), which on Linux means the user is not in the group "dialout".
[[nodiscard]] std::string PortOpenFailureText(const std::string& path, bool accessDenied,
                                              const std::string& systemText);
// Whether this user may not read and write the device file.
[[nodiscard]] bool PortAccessDenied(const std::string& path);
