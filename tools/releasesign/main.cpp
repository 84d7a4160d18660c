// releasesign keygen SECRET_FILE
// releasesign add RELEASE_DIR VERSION ARCHIVE --key SECRET_FILE
//
// The maker's side of signed releases. keygen writes a new secret key to SECRET_FILE (readable
// by its owner only; an existing file is never replaced) and prints the public_key= line for
// [UPGRADE] in system/version.ini. add appends "VERSION ARCHIVE SHA256" for ARCHIVE, a file in
// RELEASE_DIR, to RELEASE_DIR/upgrade.inf (created when missing) and rewrites
// RELEASE_DIR/upgrade.inf.sig. Both files and the archive are then copied to the FTP folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/programfolder.h"
#include "common/text.h"
#include "update/core/releasesignature.h"
#include "update/core/versionlist.h"

namespace {

// The updater reads the list in pieces of 127 bytes; a longer line would lose its hash.
constexpr std::size_t kLongestLine = 127;
constexpr std::size_t kLongestWord = 79;

int Usage() {
  std::fprintf(stderr,
               "usage: releasesign keygen SECRET_FILE\n"
               "       releasesign add RELEASE_DIR VERSION ARCHIVE --key SECRET_FILE\n");
  return 2;
}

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

int Add(const std::string& releaseDir, const std::string& version, const std::string& archive,
        const std::string& secretPath) {
  if (version.empty() || HasBlank(version) || version.size() > kLongestWord) {
    return Fail("VERSION must be one word of at most 79 bytes");
  }
  if (archive.empty() || HasBlank(archive) || archive.size() > kLongestWord) {
    return Fail("ARCHIVE must be one file name of at most 79 bytes");
  }
  std::string secretFile;
  if (!ReadWhole(secretPath, &secretFile)) return Fail("cannot read " + secretPath);
  const std::string secret(TrimBlanks(secretFile));
  if (PublicKeyOf(secret).empty()) return Fail(secretPath + " holds no secret key");

  const std::string archivePath = JoinPath(releaseDir, archive);
  if (!std::filesystem::is_regular_file(archivePath)) return Fail(archivePath + " is not a file");
  std::string hash;
  std::string error;
  if (!Sha256OfFile(archivePath, &hash, &error)) return Fail(error);

  const std::string line = version + " " + archive + " " + hash;
  const std::string listPath = JoinPath(releaseDir, "upgrade.inf");
  std::string list;
  if (std::filesystem::exists(listPath) && !ReadWhole(listPath, &list)) return Fail("cannot read " + listPath);
  // The file keeps the line ends it has; a new one gets LF (the server's ASCII mode adds CR).
  const std::string lineEnd = list.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  if (line.size() + lineEnd.size() > kLongestLine) {
    return Fail("the line for " + archive + " is longer than 127 bytes; use a shorter version or name");
  }
  if (!list.empty() && list.back() != '\n') list += lineEnd;
  list += line + lineEnd;

  const std::string signature = SignVersionList(list, secret);
  if (signature.empty()) return Fail("cannot sign");
  if (!WriteWhole(listPath, list)) return Fail("cannot write " + listPath);
  if (!WriteWhole(JoinPath(releaseDir, "upgrade.inf.sig"), signature + "\n")) {
    return Fail("cannot write upgrade.inf.sig");
  }
  std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], "keygen") == 0) return Keygen(argv[2]);
  if (argc == 7 && std::strcmp(argv[1], "add") == 0 && std::strcmp(argv[5], "--key") == 0) {
    return Add(argv[2], argv[3], argv[4], argv[6]);
  }
  return Usage();
}
