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

}  // namespace

std::string UpdateSettingsPath(const std::string& programFolder) {
  return ProgramPath(programFolder, ".\\system\\version.ini");
}

std::string ProgramPath(const std::string& programFolder, std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':') return p;
  if (!p.empty() && p.front() == '/') return p;
  std::string_view rest = p;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest == ".") rest = {};
  return JoinPath(programFolder, rest);
}

void LoadUpdateSettings(UpdateSettings& s, const std::string& programFolder) {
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
  s.port = LeadingInt(ini.ReadString(kUpgrade, "port", std::to_string(d.port)));
  s.public_key = ini.ReadString(kUpgrade, "public_key", d.public_key);
  s.ftp_tls = ini.ReadInteger(kUpgrade, "ftp_tls", d.ftp_tls ? 1 : 0) != 0;
  s.ftp_ca_file = ini.ReadString(kUpgrade, "ftp_ca_file", d.ftp_ca_file);
  s.script_timeout_sec = LeadingInt(ini.ReadString(kUpgrade, "script_timeout_sec", {}));
  if (s.script_timeout_sec <= 0) s.script_timeout_sec = d.script_timeout_sec;
  if (!s.ftp_ca_file.empty()) s.ftp_ca_file = ProgramPath(programFolder, s.ftp_ca_file);
}

bool RecordInstalledVersion(const std::string& programFolder, const std::string& versionUtf8, std::string* error) {
  const std::string path = UpdateSettingsPath(programFolder);
  IniFile ini(path);
  if (ini.ReadString(kVersion, "version", UpdateSettings().version) == versionUtf8 &&
      ini.ReadError().empty() && std::filesystem::exists(path)) {
    return true;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  ini.WriteString(kVersion, "version", versionUtf8);
  return ini.Save(error);
}
