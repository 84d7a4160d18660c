#include "sheetload/core/fieldrules.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/codepage.h"
#include "common/phone.h"
#include "common/text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string WithoutLeadingZeros(std::string digits) {
  const auto first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  return digits.substr(first);
}

// Byte offset in `utf8` where its CP949 form reaches `n` bytes, never inside a character.
std::size_t Cp949Prefix(std::string_view utf8, std::size_t n) {
  std::size_t bytes = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 1;
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    const std::size_t width = lead < 0x80 ? 1 : 2;
    if (bytes + width > n) break;
    bytes += width;
    i += std::min(length, utf8.size() - i);
  }
  return i;
}

// Where the last blank within the first `limit` CP949 bytes of `utf8` sits (a byte offset in
// `utf8`), or npos. A blank is never part of a double-byte character in either form.
std::size_t LastBlankWithin(std::string_view utf8, std::size_t limit) {
  const std::size_t end = Cp949Prefix(utf8, limit);
  const auto at = utf8.substr(0, end).rfind(' ');
  return at;
}

}  // namespace

std::size_t Cp949Size(std::string_view utf8) {
  std::size_t bytes = 0;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      ++bytes;
    else if (b >= 0xC0)
      bytes += 2;  // lead byte of a character; continuation bytes add nothing
  }
  return bytes;
}

std::string NormalizeDate(std::string_view text, const QDate& today) {
  text = text.substr(0, 127);
  std::vector<std::string> numbers;
  std::string current;
  for (const char c : text) {
    if (IsDigit(c)) {
      current += c;
    } else if (!current.empty()) {
      numbers.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) numbers.push_back(current);

  std::string y, m, d;
  if (numbers.size() == 1 && numbers[0].size() == 8) {
    y = numbers[0].substr(0, 4);
    m = numbers[0].substr(4, 2);
    d = numbers[0].substr(6, 2);
  } else if (numbers.size() == 3 ||
             (numbers.size() > 3 && numbers.size() <= 6 && numbers[0].size() == 4)) {
    y = numbers[0];
    m = numbers[1];
    d = numbers[2];
  } else if (numbers.size() == 2) {
    y = std::to_string(today.year());
    m = numbers[0];
    d = numbers[1];
  } else {
    return {};
  }
  if (y.size() > 4 || m.size() > 2 || d.size() > 2) return {};
  int year = std::stoi(y);
  if (y.size() <= 2) {
    // Two-digit years: the century that puts the year within the 50 years before today's.
    const int base = today.year() - 50;
    year += (base / 100) * 100;
    if (year < base) year += 100;
  }
  const QDate date(year, std::stoi(m), std::stoi(d));
  if (!date.isValid() || year < 1) return {};
  return date.toString("yyyy-MM-dd").toStdString();
}

namespace {

// Digits from `i` on, with commas only between groups of three ("12,345,678"); false for a
// comma anywhere else. `digits` gets the digits alone.
bool ReadGroupedDigits(std::string_view text, std::size_t& i, std::string& digits) {
  const std::size_t start = i;
  while (i < text.size() && IsDigit(text[i])) digits += text[i++];
  const std::size_t firstGroup = i - start;
  if (i >= text.size() || text[i] != ',') return true;
  if (firstGroup == 0 || firstGroup > 3) return false;
  while (i < text.size() && text[i] == ',') {
    ++i;
    std::size_t group = 0;
    while (i < text.size() && IsDigit(text[i])) digits += text[i++], ++group;
    if (group != 3) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> NumberFromText(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return "0";
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') ++i;
  std::string whole;
  if (!ReadGroupedDigits(text, i, whole)) return std::nullopt;
  std::string fraction;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) fraction += text[i++];
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // An exponent: the double it stands for, written out in full.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponentDigits = j;
    while (j < text.size() && IsDigit(text[j])) ++j;
    if (j == exponentDigits || j != text.size()) return std::nullopt;
    const std::string plain = (negative ? "-" : "") + (whole.empty() ? "0" : whole) + "." +
                              fraction + "e" + std::string(text.substr(i + 1));
    const double value = std::strtod(plain.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value == 0 ? 0.0 : value,
                                       std::chars_format::fixed);
    if (written.ec != std::errc()) return std::nullopt;
    return std::string(buffer, written.ptr);
  }
  if (i != text.size()) return std::nullopt;
  whole = WithoutLeadingZeros(whole);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string number = fraction.empty() ? whole : whole + "." + fraction;
  if (negative && number != "0") number.insert(number.begin(), '-');
  // Hundreds of digits: no number column of the database holds that.
  if (!std::isfinite(std::strtod(number.c_str(), nullptr))) return std::nullopt;
  return number;
}

bool HasFraction(std::string_view number) { return number.find('.') != std::string_view::npos; }

std::string CutToBytes(std::string_view text, std::size_t n) {
  if (Cp949Size(text) <= n) return std::string(TrimBlanks(text));
  return std::string(TrimBlanks(cp949::TruncateUtf8(text, n)));
}

void SplitAddress(std::string& addr1, std::string& addr2, std::size_t limit) {
  std::string head;
  std::string rest;
  const std::size_t blank = LastBlankWithin(addr1, limit);
  if (blank != std::string::npos) {
    head = addr1.substr(0, blank);
    rest = addr1.substr(blank + 1);
  } else {
    // No blank to cut at: the first `limit` bytes stay, the rest is carried over rather than
    // lost.
    const std::size_t cut = Cp949Prefix(addr1, limit);
    head = addr1.substr(0, cut);
    rest = addr1.substr(cut);
  }
  // Blanks at the cut (several in a row, or one just past the limit) belong to neither part:
  // ADDR2 must not start with one.
  addr1 = std::string(TrimBlanks(head));
  rest = std::string(TrimBlanks(rest));
  if (rest.empty()) return;
  addr2 = addr2.empty() ? rest : rest + " " + addr2;
}

void CutAtWord(std::string& addr2, std::size_t limit) {
  const std::size_t blank = LastBlankWithin(addr2, limit);
  if (blank != std::string::npos)
    addr2 = std::string(TrimBlanks(std::string_view(addr2).substr(0, blank)));
}

std::string FormatZip(std::string_view value) {
  if (Cp949Size(value) != 6 || value.size() != 6) return std::string(value);
  return std::string(value.substr(0, 3)) + "-" + std::string(value.substr(3));
}

std::string FormatJumin(std::string_view value) {
  if (Cp949Size(value) != 13 || value.size() != 13) return std::string(value);
  return std::string(value.substr(0, 6)) + "-" + std::string(value.substr(6));
}

std::string RestoreLeadingZero(std::string_view value) {
  if (value.size() < 9 || value.size() > 10 || value.front() == '0') return std::string(value);
  for (const char c : value)
    if (!IsDigit(c)) return std::string(value);
  return "0" + std::string(value);
}

std::string FormatSheetPhone(std::string_view value, int style, std::string_view defaultAreaCode) {
  return FormatPhoneParts(RestoreLeadingZero(value), style, defaultAreaCode,
                          AreaCodeSplit::ByLeadingZero);
}
