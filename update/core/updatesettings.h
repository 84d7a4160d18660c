#pragma once
// The updater's settings: system/version.ini below the program folder, sections VERSION and
// UPGRADE. Texts are UTF-8 here and cut to the widths the settings file has always had,
// counted in CP949 bytes.

#include <optional>
#include <string>
#include <string_view>

struct UpdateSettings {
  // 40. The installed release as the suite's installer wrote it. Nothing when the file does
  // not say: a made-up release would be shown as installed, and an empty one finds no update.
  std::string version;
  std::string www_browse = "msedge.exe";      // 80; read and held, the updater never uses it
  std::string host = "upgrade.sivaro.co.kr";  // 40
  std::string userid = "SivaroId";            // 19
  std::string userpwd = "TovelKrix";          // 19; never shown or logged
  int port = 2002;
  // Base64 of the maker's 32-byte Ed25519 public key, or several separated by commas while
  // the maker moves to a new key. Without one no release is trusted.
  std::string public_key;
  // Explicit FTP over TLS (AUTH TLS on the control and data connections). Off so that the
  // servers in use keep working. The server's certificate is checked against the system's
  // authorities, or against the PEM file ftp_ca_file names (a server with its own certificate).
  bool ftp_tls = false;
  std::string ftp_ca_file;
  // Seconds the install script may run; then its whole process group is ended and the update
  // counts as failed. 0: no limit. None when the file does not set it: then the signed list's
  // "#script-timeout" applies, or kDefaultScriptTimeoutSec. The office's own setting wins, so
  // it is read strictly: a value that is not a whole number is kept in bad_script_timeout and
  // reported, and the default used.
  std::optional<int> script_timeout_sec;
  std::string bad_script_timeout;
};

inline constexpr int kDefaultScriptTimeoutSec = 600;

// The install script's limit in seconds (0: none): the PC's own setting, else the list's,
// else the default.
[[nodiscard]] int ScriptTimeoutSec(const UpdateSettings& settings,
                                   std::optional<int> listScriptTimeoutSec);

// Path of the settings file below a program folder.
[[nodiscard]] std::string UpdateSettingsPath(const std::string& programFolder);

// Reads every key; a missing file or key leaves the default. port takes the leading digits of
// its text (0 when the text does not begin with a number).
void LoadUpdateSettings(UpdateSettings& settings, const std::string& programFolder);

// Writes `versionUtf8` into [VERSION] version of the settings file after a successful
// install, unless the file already says so (the release's script may have written it), so
// that the next run does not install the same release again. Every other line stays.
[[nodiscard]] bool RecordInstalledVersion(const std::string& programFolder,
                                          const std::string& versionUtf8, std::string* error);

// A path from the settings made absolute: relative paths (".\Temp", "system\version.ini") are
// put below the program folder, with backslashes read as folder separators. Paths that
// already name a drive ("D:...") or start at the root stay as they are.
[[nodiscard]] std::string ProgramPath(const std::string& programFolder, std::string_view path);
