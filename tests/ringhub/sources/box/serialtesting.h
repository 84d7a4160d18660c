#pragma once
// What the serial suites share: a server context that records what the device side reports
// and dispatches the way the server does, box frames written independently of the code under
// test, and waiting on the event loop for I/O.

#include <QDateTime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ringhub/core/devicehooks.h"
#include "ringhub/core/servercontext.h"

class FixedClock final : public Clock {
 public:
  explicit FixedClock(QDateTime now) : now_(std::move(now)) {}
  QDateTime Now() const override { return now_; }

 private:
  QDateTime now_;
};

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
  void DispatchCallPacket(const CallPacket& packet) override;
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
  FixedClock clock_;
};

// 15 December 2025, 14:23:55: "12151423" in a packet.
inline constexpr const char* kFixedPacketTime = "12151423";

// A frame as a box writes it: 22 bytes, or 30 with `time`.
[[nodiscard]] std::string BoxFrame(char letter, std::string_view data, std::string_view time = {},
                                   char line = '1');
// The STX..ETX frames in `bytes`, in order.
[[nodiscard]] std::vector<std::string> SplitFrames(std::string_view bytes);
// A command frame's letter and argument (blanks trimmed), either format.
[[nodiscard]] std::pair<char, std::string> Command(const std::string& frame);

// Runs the event loop until `done` or the timeout (I/O arrives through the loop).
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);
