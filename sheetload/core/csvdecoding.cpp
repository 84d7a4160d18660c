#include "sheetload/core/csvdecoding.h"

#include <cstring>

#include "common/codepage.h"
#include "common/text.h"

namespace {

enum class Coding : unsigned char { Ascii, Utf8, Cp949, Either };

bool IsAsciiLetter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Decodes one well-formed UTF-8 character at `i` into `cp`; its length, or 0 when the bytes
// there are no well-formed character (overlong forms and surrogates included).
std::size_t Utf8CharAt(std::string_view s, std::size_t i, unsigned* cp) {
  const Utf8Sequence c = DecodeUtf8At(s, i);
  if (c.length == 0 || c.codePoint > 0x10FFFF || IsSurrogate(c.codePoint)) return 0;
  *cp = c.codePoint;
  return c.length;
}

bool IsValidUtf8(std::string_view s) {
  unsigned cp = 0;
  for (std::size_t i = 0, n = 0; i < s.size(); i += n)
    if ((n = Utf8CharAt(s, i, &cp)) == 0) return false;
  return true;
}

bool IsCp949Trail(unsigned char t) {
  return (t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A) || (t >= 0x81 && t <= 0xFE);
}

// Every byte from 0x80 up starts a pair of CP949's shape. Cheap, and enough to rule out
// almost every UTF-8 line that holds Korean; the code page's own table decides the rest.
bool HasCp949Shape(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (!cp949::IsLeadByte(c) || i + 1 >= s.size() ||
        !IsCp949Trail(static_cast<unsigned char>(s[i + 1])))
      return false;
    i += 2;
  }
  return true;
}

bool IsValidCp949(std::string_view s) {
  // Every pair the table does not hold comes back as U+FFFD, which no CP949 pair stands for.
  return HasCp949Shape(s) && cp949::ToUtf8(s).find("\xEF\xBF\xBD") == std::string::npos;
}

// One unit of a reading: a character, whether it is an ASCII letter, and what it is worth.
struct Unit {
  bool asciiLetter = false;
  bool separator = false;  // ASCII other than letters: blanks, digits, punctuation
  int alone = 0;           // worth in a word without ASCII letters
  int inLatinWord = 0;     // worth in a word that has ASCII letters
};

// How plausible a UTF-8 character is in an office's customer list.
Unit Utf8Unit(unsigned cp) {
  if (cp < 0x80) return {IsAsciiLetter(cp), !IsAsciiLetter(cp), 0, 0};
  if (cp >= 0xAC00 && cp <= 0xD7A3) return {false, false, 3, 3};  // Hangul syllables
  if (cp <= 0x9F) return {false, false, -3, -3};                  // control characters
  if (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) {
    // Accented Latin letters belong inside Latin words ("José"); standing on their own they
    // are what CP949 Hangul looks like when taken for UTF-8 (황천 gives "Ȳõ").
    return {false, false, -1, 3};
  }
  if (cp < 0x100) return {false, false, 0, 0};  // Latin-1 signs: ° ± · and the like
  if ((cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3000 && cp <= 0x318F) ||
      (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
      (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x2000 && cp <= 0x27BF) ||
      (cp >= 0x370 && cp <= 0x4FF) || cp >= 0x10000)
    return {false, false, 1, 1};  // jamo, Hanja, CJK signs, punctuation, Greek, Cyrillic, emoji
  return {};
}

// How plausible a CP949 pair is: common Hangul syllables on their own are Korean text; the
// same syllables glued to Latin letters, rare syllables, Hanja and signs are less likely.
Unit Cp949Unit(unsigned char lead, unsigned char trail) {
  if (lead >= 0xB0 && lead <= 0xC8 && trail >= 0xA1) return {false, false, 3, 1};
  if (lead < 0xA1 || trail < 0xA1) return {false, false, -1, -1};  // the extended syllables
  return {};
}

// The sum of the units' worth, each unit valued by the word it stands in (a word runs between
// separators). Kept as a running sum: a hostile file may be one line of many megabytes.
class Plausibility final {
 public:
  void Add(const Unit& unit) {
    if (unit.separator) {
      EndWord();
      return;
    }
    latin_ |= unit.asciiLetter;
    alone_ += unit.alone;
    inLatinWord_ += unit.inLatinWord;
  }
  [[nodiscard]] long long Total() {
    EndWord();
    return total_;
  }

 private:
  void EndWord() {
    total_ += latin_ ? inLatinWord_ : alone_;
    latin_ = false;
    alone_ = inLatinWord_ = 0;
  }
  long long total_ = 0;
  long long alone_ = 0;
  long long inLatinWord_ = 0;
  bool latin_ = false;
};

long long Utf8Plausibility(std::string_view line) {
  Plausibility sum;
  unsigned cp = 0;
  for (std::size_t i = 0, n = 0; i < line.size(); i += n) {
    n = Utf8CharAt(line, i, &cp);
    sum.Add(Utf8Unit(cp));
  }
  return sum.Total();
}

long long Cp949Plausibility(std::string_view line) {
  Plausibility sum;
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      sum.Add({IsAsciiLetter(c), !IsAsciiLetter(c), 0, 0});
      ++i;
      continue;
    }
    sum.Add(Cp949Unit(c, static_cast<unsigned char>(line[i + 1])));
    i += 2;
  }
  return sum.Total();
}

Coding Classify(std::string_view line) {
  if (cp949::IsAscii(line)) return Coding::Ascii;
  if (!IsValidUtf8(line)) return Coding::Cp949;
  return IsValidCp949(line) ? Coding::Either : Coding::Utf8;
}

// A line that both code pages read: the more plausible reading; on a tie, the file's own.
Coding Settle(std::string_view line, Coding fileMajority) {
  long long lead = Utf8Plausibility(line) - Cp949Plausibility(line);
  if (fileMajority == Coding::Utf8) ++lead;
  if (fileMajority == Coding::Cp949) --lead;
  if (lead != 0) return lead > 0 ? Coding::Utf8 : Coding::Cp949;
  return fileMajority == Coding::Cp949 ? Coding::Cp949 : Coding::Utf8;
}

// Calls `take` with every line, its line end included. Lines end at CR or LF; those bytes, like
// quotes and commas, are the same in both code pages and part of no character of either, so
// the lines split alike whatever they are.
template <typename Take>
void ForEachLine(std::string_view bytes, Take take) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    take(bytes.substr(start, end - start));
    start = end;
  }
}

}  // namespace

std::string DecodeCsvText(std::string_view bytes) {
  const bool marked = bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0;
  if (marked) bytes.remove_prefix(3);
  if (cp949::IsAscii(bytes)) return std::string(bytes);

  // Two passes over the lines instead of a list of them: a file of nothing but line ends
  // would make a list many times its own size.
  long long utf8Lines = marked ? 1 : 0;  // a byte order mark says UTF-8 as one line would
  long long cp949Lines = 0;
  ForEachLine(bytes, [&](std::string_view line) {
    const Coding coding = Classify(line);
    utf8Lines += coding == Coding::Utf8;
    cp949Lines += coding == Coding::Cp949;
  });
  const Coding majority = utf8Lines > cp949Lines   ? Coding::Utf8
                          : cp949Lines > utf8Lines ? Coding::Cp949
                                                   : Coding::Either;

  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  ForEachLine(bytes, [&](std::string_view line) {
    Coding coding = Classify(line);
    if (coding == Coding::Either) coding = Settle(line, majority);
    if (coding == Coding::Cp949)
      out += cp949::ToUtf8(line);
    else
      out += line;
  });
  return out;
}
