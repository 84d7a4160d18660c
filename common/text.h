#pragma once
// Small text helpers shared by the programs.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

// `text` without blanks and control characters (bytes up to 0x20) at either end. CP949 and
// UTF-8 bytes of non-ASCII characters are all above 0x80, so they are never cut.
[[nodiscard]] inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// printf's `format` with `args`, into a string as long as it needs to be (a message that
// carries a path or a server's text is never cut).
template <typename... Args>
[[nodiscard]] std::string FormatText(const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return text;
}

// The integer at the start of `text`, read as C's atoi reads it: leading white space skipped,
// an optional sign, then decimal digits up to the first other character; 0 when no digit
// follows. Far too many digits stop at the largest value an int holds instead of overflowing.
[[nodiscard]] inline int LeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  }
  return static_cast<int>(std::clamp<long long>(negative ? -value : value, INT_MIN, INT_MAX));
}

// Appends the UTF-8 bytes of code point `cp`.
inline void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One UTF-8 sequence: how many bytes it takes and the code point they make.
struct Utf8Sequence {
  std::size_t length = 0;  // 0: the bytes at that place start no sequence
  unsigned codePoint = 0;
};

// The UTF-8 sequence at byte `i` of `text`: length 0 for a byte that is no lead byte, a lead
// byte without all of its continuation bytes, or an overlong form. Surrogates and code points
// past U+10FFFF are decoded as they stand; whether they count is the caller's to say.
[[nodiscard]] inline Utf8Sequence DecodeUtf8At(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {1, lead};
  std::size_t n = 0;
  unsigned cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 2, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 3, cp = lead & 0x07;
  } else {
    return {};
  }
  if (i + n >= text.size()) return {};
  for (std::size_t k = 1; k <= n; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (c & 0x3F);
  }
  if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return {};
  return {n + 1, cp};
}

// The halves UTF-16 pairs up: code points that are no characters of their own.
[[nodiscard]] inline bool IsSurrogate(unsigned cp) { return cp >= 0xD800 && cp <= 0xDFFF; }
