#pragma once
// What the updater's tests share: zip archives made entry by entry (names, link and device
// entries, names in CP949 without the UTF-8 flag), a maker's signing key made with
// releasesign, releases published into a folder an FTP server serves, and program folders.

#include <QTemporaryDir>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;
  std::string data;
  unsigned unixMode = 0;      // stored as Unix external attributes when not 0
  bool rawCp949Name = false;  // `name` holds CP949 bytes, stored without the UTF-8 flag
};

// false with a message on failure.
[[nodiscard]] bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries,
                           std::string* error);

[[nodiscard]] std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
[[nodiscard]] bool Exists(const std::string& path);
// Names in a folder, sorted.
[[nodiscard]] std::vector<std::string> FolderNames(const std::string& path);

// Runs releasesign with `args`; returns its exit code, its output in `output`.
int RunReleasesign(const std::vector<std::string>& args, std::string* output);
// The same with standard output and standard error apart.
int RunReleasesign(const std::vector<std::string>& args, std::string* out, std::string* err);

struct UnattendedRun {
  int exitCode = -1;
  std::string output;  // standard output, then standard error
};
// Runs update --unattended on `programFolder` to its end.
UnattendedRun RunUnattended(const std::string& programFolder);

// A temporary world: the FTP server's folder (ftp/), the program folder (program/) and a
// maker's key made with releasesign keygen.
class ReleaseWorld {
 public:
  ReleaseWorld();

  [[nodiscard]] std::string Path(const std::string& relative) const;
  [[nodiscard]] std::string FtpRoot() const { return Path("ftp"); }
  [[nodiscard]] std::string ProgramFolder() const { return Path("program"); }
  [[nodiscard]] std::string TempFolder() const { return Path("program/Temp"); }
  [[nodiscard]] const std::string& PublicKey() const { return publicKey_; }
  [[nodiscard]] const std::string& SecretFile() const { return secretFile_; }
  // The secret key's base64 text.
  [[nodiscard]] std::string Secret() const;

  // Writes the archive into ftp/ and adds its line to upgrade.inf with releasesign add, with
  // `extraArgs` after the key.
  void Publish(const std::string& version, const std::string& archive,
               const std::vector<ZipEntry>& entries,
               const std::vector<std::string>& extraArgs = {});

  // system/version.ini for the server on `port`; `extra` lines go into [UPGRADE] after the
  // key (an empty `publicKey` leaves the key out).
  void WriteVersionIni(int port, const std::string& extra = {},
                       const std::string& version = "Ver:3.20_2008/06/15:0",
                       const std::string& password = "TovelKrix");
  void WriteVersionIniWithoutKey(int port);

 private:
  QTemporaryDir dir_;
  std::string secretFile_;
  std::string publicKey_;
};
