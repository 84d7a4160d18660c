/*
 * Builds blank call packets and reads and writes their fixed-width text fields, clamping every
 * offset and length to the 544 bytes.
 */
#include "ringhub/core/callpacket.h"

#include <algorithm>

#include "common/codepage.h"
#include "common/text.h"

CallPacket CallPacket::Blank(char line, char letter) {
  CallPacket p;
  p.bytes.fill(' ');
  p.bytes[0] = kStx;
  p.bytes[packet::kLineOffset] = line;
  p.bytes[packet::kLetterOffset] = letter;
  p.bytes[packet::kEtxOffset] = kEtx;
  p.bytes[packet::kNulOffset] = '\0';
  return p;
}

void PutText(CallPacket& packet, std::size_t offset, std::size_t length,
             std::string_view cp949Text) {
  // An offset past the end writes nothing, and the length is cut at the end: offset 540 with
  // length 20 writes at most 4 bytes.
  if (offset >= packet.bytes.size()) return;
  length = std::min(length, packet.bytes.size() - offset);
  const std::string_view fit = cp949::Truncate(cp949Text, length);
  std::copy(fit.begin(), fit.end(), packet.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::string GetPacketField(const CallPacket& packet, std::size_t offset, std::size_t length) {
  // A zero length returns early, since length - 1 below would wrap around.
  if (offset >= packet.bytes.size() || length == 0) return {};
  length = std::min(length, packet.bytes.size() - offset);
  // The last byte of the field is left out: offset 72 with length 20 reads the 19 bytes at 72 to
  // 90.
  std::string_view field(packet.bytes.data() + offset, length - 1);
  // A NUL inside the field ends it, as the terminator of the copied text would.
  if (const auto nul = field.find('\0'); nul != std::string_view::npos)
    field = field.substr(0, nul);
  return std::string(TrimBlanks(field));
}
