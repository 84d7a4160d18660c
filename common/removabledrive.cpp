#include "common/removabledrive.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

bool SysfsRemovableDriveCheck::IsRemovable(const std::string& path) const {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  return IsRemovableDevice(major(st.st_dev), minor(st.st_dev));
}

bool SysfsRemovableDriveCheck::IsRemovableDevice(unsigned maj, unsigned min) const {
  std::error_code ec;
  // /sys/dev/block/MAJ:MIN links to the device's folder; a partition's folder lies inside the
  // folder of its disk and holds a "partition" file.
  const fs::path link =
      fs::path(sysRoot_) / "dev" / "block" / (std::to_string(maj) + ":" + std::to_string(min));
  fs::path device = fs::canonical(link, ec);
  if (ec) return false;
  if (fs::exists(device / "partition", ec)) device = device.parent_path();
  std::ifstream in(device / "removable");
  int flag = 0;
  return in >> flag && flag == 1;
}
