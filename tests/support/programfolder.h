#pragma once
// Program folders for tests: a temporary one laid out as an installed program's (system/ for
// the settings files, Database/ for the local database, Temp/ for the updater's unpacking),
// and the one writer of the server's settings file, system/cti_cs.ini.

#include <QString>
#include <QTemporaryDir>
#include <string>

#include "tests/support/addressini.h"

namespace testsupport {

// Writes `keys` into section CTI_INFO of <programFolder>/system/cti_cs.ini, creating the system
// folder when needed. Keys already in the file and not named stay as they are, so a test can
// write its settings in steps. Throws when the file cannot be written.
void WriteCtiSettings(const std::string& programFolder, const IniEntries& keys);

// A temporary program folder with system/, Database/ and Temp/; gone with the object.
class TempProgramFolder final {
 public:
  TempProgramFolder();
  TempProgramFolder(const TempProgramFolder&) = delete;
  TempProgramFolder& operator=(const TempProgramFolder&) = delete;

  // False when the folder or one of its subfolders could not be made.
  [[nodiscard]] bool IsValid() const { return valid_; }
  [[nodiscard]] std::string Path() const { return dir_.path().toStdString(); }
  [[nodiscard]] QString QPath() const { return dir_.path(); }

  void WriteCtiSettings(const IniEntries& keys) const {
    testsupport::WriteCtiSettings(Path(), keys);
  }

 private:
  QTemporaryDir dir_;
  bool valid_ = false;
};

}  // namespace testsupport
