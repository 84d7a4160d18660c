/*
 * Tests the sysfs-based removable-drive check against a fake tree built in a temporary folder. It
 * also checks the real system for paths with no removable device behind them. FakeSysfs creates
 * one disk and one partition per drive, then links their major:minor numbers under dev/block to
 * the device folders.
 */
#include "common/removabledrive.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A sysfs tree with a removable stick (sdb, partition sdb1) and a fixed disk (sda, sda1).
class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path().toStdString();
    Disk("sda", "8:0", 0, "sda1", "8:1");
    Disk("sdb", "8:16", 1, "sdb1", "8:17");
  }

  // Writes the disk's removable flag, marks the partition folder with a partition file, and links
  // both device numbers from dev/block to those folders.
  void Disk(const std::string& disk, const std::string& number, int removable,
            const std::string& part, const std::string& partNumber) {
    const fs::path block = fs::path(root_) / "devices/pci0000:00/usb1/block" / disk;
    fs::create_directories(block / part);
    std::ofstream(block / "removable") << removable << "\n";
    std::ofstream(block / part / "partition") << "1\n";
    fs::create_directories(fs::path(root_) / "dev/block");
    fs::create_directory_symlink(block, fs::path(root_) / "dev/block" / number);
    fs::create_directory_symlink(block / part, fs::path(root_) / "dev/block" / partNumber);
  }

  QTemporaryDir dir_;
  std::string root_;
};

TEST_F(FakeSysfs, PartitionsAndDisksTakeTheirDisksFlag) {
  const SysfsRemovableDriveCheck check(root_);
  const struct {
    unsigned major, minor;
    bool removable;
  } cases[] = {{8, 0, false}, {8, 1, false}, {8, 16, true}, {8, 17, true}, {8, 32, false}};
  for (const auto& c : cases)
    EXPECT_EQ(check.IsRemovableDevice(c.major, c.minor), c.removable) << c.major << ":" << c.minor;
}

TEST(SysfsRemovableDrive, UnknownPathsAreNotRemovable) {
  // Default-constructed, the check reads the real system's tree, not a fake root.
  const SysfsRemovableDriveCheck check;
  EXPECT_FALSE(check.IsRemovable("/no/such/folder"));
  EXPECT_FALSE(check.IsRemovable(""));
  EXPECT_FALSE(check.IsRemovable("/proc"));  // no block device behind it
}

}  // namespace
