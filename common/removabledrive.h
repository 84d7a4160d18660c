#pragma once
// Whether a path lies on a removable drive (a USB stick, a memory card). ringhub run from
// such a drive uses the drive's own Database folder whatever address.ini says.

#include <string>

class RemovableDriveCheck {
 public:
  virtual ~RemovableDriveCheck() = default;
  [[nodiscard]] virtual bool IsRemovable(const std::string& path) const = 0;
};

// Linux: the block device that holds the path, taken back to its whole disk, has
// /sys/block/<disk>/removable set to 1. Anything that cannot be found out (a path that does
// not exist, a file system without a block device, such as tmpfs or overlay) counts as not
// removable.
class SysfsRemovableDriveCheck final : public RemovableDriveCheck {
 public:
  explicit SysfsRemovableDriveCheck(std::string sysRoot = "/sys") : sysRoot_(std::move(sysRoot)) {}

  [[nodiscard]] bool IsRemovable(const std::string& path) const override;
  // The same test for a device number, against the sysfs tree below the root.
  [[nodiscard]] bool IsRemovableDevice(unsigned major, unsigned minor) const;

 private:
  std::string sysRoot_;
};
