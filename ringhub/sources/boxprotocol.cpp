#include "ringhub/sources/boxprotocol.h"

#include <algorithm>
#include <charconv>

#include "common/clock.h"

namespace box {

std::string FormatBoxCommand(char letter, std::string_view argument, bool longFormat) {
  std::string frame;
  frame.reserve(kLongFrameSize);
  frame += kStx;
  frame += ' ';
  frame += letter;
  if (longFormat) frame.append(8, ' ');
  argument = argument.substr(0, kDataLength);
  frame.append(argument);
  frame.append(kDataLength - argument.size(), ' ');
  frame += kEtx;
  return frame;
}

std::size_t ReceiveAccumulator::PrepareRead() {
  if (bytes_.size() >= kAccumulatorLimit) {
    // Full without a complete frame. Everything before the last STX is noise or a broken-off
    // frame; from that STX on may be the head of a good frame whose rest is still in the
    // port. Only a single frame start that filled it all is given up.
    const auto lastStx = bytes_.rfind(kStx);
    if (lastStx == std::string::npos || lastStx == 0) {
      bytes_.clear();
    } else {
      bytes_.erase(0, lastStx);
    }
  }
  return kAccumulatorLimit - bytes_.size();
}

void ReceiveAccumulator::Append(std::string_view bytes) {
  for (const char c : bytes) {
    if (bytes_.size() >= kAccumulatorLimit) break;
    if (c != '\0') bytes_ += c;
  }
}

std::optional<std::string> ReceiveAccumulator::NextFrame() {
  const auto firstStx = bytes_.find(kStx);
  if (firstStx == std::string::npos) return std::nullopt;
  const auto etx = bytes_.find(kEtx, firstStx);
  if (etx == std::string::npos) return std::nullopt;
  // Frame data never holds an STX: a second one means the box restarted in the middle of a
  // frame, and only the frame begun last is whole.
  const auto start = bytes_.rfind(kStx, etx);
  std::string frame = bytes_.substr(start, etx - start + 1);
  bytes_.erase(0, etx + 1);
  return frame;
}

CallPacket PacketFromFrame(std::string_view frame, const QDateTime& now) {
  const std::size_t frameLength = frame.size();
  // Everything before the ETX; positions the frame does not reach stay blank.
  std::string_view content = frame;
  if (!content.empty() && content.back() == kEtx) content.remove_suffix(1);
  const auto at = [&](std::size_t i) { return i < content.size() ? content[i] : ' '; };

  CallPacket packet = CallPacket::Blank(at(1), at(2));
  const auto copy = [&](std::size_t from, std::size_t to, std::size_t length) {
    for (std::size_t i = 0; i < length && from + i < content.size(); ++i)
      packet.bytes[to + i] = content[from + i];
  };
  if (frameLength == kShortFrameSize) {
    const std::string time = PacketTime(now);
    std::copy_n(time.begin(), std::min(time.size(), packet::kTimeLength),
                packet.bytes.begin() + packet::kTimeOffset);
    copy(3, packet::kNumberOffset, kDataLength);
  } else {
    copy(3, packet::kTimeOffset, packet::kTimeLength);
    copy(11, packet::kNumberOffset, kDataLength);
  }
  return packet;
}

namespace {

// Decimal text as a number; text that is not a number (blanks, letters, nothing) gives 0.
std::int32_t Number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

BoxStatus DecodeBoxStatus(std::string_view data) {
  const auto at = [&](std::size_t i) { return i < data.size() ? data[i] : ' '; };
  const auto field = [&](std::size_t from, std::size_t length) {
    return from < data.size() ? data.substr(from, length) : std::string_view{};
  };
  BoxStatus s;
  s.state = at(0);
  s.code = static_cast<unsigned char>(at(1));
  s.valueA = Number(field(2, 2));
  s.valueB = Number(field(4, 2));
  s.mode = at(6);
  s.modeCode = static_cast<unsigned char>(at(7));
  s.digitA = Number(field(8, 1));
  s.digitB = static_cast<std::int8_t>(Number(field(9, 1)));
  s.flag1 = at(10);
  s.flag2 = at(11);
  s.flag3 = at(12);
  s.flag4 = at(13);
  const bool any = s.flag1 == '1' || s.flag2 == '1' || s.flag3 == '1' || s.flag4 == '1';
  s.anyActive = any ? '1' : '0';
  return s;
}

}  // namespace box
