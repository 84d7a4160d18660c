// releasesign keygen SECRET_FILE
// releasesign add RELEASE_DIR VERSION ARCHIVE --key SECRET_FILE [--expires-at TIME] [--force]
// releasesign refresh RELEASE_DIR --key SECRET_FILE [--expires-at TIME] [--force]
//
// The maker's side of signed releases. keygen writes a new secret key to SECRET_FILE (readable
// by its owner only; an existing file is never replaced) and prints the public_key= line for
// [UPGRADE] in system/version.ini. add appends "VERSION ARCHIVE SHA256 SIZE" for ARCHIVE, a
// file in RELEASE_DIR, to RELEASE_DIR/upgrade.inf (created when missing); add and refresh
// raise the list's sequence, set its expiry and rewrite RELEASE_DIR/upgrade.inf.sig. The list,
// its signature and the archives are then copied to the FTP folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/programfolder.h"
#include "common/text.h"
#include "common/version.h"
#include "tools/releasesign/commandline.h"
#include "update/core/releasesignature.h"
#include "update/core/versionlist.h"

namespace {

// The updater reads the list in pieces of 127 bytes; a longer line would lose its hash.
constexpr std::size_t kLongestLine = 127;
constexpr std::size_t kLongestWord = 79;

int Fail(const std::string& message) {
  std::fprintf(stderr, "releasesign: %s\n", message.c_str());
  return 1;
}

bool ReadWhole(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream whole;
  whole << in.rdbuf();
  *text = whole.str();
  return !in.bad();
}

// Written beside the target and renamed over it, so a crash never leaves half a list.
bool WriteWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool HasBlank(const std::string& word) {
  for (unsigned char c : word) {
    if (c <= 0x20) return true;
  }
  return false;
}

std::int64_t NowUtc() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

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
  std::string secret;
  std::string listPath;
  std::string list;
  ListHeader header;
};

int PrepareSigning(const SignCommandLine& line, bool listMustExist, Signing* signing) {
  const std::string& releaseDir = line.words[0];
  std::string secretFile;
  if (!ReadWhole(line.keyFile, &secretFile)) return Fail("cannot read " + line.keyFile);
  signing->secret = std::string(TrimBlanks(secretFile));
  if (PublicKeyOf(signing->secret).empty()) return Fail(line.keyFile + " holds no secret key");

  signing->listPath = JoinPath(releaseDir, "upgrade.inf");
  const bool exists = std::filesystem::exists(signing->listPath);
  if (!exists && listMustExist) return Fail(signing->listPath + " does not exist; add a release first");
  if (exists && !ReadWhole(signing->listPath, &signing->list)) return Fail("cannot read " + signing->listPath);
  ListHeader old;
  std::string error;
  if (!ParseListHeader(NormalizeLineEnds(signing->list), &old, &error)) return Fail(error);

  const std::int64_t now = NowUtc();
  std::int64_t expiresAt = OneYearLater(now);
  if (line.expiresAt) {
    const auto given = ParseUtcTime(*line.expiresAt);
    if (!given) return Fail("--expires-at takes YYYY-MM-DDTHH:MM:SSZ (UTC), not " + *line.expiresAt);
    expiresAt = *given;
  }
  if (expiresAt <= now && !line.force) {
    return Fail("the expiry " + FormatUtcTime(expiresAt) + " has passed: every updater would refuse the list"
                " (--force to sign it all the same)");
  }
  // Higher than the list's last sequence and, normally, the signing time: a list made again
  // from nothing still outranks the ones the updaters have accepted.
  const std::uint64_t next = old.sequence ? *old.sequence + 1 : 1;
  signing->header.sequence = std::max<std::uint64_t>(next, static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0)));
  if (*signing->header.sequence > kLargestSequence) return Fail("the list's sequence cannot grow any further");
  signing->header.expiresAt = expiresAt;
  return 0;
}

int WriteSigned(Signing& signing, const std::string& releaseDir) {
  const std::string list = WithListHeader(signing.list, signing.header);
  const std::string signature = SignVersionList(list, signing.secret);
  if (signature.empty()) return Fail("cannot sign");
  if (!WriteWhole(signing.listPath, list)) return Fail("cannot write " + signing.listPath);
  if (!WriteWhole(JoinPath(releaseDir, "upgrade.inf.sig"), signature + "\n")) {
    return Fail("cannot write upgrade.inf.sig");
  }
  return 0;
}

void PrintHeader(const ListHeader& header) {
  std::printf("sequence %llu\nexpires %s\n", static_cast<unsigned long long>(*header.sequence),
              FormatUtcTime(*header.expiresAt).c_str());
}

int Add(const SignCommandLine& line) {
  const std::string& releaseDir = line.words[0];
  const std::string& version = line.words[1];
  const std::string& archive = line.words[2];
  if (version.empty() || HasBlank(version) || version.size() > kLongestWord || version.front() == '#') {
    return Fail("VERSION must be one word of at most 79 bytes, not beginning with #");
  }
  if (archive.empty() || HasBlank(archive) || archive.size() > kLongestWord) {
    return Fail("ARCHIVE must be one file name of at most 79 bytes");
  }
  Signing signing;
  if (const int code = PrepareSigning(line, false, &signing); code != 0) return code;

  const std::string archivePath = JoinPath(releaseDir, archive);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archivePath)) return Fail(archivePath + " is not a file");
  std::string hash;
  std::string error;
  if (!Sha256OfFile(archivePath, &hash, &error)) return Fail(error);
  const auto size = std::filesystem::file_size(archivePath, ec);
  if (ec) return Fail("cannot read the size of " + archivePath);

  const std::string entry = version + " " + archive + " " + hash + " " + std::to_string(size);
  // The file keeps the line ends it has; a new one gets LF (the server's ASCII mode adds CR).
  const std::string lineEnd = signing.list.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  if (entry.size() + lineEnd.size() > kLongestLine) {
    return Fail("the line for " + archive + " is longer than 127 bytes; use a shorter version or name");
  }
  if (const auto blocking = ReleaseNotNewer(signing.list, entry); blocking && !line.force) {
    return Fail(version + " does not compare newer than " + *blocking +
                " (byte by byte, as the updater compares; --force to add it all the same)");
  }
  if (!signing.list.empty() && signing.list.back() != '\n') signing.list += lineEnd;
  signing.list += entry + lineEnd;
  if (const int code = WriteSigned(signing, releaseDir); code != 0) return code;
  std::printf("%s\n", entry.c_str());
  PrintHeader(signing.header);
  return 0;
}

int Refresh(const SignCommandLine& line) {
  Signing signing;
  if (const int code = PrepareSigning(line, true, &signing); code != 0) return code;
  if (const int code = WriteSigned(signing, line.words[0]); code != 0) return code;
  PrintHeader(signing.header);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  SignCommandLine line;
  std::string error;
  if (!ParseSignCommandLine(argc, argv, &line, &error)) {
    std::fprintf(stderr, "releasesign: %s\n%s", error.c_str(), SignUsage());
    return 2;
  }
  switch (line.command) {
    case SignCommand::Help:
      std::fputs(SignUsage(), stdout);
      return 0;
    case SignCommand::Version:
      std::printf("releasesign %s\n", kSuiteVersion);
      return 0;
    case SignCommand::Keygen:
      return Keygen(line.words[0]);
    case SignCommand::Add:
      return Add(line);
    case SignCommand::Refresh:
      return Refresh(line);
  }
  return 2;
}
