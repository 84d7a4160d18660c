#pragma once
// The device connection countdown (`timConnect`) as a source may steer it: a source stops it
// while a login is under way or settled, and lets it run again to retry a failed start.

class DeviceCountdown {
 public:
  virtual ~DeviceCountdown() = default;
  virtual void StopCountdown() = 0;
  // Runs the countdown again from its current value.
  virtual void ResumeCountdown() = 0;
};
