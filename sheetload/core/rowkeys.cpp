#include "sheetload/core/rowkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <algorithm>

#include "common/programfolder.h"

namespace {

// Another run holds the lock only while it reads and writes a few bytes; a lock left by a
// process that died is taken over (QLockFile checks the holder's process id).
constexpr int kLockWaitMs = 10000;

}  // namespace

std::string RowKeyFile(const std::string& programFolder) {
  return JoinPath(programFolder, "system/sheetload.keys");
}

std::optional<int> ReserveRowKeys(const std::string& programFolder, int count, int modulus,
                                  std::string* error) {
  auto fail = [&](const QString& why) -> std::optional<int> {
    if (error) *error = why.toStdString();
    return std::nullopt;
  };
  const QString path = QString::fromStdString(RowKeyFile(programFolder));
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return fail(path + ": cannot create the folder");
  QLockFile lock(path + ".lock");
  lock.setStaleLockTime(0);  // stale only when its process is gone
  if (!lock.tryLock(kLockWaitMs)) return fail(path + ".lock: cannot lock");

  long long next = 0;
  QFile in(path);
  if (in.exists()) {
    if (!in.open(QIODevice::ReadOnly)) return fail(path + ": " + in.errorString());
    bool ok = false;
    next = in.readAll().trimmed().toLongLong(&ok);
    // A damaged file restarts the counters, which is no worse than the time part alone.
    if (!ok || next < 0) next = 0;
    in.close();
  }
  const int first = static_cast<int>(next % modulus);
  const long long after = (next + std::max(count, 1)) % modulus;
  QSaveFile out(path);
  const QByteArray text = QByteArray::number(after) + "\n";
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
    return fail(path + ": " + out.errorString());
  return first;
}
