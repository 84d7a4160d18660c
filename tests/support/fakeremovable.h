#pragma once
// The one removable-drive check of the tests: says what the test set, for every path (by
// default: not removable, so the program folder counts as a fixed disk).

#include <string>

#include "common/removabledrive.h"

class FakeRemovableDrive final : public RemovableDriveCheck {
 public:
  explicit FakeRemovableDrive(bool removable = false) : removable_(removable) {}
  [[nodiscard]] bool IsRemovable(const std::string&) const override { return removable_; }

 private:
  bool removable_;
};
