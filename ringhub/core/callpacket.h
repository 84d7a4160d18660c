#pragma once
// The 544-byte call packet: the one record in which telephony sources hand events to the
// dispatcher and in which client PCs receive incoming calls. Bytes, not text: names inside are
// CP949. Every byte starts as a space; STX at 0, ETX at 542, NUL at 543.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kCallPacketSize = 544;
inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;

// Field offsets and lengths.
namespace packet {
inline constexpr std::size_t kLineOffset = 1;
inline constexpr std::size_t kLetterOffset = 2;
inline constexpr std::size_t kTimeOffset = 3, kTimeLength = 8;
inline constexpr std::size_t kNumberOffset = 11, kNumberLength = 18;
inline constexpr std::size_t kCallerOffset = 72, kCallerLength = 20;
inline constexpr std::size_t kCalleeOffset = 92, kCalleeLength = 20;
inline constexpr std::size_t kKtSeqOffset = 112, kKtSeqLength = 10;
inline constexpr std::size_t kKtMiSeqOffset = 122, kKtMiSeqLength = 10;
inline constexpr std::size_t kKtResultOffset = 132, kKtResultLength = 10;
inline constexpr std::size_t kKtResultTextOffset = 142, kKtResultTextLength = 80;
inline constexpr std::size_t kCallerSidOffset = 222, kCallerSidLength = 70;
inline constexpr std::size_t kCalleeSidOffset = 292, kCalleeSidLength = 70;
inline constexpr std::size_t kChannelOffset = 362, kChannelLength = 40;
inline constexpr std::size_t kChannel2Offset = 402, kChannel2Length = 40;
inline constexpr std::size_t kTrunkOffset = 442, kTrunkLength = 20;
inline constexpr std::size_t kReservedOffset = 462, kReservedLength = 80;
inline constexpr std::size_t kEtxOffset = 542;
inline constexpr std::size_t kNulOffset = 543;
}  // namespace packet

struct CallPacket {
  std::array<char, kCallPacketSize> bytes;

  // All spaces with STX, ETX and NUL in place, line character and letter as given.
  [[nodiscard]] static CallPacket Blank(char line = ' ', char letter = ' ');

  [[nodiscard]] char Letter() const { return bytes[packet::kLetterOffset]; }
  [[nodiscard]] const char* data() const { return bytes.data(); }
  [[nodiscard]] std::string_view View() const { return {bytes.data(), bytes.size()}; }
};

// Writes `cp949Text` into the field at `offset`, left-aligned, without a terminator, cut to
// `length` bytes without splitting a double-byte character. Bytes after the text are left as
// they are.
void PutText(CallPacket& packet, std::size_t offset, std::size_t length,
             std::string_view cp949Text);

// The field at `offset`: at most length - 1 bytes (the last byte of the field stands for the
// terminator), trimmed of blanks and control characters at both ends. Raw CP949 bytes.
[[nodiscard]] std::string GetPacketField(const CallPacket& packet, std::size_t offset,
                                         std::size_t length);
