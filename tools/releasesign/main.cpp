// releasesign keygen SECRET_FILE
// releasesign add RELEASE_DIR VERSION ARCHIVE --key SECRET_FILE [--expires-at TIME]
//                                                [--script-timeout SECONDS] [--force]
// releasesign refresh RELEASE_DIR --key SECRET_FILE [--expires-at TIME] [--script-timeout SECONDS]
//                                                [--force]
//
// The maker's side of signed releases. keygen writes a new secret key to SECRET_FILE (readable
// by its owner only; an existing file is never replaced) and prints the public_key= line for
// [UPGRADE] in system/version.ini. add appends "VERSION ARCHIVE SHA256 SIZE" for ARCHIVE, a
// file in RELEASE_DIR, to RELEASE_DIR/upgrade.inf (created when missing); add and refresh
// raise the list's sequence, set its expiry and rewrite RELEASE_DIR/upgrade.inf.sig, after
// checking that the list as it stands carries this key's signature. The list, its signature
// and the archives are then copied to the FTP folder.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/clock.h"
#include "common/inifile.h"
#include "common/programfolder.h"
#include "common/text.h"
#include "tools/releasesign/commandline.h"
#include "update/core/releasesignature.h"
#include "update/core/versionlist.h"

namespace {

// The updater reads the list in pieces of 127 bytes; a longer line would lose its hash.
constexpr std::size_t kLongestLine = 127;
constexpr std::size_t kLongestWord = 79;
// The updater refuses a larger list or signature; a secret key line is 89 bytes.
constexpr std::size_t kLargestList = std::size_t{1} << 20;
constexpr std::size_t kLargestSignature = 4096;
constexpr std::size_t kLargestKeyFile = 4096;
// How far ahead of the signing time a sequence may lie. Each signing takes the later of the
// clock and the last sequence + 1, so only a list signed more than once a second for a day,
// or one whose sequence was changed by hand, gets there.
constexpr std::int64_t kMostAheadSec = 24 * 60 * 60;
constexpr std::size_t kScriptTimeoutDigits = 9;

int Fail(const std::string& message) {
  std::fprintf(stderr, "releasesign: %s\n", message.c_str());
  return 1;
}

void Warn(const std::string& message) {
  std::fprintf(stderr, "releasesign: %s\n", message.c_str());
}

bool HasBlank(const std::string& word) {
  for (unsigned char c : word) {
    if (c <= 0x20) return true;
  }
  return false;
}

std::int64_t NowUtc() { return SystemClock().Now().toSecsSinceEpoch(); }

int Keygen(const std::string& secretPath) {
  std::string secret;
  std::string publicKey;
  if (!GenerateSigningKey(&secret, &publicKey)) return Fail("libsodium cannot start");
  const int fd = open(secretPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Fail("cannot create " + secretPath + ": " + std::strerror(errno) +
                (errno == EEXIST ? " (an existing key is never replaced)" : ""));
  }
  fchmod(fd, 0600);
  const std::string line = secret + "\n";
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (close(fd) != 0 || !written) {
    unlink(secretPath.c_str());
    return Fail("cannot write " + secretPath);
  }
  std::printf("public_key=%s\n", publicKey.c_str());
  return 0;
}

// What add and refresh share: the key, the list as it is, and the header the new list gets.
struct Signing {
  std::string releaseDir;
  std::string secret;
  std::string publicKey;
  std::string listPath;
  std::string list;
  ListHeader header;
  int dirLock = -1;  // held while the list is read and replaced
  ~Signing() {
    if (dirLock >= 0) close(dirLock);
  }
};

// One signing at a time in a release folder: two would each raise the sequence of the same
// list and the second would drop the first one's release.
int LockReleaseDir(Signing* signing) {
  signing->dirLock = open(signing->releaseDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (signing->dirLock < 0)
    return Fail("cannot open " + signing->releaseDir + ": " + std::strerror(errno));
  if (flock(signing->dirLock, LOCK_EX | LOCK_NB) != 0) {
    return Fail("another releasesign is signing in " + signing->releaseDir +
                "; try again when it has ended");
  }
  return 0;
}

int ReadKey(const std::string& keyFile, Signing* signing) {
  std::string text;
  std::string error;
  if (!ReadSmallFile(keyFile, kLargestKeyFile, true, "a key file", text, error)) {
    return Fail(error.empty() ? keyFile + " does not exist" : error);
  }
  signing->secret = std::string(TrimBlanks(text));
  signing->publicKey = PublicKeyOf(signing->secret);
  if (signing->publicKey.empty()) return Fail(keyFile + " holds no secret key");
  return 0;
}

// How a release line of a list that does not verify compares with the archive in the folder.
std::string ReleaseLineState(const std::string& releaseDir, std::string_view line) {
  const auto release = ReleaseInLine(line);
  if (!release) return "";
  const std::string path = JoinPath(releaseDir, release->archive);
  std::string hash;
  std::string error;
  if (!std::filesystem::is_regular_file(path) || !Sha256OfFile(path, &hash, &error)) {
    return "CHANGED: " + release->archive + " is not in " + releaseDir;
  }
  if (hash != release->sha256) return "CHANGED: the SHA-256 of " + release->archive + " is " + hash;
  std::error_code ec;
  if (release->size != 0 &&
      static_cast<std::int64_t>(std::filesystem::file_size(path, ec)) != release->size) {
    return "CHANGED: " + release->archive + " has another size";
  }
  return "matches " + release->archive;
}

// A list that does not verify is shown line by line before --force signs it, with each
// release line checked against its archive, so that the maker sees what is being signed.
void ShowUnverifiedList(const Signing& signing) {
  std::fprintf(stderr, "releasesign: signing %s as it stands (--force); it holds:\n",
               signing.listPath.c_str());
  const std::string list = NormalizeLineEnds(signing.list);
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find('\n', pos);
    if (end == std::string::npos) end = list.size();
    const std::string_view line(list.data() + pos, end - pos);
    const std::string state = ReleaseLineState(signing.releaseDir, line);
    std::fprintf(stderr, "  | %.*s%s%s\n", static_cast<int>(line.size()), line.data(),
                 state.empty() ? "" : "    <- ", state.c_str());
    pos = end + 1;
  }
}

// The list as it is must carry the signature of this key: a list signed with another key, or
// changed after signing, is never signed again unless the maker says so.
int ReadVerifiedList(const cli::Given& line, Signing* signing) {
  std::string error;
  if (!ReadSmallFile(signing->listPath, kLargestList, false, "a version list", signing->list,
                     error)) {
    return Fail(error);
  }
  const std::string signaturePath = JoinPath(signing->releaseDir, "upgrade.inf.sig");
  std::string signature;
  std::string why;
  if (!ReadSmallFile(signaturePath, kLargestSignature, false, "a signature", signature, error)) {
    why = error.empty() ? signaturePath + " does not exist" : error;
  } else if (!VerifyVersionList(signing->list, signature, signing->publicKey, &why)) {
    why += " (public_key=" + signing->publicKey + ")";
  } else {
    return 0;
  }
  if (!line.Has("force")) {
    return Fail(signing->listPath + " does not verify with " + line.Value("key") + ": " + why +
                ". It was signed with another key or changed after signing; nothing was signed."
                " Check it, then --force signs it as it stands.");
  }
  Warn(signing->listPath + " does not verify with " + line.Value("key") + ": " + why);
  ShowUnverifiedList(*signing);
  return 0;
}

// Higher than the list's last sequence and, normally, the signing time: a list made again
// from nothing still outranks the ones the updaters have accepted. Never far ahead of the
// clock: updaters refuse every list below the highest they have seen, so one mistake there
// would shut them all out.
int NextSequence(const cli::Given& line, const ListHeader& old, std::int64_t now,
                 ListHeader* header) {
  const auto clock = static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0));
  const std::uint64_t next = std::max<std::uint64_t>(old.sequence ? *old.sequence + 1 : 1, clock);
  if (next <= clock + kMostAheadSec) {
    header->sequence = next;
    return 0;
  }
  const std::string ahead = "the list's sequence " + std::to_string(*old.sequence) + " lies " +
                            std::to_string((next - clock) / 86400) + " days ahead of the clock";
  if (!line.Has("force")) {
    return Fail(ahead +
                "; updaters that took it would refuse every list signed before then. Nothing was "
                "signed; --force signs with the clock's sequence " +
                std::to_string(clock) + " instead");
  }
  Warn(ahead + "; signing with the clock's sequence " + std::to_string(clock) +
       " (updaters that accepted a higher one refuse this list until system/upgrade.state is "
       "removed)");
  header->sequence = clock;
  return 0;
}

int NextHeader(const cli::Given& line, const ListHeader& old, Signing* signing) {
  const std::int64_t now = NowUtc();
  std::int64_t expiresAt = OneYearLater(now);
  if (line.Has("expires-at")) {
    const auto given = ParseUtcTime(line.Value("expires-at"));
    if (!given)
      return Fail("--expires-at takes YYYY-MM-DDTHH:MM:SSZ (UTC), not " + line.Value("expires-at"));
    expiresAt = *given;
  }
  if (expiresAt <= now && !line.Has("force")) {
    return Fail("the expiry " + FormatUtcTime(expiresAt) +
                " has passed: every updater would refuse the list"
                " (--force to sign it all the same)");
  }
  signing->header.expiresAt = expiresAt;
  signing->header.scriptTimeoutSec = old.scriptTimeoutSec;
  if (line.Has("script-timeout")) {
    const auto seconds = Decimal(line.Value("script-timeout"), kScriptTimeoutDigits);
    if (!seconds)
      return Fail("--script-timeout takes whole seconds (0: no limit), not " +
                  line.Value("script-timeout"));
    signing->header.scriptTimeoutSec = static_cast<int>(*seconds);
  }
  return NextSequence(line, old, now, &signing->header);
}

int PrepareSigning(const cli::Given& line, bool listMustExist, Signing* signing) {
  signing->releaseDir = line.Words()[0];
  if (const int code = ReadKey(line.Value("key"), signing); code != 0) return code;
  if (const int code = LockReleaseDir(signing); code != 0) return code;
  signing->listPath = JoinPath(signing->releaseDir, "upgrade.inf");
  std::error_code ec;
  const bool exists = std::filesystem::symlink_status(signing->listPath, ec).type() !=
                      std::filesystem::file_type::not_found;
  if (!exists && listMustExist)
    return Fail(signing->listPath + " does not exist; add a release first");
  if (exists) {
    if (const int code = ReadVerifiedList(line, signing); code != 0) return code;
  }
  ListHeader old;
  std::string error;
  if (!ParseListHeader(NormalizeLineEnds(signing->list), &old, &error)) return Fail(error);
  return NextHeader(line, old, signing);
}

// The list first, then its signature, each replaced whole: an updater that fetches between
// the two refuses the pair and tries again later.
int WriteSigned(Signing& signing) {
  const std::string list = WithListHeader(signing.list, signing.header);
  if (list.size() > kLargestList) {
    return Fail("the list would grow past " + std::to_string(kLargestList) +
                " bytes, which updaters refuse");
  }
  const std::string signature = SignVersionList(list, signing.secret);
  if (signature.empty()) return Fail("cannot sign");
  std::string error;
  if (!WriteFileAtomically(signing.listPath, list, &error, 0644)) return Fail(error);
  if (!WriteFileAtomically(JoinPath(signing.releaseDir, "upgrade.inf.sig"), signature + "\n",
                           &error, 0644)) {
    return Fail(error);
  }
  return 0;
}

void PrintHeader(const ListHeader& header) {
  std::printf("sequence %llu\nexpires %s\n", static_cast<unsigned long long>(*header.sequence),
              FormatUtcTime(*header.expiresAt).c_str());
  if (header.scriptTimeoutSec) std::printf("script-timeout %d\n", *header.scriptTimeoutSec);
}

// The release line for ARCHIVE; empty after reporting why there is none.
std::string ReleaseLine(const std::string& releaseDir, const std::string& version,
                        const std::string& archive) {
  const std::string archivePath = JoinPath(releaseDir, archive);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archivePath)) {
    Fail(archivePath + " is not a file");
    return {};
  }
  std::string hash;
  std::string error;
  if (!Sha256OfFile(archivePath, &hash, &error)) {
    Fail(error);
    return {};
  }
  const auto size = std::filesystem::file_size(archivePath, ec);
  if (ec) {
    Fail("cannot read the size of " + archivePath);
    return {};
  }
  return version + " " + archive + " " + hash + " " + std::to_string(size);
}

int Add(const cli::Given& line) {
  const std::string& version = line.Words()[1];
  const std::string& archive = line.Words()[2];
  if (version.empty() || HasBlank(version) || version.size() > kLongestWord ||
      version.front() == '#') {
    return Fail("VERSION must be one word of at most 79 bytes, not beginning with #");
  }
  if (archive.empty() || HasBlank(archive) || archive.size() > kLongestWord) {
    return Fail("ARCHIVE must be one file name of at most 79 bytes");
  }
  Signing signing;
  if (const int code = PrepareSigning(line, false, &signing); code != 0) return code;
  const std::string entry = ReleaseLine(signing.releaseDir, version, archive);
  if (entry.empty()) return 1;
  // The file keeps the line ends it has; a new one gets LF (the server's ASCII mode adds CR).
  const std::string lineEnd = signing.list.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  if (entry.size() + lineEnd.size() > kLongestLine) {
    return Fail("the line for " + archive +
                " is longer than 127 bytes; use a shorter version or name");
  }
  if (const auto blocking = ReleaseNotNewer(signing.list, entry); blocking && !line.Has("force")) {
    return Fail(version + " does not compare newer than " + *blocking +
                " (byte by byte, as the updater compares; --force to add it all the same)");
  }
  if (!signing.list.empty() && signing.list.back() != '\n') signing.list += lineEnd;
  signing.list += entry + lineEnd;
  if (const int code = WriteSigned(signing); code != 0) return code;
  std::printf("%s\n", entry.c_str());
  PrintHeader(signing.header);
  return 0;
}

int Refresh(const cli::Given& line) {
  Signing signing;
  if (const int code = PrepareSigning(line, true, &signing); code != 0) return code;
  if (const int code = WriteSigned(signing); code != 0) return code;
  PrintHeader(signing.header);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  cli::Given line;
  const cli::Outcome outcome = SignParser().Parse(argc, argv, &line);
  if (outcome.kind != cli::Outcome::Run) return cli::Report(outcome);
  if (line.CommandName() == "keygen") return Keygen(line.Words()[0]);
  if (line.CommandName() == "add") return Add(line);
  return Refresh(line);
}
