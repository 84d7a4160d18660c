/*
 * Guards against stale or replayed version lists by keeping, in system/upgrade.state, the highest
 * list sequence this program folder has accepted. CheckVersionList parses the list header, refuses
 * an expired list or one whose sequence runs far ahead of the clock, then loads the stored
 * sequence and refuses a list that lacks one or goes below it. Only after every check passes is a
 * higher sequence written back, so a refused list never raises the stored value. ListCheckMessage
 * turns the resulting status into the text shown to the user.
 */
#include "update/core/listguard.h"

#include <QDateTime>
#include <filesystem>

#include "common/inifile.h"
#include "common/programfolder.h"
#include "update/core/updatetexts.h"
#include "update/core/versionlist.h"

namespace {

constexpr std::string_view kSequenceKey = "sequence=";
// The state file holds one short line and a comment; anything larger is refused unread.
constexpr std::size_t kLargestStateFile = 4096;

}  // namespace

std::string ListStatePath(const std::string& programFolder) {
  return JoinPath(programFolder, "system/upgrade.state");
}

bool LoadListSequence(const std::string& path, std::optional<std::uint64_t>* sequence,
                      std::string* error) {
  *sequence = std::nullopt;
  // Never follows a link and never waits on a FIFO in the state's place.
  std::string text;
  std::string readError;
  if (!ReadSmallFile(path, kLargestStateFile, false, "a state file", text, readError)) {
    if (readError.empty()) return true;  // none yet
    if (error) *error = readError;
    return false;
  }
  // Lines "sequence=N"; ";" lines are comments.
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;
    const std::optional<std::uint64_t> value =
        line.starts_with(kSequenceKey) ? Decimal(line.substr(kSequenceKey.size()), kSequenceDigits)
                                       : std::nullopt;
    // A second sequence line is refused just like an unknown line, so a file holding "sequence=5"
    // twice is rejected rather than taking either value.
    if (!value || sequence->has_value()) {
      if (error) *error = path + " holds a line this program did not write";
      return false;
    }
    *sequence = value;
  }
  if (!sequence->has_value()) {
    if (error) *error = path + " holds no sequence";
    return false;
  }
  return true;
}

bool SaveListSequence(const std::string& path, std::uint64_t sequence, std::string* error) {
  std::error_code ec;
  // A failure here is not checked; it shows up when the file itself cannot be written.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const std::string text =
      "; the highest sequence of a version list this program folder has accepted; update refuses "
      "lower ones\n" +
      std::string(kSequenceKey) + std::to_string(sequence) + "\n";
  // Replaced whole and synced, so that a power cut does not bring back the lower sequence;
  // the owner's only.
  return WriteFileAtomically(path, text, error, 0600);
}

ListCheckResult CheckVersionList(std::string_view listText, const std::string& programFolder,
                                 std::int64_t nowUtc) {
  ListCheckResult result;
  // Each failure records its status and detail and returns a copy of the result, ending the check
  // at that step.
  auto fail = [&result](ListCheck status, std::string detail) {
    result.status = status;
    result.detail = std::move(detail);
    return result;
  };
  ListHeader header;
  std::string error;
  if (!ParseListHeader(listText, &header, &error)) return fail(ListCheck::Malformed, error);
  // Expiry is inclusive: a list whose expiresAt equals nowUtc already counts as expired.
  if (header.expiresAt && nowUtc >= *header.expiresAt) {
    result.expiredAt = *header.expiresAt;
    return fail(ListCheck::Expired, "upgrade.inf expired at " + FormatUtcTime(*header.expiresAt));
  }
  // nowUtc is cast to unsigned only once it is known to be non-negative; a negative clock skips
  // this check. A sequence above nowUtc plus kMostAheadSequenceSec is refused.
  if (header.sequence && nowUtc >= 0 &&
      *header.sequence >
          static_cast<std::uint64_t>(nowUtc) + static_cast<std::uint64_t>(kMostAheadSequenceSec)) {
    return fail(ListCheck::FarAhead,
                "upgrade.inf has sequence " + std::to_string(*header.sequence) +
                    ", far ahead of this PC's clock (" + std::to_string(nowUtc) + ")");
  }
  const std::string statePath = ListStatePath(programFolder);
  std::optional<std::uint64_t> accepted;
  if (!LoadListSequence(statePath, &accepted, &error))
    return fail(ListCheck::StateUnreadable, error);
  // Once any sequence has been stored, a list without one is refused for good.
  if (accepted && !header.sequence) {
    return fail(ListCheck::NoSequence, "upgrade.inf has no sequence; a list with sequence " +
                                           std::to_string(*accepted) + " was accepted before");
  }
  // An equal sequence passes, so the same list can be fetched again.
  if (accepted && *header.sequence < *accepted) {
    return fail(ListCheck::RolledBack, "upgrade.inf has sequence " +
                                           std::to_string(*header.sequence) + ", lower than " +
                                           std::to_string(*accepted) + " accepted before");
  }
  // Written only when strictly higher, so re-accepting the same list leaves the file untouched.
  if (header.sequence && (!accepted || *header.sequence > *accepted) &&
      !SaveListSequence(statePath, *header.sequence, &error)) {
    return fail(ListCheck::StateUnsaved, error);
  }
  return result;
}

QString ListCheckMessage(const ListCheckResult& result) {
  switch (result.status) {
    case ListCheck::Accepted:
      return {};
    case ListCheck::Malformed:
      return QString::fromUtf8(kTextListMalformed);
    case ListCheck::Expired: {
      // The expiry is shown both in local time and in UTC.
      const QDateTime at = QDateTime::fromSecsSinceEpoch(result.expiredAt).toLocalTime();
      return QString::fromUtf8(kTextListExpired)
          .arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
               QString::fromStdString(FormatUtcTime(result.expiredAt)));
    }
    case ListCheck::RolledBack:
      return QString::fromUtf8(kTextListRolledBack);
    case ListCheck::NoSequence:
      return QString::fromUtf8(kTextListWithoutSequence);
    case ListCheck::FarAhead:
      return QString::fromUtf8(kTextListFarAhead);
    // Both state failures share one text; the detail tells them apart.
    case ListCheck::StateUnreadable:
    case ListCheck::StateUnsaved:
      return QString::fromUtf8(kTextListStateFailed);
  }
  // Reached only for a status value outside the enumeration.
  return {};
}
