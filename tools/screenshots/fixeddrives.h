#pragma once
// The pictures' program folders are temporary folders on a fixed disk; no drive is removable.

#include <string>

#include "common/removabledrive.h"

class NoRemovableDrives final : public RemovableDriveCheck {
 public:
  [[nodiscard]] bool IsRemovable(const std::string&) const override { return false; }
};
