#pragma once
// What the telephony sources see of the server: its settings, the dispatcher, and the places
// it reports to. The server object implements it; tests pass a fake.

#include <string_view>

#include "common/clock.h"
#include "ringhub/core/callchannels.h"
#include "ringhub/core/callpacket.h"
#include "ringhub/core/ctisettings.h"

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

namespace colours {
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kSilver{192, 192, 192};
inline constexpr Rgb kLightBlue{70, 164, 240};
inline constexpr Rgb kBlue{0, 0, 255};
}  // namespace colours

class ServerContext {
 public:
  virtual ~ServerContext() = default;

  [[nodiscard]] virtual CtiSettings& Settings() = 0;
  [[nodiscard]] virtual const Clock& clock() const = 0;

  // `arrived`: the time the source read for the packet when the call came; the record and the
  // receive-status line take it, so the clock is read once per call.
  virtual void DispatchCallPacket(const CallPacket& packet, const QDateTime& arrived) = 0;

  virtual void WriteLog(std::string_view subject, std::string_view kind,
                        std::string_view detail) = 0;
  virtual void ShowStatusLine(std::string_view text, Rgb colour) = 0;
  // The top bar's caption and colour (the frame around the connections grid takes the colour).
  virtual void ShowTitle(std::string_view text, Rgb colour) = 0;
  virtual void SetTrayAnimation(bool animate) = 0;

  // Call records of a source that follows its calls by their channel pair. They are kept in
  // call order with the incoming calls' records. By default nothing is recorded.
  virtual void RecordOutgoingCall(const OutgoingCall& /*call*/) {}
  virtual void UpdateCallState(std::string_view /*channelA*/, std::string_view /*channelB*/,
                               std::string_view /*gubun*/) {}
  virtual void CloseCall(std::string_view /*channelA*/, std::string_view /*channelB*/) {}
  // The status text of one line of a source with several lines (1 to kLgLineCount).
  virtual void ShowLineStatus(int /*line*/, std::string_view /*text*/, Rgb /*colour*/) {}
};
