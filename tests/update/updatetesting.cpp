/*
 * Helpers for the updater tests. They build zip archives with libzip, read, write and list files,
 * run the releasesign and update programs with QProcess under time limits, and provide
 * ReleaseWorld, which lays out a temporary FTP folder, a program folder and a signing key.
 * ReleaseWorld's constructor makes the key first, and Publish and WriteVersionIni rely on it, so a
 * world is ready to use as soon as it is built.
 */
#include "tests/update/updatetesting.h"

#include <zip.h>

#include <QDir>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/programfolder.h"

// Entries are added in order with ZIP_FL_OVERWRITE, so a repeated name replaces the earlier one.
// The buffer source only refers to the entry's data, which is read when zip_close writes the file.
bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries, std::string* error) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    *error = "cannot create " + path;
    return false;
  }
  for (const ZipEntry& e : entries) {
    zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
    // A CP949 name is marked CP437 so that libzip keeps its bytes without the UTF-8 flag; every
    // other name is marked UTF-8.
    const zip_flags_t flags =
        ZIP_FL_OVERWRITE | (e.rawCp949Name ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8);
    const zip_int64_t index = source ? zip_file_add(zip, e.name.c_str(), source, flags) : -1;
    if (index < 0) {
      // A source that zip_file_add did not take is still the caller's to free; zip_discard then
      // drops the unfinished archive.
      if (source) zip_source_free(source);
      *error = e.name + ": " + zip_strerror(zip);
      zip_discard(zip);
      return false;
    }
    if (e.unixMode != 0) {
      // The Unix mode goes into the upper 16 bits of the external attributes; for example, 0100755
      // becomes 0x81ED0000.
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(e.unixMode) << 16);
    }
  }
  // On a failed close the handle stays open, so it is discarded after its error text is read.
  if (zip_close(zip) != 0) {
    *error = std::string("cannot write ") + path + ": " + zip_strerror(zip);
    zip_discard(zip);
    return false;
  }
  return true;
}

std::string ReadFileText(const std::string& path) {
  // A missing file gives an empty string and no error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  // Parent folders are created first, so a test can write to a path that does not exist yet; text
  // is written byte for byte, with line ends as given.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing; an error counts
  // as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing or unreadable folder gives an empty list, which tests read as an empty folder.
  for (const auto& e : std::filesystem::directory_iterator(path, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int RunReleasesign(const std::vector<std::string>& args, std::string* output) {
  std::string out;
  std::string err;
  const int code = RunReleasesign(args, &out, &err);
  // Standard output comes first, then standard error.
  if (output) *output = out + err;
  return code;
}

int RunReleasesign(const std::vector<std::string>& args, std::string* out, std::string* err) {
  QProcess p;
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  p.start(QStringLiteral(RELEASESIGN_BINARY), list);
  // A process that runs past 30 s is killed, and the result is -1; a crash also gives -1.
  const bool ended = p.waitForFinished(30000);
  if (!ended) {
    p.kill();
    p.waitForFinished();
  }
  *out = p.readAllStandardOutput().toStdString();
  *err = p.readAllStandardError().toStdString();
  return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

UnattendedRun RunUnattended(const std::string& programFolder) {
  QProcess p;
  p.start(QStringLiteral(UPDATE_BINARY),
          {"--unattended", "--program-folder", QString::fromStdString(programFolder)});
  UnattendedRun run;
  // After 120 s the run is killed and exitCode stays -1, as it does after a crash; whatever the
  // program printed still follows the note.
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    run.output = "update --unattended did not end within 120 s\n";
  } else if (p.exitStatus() == QProcess::NormalExit) {
    run.exitCode = p.exitCode();
  }
  run.output += (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
  return run;
}

ReleaseWorld::ReleaseWorld() {
  std::filesystem::create_directories(FtpRoot());
  std::filesystem::create_directories(Path("program/system"));
  std::filesystem::create_directories(Path("maker"));
  secretFile_ = Path("maker/secret.key");
  std::string output;
  // keygen must print public_key= followed by the key; anything else makes the world unusable, so
  // the constructor throws.
  if (RunReleasesign({"keygen", secretFile_}, &output) != 0 || !output.starts_with("public_key=")) {
    throw std::runtime_error("releasesign keygen failed: " + output);
  }
  // 11 is the length of "public_key="; trailing CR and LF are then trimmed.
  publicKey_ = output.substr(11);
  while (!publicKey_.empty() && (publicKey_.back() == '\n' || publicKey_.back() == '\r'))
    publicKey_.pop_back();
}

std::string ReleaseWorld::Secret() const {
  std::string secret = ReadFileText(secretFile_);
  while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
  return secret;
}

std::string ReleaseWorld::Path(const std::string& relative) const {
  return JoinPath(dir_.path().toStdString(), relative);
}

void ReleaseWorld::Publish(const std::string& version, const std::string& archive,
                           const std::vector<ZipEntry>& entries,
                           const std::vector<std::string>& extraArgs) {
  std::string error;
  // The archive is written into ftp/ under its own name before releasesign add records it.
  if (!MakeZip(JoinPath(FtpRoot(), archive), entries, &error)) throw std::runtime_error(error);
  std::string output;
  std::vector<std::string> args = {"add", FtpRoot(), version, archive, "--key", secretFile_};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  if (RunReleasesign(args, &output) != 0) {
    throw std::runtime_error("releasesign add failed: " + output);
  }
}

void ReleaseWorld::WriteVersionIni(int port, const std::string& extra, const std::string& version,
                                   const std::string& password) {
  // CR LF line ends throughout; the public key line follows the port, and `extra` is appended
  // after it.
  std::string ini = "[VERSION]\r\nversion=" + version +
                    "\r\n[UPGRADE]\r\nhost=127.0.0.1\r\nuserid=SivaroId\r\n" +
                    "userpwd=" + password + "\r\nport=" + std::to_string(port) + "\r\n";
  ini += "public_key=" + publicKey_ + "\r\n";
  ini += extra;
  WriteFileText(Path("program/system/version.ini"), ini);
}

void ReleaseWorld::WriteVersionIniWithoutKey(int port) {
  WriteFileText(Path("program/system/version.ini"),
                "[UPGRADE]\r\nhost=127.0.0.1\r\nport=" + std::to_string(port) + "\r\n");
}
