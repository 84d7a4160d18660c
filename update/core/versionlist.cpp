/*
 * Reads the signed version list in two ways. For release lookup, ForEachPiece cuts the list into
 * pieces, ComparesGreater tests each piece's leading bytes against a version, and ReleaseOf turns
 * an acceptable piece into a NewerVersion. ReleaseNotNewer runs that comparison in both directions
 * to vet a line before it is appended. For headers, ParseListHeader reads the "#" tags line by
 * line into a ListHeader, and WithListHeader puts them back at the top. Decimal, ParseUtcTime,
 * FormatUtcTime and OneYearLater are the number and time conversions the headers use.
 */
#include "update/core/versionlist.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// A line longer than this is split into several pieces, each read on its own, so the tail of a
// long line is tested as a release by itself.
constexpr std::size_t kPieceBytes = 127;
// The count includes the line break, so a piece under this length is never handed to the callback.
constexpr std::size_t kShortestLine = 10;
constexpr std::size_t kWordBytes = 79;
// Eighteen digits stay below the int64 limit, so a size that Decimal accepts keeps its value
// through the cast in ReleaseOf.
constexpr std::size_t kLongestSizeDigits = 18;
constexpr std::string_view kSequenceTag = "#sequence";
constexpr std::string_view kExpiresTag = "#expires";
constexpr std::string_view kScriptTimeoutTag = "#script-timeout";
// Up to 999,999,999 seconds, some 31 years: more than any install needs, and it fits an int.
constexpr std::size_t kScriptTimeoutDigits = 9;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Up to `count` white-space separated words, each cut to kWordBytes.
std::vector<std::string> Words(std::string_view piece, std::size_t count) {
  std::vector<std::string> words;
  std::size_t i = 0;
  // Stops after `count` words, so text beyond them is never read. A word longer than kWordBytes is
  // cut, and its rest is skipped rather than read as another word.
  while (words.size() < count) {
    while (i < piece.size() && IsBlank(piece[i])) ++i;
    if (i == piece.size()) break;
    const std::size_t start = i;
    while (i < piece.size() && !IsBlank(piece[i])) ++i;
    words.emplace_back(piece.substr(start, std::min(i - start, kWordBytes)));
  }
  return words;
}

// The comparison of the first n bytes as C strings do it: unsigned bytes, and the end of the
// piece reads as a zero byte.
bool ComparesGreater(std::string_view piece, std::string_view installed) {
  // Only installed.size() bytes are compared. With installed "Ver:3.1", a piece "Ver:3.10 ..." is
  // equal over those seven bytes and is not newer. A piece shorter than the installed version
  // reads zero there and compares smaller.
  for (std::size_t i = 0; i < installed.size(); ++i) {
    const auto a = i < piece.size() ? static_cast<unsigned char>(piece[i]) : 0u;
    const auto b = static_cast<unsigned char>(installed[i]);
    if (a != b) return a > b;
  }
  // Equal over the whole installed length counts as not newer.
  return false;
}

// Calls `fn` with each piece the updater reads: up to and including the line break, at most
// kPieceBytes bytes, cut at a zero byte, at least kShortestLine bytes long.
template <typename Fn>
void ForEachPiece(std::string_view listText, Fn fn) {
  std::size_t pos = 0;
  while (pos < listText.size()) {
    std::size_t end = pos;
    // A piece ends after its line break or at kPieceBytes bytes, whichever comes first.
    while (end < listText.size() && end - pos < kPieceBytes) {
      if (listText[end++] == '\n') break;
    }
    std::string_view piece = listText.substr(pos, end - pos);
    pos = end;
    if (const auto nul = piece.find('\0'); nul != std::string_view::npos)
      piece = piece.substr(0, nul);
    // The length test follows the zero-byte cut, so a piece with a zero byte near its start is
    // skipped.
    if (piece.size() < kShortestLine) continue;
    // A false return from fn ends the walk; both callers use this to stop at their first result.
    if (!fn(piece)) return;
  }
}

// The release a piece names, when it is one the updater may install.
std::optional<NewerVersion> ReleaseOf(std::string_view piece) {
  // Pieces that begin with '#' never become releases, even when they compare newer.
  if (piece.front() == '#') return std::nullopt;
  const auto words = Words(piece, 4);
  // The version is the first word. The comparison, however, used the raw piece bytes, including
  // any leading blanks.
  if (words.size() < 3 || !IsSha256Hex(words[2])) return std::nullopt;
  NewerVersion release{words[0], words[1], words[2]};
  if (words.size() > 3) {
    // A fourth word that is not all digits rejects the whole piece rather than reading as no size.
    // Words past the fourth are never read.
    const auto size = Decimal(words[3], kLongestSizeDigits);
    if (!size) return std::nullopt;
    release.size = static_cast<std::int64_t>(*size);
  }
  return release;
}

// Lines of a normalised list, without their line breaks.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // A last line without a break is still returned, and a trailing break adds no empty line.
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool IsHeaderLine(std::string_view line) {
  // Only the first word counts, so "  #sequence 5" is a header line and "#sequence5" is not.
  // Carriage returns count as blanks, which lets WithListHeader test lines that still carry CRLF.
  const auto words = Words(line, 1);
  return !words.empty() &&
         (words[0] == kSequenceTag || words[0] == kExpiresTag || words[0] == kScriptTimeoutTag);
}

}  // namespace

std::optional<std::uint64_t> Decimal(std::string_view text, std::size_t maxDigits) {
  // Empty or over-long text fails before the loop. Since callers pass at most 18 digits, value *
  // 10 cannot wrap.
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool IsSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    // Upper-case hex digits are refused, so a release line written with them is never found.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<NewerVersion> FindNewerVersion(std::string_view listText,
                                             std::string_view installedVersion) {
  // ComparesGreater would return false for every piece with an empty version anyway; the early
  // return skips the walk.
  if (installedVersion.empty()) return std::nullopt;
  std::optional<NewerVersion> found;
  ForEachPiece(listText, [&](std::string_view piece) {
    if (!ComparesGreater(piece, installedVersion)) return true;
    // Each newer piece overwrites found. A newer piece that is not a release sets it back to none
    // and the walk goes on, so the first acceptable release is what remains.
    found = ReleaseOf(piece);
    return !found;
  });
  return found;
}

std::optional<NewerVersion> ReleaseInLine(std::string_view line) {
  // The +1 stands for the line break the piece would carry, matching ForEachPiece: a 9-byte line
  // passes, just as "abcdefghi\n" would.
  if (line.empty() || line.size() + 1 < kShortestLine) return std::nullopt;
  return ReleaseOf(line);
}

std::optional<std::string> ReleaseNotNewer(std::string_view listText, std::string_view newLine) {
  const auto newWords = Words(newLine, 1);
  // A line with no word is refused with an empty string rather than none.
  if (newWords.empty()) return std::string();
  // The break is appended so the comparison sees the bytes a program folder would read from the
  // appended piece.
  const std::string newPiece = std::string(newLine) + "\n";
  std::optional<std::string> blocking;
  ForEachPiece(listText, [&](std::string_view piece) {
    const auto listed = ReleaseOf(piece);
    if (!listed) return true;
    // Every listed release is checked, not only newer ones. Example: with "Ver:3.5" listed and a
    // new line "Ver:3.50 ...", the new piece is equal over seven bytes, so a folder at Ver:3.5
    // would not take it as newer, and "Ver:3.5" is returned. The second test checks the other
    // direction, over the new version's length.
    if (!ComparesGreater(newPiece, listed->version) || ComparesGreater(piece, newWords[0])) {
      blocking = listed->version;
    }
    return !blocking;
  });
  return blocking;
}

bool ParseListHeader(std::string_view listText, ListHeader* header, std::string* error) {
  *header = ListHeader();
  // The header is reset first, so a list without header lines yields every field unset and true.
  for (std::string_view line : Lines(listText)) {
    if (!IsHeaderLine(line)) continue;
    const auto words = Words(line, 3);
    // The line is cut to 60 bytes for the error message.
    const std::string shown(line.substr(0, 60));
    auto malformed = [&] {
      if (error) *error = "malformed header line in upgrade.inf: " + shown;
      return false;
    };
    // Reading three words catches extra text: "#sequence 5 x" is malformed, and so is a tag
    // without a value.
    if (words.size() != 2) return malformed();
    if (words[0] == kSequenceTag) {
      const auto value = Decimal(words[1], kSequenceDigits);
      // A second #sequence line is malformed even when it repeats the same value.
      if (!value || header->sequence) return malformed();
      header->sequence = *value;
    } else if (words[0] == kScriptTimeoutTag) {
      const auto value = Decimal(words[1], kScriptTimeoutDigits);
      if (!value || header->scriptTimeoutSec) return malformed();
      // Nine digits fit in int, so the cast keeps the value. 0 is stored as set, which differs
      // from having no line at all.
      header->scriptTimeoutSec = static_cast<int>(*value);
    } else {
      // The else branch can only be #expires, since IsHeaderLine admits no other tag.
      const auto value = ParseUtcTime(words[1]);
      if (!value || header->expiresAt) return malformed();
      header->expiresAt = *value;
    }
  }
  return true;
}

std::string WithListHeader(std::string_view listText, const ListHeader& header) {
  // One CRLF anywhere makes every written header line CRLF; the other lines keep their own
  // endings.
  const std::string_view eol = listText.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string out;
  if (header.sequence)
    out += std::string(kSequenceTag) + " " + std::to_string(*header.sequence) + std::string(eol);
  if (header.expiresAt)
    out += std::string(kExpiresTag) + " " + FormatUtcTime(*header.expiresAt) + std::string(eol);
  if (header.scriptTimeoutSec) {
    out += std::string(kScriptTimeoutTag) + " " + std::to_string(*header.scriptTimeoutSec) +
           std::string(eol);
  }
  // Each line is copied with its break, a last line without one as it is, and only header lines
  // are dropped.
  std::size_t pos = 0;
  while (pos < listText.size()) {
    std::size_t end = listText.find('\n', pos);
    end = end == std::string_view::npos ? listText.size() : end + 1;
    const std::string_view line = listText.substr(pos, end - pos);
    if (!IsHeaderLine(line)) out += line;
    pos = end;
  }
  return out;
}

// Only the fixed 20-byte form is read. Decimal refuses signs and blanks inside a field, and
// date.ok() refuses a day the month lacks, such as a 31st in a 30-day month.
std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
  using namespace std::chrono;
  // YYYY-MM-DDTHH:MM:SSZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const auto y = Decimal(text.substr(0, 4), 4);
  const auto mo = Decimal(text.substr(5, 2), 2);
  const auto d = Decimal(text.substr(8, 2), 2);
  const auto h = Decimal(text.substr(11, 2), 2);
  const auto mi = Decimal(text.substr(14, 2), 2);
  const auto s = Decimal(text.substr(17, 2), 2);
  // The time fields are range-checked here, so a seconds value of 60 is refused.
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const year_month_day date{year(static_cast<int>(*y)), month(static_cast<unsigned>(*mo)),
                            day(static_cast<unsigned>(*d))};
  if (!date.ok()) return std::nullopt;
  // sys_days counts from the epoch. One day and one second after it gives 1 * 86400 + 1 = 86401,
  // and earlier moments give negative values.
  const auto days = sys_days(date).time_since_epoch().count();
  return static_cast<std::int64_t>(days) * 86400 +
         static_cast<std::int64_t>(*h * 3600 + *mi * 60 + *s);
}

std::string FormatUtcTime(std::int64_t secondsSinceEpoch) {
  using namespace std::chrono;
  const sys_seconds t{seconds(secondsSinceEpoch)};
  // floor rounds toward the past, so even before the epoch the rest stays between 0 and 86399 and
  // the fields print without signs.
  const sys_days dayStart = floor<days>(t);
  const year_month_day date(dayStart);
  const auto rest = (t - dayStart).count();
  char text[40];
  // A year above 9999 prints five digits, which ParseUtcTime does not read back.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return text;
}

std::int64_t OneYearLater(std::int64_t secondsSinceEpoch) {
  using namespace std::chrono;
  const sys_seconds t{seconds(secondsSinceEpoch)};
  const sys_days dayStart = floor<days>(t);
  year_month_day date = year_month_day(dayStart) + years(1);
  // Adding years keeps month and day, so the only date that fails ok() is a 29 February landing in
  // a common year.
  if (!date.ok()) date = year_month_day(date.year(), date.month(), day(28));
  return (sys_days(date) + (t - dayStart)).time_since_epoch().count();
}
