#pragma once
// Small text helpers shared by the programs.

#include <string_view>

// `text` without blanks and control characters (bytes up to 0x20) at either end. CP949 and
// UTF-8 bytes of non-ASCII characters are all above 0x80, so they are never cut.
[[nodiscard]] inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}
