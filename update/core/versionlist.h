#pragma once
// The server's version list upgrade.inf: one release per line, "VERSION ARCHIVE SHA256"
// separated by white space, SHA256 being the archive's SHA-256 in lowercase hex.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct NewerVersion {
  std::string version;      // as written in the list (CP949 bytes), up to 79 bytes
  std::string archive;      // file name on the server (CP949 bytes), up to 79 bytes
  std::string sha256;       // 64 lowercase hex digits
  std::int64_t size = 0;    // the archive's size in bytes as the list gives it; 0 when it gives none
};

// The first line of `listText` that is newer than `installedVersion` (both CP949 bytes).
// The list is read the way it always was: in pieces of at most 127 bytes (a longer line
// gives several pieces), pieces shorter than 10 bytes with their line break are skipped, and
// a piece is newer when its first n bytes, n the length of the installed version, compare
// greater byte by byte as unsigned values. The first newer piece whose third word is a valid
// hash wins; a newer piece without one is passed over. An empty installed version finds
// nothing.
[[nodiscard]] std::optional<NewerVersion> FindNewerVersion(std::string_view listText,
                                                           std::string_view installedVersion);

// True for exactly 64 lowercase hex digits.
[[nodiscard]] bool IsSha256Hex(std::string_view text);
