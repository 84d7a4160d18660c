#pragma once
// Texts are UTF-8 inside the programs and CP949 (the Korean Windows code page) at every
// outside boundary: INI files, database columns of character set NONE, the call packet and
// the serial line. Field widths at those boundaries count CP949 bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace cp949 {

// UTF-8 to CP949 bytes. A character CP949 cannot hold becomes '?'.
[[nodiscard]] std::string FromUtf8(std::string_view utf8);

// CP949 bytes to UTF-8. A byte sequence that is not CP949 becomes U+FFFD.
[[nodiscard]] std::string ToUtf8(std::string_view cp949Bytes);

// The first byte of a double-byte character.
[[nodiscard]] constexpr bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Plain ASCII: the same bytes in both code pages.
[[nodiscard]] bool IsAscii(std::string_view s);

// The longest prefix of `cp949Bytes` of at most `maxBytes` bytes that does not split a
// double-byte character.
[[nodiscard]] std::string_view Truncate(std::string_view cp949Bytes, std::size_t maxBytes);

// `utf8` cut so that its CP949 form takes at most `maxBytes` bytes; returned as UTF-8.
[[nodiscard]] std::string TruncateUtf8(std::string_view utf8, std::size_t maxBytes);

}  // namespace cp949
