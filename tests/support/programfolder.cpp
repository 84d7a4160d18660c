#include "tests/support/programfolder.h"

#include <QDir>
#include <stdexcept>

#include "common/inifile.h"

namespace testsupport {

void WriteCtiSettings(const std::string& programFolder, const IniEntries& keys) {
  const std::string system = programFolder + "/system";
  if (!QDir().mkpath(QString::fromStdString(system)))
    throw std::runtime_error("cannot create " + system);
  // IniFile reads what is there first, so keys the test does not name survive.
  IniFile ini(system + "/cti_cs.ini");
  for (const auto& [key, value] : keys) ini.WriteString("CTI_INFO", key, value);
  std::string error;
  if (!ini.Save(&error)) throw std::runtime_error(error);
}

TempProgramFolder::TempProgramFolder() {
  if (!dir_.isValid()) return;
  const QDir root(dir_.path());
  valid_ = root.mkpath("system") && root.mkpath("Database") && root.mkpath("Temp");
}

}  // namespace testsupport
