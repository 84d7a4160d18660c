#pragma once
// The server's version list upgrade.inf, signed as a whole (upgrade.inf.sig).
//
// Release lines: "VERSION ARCHIVE SHA256 SIZE" separated by white space, SHA256 being the
// archive's SHA-256 in lowercase hex and SIZE its length in bytes. Lists written before the
// size was added have three words; they still install (the size then reads as 0).
//
// Header lines begin with "#" and are never releases:
//   #sequence N                      N grows with every list the maker signs
//   #expires YYYY-MM-DDTHH:MM:SSZ    after this moment (UTC) the list is stale
//   #script-timeout N                seconds the install script may run (0: no limit), unless
//                                    the PC's own script_timeout_sec says otherwise
// Updaters that predate them pass them over, because they never carry a hash as third word.
// Other "#" lines are comments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct NewerVersion {
  std::string version;    // as written in the list (CP949 bytes), up to 79 bytes
  std::string archive;    // file name on the server (CP949 bytes), up to 79 bytes
  std::string sha256;     // 64 lowercase hex digits
  std::int64_t size = 0;  // the archive's size in bytes as the list gives it; 0 when it gives none
};

// The first line of `listText` that is newer than `installedVersion` (both CP949 bytes).
// The list is read the way it always was: in pieces of at most 127 bytes (a longer line
// gives several pieces), pieces shorter than 10 bytes with their line break are skipped, and
// a piece is newer when its first n bytes, n the length of the installed version, compare
// greater byte by byte as unsigned values. The first newer piece whose third word is a valid
// hash (and whose fourth word, when there is one, is a size in decimal digits) wins; a newer
// piece without them, and every header or comment piece, is passed over. An empty installed
// version finds nothing.
[[nodiscard]] std::optional<NewerVersion> FindNewerVersion(std::string_view listText,
                                                           std::string_view installedVersion);

// The release a line of the list (without its line break) names, as FindNewerVersion would
// take it; none for header, comment and malformed lines.
[[nodiscard]] std::optional<NewerVersion> ReleaseInLine(std::string_view line);

// The release line `newLine` (without its line break) is what a new release would append.
// Returns a version already in `listText` that stands in its way under FindNewerVersion's
// comparison: one whose program folders would not take the new line as newer, or one whose
// line a program folder at the new version would take as newer again (Ver:3.9 after
// Ver:3.10, byte by byte). Empty when the new line is newer than every release listed.
[[nodiscard]] std::optional<std::string> ReleaseNotNewer(std::string_view listText,
                                                         std::string_view newLine);

// True for exactly 64 lowercase hex digits.
[[nodiscard]] bool IsSha256Hex(std::string_view text);

struct ListHeader {
  std::optional<std::uint64_t> sequence;
  std::optional<std::int64_t> expiresAt;  // seconds since 1970-01-01T00:00:00Z
  std::optional<int> scriptTimeoutSec;    // 0: no limit
};

inline constexpr std::uint64_t kLargestSequence = 999999999999999999ULL;
inline constexpr std::size_t kSequenceDigits = 18;  // of kLargestSequence

// `text` as a whole number of at most `maxDigits` digits and nothing else; none otherwise.
[[nodiscard]] std::optional<std::uint64_t> Decimal(std::string_view text, std::size_t maxDigits);

// Reads the header lines of a list (line ends already normalised to LF). A header line that
// is malformed, or one given twice, makes the list malformed: false with the reason.
[[nodiscard]] bool ParseListHeader(std::string_view listText, ListHeader* header,
                                   std::string* error);

// `listText` with its header lines replaced by those of `header`, at the top, in the line
// end the list already uses (LF for a new list). Release and comment lines stay as they are.
[[nodiscard]] std::string WithListHeader(std::string_view listText, const ListHeader& header);

// "YYYY-MM-DDTHH:MM:SSZ", a real date and time; nothing else.
[[nodiscard]] std::optional<std::int64_t> ParseUtcTime(std::string_view text);
[[nodiscard]] std::string FormatUtcTime(std::int64_t secondsSinceEpoch);
// The same moment one calendar year later (29 February becomes 28 February).
[[nodiscard]] std::int64_t OneYearLater(std::int64_t secondsSinceEpoch);
