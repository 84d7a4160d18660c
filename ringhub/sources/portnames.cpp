/*
 * Lists, recognises and resolves serial port names. The system's ports are filtered to serial
 * device names, sorted in natural order and extended with names the user supplies, and a stored
 * name is turned into a device path to open. Windows COM names map onto ttyS numbers one lower.
 * Open failures are explained with an access check on the device file.
 */
#include "ringhub/sources/portnames.h"

#include <unistd.h>
#include <QSerialPortInfo>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <tuple>

#include "ringhub/core/devicetexts.h"

namespace {

// "ttyUSB10" as ("ttyUSB", 10, name) so that numbers sort as numbers.
auto NaturalKey(const std::string& name) {
  // Counts back over trailing digits. A name without them gets number -1, which sorts it before
  // every numbered name of its stem, and the full name breaks ties such as "ttyS01" against
  // "ttyS1".
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  const std::string stem = name.substr(0, digits);
  const long number = digits < name.size() ? std::strtol(name.c_str() + digits, nullptr, 10) : -1;
  return std::make_tuple(stem, number, name);
}

}  // namespace

std::vector<SerialPortEntry> SystemSerialPorts::Ports() const {
  std::vector<SerialPortEntry> ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const std::string name = info.portName().toStdString();
    if (!IsSerialDeviceName(name)) continue;
    QString description = info.description();
    const QString maker = info.manufacturer();
    // The maker is added only when the description does not already name it.
    if (!maker.isEmpty() && !description.contains(maker)) description += " (" + maker + ")";
    // Built-in ports describe themselves with the driver's generic words; they say nothing.
    if (!info.hasVendorIdentifier()) description.clear();
    ports.push_back({name, description.trimmed().toStdString()});
  }
  return ports;
}

bool IsSerialDeviceName(std::string_view name) {
  for (std::string_view stem : {"ttyS", "ttyUSB", "ttyACM"}) {
    // A stem must be followed by at least one character, and all of them digits: "ttyUSB0" passes,
    // "ttyS" and "ttySAC0" do not.
    if (!name.starts_with(stem) || name.size() == stem.size()) continue;
    const std::string_view number = name.substr(stem.size());
    if (std::all_of(number.begin(), number.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return true;
  }
  return false;
}

std::string LinuxNameOfComPort(std::string_view name) {
  // Four to six characters allow "COM" plus one to three digits.
  if (name.size() < 4 || name.size() > 6) return {};
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return {};
  const std::string_view digits = name.substr(3);
  // A leading zero is refused, so "COM03" and "COM0" give empty.
  if (digits.front() == '0' || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }))
    return {};
  const int number = std::atoi(std::string(digits).c_str());
  if (number < 1 || number > 256) return {};
  // Windows counts from 1 and Linux from 0: "COM3" gives "ttyS2", "com10" gives "ttyS9".
  return "ttyS" + std::to_string(number - 1);
}

std::string ResolvePortPath(std::string_view name) {
  if (name.starts_with('/')) return std::string(name);
  if (std::string builtin = LinuxNameOfComPort(name); !builtin.empty()) return "/dev/" + builtin;
  const QString qname = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // Names the system does not know fall through to the plain /dev path below.
  const QSerialPortInfo info(qname);
  if (!info.isNull() && !info.systemLocation().isEmpty())
    return info.systemLocation().toStdString();
  return "/dev/" + std::string(name);
}

std::vector<SerialPortEntry> ListSerialPorts(const SerialPortList& system,
                                             const std::vector<std::string>& extra) {
  std::vector<SerialPortEntry> ports = system.Ports();
  std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
    return NaturalKey(a.name) < NaturalKey(b.name);
  });
  for (const std::string& name : extra) {
    // Checked against the growing list, so an extra name that repeats, or that the system already
    // lists, is added once.
    const bool listed = std::any_of(ports.begin(), ports.end(),
                                    [&](const SerialPortEntry& p) { return p.name == name; });
    if (!name.empty() && !listed) ports.push_back({name, {}});
  }
  return ports;
}

std::vector<std::string> ListSerialPorts(const std::vector<std::string>& extra) {
  std::vector<std::string> names;
  for (const SerialPortEntry& port : ListSerialPorts(SystemSerialPorts(), extra))
    names.push_back(port.name);
  return names;
}

std::string PortOpenFailureText(const std::string& path, bool accessDenied,
                                const std::string& systemText) {
  if (accessDenied) return text::PortAccessDenied(path);
  return text::PortCannotOpen(path, systemText);
}

bool PortAccessDenied(const std::string& path) {
  // errno is read only after access fails; a missing file gives ENOENT and so does not count as
  // denied.
  return ::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

std::vector<std::string> ExtraPortsFromEnvironment() {
  std::vector<std::string> names;
  const QString value = qEnvironmentVariable("RINGHUB_EXTRA_PORTS");
  // Example: " /dev/pts/3, ,/dev/pts/4" gives two names, since the blank part trims to empty and
  // is dropped.
  for (const QString& part : value.split(u',', Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    if (!name.isEmpty()) names.push_back(name.toStdString());
  }
  return names;
}
