#include "sheetload/core/celltext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/codepage.h"
#include "common/text.h"

namespace {

constexpr std::size_t kLineRuleLimit = 2040;

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

void TrimRight(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  text.resize(end);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of an "_xHHHH_" escape at `pos`, or -1.
int EscapeAt(std::string_view text, std::size_t pos) {
  if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') {
    return -1;
  }
  int unit = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int h = HexValue(text[i]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

// Whether CP949 holds the character: asked of the converter once per character and remembered,
// since a customer list repeats the same few thousand syllables in every row.
bool Cp949Holds(unsigned cp) {
  if (cp < 0x80) return true;
  if (cp > 0xFFFF) return false;
  thread_local std::vector<unsigned char> known(0x10000, 0);  // 0 not asked, 1 yes, 2 no
  unsigned char& answer = known[cp];
  if (answer == 0) {
    std::string utf8;
    AppendUtf8(utf8, cp);
    answer = cp949::FromUtf8(utf8) == "?" ? 2 : 1;
  }
  return answer == 1;
}

// The character at `i`: how many bytes it takes, and whether CP949 holds it (a byte that
// starts no well-formed UTF-8 character is one byte CP949 does not hold).
struct Utf8Char {
  std::size_t length;
  bool held;
  bool wellFormed = true;
};
Utf8Char CharAt(std::string_view text, std::size_t i) {
  const Utf8Sequence c = DecodeUtf8At(text, i);
  if (c.length == 0) return {1, false, false};
  if (IsSurrogate(c.codePoint)) return {c.length, false, false};  // surrogates are no characters
  return {c.length, Cp949Holds(c.codePoint)};
}

// Makes '?' of every byte that starts no well-formed character and, unless `wellFormedOnly`,
// of every character CP949 cannot hold; false when there was none (most texts have none and
// are left as they are).
bool ReplaceWith(std::string& text, bool wellFormedOnly) {
  const auto kept = [&](const Utf8Char& c) { return wellFormedOnly ? c.wellFormed : c.held; };
  std::size_t i = 0;
  for (Utf8Char c; i < text.size() && kept(c = CharAt(text, i)); i += c.length) {
  }
  if (i == text.size()) return false;
  std::string out(text, 0, i);
  while (i < text.size()) {
    const Utf8Char c = CharAt(text, i);
    if (kept(c)) {
      out.append(text, i, c.length);
    } else {
      out += '?';
    }
    i += c.length;
  }
  text = std::move(out);
  return true;
}

}  // namespace

DateKind BuiltinFormatDateKind(std::size_t id) {
  if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
      (id >= 50 && id <= 55) || id == 57 || id == 58) {
    return DateKind::Date;
  }
  if (id == 22) return DateKind::DateTime;
  if ((id >= 18 && id <= 21) || id == 32 || id == 33 || (id >= 45 && id <= 47) || id == 56) {
    return DateKind::Time;
  }
  return DateKind::None;
}

DateKind FormatCodeDateKind(std::string_view code) {
  bool date = false;
  bool time = false;
  bool month = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ';') break;  // the first section decides
    if (c == '"') {
      const std::size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    if (c == '\\' || c == '_' || c == '*') {
      ++i;
      continue;
    }
    if (c == '[') {
      // [Red], [$-412] are no letters of the date; [h], [mm], [ss] are elapsed times.
      const std::size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      const std::string_view inside = code.substr(i + 1, end - i - 1);
      if (!inside.empty() && (inside.find_first_not_of("hH") == std::string_view::npos ||
                              inside.find_first_not_of("mM") == std::string_view::npos ||
                              inside.find_first_not_of("sS") == std::string_view::npos)) {
        time = true;
      }
      i = end;
      continue;
    }
    if (code.substr(i, 5) == "AM/PM" || code.substr(i, 5) == "am/pm") {
      time = true;
      i += 4;
      continue;
    }
    if (i + 7 <= code.size() && (code[i] | 0x20) == 'g' &&
        (code.substr(i + 1, 6) == "eneral" || code.substr(i + 1, 6) == "ENERAL")) {
      i += 6;
      continue;
    }
    if (code.substr(i, 3) == "A/P" || code.substr(i, 3) == "a/p") {
      time = true;
      i += 2;
      continue;
    }
    switch (c | 0x20) {
      case 'y':
      case 'd':
        date = true;
        break;
      case 'h':
      case 's':
        time = true;
        break;
      case 'm':
        month = true;
        break;
      default:
        break;
    }
  }
  // "m" next to h or s is minutes; on its own it is the month.
  if (month && !time) date = true;
  if (date && time) return DateKind::DateTime;
  if (date) return DateKind::Date;
  if (time) return DateKind::Time;
  return DateKind::None;
}

std::string NumberText(double value) {
  if (value == 0) return "0";  // also -0
  char buffer[64];
  std::to_chars_result result;
  if (std::nearbyint(value) == value && std::fabs(value) < 1e15) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  return std::string(buffer, result.ptr);
}

std::string DateSerialText(double serial, DateKind kind, bool date1904) {
  if (kind == DateKind::None || !std::isfinite(serial) || serial < 0 || serial >= 2958466) {
    return NumberText(serial);
  }
  long long seconds = std::llround(serial * 86400.0);
  long long days = seconds / 86400;
  seconds %= 86400;
  int year = 0;
  int month = 0;
  int day = 0;
  if (date1904) {
    CivilFromDays(days - 24107, year, month, day);  // 1904-01-01 is day 0
  } else if (days == 60) {
    year = 1900, month = 2, day = 29;  // the 1900 system's leap day that never was
  } else {
    // Day 1 is 1900-01-01; from day 61 on the fictitious leap day is counted in.
    CivilFromDays(days - (days < 60 ? 25568 : 25569), year, month, day);
  }
  char buffer[32];
  const int h = static_cast<int>(seconds / 3600);
  const int n = static_cast<int>(seconds / 60 % 60);
  const int s = static_cast<int>(seconds % 60);
  switch (kind) {
    case DateKind::Date:
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
      break;
    case DateKind::DateTime:
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, h, n,
                    s);
      break;
    default:
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, n, s);
      break;
  }
  return buffer;
}

std::string DecodeXlsxEscapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const int unit = EscapeAt(text, i);
    if (unit < 0) {
      out += text[i++];
      continue;
    }
    i += 7;
    unsigned cp = static_cast<unsigned>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = EscapeAt(text, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<unsigned>(unit) - 0xD800) << 10) +
             (static_cast<unsigned>(low) - 0xDC00);
        i += 7;
      } else {
        cp = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::size_t Cp949Length(std::string_view utf8) {
  std::size_t length = 0;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      ++length;
    } else if ((b & 0xC0) != 0x80) {
      length += 2;  // every non-ASCII character CP949 holds takes two bytes
    }
  }
  return length;
}

bool MakeCp949Only(std::string& text) { return !cp949::IsAscii(text) && ReplaceWith(text, false); }

std::string FinishCellText(std::string text) {
  if (!cp949::IsAscii(text)) ReplaceWith(text, true);
  if (Cp949Length(text) >= kLineRuleLimit) return text;
  for (char& c : text) {
    if (c == '\r') c = ' ';
  }
  TrimRight(text);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  TrimRight(text);
  return text;
}
