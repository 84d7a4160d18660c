#pragma once
// What the serial suites share: a server context that records what the device side reports
// and dispatches the way the server does (box frames, the clock and waiting on the event loop
// come from tests/support).

#include <QDateTime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ringhub/core/devicehooks.h"
#include "ringhub/core/servercontext.h"
#include "tests/support/boxframe.h"
#include "tests/support/eventloop.h"
#include "tests/support/fakeclock.h"

struct ShownText {
  std::string text;
  Rgb colour;
};

class FakeServerContext final : public ServerContext {
 public:
  FakeServerContext();

  CtiSettings& Settings() override { return settings; }
  const Clock& clock() const override { return clock_; }
  // As the server's dispatcher: a copy with byte 543 zeroed and the long command format
  // switched on; 'I' is acknowledged, other letters go to the device.
  void DispatchCallPacket(const CallPacket& packet, const QDateTime& arrived) override;
  void WriteLog(std::string_view subject, std::string_view kind, std::string_view detail) override;
  void ShowStatusLine(std::string_view text, Rgb colour) override;
  void ShowTitle(std::string_view text, Rgb colour) override;
  void SetTrayAnimation(bool animate) override { trayAnimated = animate; }

  [[nodiscard]] const ShownText& LastTitle() const;
  [[nodiscard]] const ShownText& LastStatus() const;

  CtiSettings settings;
  DeviceHooks* device = nullptr;
  std::vector<CallPacket> dispatched;
  std::vector<ShownText> titles;
  std::vector<ShownText> statuses;
  std::vector<std::string> logs;
  bool trayAnimated = false;

 private:
  FakeClock clock_;  // 15 December 2025, 14:23:55
};

// 15 December 2025, 14:23:55: "12151423" in a packet.
inline constexpr const char* kFixedPacketTime = "12151423";
