#pragma once
// Checks of a version list whose signature is already verified: that it is not stale (its
// expiry has not passed) and not an older list played back (its sequence is not lower than
// the highest this program folder has accepted). A signature alone cannot tell either: an
// old list and its signature stay valid for ever.
//
// The highest accepted sequence lives in system/upgrade.state below the program folder, a
// file of its own because install scripts rewrite version.ini. It is owner-only and replaced
// whole (written beside it, flushed, renamed), so a crash or a full disk never leaves it
// half written. Deleting it makes the updater accept any signed list once more.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class ListCheck {
  Accepted,
  Malformed,        // a header line that cannot be read
  Expired,          // the list's expiry has passed
  RolledBack,       // a lower sequence than one accepted before
  NoSequence,       // no sequence, after a list with one was accepted
  FarAhead,         // a sequence implausibly far ahead of this PC's clock
  StateUnreadable,  // system/upgrade.state exists but cannot be read
  StateUnsaved      // the new sequence cannot be kept
};

struct ListCheckResult {
  ListCheck status = ListCheck::Accepted;
  std::string detail;          // for the log and the unattended output
  std::int64_t expiredAt = 0;  // seconds since 1970 UTC, for Expired
};

[[nodiscard]] std::string ListStatePath(const std::string& programFolder);

// The sequence kept in `path`: nullopt in `sequence` when there is no file. False with the
// reason when the file exists but is not one this program wrote.
[[nodiscard]] bool LoadListSequence(const std::string& path, std::optional<std::uint64_t>* sequence,
                                    std::string* error);
[[nodiscard]] bool SaveListSequence(const std::string& path, std::uint64_t sequence,
                                    std::string* error);

// The maker signs sequences that follow the clock, never more than a day ahead of it. One
// further ahead than this would be accepted and then shut out every later list, so it is
// refused; the margin leaves room for a PC whose clock is weeks behind.
inline constexpr std::int64_t kMostAheadSequenceSec = 30 * 24 * 60 * 60;

// Checks `listText` (line ends normalised) at `nowUtc` (seconds since 1970) against the state
// of `programFolder`, and keeps its sequence there when it is accepted and higher.
[[nodiscard]] ListCheckResult CheckVersionList(std::string_view listText,
                                               const std::string& programFolder,
                                               std::int64_t nowUtc);

// What the user is told for a list that is not accepted (Korean).
[[nodiscard]] QString ListCheckMessage(const ListCheckResult& result);
