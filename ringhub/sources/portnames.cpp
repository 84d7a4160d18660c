#include "ringhub/sources/portnames.h"

#include <QSerialPortInfo>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <tuple>

namespace {

// "ttyUSB10" as ("ttyUSB", 10, name) so that numbers sort as numbers.
auto NaturalKey(const std::string& name) {
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  const std::string stem = name.substr(0, digits);
  const long number = digits < name.size() ? std::strtol(name.c_str() + digits, nullptr, 10) : -1;
  return std::make_tuple(stem, number, name);
}

}  // namespace

std::string ResolvePortPath(std::string_view name) {
  if (name.starts_with('/')) return std::string(name);
  const QString qname = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  const QSerialPortInfo info(qname);
  if (!info.isNull() && !info.systemLocation().isEmpty()) return info.systemLocation().toStdString();
  return "/dev/" + std::string(name);
}

std::vector<std::string> ListSerialPorts(const std::vector<std::string>& extra) {
  std::vector<std::string> names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    names.push_back(info.portName().toStdString());
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NaturalKey(a) < NaturalKey(b); });
  for (const std::string& name : extra) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  return names;
}

std::vector<std::string> ExtraPortsFromEnvironment() {
  std::vector<std::string> names;
  const QString value = qEnvironmentVariable("RINGHUB_EXTRA_PORTS");
  for (const QString& part : value.split(u',', Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    if (!name.isEmpty()) names.push_back(name.toStdString());
  }
  return names;
}
