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

// One argument of an Exec value, double-quoted. Inside the quotes '"', '`', '$' and '\' take a
// backslash.
std::string QuotedArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// The Exec value: each argument quoted, then the value as a whole escaped as any desktop-entry
// string, so a backslash in a path ends up as four. '%' would start a field code and is
// doubled.
std::string ExecValue(const std::string& path, const std::string& folder) {
  std::string quoted = QuotedArgument(path);
  if (!folder.empty()) quoted += " --program-folder " + QuotedArgument(folder);

  std::string value;
  for (const char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\r':
        value += "\\r";
        break;
      case '\t':
        value += "\\t";
        break;
      case '%':
        value += "%%";
        break;
      default:
        value += c;
    }
  }
  return value;
}

}  // namespace

XdgAutoStart::XdgAutoStart(std::string programPath, std::string programFolder,
                           std::string configHome)
    : programPath_(std::move(programPath)),
      programFolder_(std::move(programFolder)),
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
      "Exec=" +
      ExecValue(programPath_, programFolder_) +
      "\n"
      "X-GNOME-Autostart-enabled=true\n";
  // Written beside the entry and renamed over it: a session starting meanwhile never reads
  // half an entry.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(entry.data(), static_cast<qint64>(entry.size()));
  file.commit();
}
