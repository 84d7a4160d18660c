#pragma once

#include "common/removabledrive.h"

class FakeRemovableDrive final : public RemovableDriveCheck {
 public:
  explicit FakeRemovableDrive(bool removable = false) : removable_(removable) {}
  [[nodiscard]] bool IsRemovable(const std::string&) const override { return removable_; }

 private:
  bool removable_;
};
