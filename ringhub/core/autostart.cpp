#include "ringhub/core/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

std::string DefaultConfigHome() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QFile::encodeName(xdg).toStdString();
  return QFile::encodeName(QDir::homePath()).toStdString() + "/.config";
}

// The Exec value: the path as one double-quoted argument. Inside the quotes '"', '`', '$' and
// '\' take a backslash; then the value as a whole is escaped as any desktop-entry string, so
// a backslash in the path ends up as four. '%' would start a field code and is doubled.
std::string ExecValue(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';

  std::string value;
  for (const char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\r': value += "\\r"; break;
      case '\t': value += "\\t"; break;
      case '%': value += "%%"; break;
      default: value += c;
    }
  }
  return value;
}

}  // namespace

XdgAutoStart::XdgAutoStart(std::string programPath, std::string configHome)
    : programPath_(std::move(programPath)),
      configHome_(configHome.empty() ? DefaultConfigHome() : std::move(configHome)) {}

std::string XdgAutoStart::EntryPath() const { return configHome_ + "/autostart/ringhub.desktop"; }

void XdgAutoStart::SetAutoStart(bool enable) {
  const QString path = QFile::decodeName(EntryPath().c_str());
  if (!enable) {
    QFile::remove(path);
    return;
  }
  // Sessions only look into the autostart folder; it is missing until something is put there.
  QDir().mkpath(QFileInfo(path).absolutePath());
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=ringhub\n"
      "Exec=" + ExecValue(programPath_) + "\n"
      "X-GNOME-Autostart-enabled=true\n";
  // Written beside the entry and renamed over it: a session starting meanwhile never reads
  // half an entry.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(entry.data(), static_cast<qint64>(entry.size()));
  file.commit();
}
