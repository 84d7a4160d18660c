#pragma once
// The caller-ID box's framed line protocol, without the port: the receive accumulator that
// cuts STX..ETX frames out of whatever the line delivers, the packet built from a frame, the
// command frames the server writes, and the decoding of the box's status report.

#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ringhub/core/callpacket.h"

namespace box {

inline constexpr std::size_t kShortFrameSize = 22;  // STX, line, letter, 18 data, ETX
inline constexpr std::size_t kLongFrameSize = 30;   // STX, line, letter, 8 time, 18 data, ETX
inline constexpr std::size_t kDataLength = 18;
// The accumulator holds at most this many bytes; a full one keeps only its last frame start.
inline constexpr std::size_t kAccumulatorLimit = 1023;

// STX, a blank, the letter, eight blanks in the long format, the argument padded with blanks
// to 18 characters, ETX: 22 or 30 bytes. A longer argument is cut to 18 so that the box never
// sees a frame of a third length.
[[nodiscard]] std::string FormatBoxCommand(char letter, std::string_view argument, bool longFormat);

// Bytes from the box waiting to become frames. Survives port close and reopen on purpose:
// a frame interrupted by a reconnect is completed by the bytes after it.
class ReceiveAccumulator {
 public:
  // Makes room in a full accumulator (a line that delivered 1023 bytes without a frame) by
  // dropping what precedes its last STX, or everything when there is none, and returns how
  // many bytes the next read may take: never more than fit, so that bytes not yet read stay in
  // the port instead of being cut off.
  std::size_t PrepareRead();

  // Appends what was read. Zero bytes never occur inside a frame; they are line noise and are
  // dropped one by one, so that a frame following a stray zero in the same read is kept.
  // Bytes beyond the limit are dropped (PrepareRead keeps a caller from getting there).
  void Append(std::string_view bytes);

  // Cuts the next complete frame, STX through ETX, and drops whatever came before it. A frame
  // cut short by a box reset (an STX before the ETX of the frame it began) gives way to the
  // frame that follows it. Nothing when no ETX follows an STX yet; the bytes then wait.
  [[nodiscard]] std::optional<std::string> NextFrame();

  [[nodiscard]] const std::string& Pending() const { return bytes_; }
  void Clear() { bytes_.clear(); }

 private:
  std::string bytes_;
};

// The call packet for one frame. A 22-byte frame carries no time and gets `now`; every other
// length is read in the 30-byte layout (its own time at 3-10, data at 11-28). Positions past
// the frame's data stay blank.
[[nodiscard]] CallPacket PacketFromFrame(std::string_view frame, const QDateTime& now);

// The box's status report (letter 'Z'), decoded from the 18-character data field.
struct BoxStatus {
  char state = 0;
  std::int32_t code = 0;
  std::int32_t valueA = 0;
  std::int32_t valueB = 0;
  char anyActive = 0;
  char flag1 = 0, flag2 = 0, flag3 = 0, flag4 = 0;
  std::int8_t digitB = 0;
  char mode = 0;
  std::int32_t modeCode = 0;
  std::int32_t digitA = 0;

  friend bool operator==(const BoxStatus&, const BoxStatus&) = default;
};

// Decodes a status data field (packet bytes 11-28). Numbers are decimal text; anything that is
// not a number reads as 0.
[[nodiscard]] BoxStatus DecodeBoxStatus(std::string_view data);

}  // namespace box
