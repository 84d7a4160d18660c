/*
 * Reads and writes the updater's INI settings below a program folder. LoadUpdateSettings fills
 * each field from its key, falling back to a default-built UpdateSettings, and cuts texts to their
 * CP949 widths. It also turns a relative ftp_ca_file into a path below the program folder through
 * ProgramPath. ScriptTimeoutSec then chooses between the PC's value, the list's and the default.
 * After an install, RecordInstalledVersion rewrites only the version key, and skips the write when
 * the file already holds that version.
 */
#include "update/core/updatesettings.h"

#include <algorithm>
#include <filesystem>

#include "common/codepage.h"
#include "common/inifile.h"
#include "common/programfolder.h"
#include "common/text.h"

namespace {

constexpr std::string_view kVersion = "VERSION";
constexpr std::string_view kUpgrade = "UPGRADE";
// Nine digits keep std::stoi within int: 999,999,999 fits, so a value that passed the digit check
// converts without throwing.
constexpr std::size_t kScriptTimeoutDigits = 9;

// Whole seconds and nothing else: "1e3" or "2min" read by their leading digits would end a
// real install after a second or two. An empty value is a missing one.
void ReadScriptTimeout(std::string_view text, UpdateSettings& s) {
  const std::string_view value = TrimBlanks(text);
  if (value.empty()) return;
  const bool digits =
      value.size() <= kScriptTimeoutDigits &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    // The text is kept, cut to 40 bytes, for the report. script_timeout_sec stays unset, so
    // ScriptTimeoutSec falls back to the list's value or the default.
    s.bad_script_timeout = std::string(value.substr(0, 40));
    return;
  }
  s.script_timeout_sec = std::stoi(std::string(value));
}

}  // namespace

std::string UpdateSettingsPath(const std::string& programFolder) {
  return ProgramPath(programFolder, ".\\system\\version.ini");
}

std::string ProgramPath(const std::string& programFolder, std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  // A ':' as second character is a drive letter, so "D:\x" stays as "D:/x" after the slash swap.
  if (p.size() >= 2 && p[1] == ':') return p;
  if (!p.empty() && p.front() == '/') return p;
  std::string_view rest = p;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  // A lone "." becomes an empty rest rather than being joined as ".".
  if (rest == ".") rest = {};
  return JoinPath(programFolder, rest);
}

void LoadUpdateSettings(UpdateSettings& s, const std::string& programFolder) {
  // The fallbacks come from a fresh struct, so each key's default is the header's initialiser and
  // not whatever `s` already held.
  const UpdateSettings d;
  const IniFile ini(UpdateSettingsPath(programFolder));
  auto text = [&ini](std::string_view section, std::string_view key, const std::string& def,
                     std::size_t width) {
    return cp949::TruncateUtf8(ini.ReadString(section, key, def), width);
  };
  s.version = text(kVersion, "version", d.version, 40);
  s.www_browse = text(kVersion, "www_browse", d.www_browse, 80);
  s.host = text(kUpgrade, "host", d.host, 40);
  s.userid = text(kUpgrade, "userid", d.userid, 19);
  s.userpwd = text(kUpgrade, "userpwd", d.userpwd, 19);
  // port goes through LeadingInt on the text rather than ReadInteger, so its default is passed in
  // as text.
  s.port = LeadingInt(ini.ReadString(kUpgrade, "port", std::to_string(d.port)));
  s.public_key = ini.ReadString(kUpgrade, "public_key", d.public_key);
  s.ftp_tls = ini.ReadInteger(kUpgrade, "ftp_tls", d.ftp_tls ? 1 : 0) != 0;
  s.ftp_ca_file = ini.ReadString(kUpgrade, "ftp_ca_file", d.ftp_ca_file);
  // An empty default makes a missing key and an empty value alike: both leave script_timeout_sec
  // unset.
  ReadScriptTimeout(ini.ReadString(kUpgrade, "script_timeout_sec", {}), s);
  // Resolved after reading, so a relative CA file is looked for below the program folder; an empty
  // name stays empty.
  if (!s.ftp_ca_file.empty()) s.ftp_ca_file = ProgramPath(programFolder, s.ftp_ca_file);
}

int ScriptTimeoutSec(const UpdateSettings& settings, std::optional<int> listScriptTimeoutSec) {
  if (settings.script_timeout_sec) return *settings.script_timeout_sec;
  if (listScriptTimeoutSec) return *listScriptTimeoutSec;
  return kDefaultScriptTimeoutSec;
}

bool RecordInstalledVersion(const std::string& programFolder, const std::string& versionUtf8,
                            std::string* error) {
  const std::string path = UpdateSettingsPath(programFolder);
  IniFile ini(path);
  // The write is skipped only when the value matches, the read reported no error and the file
  // exists. A missing file reads as the default and must still be written.
  if (ini.ReadString(kVersion, "version", UpdateSettings().version) == versionUtf8 &&
      ini.ReadError().empty() && std::filesystem::exists(path)) {
    return true;
  }
  std::error_code ec;
  // The folder is created first so Save can write into a new system folder. Its error code is
  // dropped because Save reports its own failure.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  ini.WriteString(kVersion, "version", versionUtf8);
  return ini.Save(error);
}
