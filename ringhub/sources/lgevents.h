#pragma once
// LG U+ event texts: items of an upper-case key, ":" and a value, separated by "|", as in
// STATUS:1|EXTEN:2001. The parsers fill the fields of a line's last events. They work on the
// CP949 bytes of the text (the control's UTF-16 converted), and every field keeps at most its
// width less one byte, never splitting a double-byte character.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace lgevent {

// Values of this many bytes or more come back as kTooBig instead.
inline constexpr std::size_t kMaxValue = 250;
inline constexpr std::string_view kTooBig = "TOO BIG SIZE VALUE";
inline constexpr std::size_t kPartWidth = 60;

}  // namespace lgevent

// The values of one line's last login-result, ring, channel-list, channel-out and
// command-result events. A field keeps its value until the next event of its kind.
struct LgEventFields {
  // login result
  std::string status, exten, loginCallerId, domain, msg;
  std::array<std::string, 3> msgParts;
  // ring
  std::string isDial, channel, uniqueId, reChannel, inExten, agent, atXfer, ringCallerId;
  // channel list
  std::string channel1, channel2, uniqueId1, uniqueId2, caller1Id, caller2Id, listInExten;
  // channel out
  std::string outChannel, outReChannel, outUniqueId, srcUniqueId, hCause;
  // command result
  std::string cmd, act, res;
};

// The value of `key` in `text`: the key is upper-cased and gets a ":" when it has none, then
// its first occurrence is searched case-sensitively (also inside a longer key). The value runs
// to the next "|" or the end. Empty when absent; kTooBig when it has kMaxValue bytes or more.
[[nodiscard]] std::string ExtractEventValue(std::string_view text, std::string_view key);

// Splits `source` at `separator` into at most `count` parts of at most kPartWidth - 1 bytes.
// A last piece without separator is taken only when shorter than kPartWidth; parts after the
// last one filled are left as they were; what follows the count-th part is dropped.
void SplitFields(std::string_view source, std::string* parts, int count, char separator);

void ParseLoginResult(LgEventFields& fields, std::string_view text);
void ParseRingEvent(LgEventFields& fields, std::string_view text);
void ParseChannelList(LgEventFields& fields, std::string_view text);
void ParseChannelOut(LgEventFields& fields, std::string_view text);
void ParseCommandResult(LgEventFields& fields, std::string_view text);
