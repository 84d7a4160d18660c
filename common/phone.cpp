#include "common/phone.h"

#include <algorithm>
#include <cstddef>

#include "common/codepage.h"
#include "common/text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number ends at the first of these; what follows is another number or a remark.
bool EndsNumber(char c) { return c == '.' || c == ',' || c == '~'; }

// Blanks and control characters, as the old tools trimmed.
std::string RightAligned(std::string_view field, std::size_t width) {
  std::string out(width > field.size() ? width - field.size() : 0, ' ');
  out += field;
  return out;
}

}  // namespace

std::string FormatPhoneParts(std::string_view text, int style, std::string_view defaultPrefix,
                             AreaCodeSplit split) {
  // The second byte of a CP949 character and every byte of a UTF-8 sequence lie outside
  // '0'-'9', ',', '.' and '~', so walking the UTF-8 bytes collects the same digits.
  std::string digits;
  for (const char c : text) {
    if (EndsNumber(c)) break;
    if (IsDigit(c)) digits += c;
  }
  const bool mobile = style == 3;
  if (digits.size() < 7 || digits.size() > (mobile ? 11u : 12u)) return std::string(text);

  const std::string_view all = digits;
  const std::string_view line = all.substr(all.size() - 4);
  const std::string_view rest = all.substr(0, all.size() - 4);

  std::string_view prefix;
  std::string_view exchange;
  auto splitAt = [&](std::size_t n) {
    n = std::min(n, rest.size());
    prefix = rest.substr(0, n);
    exchange = rest.substr(n);
  };
  if (rest.starts_with("01")) {
    splitAt(3);
  } else if (rest.starts_with("02")) {
    splitAt(2);
  } else if (rest.size() <= 4) {
    splitAt(0);
  } else if (rest.size() == 8) {
    splitAt(4);
  } else if (split == AreaCodeSplit::ByLength ? (rest.size() == 6 || rest.size() == 7)
                                              : rest.starts_with("0")) {
    splitAt(3);
  } else {
    splitAt(rest.size() - 4);
  }
  if (prefix.empty() && !defaultPrefix.empty()) prefix = defaultPrefix;

  std::string out = RightAligned(prefix, mobile ? 3 : 4);
  out += prefix.empty() ? ' ' : ')';
  out += RightAligned(exchange, 4);
  out += exchange.empty() ? ' ' : '-';
  out += RightAligned(line, 4);
  return out;
}

std::string FormatPhoneNumber(std::string_view text, int flag) {
  const std::string_view trimmed = TrimBlanks(text);
  if (trimmed.empty()) return "000)0000-0000";
  if (cp949::FromUtf8(trimmed).size() < 7) return std::string(trimmed);

  std::string number(trimmed);
  if (flag == 0 && !number.starts_with('0')) number.insert(0, 1, '0');
  const int style = number.starts_with("01") ? 3 : 4;
  return std::string(TrimBlanks(FormatPhoneParts(number, style, {}, AreaCodeSplit::ByLength)));
}

std::string ExtractPhoneNumber(std::string_view text) {
  const std::string bytes = cp949::FromUtf8(text);
  std::string digits;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (EndsNumber(c) || digits.size() == 15) break;
    // From the 10th character on, two blanks in a row end the number (a remark follows).
    if (i >= 9 && c == ' ' && bytes[i - 1] == ' ') break;
    if (IsDigit(c)) digits += c;
  }
  return FormatPhoneParts(digits, digits.starts_with("01") ? 3 : 4, {}, AreaCodeSplit::ByLength);
}

std::string DigitsOnly(std::string_view text, int length) {
  const std::string bytes = cp949::FromUtf8(text);
  std::size_t limit = length <= 0 ? bytes.size() : std::min(bytes.size(), std::size_t(length));
  limit = std::min<std::size_t>(limit, 126);
  std::string digits;
  for (std::size_t i = 0; i < limit; ++i) {
    if (IsDigit(bytes[i])) digits += bytes[i];
  }
  return digits;
}
