/*
 * Picks the folder a program works in and makes sure it exists. ProgramFolderFrom finds the
 * executable's folder and hands it to ChooseProgramFolderFrom, which takes the given option, then
 * SIVARO_PROGRAM_FOLDER, then the executable's own folder. Only an installed executable gets the
 * per-user folder, which PrepareProgramFolder fills from the package's defaults. Paths pass
 * between functions as file-name bytes (QFile::encodeName), and are turned back into QString with
 * Decoded.
 */
#include "common/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

QString ExecutableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  // /proc/self/exe is a link to the running executable; its target's folder is the executable's
  // folder.
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

std::string Encoded(const QString& folder) {
  // A relative folder is made absolute against the current directory, and cleanPath drops a
  // trailing slash and any "." or "..".
  return QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath())).toStdString();
}

QString Decoded(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// A new folder for the user alone; an existing one is left as the user made it.
bool MakeOwnerFolder(const QString& path, std::string* error) {
  // An existing folder keeps its permissions, whoever made them.
  if (QFileInfo(path).isDir()) return true;
  // mkpath also makes missing parents, but only the last folder of the path gets the owner-only
  // permissions.
  if (QDir().mkpath(path) &&
      QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
    return true;
  if (error) *error = "cannot make the folder " + QFile::encodeName(path).toStdString();
  return false;
}

}  // namespace

std::string InstalledDefaultsFolder(std::string_view executableFolder) {
  const QString exe = QDir::cleanPath(Decoded(executableFolder));
  // After cleanPath, "/usr/lib/sivaro/" matches as well; "/usr/lib/sivaro" gives
  // "/usr/share/sivaro/defaults" below.
  if (!exe.endsWith(QStringLiteral("/lib/sivaro"))) return {};
  const QString defaults = QDir::cleanPath(exe + QStringLiteral("/../../share/sivaro/defaults"));
  if (!QFileInfo(defaults).isDir()) return {};
  return QFile::encodeName(defaults).toStdString();
}

std::string PerUserProgramFolder() {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
    dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  return Encoded(dataHome + QStringLiteral("/sivaro"));
}

bool PrepareProgramFolder(const std::string& folder, const std::string& defaults,
                          std::string* error) {
  const QString root = Decoded(folder);
  // The empty entry makes the root itself first, so the root is owner-only too.
  for (const QString& sub :
       {QString(), QStringLiteral("/system"), QStringLiteral("/Database"), QStringLiteral("/Temp")})
    if (!MakeOwnerFolder(root + sub, error)) return false;
  if (defaults.empty()) return true;
  const QDir source(Decoded(defaults));
  // Hidden files are copied too; an empty folder below the defaults is not made.
  QDirIterator it(source.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString from = it.next();
    // The subfolders are kept: defaults/system/address.ini goes to <folder>/system/address.ini.
    const QString to = root + u'/' + source.relativeFilePath(from);
    // A file the user has (even one emptied on purpose) stays as it is.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) continue;
    if (!MakeOwnerFolder(QFileInfo(to).absolutePath(), error)) return false;
    // The first failure stops the copying; files copied before it stay.
    if (!QFile::copy(from, to) ||
        !QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner)) {
      if (error)
        *error = "cannot copy " + QFile::encodeName(from).toStdString() + " to " +
                 QFile::encodeName(to).toStdString();
      return false;
    }
  }
  return true;
}

std::string ChooseProgramFolderFrom(std::string_view given, std::string_view executableFolder) {
  QString folder = Decoded(given);
  if (folder.isEmpty()) folder = qEnvironmentVariable("SIVARO_PROGRAM_FOLDER");
  // A relative folder from the option or the variable is made absolute here.
  if (!folder.isEmpty()) return Encoded(folder);
  const std::string defaults = InstalledDefaultsFolder(executableFolder);
  if (defaults.empty()) return Encoded(Decoded(executableFolder));
  const std::string own = PerUserProgramFolder();
  std::string error;
  // On failure the per-user folder is still returned, so the program goes on with whatever part of
  // it exists.
  if (!PrepareProgramFolder(own, defaults, &error))
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 error.c_str());
  return own;
}

std::string ProgramFolderFrom(std::string_view given) {
  return ChooseProgramFolderFrom(given, QFile::encodeName(ExecutableFolder()).toStdString());
}

std::string JoinPath(std::string_view folder, std::string_view relative) {
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  if (folder.empty()) return std::string(relative);
  std::string path(folder);
  if (relative.empty()) return path;
  if (path.back() != '/') path += '/';
  path += relative;
  return path;
}
