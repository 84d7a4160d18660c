#include "common/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kOption = QStringLiteral("--program-folder");

QString FolderFromArguments(const QStringList& arguments) {
  QString folder;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == kOption && i + 1 < arguments.size()) {
      folder = arguments[++i];
    } else if (argument.startsWith(kOption + u'=')) {
      folder = argument.mid(kOption.size() + 1);
    }
  }
  return folder;
}

QString ExecutableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

}  // namespace

std::string ProgramFolder(const QStringList& arguments) {
  return ProgramFolderFrom(QFile::encodeName(FolderFromArguments(arguments)).toStdString());
}

std::string ProgramFolderFrom(std::string_view given) {
  QString folder = QFile::decodeName(QByteArray(given.data(), static_cast<qsizetype>(given.size())));
  if (folder.isEmpty()) folder = qEnvironmentVariable("SIVARO_PROGRAM_FOLDER");
  if (folder.isEmpty()) folder = ExecutableFolder();
  return QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath())).toStdString();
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
