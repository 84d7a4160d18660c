#pragma once
// What the dispatcher and the server's start-up and shutdown need from the telephony device
// side. The serial caller-ID box implements it; without a device the server uses NullDevice.

#include <string_view>

#include "ringhub/core/callpacket.h"

class DeviceHooks {
 public:
  virtual ~DeviceHooks() = default;

  // A box command; does nothing when no serial box is in use or its port is closed.
  virtual void SendBoxCommand(char letter, std::string_view argument) = 0;
  // Box letters other than 'I' ('P', 'T', 'C', 'M', 'Z', 'm'). `packet` is the dispatcher's
  // copy, byte 543 already 0, cti_is_memory already set.
  virtual void HandleBoxLetter(const CallPacket& packet) = 0;
  // Arms the device connection countdown: `countdown` ticks of `intervalMs`.
  virtual void ArmCountdown(int countdown, int intervalMs) = 0;
  // Stops the countdown and closes the device (shutdown, or autorun switched off).
  virtual void StopDevice() = 0;
  // Stops the countdown without touching the device and leaves `countdown` ticks for the
  // next arming (the settings dialog holds the device start while it is open).
  virtual void HoldCountdown(int /*countdown*/) {}
  // Ends the session of a provider that keeps a login (KT's logout; nothing for the others).
  // The server runs it when the settings dialog closes, before the settings are read again.
  virtual void LogOutProvider() {}
};

class NullDevice final : public DeviceHooks {
 public:
  void SendBoxCommand(char, std::string_view) override {}
  void HandleBoxLetter(const CallPacket&) override {}
  void ArmCountdown(int, int) override {}
  void StopDevice() override {}
};
